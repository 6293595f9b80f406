// The generator's one random number source: a 32-bit linear congruential
// generator whose recurrence, returned bits and range scaling are fixed, so
// that a seed reproduces a map bit for bit on every build.
#pragma once
#include <cstdint>

namespace landloom {

// Seeds the generator (from the clock when seed_given is 0) and discards 100
// draws; returns the seed in use.
std::uint16_t random_init(std::uint8_t seed_given, std::uint16_t seed);

namespace random_detail {
// The generator state; random_init sets it before any draw of a run.
extern std::uint32_t state;
// Reports a range whose maximum lies below its minimum and ends the process
// (status 43).
[[noreturn]] void range_upside_down();
}  // namespace random_detail

// Next value, 0 to 32767: one step of the linear congruential recurrence,
// bits 16 to 30 of the new state.  Inline, because the growth loops draw once
// per tile and the call cost more than the step.
inline std::uint16_t random_draw() {
  random_detail::state = random_detail::state * 1103515245u + 12345u;
  return static_cast<std::uint16_t>((random_detail::state >> 16) & 0x7FFFu);
}

// A value from minimum to maximum inclusive; takes exactly one random_draw.
// maximum < minimum ends the process (status 43).
//
// The divisor is 32767, so the top draw lands one past the range and is
// folded into the maximum; the two double roundings and the truncation are
// part of what a seed reproduces.  Inlined, a loop that draws from a fixed
// range divides once instead of once per draw (the quotient is the same
// double either way).
inline std::uint16_t random_draw_range(std::uint16_t minimum, std::uint16_t maximum) {
  if (maximum < minimum) random_detail::range_upside_down();
  const std::int32_t n = static_cast<std::int32_t>(maximum) - static_cast<std::int32_t>(minimum) + 1;
  const double d = static_cast<double>(n) / 32767.0;
  const std::uint16_t r = random_draw();
  const double x = static_cast<double>(r) * d;
  const std::int32_t k = static_cast<std::int32_t>(x);
  // The sum is taken in 16 bits, so the full range 0..65535 turns its top
  // draw into 0.  A sum that wraps below a minimum above 0 would leave the
  // range altogether; that one is folded into the maximum like the rest.
  const std::uint16_t v = static_cast<std::uint16_t>(minimum + k);
  return (v > maximum || v < minimum) ? maximum : v;
}

// Test-only access to the generator state (the shipped program never calls
// these).
std::uint32_t random_state_for_test();
void random_set_state_for_test(std::uint32_t value);

}  // namespace landloom
