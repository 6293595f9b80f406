// Yields of single tiles, centre tiles and city-area tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/sandbox.h"
#include "common/test_support.h"
#include "positions/yields.h"
#include "world/geometry.h"

namespace landloom {
namespace {

// Government 4, resource stage 4, trade uncapped, every other switch off:
// the bonus multiplier is 1 and no cap applies.
modifier_record base_mod() {
  // The empty braces zero the record, so a switch not set below is off; the tests turn one on by
  // writing 0xFF.
  modifier_record mod{};
  mod.resource_stage = 4;
  mod.government = 4;
  // With this on, trade passes although trade_allowed stays zero: COAST keeps its 3. Once a case
  // clears it, GLACIER with a bonus drops from 4 trade to 0, or to 3 if trade_allowed is set.
  mod.trade_uncapped = 0xFF;
  return mod;
}

using tweak = std::function<void(modifier_record&)>;

struct yield_case {
  const char* label;
  TileWord word;
  tweak change;
  int food, material, trade;
};

// Joins the three yields into one string, so a single comparison covers them and a failure shows
// the whole triple, as in "3,0,1".
std::string text(const yield_triple& y) {
  return std::to_string(y.food) + "," + std::to_string(y.material) + "," + std::to_string(y.trade);
}

TEST(TileResources, EdgeCaseTable) {
  const tweak none = [](modifier_record&) {};
  // Many rows differ from another in one setting, which isolates its effect. TUNDRA with
  // BONUS_RESOURCE_2 has 4 material at stage 4, 0 at stage 1 and 8 with double_bonus. TERRAIN_7
  // goes from 1,0,1 to 2,1,1 when treated as grassland, the same as GRASSLAND with
  // BONUS_RESOURCE_1.
  const std::vector<yield_case> cases = {
      {"dead lands on grassland", GRASSLAND | DEAD_LANDS, none, 0, 1, 1},
      {"dead lands with bonus bits on hills", HILLS | DEAD_LANDS | BONUS_RESOURCE_1 | BONUS_RESOURCE_2, none, 0, 1, 1},
      {"dead lands on ocean code", OCEAN | DEAD_LANDS, none, 0, 1, 1},
      // The dead-lands bit comes first, so even an unassigned word yields.
      {"unassigned word", UNASSIGNED, none, 0, 1, 1},
      {"dead lands river trade", GRASSLAND | DEAD_LANDS | RIVER, [](modifier_record& m) { m.river_trade = 0xFF; }, 0, 1, 2},
      {"special resource 2", PRAIRIE | SPECIAL_RESOURCE_2, none, 0, 1, 1},
      {"grassland", GRASSLAND, none, 3, 0, 1},
      {"grassland bonus 1", GRASSLAND | BONUS_RESOURCE_1, none, 2, 1, 1},
      {"grassland bonus 2", GRASSLAND | BONUS_RESOURCE_2, none, 3, 0, 1},
      {"glacier one bonus", GLACIER | BONUS_RESOURCE_1, none, 3, 1, 4},
      {"glacier both bonuses", GLACIER | BONUS_RESOURCE_1 | BONUS_RESOURCE_2, none, 3, 1, 4},
      {"trade capped at 3", GLACIER | BONUS_RESOURCE_1,
       [](modifier_record& m) { m.trade_uncapped = 0; m.trade_allowed = 0xFF; }, 3, 1, 3},
      {"trade not allowed", GLACIER | BONUS_RESOURCE_1, [](modifier_record& m) { m.trade_uncapped = 0; }, 3, 1, 0},
      {"uncapped ignores trade_allowed", COAST, none, 1, 0, 3},
      {"no_trade", COAST, [](modifier_record& m) { m.no_trade = 0xFF; }, 1, 0, 0},
      {"government 2 coast bonus", COAST | BONUS_RESOURCE_1, [](modifier_record& m) { m.government = 2; }, 3, 0, 2},
      {"tundra bonus 2 stage 1", TUNDRA | BONUS_RESOURCE_2, [](modifier_record& m) { m.resource_stage = 1; }, 1, 0, 1},
      {"tundra bonus 2 stage 4", TUNDRA | BONUS_RESOURCE_2, none, 1, 4, 1},
      {"tundra bonus 2 double", TUNDRA | BONUS_RESOURCE_2, [](modifier_record& m) { m.double_bonus = 0xFF; }, 1, 8, 1},
      {"forest", FOREST, none, 1, 2, 1},
      {"forest no road bonus", FOREST, [](modifier_record& m) { m.road_trade = 0xFF; m.road = 0xFF; }, 1, 2, 1},
      {"forest as prairie with road", FOREST,
       [](modifier_record& m) { m.forest_as_prairie = 0xFF; m.road_trade = 0xFF; m.road = 0xFF; }, 1, 1, 2},
      {"forest bonus keeps forest rule", FOREST | BONUS_RESOURCE_1,
       [](modifier_record& m) { m.forest_as_prairie = 0xFF; m.road_trade = 0xFF; m.road = 0xFF; }, 3, 2, 1},
      {"terrain 7", TERRAIN_7, none, 1, 0, 1},
      {"terrain 7 as grassland", TERRAIN_7, [](modifier_record& m) { m.terrain_7_as_grassland = 0xFF; }, 2, 1, 1},
      {"terrain 7 as grassland food plus", TERRAIN_7,
       [](modifier_record& m) { m.terrain_7_as_grassland = 0xFF; m.food_plus = 0xFF; }, 3, 1, 1},
      // Further rules, each step of the order written.
      {"coast all extras", COAST | BONUS_RESOURCE_1 | BONUS_RESOURCE_2,
       [](modifier_record& m) { m.coast_food_plus = m.coast_material_plus = m.coast_material_plus_2 = 0xFF; }, 6, 7, 3},
      {"desert developed", DESERT | BONUS_RESOURCE_2,
       [](modifier_record& m) { m.material_plus = m.road_trade = m.material_half = 0xFF; }, 0, 7, 2},
      {"prairie food plus then half", PRAIRIE | BONUS_RESOURCE_1,
       [](modifier_record& m) { m.food_plus = m.food_half = 0xFF; }, 6, 1, 1},
      {"hills material plus bonus 1", HILLS | BONUS_RESOURCE_1, [](modifier_record& m) { m.material_plus = 0xFF; }, 1, 3, 4},
      {"mountains bonus 2 double", MOUNTAINS | BONUS_RESOURCE_2, [](modifier_record& m) { m.double_bonus = 0xFF; }, 0, 1, 14},
      {"river trade on grassland", GRASSLAND | RIVER, [](modifier_record& m) { m.river_trade = 0xFF; }, 3, 0, 2},
      {"river bit without river trade", GRASSLAND | RIVER, none, 3, 0, 1},
  };
  for (const yield_case& c : cases) {
    // Built anew for each row, so a switch set by one case cannot carry over into the next.
    modifier_record mod = base_mod();
    c.change(mod);
    // No row expects a 9, so a field that tile_resources left unwritten would show up as a
    // mismatch.
    yield_triple got{9, 9, 9};
    tile_resources(c.word, &mod, &got);
    yield_triple want{static_cast<std::uint8_t>(c.food), static_cast<std::uint8_t>(c.material),
                      static_cast<std::uint8_t>(c.trade)};
    EXPECT_EQ(text(got), text(want)) << c.label;
  }
}

TEST(TileResourcesDeathTest, UnexpectedTileEndsTheRun) {
  struct bad_case {
    TileWord word;
    const char* message;
  };
  // The messages are regular expressions, hence the escaped parentheses. The first number is the
  // whole word, the second its terrain code alone: 0x00400080 still shows the river and high bits
  // while its switch_tile is 0, and 0x00000028 gives 8.
  const std::vector<bad_case> cases = {
      {OCEAN, "unexpected tile 0x00000000 \\(switch_tile=0x00000000\\)"},
      {0x00400000 | OCEAN | RIVER, "unexpected tile 0x00400080 \\(switch_tile=0x00000000\\)"},
      {8 | BONUS_RESOURCE_1, "unexpected tile 0x00000028 \\(switch_tile=0x00000008\\)"},
      {12, "unexpected tile 0x0000000c"},
      {13, "unexpected tile 0x0000000d"},
      {RIVER | 14, "unexpected tile 0x0000008e \\(switch_tile=0x0000000e\\)"},
  };
  for (const bad_case& c : cases) {
    // The block runs in a child process, so the changed directory, the redirected output and the
    // exit end there and the next row starts from an untouched parent.
    EXPECT_EXIT(
        {
          test::fresh_grid();
          test::abort_sandbox();
          modifier_record mod = base_mod();
          yield_triple y;
          tile_resources(c.word, &mod, &y);
        },
        testing::ExitedWithCode(19), std::string("tile_resources: ") + c.message);
  }
}

TEST(CentralTileResources, Table) {
  struct centre_case {
    TileWord word;
    std::uint8_t mode;
    int food, material;
  };
  // The mode changes what the bonus bits are worth: PRAIRIE with BONUS_RESOURCE_2 has 1 material
  // in mode 1 and 3 in mode 4, and with both bonuses it falls from 4,1 in mode 1 to 0,0 in mode 4.
  // Plain GRASSLAND gives 4 food here against 3 from tile_resources.
  const std::vector<centre_case> cases = {
      {GRASSLAND, 1, 4, 0},
      {GRASSLAND | BONUS_RESOURCE_1 | RIVER | SPECIAL_RESOURCE_3, 1, 3, 1},
      {PRAIRIE, 1, 2, 1},
      {PRAIRIE | BONUS_RESOURCE_1, 1, 4, 1},
      {PRAIRIE | BONUS_RESOURCE_2, 1, 2, 1},
      {PRAIRIE | BONUS_RESOURCE_2, 4, 2, 3},
      {PRAIRIE | BONUS_RESOURCE_1 | BONUS_RESOURCE_2, 4, 0, 0},
      {PRAIRIE | BONUS_RESOURCE_1 | BONUS_RESOURCE_2, 1, 4, 1},
      {TUNDRA, 0, 2, 0},
      {TUNDRA | BONUS_RESOURCE_1, 1, 0, 0},
      {TUNDRA | BONUS_RESOURCE_2, 2, 2, 4},
      {HILLS | HUMAN_START, 1, 2, 0},
      {HILLS | BONUS_RESOURCE_2, 4, 2, 2},
      {HILLS | BONUS_RESOURCE_1, 4, 0, 0},
      {DESERT, 4, 0, 0},
      {MOUNTAINS, 1, 0, 0},
      {COAST, 1, 0, 0},
  };
  for (const centre_case& c : cases) {
    yield_triple* y = central_tile_resources(c.word, c.mode);
    EXPECT_EQ(y->food, c.food) << std::hex << c.word << " mode " << int(c.mode);
    EXPECT_EQ(y->material, c.material) << std::hex << c.word << " mode " << int(c.mode);
    EXPECT_EQ(y->trade, 0);
  }
  // One triple owned by the module, overwritten by every call.
  yield_triple* first = central_tile_resources(GRASSLAND, 1);
  // The planted 3 makes the check stronger than comparing pointers: the next call has to write 4
  // over it. A caller that needs two results at once must copy the first before calling again.
  first->food = 3;
  EXPECT_EQ(central_tile_resources(GRASSLAND, 1), first);
  EXPECT_EQ(first->food, 4);
}

class FillIdxTable : public testing::Test {
 protected:
  void SetUp() override {
    test::fresh_grid();
    // GRASSLAND is worth 3,0,1 under base_mod(), so a different yield on the map comes from a
    // tile, flag or switch that the test changed.
    for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = GRASSLAND;
  }
};

// The two masks sort the tiles by their scratch byte: a bit of the first skips the tile with zero
// yields, a bit of the second rates it with the full record. Other tiles get the reduced one,
// which ignores food_plus, drops the second bonus and turns a special resource into dead lands.
TEST_F(FillIdxTable, SkipFullMaskAndOffMap) {
  // Centre in row 1: city entries 0 to 4 lie north of the map.
  const LocCode centre = 1 * LX + 10;
  city_record city;
  set_city_tiles(centre, &city);
  // Entry 6 skipped, entry 7 full record, entry 12 holds a second bonus and a
  // special resource, entry 13 a prairie with the second bonus.
  world_flags[city.loc[6]] = 0x02;
  world_flags[city.loc[7]] = 0x08;
  world[city.loc[12]] = GRASSLAND | BONUS_RESOURCE_2 | SPECIAL_RESOURCE_1;
  world[city.loc[13]] = PRAIRIE | BONUS_RESOURCE_2 | RIVER;
  // The city record holds tile words as well as codes, so it is filled again after world changes;
  // entries 12 and 13 would otherwise still count as GRASSLAND.
  set_city_tiles(centre, &city);
  modifier_record mod = base_mod();
  mod.food_plus = 0xFF;
  mod.river_trade = 0xFF;
  fill_idx_table(&city, &mod, 0x02, 0x08);
  // Entries off the map keep their slot, with the sentinel as location, so index i of the table
  // still stands for city entry i.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(idx_table[i].loc, NORTH_OF_MAP);
    EXPECT_EQ(text(idx_table[i].yield), "0,0,0");
  }
  EXPECT_EQ(text(idx_table[6].yield), "0,0,0");   // skipped
  EXPECT_EQ(text(idx_table[7].yield), "4,0,1");   // full record: food_plus
  EXPECT_EQ(text(idx_table[9].yield), "3,0,1");   // reduced record
  EXPECT_EQ(text(idx_table[12].yield), "0,1,1");  // dead lands only
  EXPECT_EQ(text(idx_table[13].yield), "1,1,2");  // second bonus masked off, river kept
  EXPECT_EQ(idx_table[13].loc, city.loc[13]);

