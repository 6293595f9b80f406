// The yield model: food, material and trade of a tile under a modifier
// record, the centre-tile yields and the city-area yield table.
#pragma once
#include <array>
#include <cstdint>
#include "world/geometry.h"

namespace landloom {

struct yield_triple {
  std::uint8_t food;
  std::uint8_t material;
  std::uint8_t trade;
};

struct modifier_record {
  std::uint8_t resource_stage;
  std::uint8_t government;
  std::uint8_t no_trade;
  std::uint8_t food_plus;
  std::uint8_t food_half;
  std::uint8_t road;
  std::uint8_t material_half;
  std::uint8_t material_plus;
  std::uint8_t forest_as_prairie;
  std::uint8_t terrain_7_as_grassland;
  std::uint8_t trade_allowed;
  std::uint8_t trade_uncapped;
  std::uint8_t coast_food_plus;
  std::uint8_t coast_material_plus;
  std::uint8_t unused_flag_15;
  std::uint8_t road_trade;
  std::uint8_t river_trade;
  std::uint8_t coast_material_plus_2;
  std::uint8_t double_bonus;
};

struct idx_entry {
  LocCode loc;
  yield_triple yield;
};

// Bits of a tile word the yield model reads for a city-area tile: terrain
// code, BONUS_RESOURCE_1, RIVER and DEAD_LANDS.  A first-city rating depends
// on these bits of its site and city area alone.
inline constexpr TileWord RATED_BITS = TERRAIN_MASK | BONUS_RESOURCE_1 | RIVER | DEAD_LANDS;

// The rules of the yield model, one per terrain, then the adjustments every
// yielding tile gets.
namespace yield_rules {

constexpr bool on(std::uint8_t flag) { return flag != 0; }

constexpr std::uint8_t u8(unsigned value) { return static_cast<std::uint8_t>(value); }

// food += food / 2 and the like: half again, rounded down.
constexpr void add_half(std::uint8_t& value) { value = u8(value + value / 2); }

// Everything a terrain rule needs besides the switches themselves.
struct rule_inputs {
  std::uint8_t m = 1;       // bonus multiplier
  bool b1 = false;          // BONUS_RESOURCE_1 counts
  bool b2 = false;          // BONUS_RESOURCE_2 counts
  bool road_bonus = false;  // the road trade bonus applies
};

// Grassland: the bonus trades food for material.
constexpr void grassland_rule(bool b1, const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  if (b1) {
    *y = {2, 1, 1};
  } else {
    *y = {3, 0, 1};
  }
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->food_plus)) y->food = u8(y->food + 1);
  if (on(mod->food_half)) add_half(y->food);
}

// Prairie: one of everything, bonuses add food or material.
constexpr void prairie_rule(bool b1, bool b2, const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  *y = {1, 1, 1};
  if (b1) y->food = u8(y->food + 2 * in.m);
  if (b2) y->material = u8(y->material + 2 * in.m);
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->food_plus)) y->food = u8(y->food + 1);
  if (on(mod->food_half)) add_half(y->food);
  if (on(mod->material_half)) add_half(y->material);
}

constexpr void coast_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = u8(1 + (in.b1 ? 4 * in.m : 0));
  y->material = in.b2 ? u8(5 * in.m) : 0;
  y->trade = 3;
  if (on(mod->coast_food_plus)) y->food = u8(y->food + 1);
  if (on(mod->coast_material_plus)) y->material = u8(y->material + 1);
  if (on(mod->coast_material_plus_2)) y->material = u8(y->material + 1);
}

constexpr void desert_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = in.b1 ? u8(3 * in.m) : 0;
  y->material = u8(1 + (in.b2 ? 3 * in.m : 0));
  y->trade = 1;
  if (on(mod->material_plus)) y->material = u8(y->material + 1);
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->material_half)) add_half(y->material);
}

constexpr void tundra_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  *y = {1, 0, 1};
  if (in.b1) y->trade = u8(y->trade + 5 * in.m);
  if (in.b2) y->material = u8(4 * in.m);
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->food_plus)) y->food = u8(y->food + 1);
  if (on(mod->food_half)) add_half(y->food);
  if (on(mod->material_half)) add_half(y->material);
}

constexpr void glacier_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = 0;
  y->material = on(mod->material_plus) ? 4 : 1;
  y->trade = 0;
  if (in.b1 || in.b2) {
    y->food = u8(3 * in.m);
    y->trade = u8(4 * in.m);
  }
  if (on(mod->material_half)) add_half(y->material);
}

