// Special resources on the poorest tile of a start's city area, and the
// sparse fixed pattern of bonus resources over the whole map.
#include "positions/resources.h"

#include <algorithm>
#include <cstdio>

#include "positions/yields.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/geometry.h"

namespace landloom {

// The special resources in the order the map types hand them out.
const std::array<std::uint32_t, 12> special_resource_tab = {
    SPECIAL_RESOURCE_1, SPECIAL_RESOURCE_2, SPECIAL_RESOURCE_3,  // first three starts
    SPECIAL_RESOURCE_1, SPECIAL_RESOURCE_3, SPECIAL_RESOURCE_2,  // next three
    DEAD_LANDS, DEAD_LANDS, DEAD_LANDS,                          // the rest
    DEAD_LANDS, DEAD_LANDS, DEAD_LANDS,
};

namespace {

// Row steps and column shifts of the bonus pattern; a 0 restarts the table.
constexpr std::array<std::uint16_t, 11> land1_offsets = {
    2, 3, 4, 6, 4, 6, 4, 6,  // (row step, column shift) pairs
    2, 3, 0,                 // last pair, end
};
constexpr std::array<std::uint16_t, 9> land2_offsets = {
    2, 3, 8, 2, 2, 3, 4, 6,  // (row step, column shift) pairs
    0,                       // end
};
constexpr std::array<std::uint16_t, 3> plains_offsets = {
    2, 3,  // column shifts of the grassland pattern
    0,     // end
};

// Reads a pattern table in order, starting over at its 0 entry.
template <std::size_t N>
struct offset_reader {
  const std::array<std::uint16_t, N>& table;
  std::size_t next = 0;
  std::uint16_t read() {
    if (table[next] == 0) next = 0;
    return table[next++];
  }
};

// The most developed land: every improvement, double bonuses, no caps.
modifier_record special_resource_mod() {
  modifier_record mod{};
  mod.resource_stage = 4;
  mod.government = 4;
  mod.food_plus = TRUE_BYTE;
  mod.food_half = TRUE_BYTE;
  mod.road = TRUE_BYTE;
  mod.material_half = TRUE_BYTE;
  mod.material_plus = TRUE_BYTE;
  mod.forest_as_prairie = TRUE_BYTE;
  mod.terrain_7_as_grassland = TRUE_BYTE;
  mod.trade_uncapped = TRUE_BYTE;
  mod.coast_food_plus = TRUE_BYTE;
  mod.coast_material_plus = TRUE_BYTE;
  mod.unused_flag_15 = TRUE_BYTE;
  mod.road_trade = TRUE_BYTE;
  mod.river_trade = TRUE_BYTE;
  mod.double_bonus = TRUE_BYTE;
  return mod;
}

// Fills idx_table with the city-area tiles that are neither COAST nor off
// the map; returns how many.
int fill_land_entries(LocCode centre) {
  const modifier_record mod = special_resource_mod();
  city_record city;
  set_city_tiles(centre, &city);
  int n = 0;
  for (int i = 0; i < 20; ++i) {
    TileWord code = terrain_of(city.tile[i]);
    if (code == COAST || code == 14 || code == 15) continue;
    idx_table[n].loc = city.loc[i];
    tile_resources(city.tile[i], &mod, &idx_table[n].yield);
    ++n;
  }
  return n;
}

// Adds `bit` to the tiles of row y at columns c, c + 10, ... whose terrain is
// in the TTL mask.
void mark_row(std::uint32_t y, std::uint32_t c, TtlMask kinds, TileWord bit) {
  for (std::uint32_t x = c; x < LX; x += 10) {
    TileWord& word = world[x + y * LX];
    if (kinds & (1u << terrain_of(word))) word |= bit;
  }
}

constexpr TtlMask LAND_BUT_GRASSLAND = TTL_DESERT | TTL_PRAIRIE | TTL_TUNDRA | TTL_GLACIER | TTL_TERRAIN_7 |
                                       TTL_FOREST | TTL_HILLS | TTL_MOUNTAINS;

// First land pattern: BONUS_RESOURCE_1 on every land kind but grassland.
void land_pattern_1() {
  offset_reader<land1_offsets.size()> next{land1_offsets};
  std::uint32_t c = 0;
  for (std::uint32_t y = 0; y < LY;) {
    mark_row(y, c, LAND_BUT_GRASSLAND, BONUS_RESOURCE_1);
    y += next.read();
    c = (c + next.read()) % 10;
  }
}

// Second land pattern: BONUS_RESOURCE_1 on glacier, BONUS_RESOURCE_2 on the
// other kinds but grassland.
void land_pattern_2() {
  offset_reader<land2_offsets.size()> next{land2_offsets};
  std::uint32_t c = 8;
  for (std::uint32_t y = 2; y < LY;) {
    mark_row(y, c, TTL_GLACIER, BONUS_RESOURCE_1);
    mark_row(y, c, LAND_BUT_GRASSLAND & ~TTL_GLACIER, BONUS_RESOURCE_2);
    y += next.read();
    c = (c + next.read()) % 10;
  }
}

// Coast: BONUS_RESOURCE_1 every fourth row from row 2, BONUS_RESOURCE_2
// every sixteenth from row 0.
void coast_patterns() {
  std::uint32_t c = 3;
  for (std::uint32_t y = 2; y < LY; y += 4) {
    mark_row(y, c, TTL_COAST, BONUS_RESOURCE_1);
    c = (c + 6) % 10;
  }
  c = 0;
  for (std::uint32_t y = 0; y < LY; y += 16) {
    mark_row(y, c, TTL_COAST, BONUS_RESOURCE_2);
    c = (c + 4) % 10;
  }
}

// Grassland: pairs of tiles every four columns, the pairs not wrapping
// around the eastern edge.
void grassland_pattern() {
  offset_reader<plains_offsets.size()> next{plains_offsets};
  std::uint32_t c = 1;
  for (std::uint32_t y = 0; y < LY; ++y) {
    for (std::uint32_t x = c; x < LX; x += 4) {
      for (std::uint32_t xi = x; xi < x + 2 && xi < LX; ++xi) {
        TileWord& word = world[xi + y * LX];
        if (terrain_of(word) == GRASSLAND) word |= BONUS_RESOURCE_1;
      }
    }
    c = (c + next.read()) % 4;
  }
}

}  // namespace

// Turns the poorest tile of the centre's city area (least food, then least
// material + trade, the later one in city-area order first) that holds no
// special resource yet into a special-resource tile of `value`.
void set_special_resource(LocCode centre, std::uint32_t value) {
  int n = fill_land_entries(centre);
  if (n == 0) {
    std::fprintf(stderr, "cannot place special resource -- no land tile available (%lu)\n",
                 static_cast<unsigned long>(centre));
    std::fprintf(log_fp, "cannot place special resource -- no land tile available (%lu)\n",
                 static_cast<unsigned long>(centre));
    landloom_exit();
  }
  std::stable_sort(idx_table.begin(), idx_table.begin() + n,
                   [](const idx_entry& a, const idx_entry& b) { return idx_sort_max_food(&a, &b) < 0; });
  for (int k = n - 1; k >= 0; --k) {
    LocCode loc = idx_table[k].loc;
    TileWord word = world[loc];
    if (word & SPECIAL_RESOURCE_FIELD) {
      std::fprintf(log_fp, "set_special_resource: trying another tile\n");
      continue;
    }
    std::fprintf(log_fp, "set_special_resource: replacing tile type %08lx at loc. code %lu\n",
                 static_cast<unsigned long>(word & 0x6F), static_cast<unsigned long>(loc));
    world[loc] = terrain_of(word) | 3 | value;
    return;
  }
  std::fprintf(log_fp, "set_special_resource: all land tiles already used\n");
  landloom_exit();
}

// Lays the fixed bonus-resource pattern over the whole map, replacing any
// bonus bits from before.
void set_bonus_resources() {
  for (std::uint32_t i = 0; i < total_no_of_tiles; ++i)
    world[i] &= ~(BONUS_RESOURCE_1 | BONUS_RESOURCE_2);
  land_pattern_1();
  land_pattern_2();
  coast_patterns();
  grassland_pattern();
}

}  // namespace landloom
