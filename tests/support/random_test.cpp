#include "support/random.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <vector>

namespace landloom {
namespace {

constexpr std::uint32_t MULTIPLIER = 1103515245u;

// The state from which the next random_draw returns `r` (the recurrence is a
// bijection on 32 bits, so it can be stepped back).
std::uint32_t state_before_draw(std::uint16_t r) {
  std::uint32_t inverse = MULTIPLIER;  // Newton iteration for the inverse mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - MULTIPLIER * inverse;
  const std::uint32_t after = static_cast<std::uint32_t>(r) << 16;
  return (after - 12345u) * inverse;
}

std::uint16_t range_for_draw(std::uint16_t r, std::uint16_t minimum, std::uint16_t maximum) {
  random_set_state_for_test(state_before_draw(r));
  return random_draw_range(minimum, maximum);
}

TEST(RandomTest, SeedOneGivesKnownStateAndDraws) {
  EXPECT_EQ(random_init(0xFF, 1), 1);
  EXPECT_EQ(random_state_for_test(), 0xE7990DDDu);
  EXPECT_EQ(random_draw(), 5202);
  EXPECT_EQ(random_draw(), 9171);
  EXPECT_EQ(random_draw(), 4434);
}

TEST(RandomTest, KnownSequencesOfSeeds) {
  struct seed_case {
    std::uint16_t seed;
    std::array<std::uint16_t, 3> draws;
  };
  const std::vector<seed_case> cases = {
      {0, {5354, 25588, 121}},
      {12345, {25588, 121, 26102}},  // seed 0 one step later
      {1, {5202, 9171, 4434}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(random_init(0xFF, c.seed), c.seed);
    for (std::uint16_t expected : c.draws) EXPECT_EQ(random_draw(), expected);
  }
}

TEST(RandomTest, RangeDrawsAfterSeedOne) {
  random_init(0xFF, 1);
  for (std::uint16_t expected : {16, 28, 14, 87, 76}) EXPECT_EQ(random_draw_range(1, 100), expected);
}

TEST(RandomTest, SingleValueRangeStillConsumesOneDraw) {
  random_init(0xFF, 77);
  random_draw();
  const std::uint32_t after_plain_draw = random_state_for_test();
  random_init(0xFF, 77);
  EXPECT_EQ(random_draw_range(5, 5), 5);
  EXPECT_EQ(random_state_for_test(), after_plain_draw);
}

TEST(RandomTest, TenBandsOverEveryDraw) {
  std::array<int, 10> band_size{};
  for (std::uint32_t r = 0; r <= 32767; ++r) {
    const std::uint16_t v = range_for_draw(static_cast<std::uint16_t>(r), 0, 9);
    ASSERT_LE(v, 9);
    ++band_size[v];
  }
  EXPECT_EQ(band_size, (std::array<int, 10>{3277, 3277, 3277, 3276, 3277, 3277, 3276, 3277, 3277, 3277}));
  // Band edges, including the top draw folded into the maximum.
  EXPECT_EQ(range_for_draw(3276, 0, 9), 0);
  EXPECT_EQ(range_for_draw(3277, 0, 9), 1);
  EXPECT_EQ(range_for_draw(29490, 0, 9), 8);
  EXPECT_EQ(range_for_draw(29491, 0, 9), 9);
  EXPECT_EQ(range_for_draw(32767, 0, 9), 9);
}

// Where r * n / 32767 is an exact integer, the double product can fall just
// below it and truncate to one less; maps depend on exactly these values, on
// 64-bit and 32-bit builds alike (no wider intermediate precision).
TEST(RandomTest, DoubleRoundingDecidesExactBandEdges) {
  struct edge_case {
    std::uint16_t draw, minimum, maximum, value;
  };
  const std::vector<edge_case> cases = {
      {14043, 1, 1043, 447},  // 14043 * 1043 / 32767 = 447 exactly, the double gives 446.99...
      {23405, 1, 1043, 745},  {28086, 0, 1098, 941}, {3171, 0, 1146, 110},
      {28539, 10, 1156, 1008}, {14043, 0, 1154, 494},
      {16383, 0, 1, 0},       {16384, 0, 1, 1},      {32766, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.draw << " in " << c.minimum << ".." << c.maximum);
    EXPECT_EQ(range_for_draw(c.draw, c.minimum, c.maximum), c.value);
  }
}

TEST(RandomTest, TopDrawAtTheEndOfTheSixteenBitRange) {
  // 0..65535: the top draw gives k = 65536, and the 16-bit sum 0 is kept.
  EXPECT_EQ(range_for_draw(32767, 0, 65535), 0);
  EXPECT_EQ(range_for_draw(32766, 0, 65535), 65533);
  // A wrapped sum below a minimum above 0 is folded into the maximum.
  EXPECT_EQ(range_for_draw(32767, 1, 65535), 65535);
  EXPECT_EQ(range_for_draw(32767, 65000, 65535), 65535);
  EXPECT_EQ(range_for_draw(32767, 65535, 65535), 65535);
  EXPECT_EQ(range_for_draw(0, 65000, 65535), 65000);
  for (std::uint32_t r = 32000; r <= 32767; ++r) {
    const std::uint16_t v = range_for_draw(static_cast<std::uint16_t>(r), 65000, 65535);
    ASSERT_GE(v, 65000) << r;
  }
}

TEST(RandomTest, SeedFromClockIsTheTimeModulo65536) {
  const std::time_t before = std::time(nullptr);
  const std::uint16_t seed = random_init(0, 999);
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(seed == (before & 0xFFFF) || seed == (after & 0xFFFF)) << seed;
  const std::uint32_t state = random_state_for_test();
  random_init(0xFF, seed);
  EXPECT_EQ(random_state_for_test(), state);
}

TEST(RandomDeathTest, MaximumBelowMinimumEndsWith43) {
  EXPECT_EXIT(random_draw_range(7, 3), testing::ExitedWithCode(43), "^random_draw_range: max < min\n$");
}

}  // namespace
}  // namespace landloom
