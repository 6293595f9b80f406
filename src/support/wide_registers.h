// Whether the processor running the program has the 256-bit integer
// registers (AVX2) that the wide byte scans use.  The program is built for
// processors without them, so the wide scans are compiled for them apart and
// chosen when the program runs; both forms give the same results.
#pragma once

namespace landloom {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Asked of the processor once, at the first call.
inline bool wide_registers_usable() {
  static const bool usable = __builtin_cpu_supports("avx2");
  return usable;
}
#endif

}  // namespace landloom
