// Scores of a finished map, read from its file with the viewer's reader and
// measured with the generator's own routines: the world grid loaded from the
// file, its distances and city areas, and the site rating that placed the
// starts.
//
// Every map of a search is scored, so two things are done the quick way.
// The tile counts take of the viewer's statistics (compute_stats) only what
// the scores use: the land and river tiles and the starts with their
// nearest neighbours, in one pass whose tests are the viewer's own (a word's
// land class depends on its terrain code alone, so it is looked up in a
// table the viewer's functions fill).  And the starts are rated inside one
// rating batch (positions/rating.h): the batch labels the land masses once
// instead of flooding the land mass of every start again, and gives each
// start the rating it would get alone.  In a generation server's child the
// batch even finds the land masses and most ratings of the map's own
// generation still standing, as the words that the last batch there saw.
#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "pick/pick.h"
#include "positions/rating.h"
#include "viewer/viewer.h"
#include "world/geometry.h"
#include "world/grid_load.h"
#include "world/world.h"

namespace landloom::pick {

namespace {

// The resources of a tile of the city area.
void count_resources(TileWord word, start_score& s) {
  // UNASSIGNED is compared as a whole word before any field is masked out, so the marker's own
  // bits are never counted as resources.
  if (word == UNASSIGNED) return;
  TileWord special = word & SPECIAL_RESOURCE_FIELD;
  // DEAD_LANDS is stored in the same field as the special resources, so a nonzero field alone does
  // not prove that there is one.
  if (special != 0 && special != DEAD_LANDS) ++s.special;
  // A tile with both bonus bits set still adds one, so this counts tiles rather than bits.
  if (word & (BONUS_RESOURCE_1 | BONUS_RESOURCE_2)) ++s.bonus;
}

// What the scores take of compute_stats, as it counts them.
struct tile_counts {
  std::uint32_t land = 0, river = 0;
  std::vector<start_info> starts;  // loc, column, row, human and the nearest other start
};

// tile_class_is_land(tile_class_of(word)) of an assigned word by its terrain
// code, the only part of the word tile_class_of reads for one.
std::array<bool, 16> land_by_terrain() {
  std::array<bool, 16> land{};
  for (TileWord code = 0; code < 16; ++code) land[code] = tile_class_is_land(tile_class_of(code));
  return land;
}

tile_counts count_tiles(const view_map& map) {
  static const std::array<bool, 16> land = land_by_terrain();
  tile_counts c;
  const std::uint32_t tiles = static_cast<std::uint32_t>(map.tiles.size());
  for (std::uint32_t loc = 0; loc < tiles; ++loc) {
    const TileWord word = map.tiles[loc];
    if (word == UNASSIGNED) continue;  // no class of land, no river, no start
    c.land += land[terrain_of(word)];
    if ((word & RIVER) && has_river(word)) ++c.river;
    if ((word & (HUMAN_START | COMPUTER_START)) && (is_human_start(word) || is_computer_start(word)))
      c.starts.push_back(start_info_at(map, loc));
  }
  set_nearest_starts(map.width, c.starts);
  return c;
}

// Comparison of two numbers, -1 / 0 / 1 with the better first.
int better_smaller(unsigned a, unsigned b) { return a < b ? -1 : (a > b ? 1 : 0); }
int better_larger(unsigned a, unsigned b) { return a > b ? -1 : (a < b ? 1 : 0); }

// The default order: the smallest rating spread, then the largest
// closest-pair distance.
int default_order(const map_score& a, const map_score& b) {
  // A nonzero result decides at once, and zero falls through to the distance. With spreads 5 and 5
  // and closest distances 12 and 9, the result is -1 and `a` comes first.
  if (int c = better_smaller(a.rating_spread, b.rating_spread)) return c;
  return better_larger(a.closest, b.closest);
}

int order_by(const std::string& key, const map_score& a, const map_score& b) {
  if (key == "closest") return better_larger(a.closest, b.closest);
  if (key == "spacing") return better_smaller(a.nearest_spread, b.nearest_spread);
  if (key == "rating") return better_larger(a.rating_min, b.rating_min);
  if (key == "starts") return better_larger(a.starts, b.starts);
  if (key == "special") return better_larger(a.special_min, b.special_min);
  if (key == "bonus") return better_larger(a.bonus_min, b.bonus_min);
  if (key == "land") return better_larger(a.land_hundredths, b.land_hundredths);
  if (key == "rivers") return better_larger(a.river, b.river);
  if (key == "human_gap") {
    // The human not behind first (a start better than every computer's
    // counts as no gap), maps without a human or a computer start last.
    if (a.has_gap != b.has_gap) return a.has_gap ? -1 : 1;
    return better_smaller(static_cast<unsigned>(std::max(a.human_gap, 0)), static_cast<unsigned>(std::max(b.human_gap, 0)));
  }
  return 0;  // fairness and seed: the default order decides
}

}  // namespace

const rank_key RANK_KEYS[] = {
    {"fairness", "smallest spread between the best and the worst start's site rating (default)"},
    {"closest", "largest distance between the two closest starts"},
    {"spacing", "smallest spread of the starts' distances to their nearest neighbour"},
    {"rating", "highest site rating of the worst start"},
    {"starts", "most starts"},
    {"special", "most special resources in the poorest start's city area"},
    {"bonus", "most bonus resources in the poorest start's city area"},
    {"land", "largest land share"},
    {"rivers", "most river tiles"},
    {"human_gap", "smallest gap between the best computer start's site rating and yours (none when yours is the best)"},
    {"seed", "lowest seed"},
};
const int RANK_KEY_COUNT = static_cast<int>(sizeof RANK_KEYS / sizeof RANK_KEYS[0]);

bool known_rank_key(const std::string& key) {
  for (const rank_key& k : RANK_KEYS)
    if (key == k.name) return true;
  return false;
}

// A strict ordering, as the std::upper_bound in keep_map requires: the chosen key first, then the
// default order, then the lower seed. Two maps with equal scores and seeds 7 and 9 rank 7 first,
// whatever order their runs ended in.
bool ranks_before(const std::string& key, const map_score& a, std::uint16_t seed_a, const map_score& b,
                  std::uint16_t seed_b) {
  if (key != "seed") {
    if (int c = order_by(key, a, b)) return c < 0;
    if (int c = default_order(a, b)) return c < 0;
  }
  return seed_a < seed_b;
}

bool score_map_bytes(const std::string& bytes, map_score& score, std::string& reason) {
  view_map map;
  read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map);
  if (r.status != VIEW_OK) {
    reason = r.reason;
    return false;
  }
  const tile_counts stats = count_tiles(map);
  score = map_score{};
  score.width = map.width;
  score.height = map.height;
  score.land_hundredths = share_hundredths(stats.land, static_cast<std::uint32_t>(map.tiles.size()));
  score.river = stats.river;
  score.starts = static_cast<unsigned>(stats.starts.size());

