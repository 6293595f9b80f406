// Arctic: a polar world.  Solid GLACIER in the north with patches of
// MOUNTAINS, HILLS and TUNDRA, pack ice thinning out southwards, open ocean,
// and optionally a southern continent.  The human player starts in a harbour
// city on the northern ice edge; the computer players start on the southern
// land or, without it, in further northern harbours.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/keys.h"
#include "maptypes/maptypes.h"
#include "maptypes/scratch_bits.h"
#include "positions/rating.h"
#include "positions/resources.h"
#include "positions/start_positions.h"
#include "shapes/clusters.h"
#include "shapes/coast.h"
#include "shapes/terrain_draw.h"
#include "support/process_exit.h"
#include "support/random.h"
#include "support/run_log.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {

using namespace arctic_bits;

namespace {

const char* const WHO = "scenario_arctic";

// First tile of the pack-ice band; every tile before it is solid GLACIER.
std::uint32_t first_mid_index = 0;
// First tile of the southern region; the pack-ice band ends before it.
std::uint32_t first_southern_index = 0;
std::uint16_t no_of_southern_tiles = 0;

// Contradicting settings end the run at once, before anything is built.
void check_parameters() {
  if (northern_percentage + southern_percentage >= 100) {
    std::fprintf(log_fp, "northern/southern percentage >=1, sum <99, ok?\n");
    process_exit(STATUS_INVALID_VALUE);
  }
  if (comp_opponents <= 1) {
    std::fprintf(log_fp, "Minimum 2 comp_opponents, to get two special resources\n");
    process_exit(STATUS_INVALID_VALUE);
  }
  if (no_southern_land && comp_opponents >= northern_harbors) {
    std::fprintf(log_fp, "northern_harbors must be greater than comp_opponents\n");
    process_exit(STATUS_INVALID_VALUE);
  }
}

// Splits the map into the solid north, the pack-ice band and the southern
// region (at least one full row).
void set_regions() {
  first_mid_index = northern_percentage * total_no_of_tiles / 100;
  first_southern_index = total_no_of_tiles * (100u - southern_percentage) / 100;
  if (first_southern_index > total_no_of_tiles - LX) first_southern_index = total_no_of_tiles - LX;
  no_of_southern_tiles = static_cast<std::uint16_t>(total_no_of_tiles - first_southern_index);
  std::fprintf(log_fp, "no_of_southern_tiles = %u\n", unsigned{no_of_southern_tiles});
}

// Solid GLACIER in the north, ocean elsewhere, and pack ice whose chance
// falls linearly from 100 percent at the top of the band to about 0.
void lay_ice() {
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = (i < first_mid_index) ? GLACIER : OCEAN;
  std::uint32_t step = 10000u / (100u - northern_percentage - southern_percentage);
  for (LocCode i = first_mid_index; i < first_southern_index; ++i) {
    std::uint32_t p = step * (i - first_mid_index) / total_no_of_tiles;
    std::uint16_t r = random_draw_range(1, 100);
    if (p < r) world[i] = GLACIER;
  }
}

// MHT patches of 3 to 7 tiles, all inside the northern half of the map.
void add_MHT_patches() {
  claim_flags(NORTHERN_HALF | MHT_TILE, WHO);
  clear_flags(NORTHERN_HALF | MHT_TILE);
  std::uint32_t half = (first_mid_index + first_southern_index) / 2;
  std::uint16_t no_of_MHT_tiles_target = static_cast<std::uint16_t>(MHT_percentage * half / 100);
  std::fprintf(log_fp, "no_of_MHT_tiles_target = %u\n", unsigned{no_of_MHT_tiles_target});
  for (LocCode i = 0; i < half; ++i) world_flags[i] |= NORTHERN_HALF;
  std::uint16_t sum = 0;
  while (sum < no_of_MHT_tiles_target) {
    cluster_params mht{.method = GROW_BY_SIDES,
                       .start_points = 1,
                       .area_mask = NORTHERN_HALF,
                       .area_flags = NORTHERN_HALF,
                       .grow_anywhere = 0,
                       .size = random_draw_range(3, 7),
                       .min_size = 1,
                       .set_tile = return_MHT,
                       .tag_mask = MHT_TILE,
                       .ttl = TTL_OCEAN | TTL_COAST | TTL_GLACIER,
                       .name = "add MHT tiles"};
    add_clusters(&mht);
    sum = static_cast<std::uint16_t>(sum + mht.tiles_added);
  }
  std::fprintf(log_fp, "no_of_MHT_tiles = %u\n", unsigned{sum});
  release_flags(NORTHERN_HALF | MHT_TILE, WHO);
  log_with_timestamp("MHT tiles added");
}

// Tiles 0 to the end of the first quarter of the southern region.
std::uint32_t end_of_closed_north() { return first_southern_index + no_of_southern_tiles / 4u; }

// Marks the open ocean (connected to the last tile) with OPEN_OCEAN, kept claimed
// for the harbours, and grows the southern land clusters, which start only
// in the southern three quarters of the southern region.
void add_southern_land() {
  claim_flags(OPEN_OCEAN, WHO);
  clear_flags(OPEN_OCEAN);
  world_flags[total_no_of_tiles - 1] = OPEN_OCEAN;
  tag_whole_ocean(OPEN_OCEAN);
  log_with_timestamp("begin southern land generation");

  // "/ 134", not "/ 100", on purpose: it fixes how much southern land every Arctic map for a seed has.
  std::uint16_t no_of_land_tiles_limit =
      no_southern_land ? 0 : static_cast<std::uint16_t>(no_of_southern_tiles * land_percentage / 134);
  std::fprintf(log_fp, "no_of_land_tiles_limit = %u\n", unsigned{no_of_land_tiles_limit});

  claim_flags(CLOSED_NORTH, WHO);
  clear_flags(CLOSED_NORTH);
  for (LocCode i = 0; i < end_of_closed_north(); ++i) world_flags[i] |= CLOSED_NORTH;
  claim_flags(SOUTHERN_LAND, WHO);
  clear_flags(SOUTHERN_LAND);

  std::uint16_t sum = 0;
  while (sum < no_of_land_tiles_limit) {
    cluster_params land{.method = GROW_COMPACT,
                        .start_points = 1,
                        .area_mask = CLOSED_NORTH,
                        .area_flags = 0,
                        .grow_anywhere = 0xFF,
                        .size = random_draw_range(big_island_min_size, big_island_max_size),
                        .min_size = 1,
                        .set_tile = draw_land_tile,
                        .tag_mask = SOUTHERN_LAND,
                        .ttl = TTL_WATER,
                        .name = "add southern land"};
    log_with_timestamp("adding southern cluster");
    add_clusters(&land);
    sum = static_cast<std::uint16_t>(sum + land.tiles_added);
  }
  release_flags(CLOSED_NORTH | SOUTHERN_LAND, WHO);
  std::fprintf(log_fp, "no_of_land_tiles = %u\n", unsigned{sum});
  log_with_timestamp("Southern land generated");
}

// Tile word of harbour number h: the human start first, then the computer
// starts when there is no southern land, else plain TUNDRA.
TileWord harbor_word(unsigned h) {
  if (h == 0) return HUMAN_START | GRASSLAND;
  if (h <= comp_opponents && no_southern_land) return COMPUTER_START | GRASSLAND;
  return TUNDRA;
}

// The special resources deep inside the glacier: centres whose whole city
// area is GLACIER, away from harbours and earlier centres.
void add_northern_special_resources() {
  claim_flags(DEEP_GLACIER, WHO);
  unsigned count = no_southern_land ? 3 : 1;
  for (unsigned k = 0; k < count; ++k) {
    clear_flags(DEEP_GLACIER);
    for (LocCode t = 0; t < first_mid_index; ++t)
      if (count_city_tiles(t, TTL_GLACIER) == 20) world_flags[t] |= DEEP_GLACIER;
    LocCode c = draw_on_flag_pattern_match(DEEP_GLACIER | KEPT_APART, DEEP_GLACIER);
    std::fprintf(log_fp, "City center tile for special resource: %lu\n", static_cast<unsigned long>(c));
    if (c == NO_TILE) {
      std::fprintf(log_fp, "cannot place northern special resource(s)\n");
      std::printf("cannot place northern special resource(s)\n");
      landloom_exit();
    }
    world[c] = HILLS;
    set_special_resource(c, special_resource_tab[k]);
    tag_city_tiles(c, KEPT_APART);
  }
  release_flags(DEEP_GLACIER, WHO);
  log_with_timestamp("Northern special resources set");
  set_bonus_resources();
}

// The computer players start on the southern land, south of its first
// quarter; the first two get a special resource.
void add_southern_starts() {
  for (LocCode i = 0; i < end_of_closed_north(); ++i) world_flags[i] |= KEPT_APART;
  start_pos_params params{.min_rating = startpos_min_rating,
                          .no_of_pos = comp_opponents,
                          .city_flag = 0,
                          .city_dist = starting_pos_dist,
                          .dist_flag = KEPT_APART,
                          .human_last = 0};
  add_starting_positions(&params);
  set_special_resource(start_pos_idx[1], special_resource_tab[1]);
  set_special_resource(start_pos_idx[2], special_resource_tab[2]);
}

}  // namespace

