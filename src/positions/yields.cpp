// The yield model: what a city working a tile would get in food, material and
// trade, under a set of switches that stand for the state of development.
#include "positions/yields.h"

#include <cstdio>

#include "support/run_log.h"
#include "world/abort.h"
#include "world/world.h"

namespace landloom {

modifier_record common_mod{};
std::array<idx_entry, 20> idx_table{};

namespace {

// The triple central_tile_resources hands out; callers may adjust it in place.
yield_triple centre_yield{};

inline bool on(std::uint8_t flag) { return flag != 0; }

inline std::uint8_t u8(unsigned value) { return static_cast<std::uint8_t>(value); }

// food += food / 2 and the like: half again, rounded down.
inline void add_half(std::uint8_t& value) { value = u8(value + value / 2); }

// Everything a terrain rule needs besides the switches themselves.
struct rule_inputs {
  std::uint8_t m;  // bonus multiplier
  bool b1;         // BONUS_RESOURCE_1 counts
  bool b2;         // BONUS_RESOURCE_2 counts
  bool road_bonus; // the road trade bonus applies
};

// Grassland: the bonus trades food for material.
void grassland_rule(bool b1, const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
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
void prairie_rule(bool b1, bool b2, const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  *y = {1, 1, 1};
  if (b1) y->food = u8(y->food + 2 * in.m);
  if (b2) y->material = u8(y->material + 2 * in.m);
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->food_plus)) y->food = u8(y->food + 1);
  if (on(mod->food_half)) add_half(y->food);
  if (on(mod->material_half)) add_half(y->material);
}

void coast_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = u8(1 + (in.b1 ? 4 * in.m : 0));
  y->material = in.b2 ? u8(5 * in.m) : 0;
  y->trade = 3;
  if (on(mod->coast_food_plus)) y->food = u8(y->food + 1);
  if (on(mod->coast_material_plus)) y->material = u8(y->material + 1);
  if (on(mod->coast_material_plus_2)) y->material = u8(y->material + 1);
}

void desert_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = in.b1 ? u8(3 * in.m) : 0;
  y->material = u8(1 + (in.b2 ? 3 * in.m : 0));
  y->trade = 1;
  if (on(mod->material_plus)) y->material = u8(y->material + 1);
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->material_half)) add_half(y->material);
}

void tundra_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  *y = {1, 0, 1};
  if (in.b1) y->trade = u8(y->trade + 5 * in.m);
  if (in.b2) y->material = u8(4 * in.m);
  if (in.road_bonus) y->trade = u8(y->trade + 1);
  if (on(mod->food_plus)) y->food = u8(y->food + 1);
  if (on(mod->food_half)) add_half(y->food);
  if (on(mod->material_half)) add_half(y->material);
}

void glacier_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = 0;
  y->material = on(mod->material_plus) ? 4 : 1;
  y->trade = 0;
  if (in.b1 || in.b2) {
    y->food = u8(3 * in.m);
    y->trade = u8(4 * in.m);
  }
  if (on(mod->material_half)) add_half(y->material);
}

void terrain_7_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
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
void forest_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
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

void hills_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = 1;
  y->material = on(mod->material_plus) ? 3 : 0;
  y->trade = 0;
  if (in.b1) y->trade = u8(4 * in.m);
  if (in.b2) y->material = u8(y->material + 2 * in.m);
  if (on(mod->material_half)) add_half(y->material);
}

void mountains_rule(const rule_inputs& in, const modifier_record* mod, yield_triple* y) {
  y->food = 0;
  y->material = on(mod->material_plus) ? 3 : 1;
  y->trade = 0;
  if (in.b1) y->material = u8(y->material + 3 * in.m);
  if (in.b2) y->trade = u8(7 * in.m);
  if (on(mod->material_half)) add_half(y->material);
}

// River, trade cap, trade ban and the caps of government 2, applied to every
// tile that got a yield.
void adjust_yield(TileWord word, const modifier_record* mod, yield_triple* y) {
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

// Entry i of the centre table: terrain and bonus bits -> food, material.
struct centre_entry {
  TileWord bits;
  std::uint8_t food;
  std::uint8_t material;
};

constexpr std::array<centre_entry, 9> centre_table = {{
    {GRASSLAND, 4, 0},                     // plain grassland
    {GRASSLAND | BONUS_RESOURCE_1, 3, 1},  // grassland with the first bonus
    {PRAIRIE, 2, 1},                       // plain prairie
    {PRAIRIE | BONUS_RESOURCE_1, 4, 1},    // prairie with the first bonus
    {PRAIRIE | BONUS_RESOURCE_2, 2, 3},    // prairie with the second bonus
    {TUNDRA, 2, 0},                        // plain tundra
    {TUNDRA | BONUS_RESOURCE_2, 2, 4},     // tundra with the second bonus
    {HILLS, 2, 0},                         // plain hills
    {HILLS | BONUS_RESOURCE_2, 2, 2},      // hills with the second bonus
}};

}  // namespace