constexpr void terrain_7_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  *y = {1, 0, 1};
  if (in.b1) {
    y->material = u8(4 * in.m);
  } else if (in.b2) {
    y->material = in.m;
    y->trade = u8(1 + 4 * in.m);
  } else if (on(mod->terrain_7_as_grassland)) {
    grassland_rule(true, in, mod, y);
    return;
  }
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->material_half)) add_half(y->material);
}

// No road trade bonus on forest.
constexpr void forest_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  *y = {1, 2, 1};
  if (in.b1) {
    y->food = u8(y->food + 2 * in.m);
  } else if (in.b2) {
    y->trade = u8(y->trade + 3 * in.m);
  } else if (on(mod->forest_as_prairie)) {
    prairie_rule(false, false, in, mod, y);
    return;
  }
  if (on(mod->material_half)) add_half(y->material);
}

constexpr void hills_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = 1;
  y->material = on(mod->material_plus) ? 3 : 0;
  y->trade = 0;
  if (in.b1) y->trade = u8(4 * in.m);
  if (in.b2) y->material = u8(y->material + 2 * in.m);
  if (on(mod->material_half)) add_half(y->material);
}

constexpr void mountains_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = 0;
  y->material = on(mod->material_plus) ? 3 : 1;
  y->trade = 0;
  if (in.b1) y->material = u8(y->material + 3 * in.m);
  if (in.b2) y->trade = u8(7 * in.m);
  if (on(mod->material_half)) add_half(y->material);
}

// River, trade cap, trade ban and the caps of government 2, applied to every
// tile that got a yield.
constexpr void adjust_yield(TileWord word, const modifier_record* mod, yield_triple* y) {
  if (on(mod->river_trade) && (word & RIVER)) y->trade = u8(y->trade + 1);
  if (!on(mod->trade_uncapped)) {
    if (y->trade > 3) y->trade = 3;
    if (!on(mod->trade_allowed)) y->trade = 0;
  }
  if (on(mod->no_trade)) y->trade = 0;
  if (mod->government == 2) {
    if (y->food > 3) y->food = 3;
    if (y->material > 2) y->material = 2;
    if (y->trade > 2) y->trade = 2;
  }
}

// Food, material and trade of one tile word under the given switches into
// `out`; false for a word no rule yields for (water other than COAST, the
// unknown codes), which tile_resources turns into the end of the run.  A tile
// with the DEAD_LANDS bit yields the same whatever its terrain.  Constant
// where its inputs are, so that bounds on the yields can be checked when the
// program is built.
constexpr bool tile_yield(TileWord word, const modifier_record& switches, yield_triple& out) {
  const modifier_record* const mod = &switches;
  rule_inputs in;
  in.m = on(mod->double_bonus) ? 2 : 1;
  in.b1 = (word & BONUS_RESOURCE_1) != 0;
  in.b2 = (word & BONUS_RESOURCE_2) != 0 && mod->resource_stage != 1;
  in.road_bonus = on(mod->road_trade) && (on(mod->road) || on(mod->material_half));
  out = {0, 0, 0};
  if (word & DEAD_LANDS) {
    out = {0, 1, 1};
  } else {
    switch (terrain_of(word)) {
      case COAST: coast_rule(in, mod, &out); break;
      case GRASSLAND: grassland_rule(in.b1, in, mod, &out); break;
      case DESERT: desert_rule(in, mod, &out); break;
      case PRAIRIE: prairie_rule(in.b1, in.b2, in, mod, &out); break;
      case TUNDRA: tundra_rule(in, mod, &out); break;
      case GLACIER: glacier_rule(in, mod, &out); break;
      case TERRAIN_7: terrain_7_rule(in, mod, &out); break;
      case FOREST: forest_rule(in, mod, &out); break;
      case HILLS: hills_rule(in, mod, &out); break;
      case MOUNTAINS: mountains_rule(in, mod, &out); break;
      default: return false;
    }
  }
  adjust_yield(word, mod, &out);
  return true;
}

}  // namespace yield_rules

extern modifier_record common_mod;
extern std::array<idx_entry, 20> idx_table;

void tile_resources(TileWord word, const modifier_record* mod, yield_triple* out);
yield_triple* central_tile_resources(TileWord word, std::uint8_t mode);
void fill_idx_table(const city_record* city, const modifier_record* mod, std::uint8_t skip_bits, std::uint8_t full_bits);
int idx_sort_max_sum(const idx_entry* a, const idx_entry* b);
int idx_sort_max_food(const idx_entry* a, const idx_entry* b);
int idx_sort_max_mat(const idx_entry* a, const idx_entry* b);

}  // namespace landloom
