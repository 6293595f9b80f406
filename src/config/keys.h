// The 57 configuration keys: one global per key, named like the key, with its
// built-in default, and a found_ flag (0, or 0xFF once the file set the key).
#pragma once
#include <cstdint>

namespace landloom {

#define LANDLOOM_CONFIG_KEYS(X)                       \
  X(const char*, mapfile)                             \
  X(std::uint8_t, map_size)                           \
  X(std::uint8_t, comp_opponents)                     \
  X(std::uint8_t, comp_opponents_area1)               \
  X(std::uint8_t, comp_opponents_area2)               \
  X(std::uint8_t, startpos_min_rating)                \
  X(std::uint16_t, starting_pos_dist)                 \
  X(std::uint8_t, human_start_pos)                    \
  X(std::uint8_t, northern_harbors)                   \
  X(std::uint8_t, land_percentage)                    \
  X(std::uint8_t, northern_percentage)                \
  X(std::uint8_t, southern_percentage)                \
  X(std::uint8_t, MHT_percentage)                     \
  X(std::uint8_t, mountain_stripe)                    \
  X(std::uint8_t, mountain_stripe_uncond)             \
  X(std::uint8_t, no_southern_land)                   \
  X(std::uint8_t, allow_lakes_near_poles)             \
  X(std::uint16_t, water_width)                       \
  X(std::uint8_t, island_percentage)                  \
  X(std::uint16_t, island_min_size)                   \
  X(std::uint16_t, island_max_size)                   \
  X(std::uint16_t, island_dist)                       \
  X(std::uint16_t, human_island_min_size)             \
  X(std::uint16_t, human_island_max_size)             \
  X(std::uint16_t, min_no_of_comp_islands)            \
  X(std::uint16_t, max_no_of_comp_islands)            \
  X(std::uint16_t, comp_island_min_size)              \
  X(std::uint16_t, comp_island_max_size)              \
  X(std::uint16_t, big_island_min_size)               \
  X(std::uint16_t, big_island_max_size)               \
  X(std::uint16_t, big_island_dist)                   \
  X(std::uint16_t, min_no_of_small_islands)           \
  X(std::uint16_t, max_no_of_small_islands)           \
  X(std::uint16_t, small_island_min_size)             \
  X(std::uint16_t, small_island_max_size)             \
  X(std::uint16_t, small_island_dist)                 \
  X(std::uint8_t, lake_percentage)                    \
  X(std::uint16_t, min_lake_size)                     \
  X(std::uint16_t, max_lake_size)                     \
  X(std::uint16_t, lake_dist)                         \
  X(std::uint8_t, glacier_percentage)                 \
  X(std::uint16_t, max_no_of_glaciers)                \
  X(std::uint8_t, grassland_percentage)               \
  X(std::uint16_t, grassland_min_size)                \
  X(std::uint16_t, grassland_max_size)                \
  X(std::uint8_t, prairie_percentage)                 \
  X(std::uint16_t, prairie_min_size)                  \
  X(std::uint16_t, prairie_max_size)                  \
  X(std::uint8_t, forest_percentage)                  \
  X(std::uint16_t, forest_min_size)                   \
  X(std::uint16_t, forest_max_size)                   \
  X(std::uint16_t, basic_probability_desert)          \
  X(std::uint16_t, basic_probability_prairie)         \
  X(std::uint16_t, basic_probability_tundra)          \
  X(std::uint16_t, basic_probability_mountains)       \
  X(std::uint16_t, basic_probability_grassland)       \
  X(std::uint16_t, river_visibility)

#define LANDLOOM_DECLARE_KEY(type, name) \
  extern type name;                      \
  extern std::uint8_t found_##name;
LANDLOOM_CONFIG_KEYS(LANDLOOM_DECLARE_KEY)
#undef LANDLOOM_DECLARE_KEY

// One record of the key table: the key's type name (one of type_table's
// entries), its variable and found_ flag, and the admitted range of the full
// 32-bit number before it is truncated to the variable's width.
struct ri_record {
  const char* type_name;
  void* variable;
  std::uint8_t* found;
  std::uint32_t minimum;
  std::uint32_t maximum;
};

// Number of keys.
inline constexpr std::uint16_t ri_entries = 57;

// The key table in the order above, ended by a record with an empty type name
// and no variable.
extern const ri_record ri_table[ri_entries + 1];

// The key names, entry i naming record i of ri_table, ended by "".
extern const char* const name_tab[ri_entries + 1];

// Positions of the value types in type_table.
inline constexpr int TYPE_IDX_BIT = 0;
inline constexpr int TYPE_IDX_U8 = 1;
inline constexpr int TYPE_IDX_U16 = 2;
inline constexpr int TYPE_IDX_TEXT = 3;

// "BIT", "U8", "U16", "char*", ended by nullptr.
extern const char* const type_table[5];

// Every key back to its default and every found_ flag to 0, before another
// file is read in the same process.
void reset_config();

// Test and fuzz harnesses: the same.
void reset_config_for_test();

}  // namespace landloom