// Food, material and trade of one tile word under the given switches.  A tile
// with the DEAD_LANDS bit yields the same whatever its terrain; water other
// than COAST and unknown codes end the run.
void tile_resources(TileWord word, const modifier_record* mod, yield_triple* out) {
  rule_inputs in;
  in.m = on(mod->double_bonus) ? 2 : 1;
  in.b1 = (word & BONUS_RESOURCE_1) != 0;
  in.b2 = (word & BONUS_RESOURCE_2) != 0 && mod->resource_stage != 1;
  in.road_bonus = on(mod->road_trade) && (on(mod->road) || on(mod->material_half));
  *out = {0, 0, 0};
  if (word & DEAD_LANDS) {
    *out = {0, 1, 1};
  } else {
    switch (terrain_of(word)) {
      case COAST: coast_rule(in, mod, out); break;
      case GRASSLAND: grassland_rule(in.b1, in, mod, out); break;
      case DESERT: desert_rule(in, mod, out); break;
      case PRAIRIE: prairie_rule(in.b1, in.b2, in, mod, out); break;
      case TUNDRA: tundra_rule(in, mod, out); break;
      case GLACIER: glacier_rule(in, mod, out); break;
      case TERRAIN_7: terrain_7_rule(in, mod, out); break;
      case FOREST: forest_rule(in, mod, out); break;
      case HILLS: hills_rule(in, mod, out); break;
      case MOUNTAINS: mountains_rule(in, mod, out); break;
      default:
        std::fprintf(log_fp, "tile_resources: unexpected tile 0x%08lx (switch_tile=0x%08lx)\n",
                     static_cast<unsigned long>(word), static_cast<unsigned long>(word & 0x100000F));
        landloom_exit();
    }
  }
  adjust_yield(word, mod, out);
}

// Yield of a city's own tile: only the terrain and the bonus bits matter (the
// second bonus not in mode 1), and a centre never trades.
yield_triple* central_tile_resources(TileWord word, std::uint8_t mode) {
  TileWord bits = word & (TERRAIN_MASK | BONUS_RESOURCE_1);
  if (mode != 1) bits |= word & BONUS_RESOURCE_2;
  centre_yield = {0, 0, 0};
  for (const centre_entry& e : centre_table) {
    if (e.bits == bits) {
      centre_yield = {e.food, e.material, 0};
      break;
    }
  }
  return &centre_yield;
}

// Fills idx_table with the city area's yields.  Tiles carrying a full bit use
// the given switches, the others the reduced set without the food, road and
// material improvements; skipped and off-map tiles yield nothing.  The second
// bonus and everything but the dead-lands bit of a special resource are
// masked off.
void fill_idx_table(const city_record* city, const modifier_record* mod, std::uint8_t skip_bits,
                    std::uint8_t full_bits) {
  modifier_record reduced = *mod;
  reduced.food_plus = 0;
  reduced.food_half = 0;
  reduced.road = 0;
  reduced.material_half = 0;
  reduced.material_plus = 0;
  if (mod->government != 2 && mod->government != 4) {
    std::printf("fill_idx_table: government %u not yet implemented\n", static_cast<unsigned>(mod->government));
    landloom_exit();
  }
  for (int i = 0; i < 20; ++i) {
    idx_entry& entry = idx_table[i];
    entry.loc = city->loc[i];
    entry.yield = {0, 0, 0};
    if (!on_grid(entry.loc) || (world_flags[entry.loc] & skip_bits) != 0) continue;
    const modifier_record* use = (world_flags[entry.loc] & full_bits) != 0 ? mod : &reduced;
    tile_resources(city->tile[i] & RATED_BITS, use, &entry.yield);
  }
  if (mod->government == 2) {
    for (idx_entry& entry : idx_table) {
      yield_triple& y = entry.yield;
      if (y.food > 3) y.food = 3;
      if (y.material > 2) y.material = 2;
      if (y.trade > 2) y.trade = 2;
    }
  }
}

namespace {

// Sign of the first key's difference as a signed byte, else the second's.
int compare_keys(unsigned first_a, unsigned first_b, unsigned second_a, unsigned second_b) {
  auto d = static_cast<std::int8_t>(static_cast<std::uint8_t>(first_b - first_a));
  if (d != 0) return d < 0 ? -1 : 1;
  return static_cast<int>(second_b) - static_cast<int>(second_a);
}

unsigned sum_of(const yield_triple& y) { return u8(y.food + y.material + y.trade); }

}  // namespace

// Larger food + material + trade first, then larger food.
int idx_sort_max_sum(const idx_entry* a, const idx_entry* b) {
  return compare_keys(sum_of(a->yield), sum_of(b->yield), a->yield.food, b->yield.food);
}

// Larger food first, then larger material + trade.
int idx_sort_max_food(const idx_entry* a, const idx_entry* b) {
  return compare_keys(a->yield.food, b->yield.food, u8(a->yield.material + a->yield.trade),
                      u8(b->yield.material + b->yield.trade));
}

// Larger material first, then larger food + trade.
int idx_sort_max_mat(const idx_entry* a, const idx_entry* b) {
  return compare_keys(a->yield.material, b->yield.material, u8(a->yield.food + a->yield.trade),
                      u8(b->yield.food + b->yield.trade));
}

}  // namespace landloom
