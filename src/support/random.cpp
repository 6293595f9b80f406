// The random generator.  A 32-bit linear congruential recurrence,
//     state = state * 1103515245 + 12345  (mod 2^32),
// returns bits 16 to 30 of each new state (0 to 32767).  A range draw scales
// one such value by n / 32767 in double precision and truncates:
//     v = minimum + trunc(r * (n / 32767)),  n = maximum - minimum + 1,
// folding the top draw into the maximum.  Both roundings must happen in IEEE
// double exactly as written (no fused multiply-add, no x87 extended
// precision): where r * n / 32767 is an integer, the double product can land
// just below it, and maps depend on which integer it gives.
//
// Worked example: seed 1 sets the state to 1; after the 100 draws that
// random_init discards the state is 0xE7990DDD, and the next draws are 5202,
// 9171 and 4434.  Five range draws of 1 to 100 from there give 16, 28, 14, 87
// and 76.
#include "support/random.h"

#include <cstdio>
#include <ctime>

#include "support/process_exit.h"

namespace landloom {

namespace random_detail {
std::uint32_t state = 0;

void range_upside_down() {
  std::fprintf(stderr, "random_draw_range: max < min\n");
  process_exit(STATUS_INVALID_VALUE);
}
}  // namespace random_detail

using random_detail::state;

// Seeds the generator from the given seed, or from the low 16 bits of the
// clock when none was given, and discards the first 100 draws so that nearby
// seeds do not start with similar values.
std::uint16_t random_init(std::uint8_t seed_given, std::uint16_t seed) {
  if (seed_given == 0) {
    seed = static_cast<std::uint16_t>(static_cast<unsigned long long>(std::time(nullptr)) & 0xFFFFu);
  }
  state = seed;
  for (int discarded = 0; discarded < 100; ++discarded) random_draw();
  return seed;
}

std::uint32_t random_state_for_test() { return state; }

void random_set_state_for_test(std::uint32_t value) { state = value; }

}  // namespace landloom
