// The configuration keys: their variables with built-in defaults, the found_
// flags, and the key table through which the reader stores what the
// configuration file sets.
#include "config/keys.h"

#include <array>
#include <string_view>

namespace landloom {

namespace {

// The value type names; a record's type name points at one of these.
constexpr char TYPE_BIT[] = "BIT";
constexpr char TYPE_U8[] = "U8";
constexpr char TYPE_U16[] = "U16";
constexpr char TYPE_TEXT[] = "char*";

constexpr const char* MAPFILE_DEFAULT = "landloom.tavu map";

// Every key in table order: name, type name, default, minimum, maximum.
// A text key has no range; its minimum and maximum are unused.
#define LANDLOOM_KEY_SETTINGS(X)                                   \
  X(mapfile, TYPE_TEXT, MAPFILE_DEFAULT, 0, 0)                     \
  X(map_size, TYPE_U8, 100, 35, 230)                               \
  X(comp_opponents, TYPE_U8, 3, 1, 14)                             \
  X(comp_opponents_area1, TYPE_U8, 3, 0, 15)                       \
  X(comp_opponents_area2, TYPE_U8, 3, 0, 15)                       \
  X(startpos_min_rating, TYPE_U8, 41, 8, 255)                      \
  X(starting_pos_dist, TYPE_U16, 1000, 100, 10000)                 \
  X(human_start_pos, TYPE_U8, 1, 0, 3)                             \
  X(northern_harbors, TYPE_U8, 8, 1, 30)                           \
  X(land_percentage, TYPE_U8, 10, 0, 100)                          \
  X(northern_percentage, TYPE_U8, 10, 1, 98)                       \
  X(southern_percentage, TYPE_U8, 10, 1, 98)                       \
  X(MHT_percentage, TYPE_U8, 2, 0, 100)                            \
  X(mountain_stripe, TYPE_U8, 10, 1, 20)                           \
  X(mountain_stripe_uncond, TYPE_U8, 10, 1, 20)                    \
  X(no_southern_land, TYPE_BIT, 0, 0, 1)                           \
  X(allow_lakes_near_poles, TYPE_BIT, 0, 0, 1)                     \
  X(water_width, TYPE_U16, 1000, 0, 10000)                         \
  X(island_percentage, TYPE_U8, 10, 1, 100)                        \
  X(island_min_size, TYPE_U16, 35, 1, 9600)                        \
  X(island_max_size, TYPE_U16, 35, 1, 9600)                        \
  X(island_dist, TYPE_U16, 900, 100, 10000)                        \
  X(human_island_min_size, TYPE_U16, 35, 1, 9600)                  \
  X(human_island_max_size, TYPE_U16, 35, 1, 9600)                  \
  X(min_no_of_comp_islands, TYPE_U16, 3, 2, 100)                   \
  X(max_no_of_comp_islands, TYPE_U16, 4, 2, 100)                   \
  X(comp_island_min_size, TYPE_U16, 200, 1, 9600)                  \
  X(comp_island_max_size, TYPE_U16, 300, 1, 9600)                  \
  X(big_island_min_size, TYPE_U16, 200, 1, 9600)                   \
  X(big_island_max_size, TYPE_U16, 300, 1, 9600)                   \
  X(big_island_dist, TYPE_U16, 200, 100, 10000)                    \
  X(min_no_of_small_islands, TYPE_U16, 4, 0, 100)                  \
  X(max_no_of_small_islands, TYPE_U16, 8, 0, 100)                  \
  X(small_island_min_size, TYPE_U16, 2, 1, 9600)                   \
  X(small_island_max_size, TYPE_U16, 11, 1, 9600)                  \
  X(small_island_dist, TYPE_U16, 800, 100, 10000)                  \
  X(lake_percentage, TYPE_U8, 10, 0, 100)                          \
  X(min_lake_size, TYPE_U16, 10, 1, 9600)                          \
  X(max_lake_size, TYPE_U16, 10, 2, 9600)                          \
  X(lake_dist, TYPE_U16, 1000, 0, 10000)                           \
  X(glacier_percentage, TYPE_U8, 2, 1, 30)                         \
  X(max_no_of_glaciers, TYPE_U16, 5, 1, 100)                       \
  X(grassland_percentage, TYPE_U8, 2, 0, 99)                       \
  X(grassland_min_size, TYPE_U16, 2, 1, 9600)                      \
  X(grassland_max_size, TYPE_U16, 8, 1, 9600)                      \
  X(prairie_percentage, TYPE_U8, 2, 0, 99)                         \
  X(prairie_min_size, TYPE_U16, 2, 1, 9600)                        \
  X(prairie_max_size, TYPE_U16, 8, 1, 9600)                        \
  X(forest_percentage, TYPE_U8, 1, 0, 100)                         \
  X(forest_min_size, TYPE_U16, 2, 1, 9600)                         \
  X(forest_max_size, TYPE_U16, 8, 1, 9600)                         \
  X(basic_probability_desert, TYPE_U16, 0, 0, 10000)               \
  X(basic_probability_prairie, TYPE_U16, 0, 0, 10000)              \
  X(basic_probability_tundra, TYPE_U16, 0, 0, 10000)               \
  X(basic_probability_mountains, TYPE_U16, 0, 0, 10000)            \
  X(basic_probability_grassland, TYPE_U16, 0, 0, 10000)            \
  X(river_visibility, TYPE_U16, 100, 1, 10000)

// The settings list must name the keys of the declared list in the same
// order, so that record i, name i and the variable of key i belong together.
#define LANDLOOM_DECLARED_NAME(type, name) std::string_view(#name),
#define LANDLOOM_SETTINGS_NAME(name, type_name, initial, minimum, maximum) std::string_view(#name),
constexpr std::array declared_names{LANDLOOM_CONFIG_KEYS(LANDLOOM_DECLARED_NAME)};
constexpr std::array settings_names{LANDLOOM_KEY_SETTINGS(LANDLOOM_SETTINGS_NAME)};
#undef LANDLOOM_DECLARED_NAME
#undef LANDLOOM_SETTINGS_NAME
static_assert(declared_names.size() == ri_entries);
static_assert(declared_names == settings_names, "key settings out of step with the declared key list");

}  // namespace

// The variables with their defaults, and their found_ flags; the types come
// from the declarations, so both lists stay in one place each.
#define LANDLOOM_DEFINE_KEY(name, type_name, initial, minimum, maximum) \
  decltype(name) name = initial;                                         \
  std::uint8_t found_##name = 0;
LANDLOOM_KEY_SETTINGS(LANDLOOM_DEFINE_KEY)
#undef LANDLOOM_DEFINE_KEY

const char* const type_table[5] = {
    TYPE_BIT,   // 0: 8-bit truth value 0 or 1
    TYPE_U8,    // 1: unsigned 8-bit
    TYPE_U16,   // 2: unsigned 16-bit
    TYPE_TEXT,  // 3: allocated text, no range
    nullptr,
};

#define LANDLOOM_KEY_RECORD(name, type_name, initial, minimum, maximum) \
  {type_name, &name, &found_##name, minimum, maximum},
const ri_record ri_table[ri_entries + 1] = {
    LANDLOOM_KEY_SETTINGS(LANDLOOM_KEY_RECORD)
    {"", nullptr, nullptr, 0, 0},
};
#undef LANDLOOM_KEY_RECORD

#define LANDLOOM_KEY_NAME(name, type_name, initial, minimum, maximum) #name,
const char* const name_tab[ri_entries + 1] = {
    LANDLOOM_KEY_SETTINGS(LANDLOOM_KEY_NAME)
    "",
};
#undef LANDLOOM_KEY_NAME

void reset_config() {
#define LANDLOOM_KEY_RESET(name, type_name, initial, minimum, maximum) \
  name = initial;                                                      \
  found_##name = 0;
  LANDLOOM_KEY_SETTINGS(LANDLOOM_KEY_RESET)
#undef LANDLOOM_KEY_RESET
}

void reset_config_for_test() { reset_config(); }

}  // namespace landloom
