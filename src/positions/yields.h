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

extern modifier_record common_mod;
extern std::array<idx_entry, 20> idx_table;

void tile_resources(TileWord word, const modifier_record* mod, yield_triple* out);
yield_triple* central_tile_resources(TileWord word, std::uint8_t mode);
void fill_idx_table(const city_record* city, const modifier_record* mod, std::uint8_t skip_bits, std::uint8_t full_bits);
int idx_sort_max_sum(const idx_entry* a, const idx_entry* b);
int idx_sort_max_food(const idx_entry* a, const idx_entry* b);
int idx_sort_max_mat(const idx_entry* a, const idx_entry* b);

}  // namespace landloom