// Tile function of the MHT patches: MOUNTAINS, HILLS and TUNDRA at 40/20/40.
TileWord return_MHT(LocCode) {
  std::uint16_t r = random_draw_range(1, 100);
  if (r <= 40) return MOUNTAINS;
  if (r <= 60) return HILLS;
  return TUNDRA;
}

namespace {

// Land other than glacier: the land whose waters count as coast.
constexpr TtlMask TTL_COAST_LAND = TTL_GRASSLAND | TTL_DESERT | TTL_PRAIRIE | TTL_TUNDRA | TTL_TERRAIN_7 |
                                   TTL_FOREST | TTL_HILLS | TTL_MOUNTAINS;
constexpr TileWord BONUS_BITS = BONUS_RESOURCE_1 | BONUS_RESOURCE_2;

// The bonus pattern of set_bonus_resources as a table: bit t of b1[code]
// (b2[code]) is set when a tile of terrain code t at `code` gets
// BONUS_RESOURCE_1 (BONUS_RESOURCE_2).  The pattern depends only on a tile's
// position and terrain code, so it is read off once per grid size by laying
// it over sixteen grids of one terrain code each.
struct bonus_pattern_table {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint16_t> b1, b2;
};
bonus_pattern_table bonus_pattern;

// Fills the table for the current grid size (once per size); the grid is
// put back word for word.
void learn_bonus_pattern() {
  if (bonus_pattern.width == LX && bonus_pattern.height == LY && bonus_pattern.b1.size() == total_no_of_tiles)
    return;
  std::vector<TileWord> saved(world, world + total_no_of_tiles);
  bonus_pattern.b1.assign(total_no_of_tiles, 0);
  bonus_pattern.b2.assign(total_no_of_tiles, 0);
  for (TileWord t = 0; t <= TERRAIN_MASK; ++t) {
    for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = t;
    set_bonus_resources();
    const auto bit = static_cast<std::uint16_t>(1u << t);
    for (LocCode i = 0; i < total_no_of_tiles; ++i) {
      if (world[i] & BONUS_RESOURCE_1) bonus_pattern.b1[i] = static_cast<std::uint16_t>(bonus_pattern.b1[i] | bit);
      if (world[i] & BONUS_RESOURCE_2) bonus_pattern.b2[i] = static_cast<std::uint16_t>(bonus_pattern.b2[i] | bit);
    }
  }
  for (LocCode i = 0; i < total_no_of_tiles; ++i) world[i] = saved[i];
  bonus_pattern.width = LX;
  bonus_pattern.height = LY;
}

// The bonus bits that set_bonus_resources gives a tile of terrain `t` at `code`.
TileWord pattern_bonus(LocCode code, TileWord t) {
  TileWord bits = 0;
  if (bonus_pattern.b1[code] & (1u << t)) bits |= BONUS_RESOURCE_1;
  if (bonus_pattern.b2[code] & (1u << t)) bits |= BONUS_RESOURCE_2;
  return bits;
}

// Coast and bonus resources brought up to date over the whole map, as the
// map types do after every change of the land.
void settle_whole_map() {
  set_ocean_and_coast();
  set_bonus_resources();
}

// Tile words replaced by settle_tile, for putting the map back afterwards:
// the tile itself and at most its 20 city-area tiles.
struct tile_undo {
  std::array<LocCode, 21> loc{};
  std::array<TileWord, 21> word{};
  int n = 0;
  void keep(LocCode code) {
    loc[n] = code;
    word[n] = world[code];
    ++n;
  }
  void restore() {
    while (n > 0) {
      --n;
      world[loc[n]] = word[n];
    }
  }
};

// Water is COAST when land other than glacier lies in its city area, OCEAN
// otherwise, and carries the pattern's bonus bits for that code.
TileWord settled_water_word(LocCode code) {
  const TileWord t = count_city_tiles(code, TTL_COAST_LAND) != 0 ? COAST : OCEAN;
  return t | pattern_bonus(code, t);
}

// Writes `word` on `code` of a map whose coast and bonus resources are
// settled, and leaves the map as set_ocean_and_coast and set_bonus_resources
// over the whole map would.  Only the tile itself and the water in its city
// area can change: coast depends on land alone, the city area is its own
// mirror image (so those are the waters whose city area holds the tile), and
// a bonus bit depends only on the tile's place and terrain.  `word` must not
// carry a reserved terrain code (8, 12, 13), which the whole-map passes
// refuse.
void settle_tile(LocCode code, TileWord word, tile_undo& undo) {
  const TileWord old_t = terrain_of(world[code]);
  const TileWord new_t = terrain_of(word);
  undo.keep(code);
  world[code] = word & ~BONUS_BITS;
  const bool was_coast_land = (TTL_COAST_LAND & (TtlMask{1} << old_t)) != 0;
  const bool is_coast_land = (TTL_COAST_LAND & (TtlMask{1} << new_t)) != 0;
  if (was_coast_land != is_coast_land) {
    city_record city;
    set_city_tiles(code, &city);
    for (LocCode t : city.loc) {
      if (!on_grid(t) || t == code || terrain_of(world[t]) > COAST) continue;
      const TileWord settled = settled_water_word(t);
      if (settled == world[t]) continue;
      undo.keep(t);
      world[t] = settled;
    }
  }
  if (new_t <= COAST)
    world[code] = settled_water_word(code);
  else
    world[code] |= pattern_bonus(code, new_t);
}

// The harbour city beside `code` on a map whose coast and bonus resources are
// settled; the map is settled again on return.  Each trial site is made
// GRASSLAND with the coast and bonus resources that the whole-map passes
// would give, rated, and put back word for word, so every rating sees the
// map exactly as after those passes.
// Literal form: ArcticHarborCity.SameAsWholeMapPasses* (tests/maptypes).
LocCode harbor_city_on_settled_map(LocCode code, TileWord word) {
  std::uint16_t best = 0;
  LocCode site = NO_TILE;
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  for (LocCode n : nb.loc) {
    if (!on_grid(n) || !is_land_tile(n)) continue;
    tile_undo trial;
    settle_tile(n, GRASSLAND, trial);
    std::uint16_t rating = rate_1st_pos(n);
    if (rating > best) {
      best = rating;
      site = n;
    }
    trial.restore();
  }
  if (best == 0) return NO_TILE;
  if (is_reserved_terrain(terrain_of(word))) {
    // The whole-map passes end the run on such a word; leave that to them.
    world[site] = word;
    settle_whole_map();
    return site;
  }
  tile_undo written;
  settle_tile(site, word, written);
  return site;
}

}  // namespace

