// The wide byte scans: forms of a scan written for the 256-bit integer
// registers (AVX2), beside the plain form every processor runs.  The program
// is built for processors without those registers, so a wide form is compiled
// for them apart (LANDLOOM_WIDE in front of its definition) and chosen when
// the program runs; both forms give the same results.
//
// A scan with a wide form is written as two functions side by side, name_wide
// and name_plain, taking the same arguments; the call site names it once:
//
//     LANDLOOM_WIDE_OR_PLAIN(clear_flags_run)(keep);
//
// which calls clear_flags_run_wide where the processor has the registers
// (and the tests have not refused them), clear_flags_run_plain otherwise.
// The wide forms and their intrinsics sit inside #if LANDLOOM_WIDE_REGISTERS.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define LANDLOOM_WIDE_REGISTERS 1
#define LANDLOOM_WIDE __attribute__((target("avx2")))
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
// The C library has asked the processor already, when it loaded the program
// (it chooses its own string routines by the answer): asking it costs no
// further question.  The compiler's own check brings in a probe that runs in
// every process at its start, whether a scan needs it or not.  (The header
// is C: clang, which builds the fuzz targets, refuses its _Bool in C++.)
#include <sys/platform/x86.h>
#define LANDLOOM_AVX2_PRESENT() CPU_FEATURE_ACTIVE(AVX2)
#else
#define LANDLOOM_AVX2_PRESENT() __builtin_cpu_supports("avx2")
#endif
#else
#define LANDLOOM_WIDE_REGISTERS 0
#endif

#include <cstdint>

namespace landloom {

// Sixteen bytes as one vector of byte lanes, for the plain forms of the byte
// scans: the compiler keeps it in one 128-bit register where the processor has
// them (SSE2 on x86, SIMD in WebAssembly) and in plain words elsewhere, with
// the same results either way.
using byte_lanes = std::uint8_t __attribute__((vector_size(16)));
inline constexpr std::uint32_t BYTE_LANES = sizeof(byte_lanes);

namespace wide_registers_detail {
// Set by the tests only, to hold the plain forms of the scans to the same
// results on processors that have the wide registers.
inline bool refused = false;
}  // namespace wide_registers_detail

// Whether the wide forms may run: settled once, at the first call; always
// false where no wide form is compiled.
inline bool wide_registers_usable() {
#if LANDLOOM_WIDE_REGISTERS
  static const bool usable = LANDLOOM_AVX2_PRESENT();
  return usable && !wide_registers_detail::refused;
#else
  return false;
#endif
}

// Test hook: true makes every scan take its plain form; returns the previous
// setting.
inline bool wide_registers_refuse_for_test(bool refuse) {
  const bool previous = wide_registers_detail::refused;
  wide_registers_detail::refused = refuse;
  return previous;
}

}  // namespace landloom

#if LANDLOOM_WIDE_REGISTERS
#define LANDLOOM_WIDE_OR_PLAIN(name) (::landloom::wide_registers_usable() ? name##_wide : name##_plain)
#else
#define LANDLOOM_WIDE_OR_PLAIN(name) name##_plain
#endif
