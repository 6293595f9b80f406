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

// Food, material and trade of one tile word under the given switches; water
// other than COAST and unknown codes end the run.
void tile_resources(TileWord word, const modifier_record* mod, yield_triple* out) {
  if (!yield_rules::tile_yield(word, *mod, *out)) {
    std::fprintf(log_fp, "tile_resources: unexpected tile 0x%08lx (switch_tile=0x%08lx)\n",
                 static_cast<unsigned long>(word), static_cast<unsigned long>(word & 0x100000F));
    landloom_exit();
  }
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

using yield_rules::u8;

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