  // Government 2 caps the table again (the full record caps already).
  world[city.loc[9]] = COAST | BONUS_RESOURCE_1;
  set_city_tiles(centre, &city);
  mod.government = 2;
  // Zero masks leave no flag that could skip a tile or pick the full record. COAST has 3 trade
  // under government 4 and is held to 2 here.
  fill_idx_table(&city, &mod, 0, 0);
  EXPECT_EQ(text(idx_table[9].yield), "3,0,2");
}

TEST_F(FillIdxTable, BadGovernmentEndsTheRun) {
  EXPECT_EXIT(
      {
        test::abort_sandbox();
        city_record city;
        set_city_tiles(100, &city);
        modifier_record mod = base_mod();
        mod.government = 3;
        fill_idx_table(&city, &mod, 0, 0);
      },
      testing::ExitedWithCode(19), "fill_idx_table: government 3 not yet implemented");
}

// The sign follows the usual sort convention: a negative result puts the first argument ahead, and
// 0 is a tie even if the yields differ.
TEST(IdxComparators, OrderAndTies) {
  auto entry = [](int f, int m, int t) {
    return idx_entry{0, {static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(t)}};
  };
  // Entries a to d each sum to 4, so food decides between them in the sum order; e sums to 3.
  idx_entry a = entry(3, 0, 1), b = entry(2, 1, 1), c = entry(2, 2, 0), d = entry(1, 1, 2), e = entry(1, 1, 1);
  // Sum: larger first, then food.
  EXPECT_LT(idx_sort_max_sum(&a, &d), 0);
  EXPECT_GT(idx_sort_max_sum(&d, &b), 0);
  EXPECT_EQ(idx_sort_max_sum(&b, &c), 0);
  // Food: larger first, then material + trade.
  EXPECT_LT(idx_sort_max_food(&a, &b), 0);
  EXPECT_EQ(idx_sort_max_food(&b, &c), 0);
  EXPECT_GT(idx_sort_max_food(&d, &b), 0);
  // Material: larger first, then food + trade.
  EXPECT_LT(idx_sort_max_mat(&c, &b), 0);
  // Material is 1 on both sides, so food + trade decides: 3 for b against 2 for e. For d it is 3
  // as well, hence the tie below.
  EXPECT_LT(idx_sort_max_mat(&b, &e), 0);
  EXPECT_EQ(idx_sort_max_mat(&b, &d), 0);
}

}  // namespace
}  // namespace landloom
