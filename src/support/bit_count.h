// Number of set bits of a 32-bit value, worked out inline: the processors the
// program is built for need not have a bit-count instruction, and without one
// the compiler calls a library routine for each count.
#pragma once
#include <cstdint>

namespace landloom {

// Sums of bit pairs, then of nibbles, then of the four bytes (by the multiply).
constexpr unsigned count_set_bits(std::uint32_t bits) {
  bits = bits - ((bits >> 1) & 0x55555555u);
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
  return static_cast<unsigned>((bits * 0x01010101u) >> 24);
}

}  // namespace landloom