// Tries every land neighbour of the ocean tile `code` as a GRASSLAND city
// site, with coast and bonus resources as that trial leaves them, and writes
// `word` on the best one (the first of equals).  Returns the site, or NO_TILE
// when no neighbour rates above 0; either way the map leaves with coast and
// bonus resources set over the whole map.  Coast and bonus resources are
// settled once, then each trial changes only the few tiles it touches.
LocCode set_harbor_city(LocCode code, TileWord word) {
  settle_whole_map();
  learn_bonus_pattern();
  return harbor_city_on_settled_map(code, word);
}

// Places the northern harbours in scan order (north to south, west to east)
// beside open ocean marked with `ocean_bit`, each keeping starting_pos_dist
// (bit KEPT_APART) from the earlier ones.  The map is settled once, at the first
// trial, and kept settled by every trial after it.
void set_northern_harbors(std::uint8_t ocean_bit) {
  bool settled = false;
  for (unsigned h = 0; h < northern_harbors; ++h) {
    TileWord word = harbor_word(h);
    LocCode site = NO_TILE;
    for (LocCode j = 0; j < first_southern_index && site == NO_TILE; ++j) {
      if (!(world_flags[j] & ocean_bit) || (world_flags[j] & KEPT_APART)) continue;
      if (!settled) {
        settle_whole_map();
        learn_bonus_pattern();
        settled = true;
      }
      site = harbor_city_on_settled_map(j, word);
    }
    if (site == NO_TILE) {
      std::fprintf(log_fp, "could place only %u northern harbors\n", h);
      std::printf("could place only %u northern harbors\n", h);
      landloom_exit();
    }
    std::fprintf(log_fp, "Northern Harbor city at loc. code %lu\n", static_cast<unsigned long>(site));
    tag_inside_radius(site, starting_pos_dist, KEPT_APART);
  }
  log_with_timestamp("Harbor positions set");
}

// Builds the whole Arctic map.  KEPT_APART (0x80) stays claimed on return.
void scenario_arctic() {
  if (!found_big_island_min_size) big_island_min_size = 2;
  if (!found_big_island_max_size) big_island_max_size = 20;
  check_parameters();
  set_regions();
  lay_ice();
  add_MHT_patches();
  add_southern_land();

  eliminate_one_tile_islands();
  set_ocean_and_coast();
  set_bonus_resources();

  claim_flags(KEPT_APART, WHO);
  clear_flags(KEPT_APART);
  set_northern_harbors(OPEN_OCEAN);
  release_flags(OPEN_OCEAN, WHO);

  add_northern_special_resources();
  if (!no_southern_land) add_southern_starts();
  set_bonus_resources();
}

}  // namespace landloom
