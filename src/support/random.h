// The generator's one random number source: a 32-bit linear congruential
// generator whose recurrence, returned bits and range scaling are fixed, so
// that a seed reproduces a map bit for bit on every build.
#pragma once
#include <cstdint>

namespace landloom {

// Seeds the generator (from the clock when seed_given is 0) and discards 100
// draws; returns the seed in use.
std::uint16_t random_init(std::uint8_t seed_given, std::uint16_t seed);

// Next value, 0 to 32767.
std::uint16_t random_draw();

// A value from minimum to maximum inclusive; takes exactly one random_draw.
// maximum < minimum ends the process (status 43).
std::uint16_t random_draw_range(std::uint16_t minimum, std::uint16_t maximum);

// Test-only access to the generator state (the shipped program never calls
// these).
std::uint32_t random_state_for_test();
void random_set_state_for_test(std::uint32_t value);

}  // namespace landloom
