// The_big_river, edge cases: a side without computer starts still gets its
// share of the mandatory special resources.
#include <gtest/gtest.h>

#include <vector>

#include "maptypes/island_map_checks.h"
#include "maptypes/maptypes.h"

namespace landloom::test {
namespace {

// comp_opponents_area1 0: no computer starts in the north, yet the north
// receives at least two special resources (table entries 0 and 2) and the
// south at least one (entry 1).
TEST(BigRiverEdge, NorthWithoutComputersStillGetsTwoSpecialResources) {
  begin_run(30, 46, 3);
  comp_opponents_area1 = 0;
  comp_opponents_area2 = 1;
  human_start_pos = 3;
  driver_prologue();
  scenario_big_river();

  const std::string log = log_text();
  const size_t at = log.find("north_anchor = ");
  ASSERT_NE(at, std::string::npos);
  const LocCode north_anchor = static_cast<LocCode>(std::stoul(log.substr(at + 15)));
  const std::vector<int> mass = land_masses();
  ASSERT_GE(mass[north_anchor], 0);

  unsigned comp_north = 0, special_north = 0, special_south = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    const bool north = mass[t] == mass[north_anchor];
    if (world[t] & COMPUTER_START) comp_north += north;
    if (world[t] & SPECIAL_RESOURCE_FIELD) {
      ASSERT_GE(mass[t], 0) << "special resource on water at " << t;
      (north ? special_north : special_south)++;
    }
  }
  EXPECT_EQ(tiles_with(COMPUTER_START).size(), 1u);
  EXPECT_EQ(comp_north, 0u);
  EXPECT_GE(special_north, 2u);
  EXPECT_GE(special_south, 1u);
}

}  // namespace
}  // namespace landloom::test
