// The inline bit count against the compiler's own, on every 16-bit value
// (the pattern picks count 16 bytes at a time) and on random 32-bit values.
#include "support/bit_count.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace landloom {
namespace {

TEST(BitCount, SameAsTheLibraryCount) {
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) ASSERT_EQ(count_set_bits(v), static_cast<unsigned>(std::popcount(v))) << v;
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t v = rng();
    ASSERT_EQ(count_set_bits(v), static_cast<unsigned>(std::popcount(v))) << v;
  }
  static_assert(count_set_bits(0xFFFFFFFFu) == 32 && count_set_bits(0x80000001u) == 2);
}

}  // namespace
}  // namespace landloom
