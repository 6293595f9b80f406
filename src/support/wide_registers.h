// Whether the processor running the program has the 256-bit integer
// registers (AVX2) that the wide byte scans use.  The program is built for
// processors without them, so the wide scans are compiled for them apart and
// chosen when the program runs; both forms give the same results.
#pragma once

namespace landloom {

namespace wide_registers_detail {
// Set by the tests only, to hold the plain forms of the scans to the same
// results on processors that have the wide registers.
inline bool refused = false;
}  // namespace wide_registers_detail

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#if __has_include(<sys/platform/x86.h>)
// The C library has asked the processor already, when the program was
// loaded (it chooses its own string routines by it): its answer costs no
// further question.  The compiler's own check would bring in a probe that
// runs in every process at its start, whether a scan needs it or not.
#include <sys/platform/x86.h>
inline bool wide_registers_usable() {
  static const bool usable = CPU_FEATURE_ACTIVE(AVX2);
  return usable && !wide_registers_detail::refused;
}
#else
// Asked of the processor once, at the first call.
inline bool wide_registers_usable() {
  static const bool usable = __builtin_cpu_supports("avx2");
  return usable && !wide_registers_detail::refused;
}
#endif
#endif

// Test hook: true makes every scan take its plain form; returns the previous
// setting.
inline bool wide_registers_refuse_for_test(bool refuse) {
  const bool previous = wide_registers_detail::refused;
  wide_registers_detail::refused = refuse;
  return previous;
}

}  // namespace landloom