  load_grid_words(map.width, map.height, map.tiles.data());
  open_rating_batch();
  for (const start_info& s : stats.starts) {
    start_score st;
    st.loc = s.loc;
    st.column = s.column;
    st.row = s.row;
    st.human = s.human;
    st.nearest = s.has_nearest ? s.nearest_distance : 0;
    st.rating = rate_1st_pos(s.loc);
    count_resources(world[s.loc], st);
    for_each_city_tile(s.loc, [&](LocCode, TileWord word) { count_resources(word, st); });
    score.per_start.push_back(st);
  }
  close_rating_batch();
  if (!score.per_start.empty()) {
    auto by = [&](auto field) {
      auto [lo, hi] = std::minmax_element(score.per_start.begin(), score.per_start.end(),
                                          [&](const start_score& x, const start_score& y) { return field(x) < field(y); });
      return std::pair{field(*lo), field(*hi)};
    };
    auto [rmin, rmax] = by([](const start_score& s) { return s.rating; });
    score.rating_min = rmin;
    score.rating_max = rmax;
    score.rating_spread = static_cast<std::uint16_t>(rmax - rmin);
    auto [smin, smax] = by([](const start_score& s) { return s.special; });
    score.special_min = smin;
    score.special_max = smax;
    auto [bmin, bmax] = by([](const start_score& s) { return s.bonus; });
    score.bonus_min = bmin;
    score.bonus_max = bmax;
    int best_computer = -1;
    for (const start_score& s : score.per_start) {
      if (s.human) {
        score.has_human = true;
        score.human_rating = s.rating;
      } else {
        best_computer = std::max(best_computer, int{s.rating});
      }
    }
    score.has_gap = score.has_human && best_computer >= 0;
    if (score.has_gap) score.human_gap = best_computer - int{score.human_rating};
    if (score.starts >= 2) {
      auto [nmin, nmax] = by([](const start_score& s) { return s.nearest; });
      score.closest = nmin;
      score.nearest_spread = static_cast<std::uint16_t>(nmax - nmin);
    }
  }
  return true;
}

nlohmann::ordered_json score_json(const map_score& s) {
  nlohmann::ordered_json j;
  j["starts"] = s.starts;
  j["closest"] = s.closest;
  j["spacing"] = s.nearest_spread;
  j["rating_min"] = s.rating_min;
  j["rating_max"] = s.rating_max;
  j["fairness"] = s.rating_spread;
  j["human_rating"] = s.has_human ? nlohmann::ordered_json(s.human_rating) : nlohmann::ordered_json(nullptr);
  j["human_gap"] = s.has_gap ? nlohmann::ordered_json(s.human_gap) : nlohmann::ordered_json(nullptr);
  j["special_min"] = s.special_min;
  j["special_max"] = s.special_max;
  j["bonus_min"] = s.bonus_min;
  j["bonus_max"] = s.bonus_max;
  j["land_percent"] = static_cast<double>(s.land_hundredths) / 100.0;
  j["river_tiles"] = s.river;
  return j;
}

nlohmann::ordered_json start_positions_json(const map_score& score) {
  nlohmann::ordered_json starts = nlohmann::ordered_json::array();
  for (const start_score& s : score.per_start)
    starts.push_back({{"column", s.column}, {"row", s.row}, {"human", s.human}, {"nearest", s.nearest},
                      {"rating", s.rating}, {"special", s.special}, {"bonus", s.bonus}});
  return starts;
}

}  // namespace landloom::pick
