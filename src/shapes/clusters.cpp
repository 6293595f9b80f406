// The general cluster grower.  Seeds are drawn inside an allowed area of the
// scratch flags, then tiles are added one at a time next to the tiles already
// placed; the growth method decides which tiles become candidates and which
// candidate is taken next.  Every placed tile gets its terrain from the
// caller's setter, and zones are marked around all cluster tiles at the end.
#include "shapes/clusters.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "config/keys.h"
#include "shapes/terrain_draw.h"
#include "support/process_exit.h"
#include "support/random.h"
#include "support/run_log.h"
#include "support/wide_registers.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

namespace {

constexpr std::uint8_t CANDIDATE = 0x01;
constexpr std::uint8_t ALL_ADJACENT_WATER = 0x02;
constexpr std::uint8_t MOSTLY_WATER = 0x04;
constexpr std::uint8_t CANDIDATE_FIELD = 0x07;

// Neighbour-count searches of GROW_COMPACT, highest count first.
constexpr std::array<std::uint8_t, 7> COUNT_VALUES = {
    0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
};

// Zone sweep storage for the largest grid: one distance per tile, and the
// pending tiles in four buckets by distance.  Every step costs 100 or 150, so
// all distances are multiples of 50 and a tile waits at most three such units
// ahead of the one being worked: bucket (d / 50) % 4 holds the tiles at
// distance d.  Every tile enters a bucket at most once as a seed and once per
// improvement through one of its eight neighbours.
std::array<Distance, MAX_TILES> group_distance;
std::array<std::vector<LocCode>, 4> sweep_buckets;
// Every tile the sweep gave a distance below its limit (seeds included, some
// more than once): the only tiles that can fall inside a zone of at most
// 0x7FFF.
std::vector<LocCode> sweep_reached;

// The tiles before `end` whose scratch byte matches the pattern, appended to
// `bucket` in location order: sixteen bytes are compared at once and only a
// stretch holding a match is gone through byte by byte; then the bytes after
// the last whole stretch.
void collect_matches_plain(std::uint8_t mask, std::uint8_t value, std::uint32_t end, std::vector<LocCode>& bucket) {
  const std::uint8_t* const flags = world_flags;
  const byte_lanes m = byte_lanes{} + mask, v = byte_lanes{} + value;
  LocCode i = 0;
  for (; i + BYTE_LANES <= end; i += BYTE_LANES) {
    byte_lanes chunk;
    std::memcpy(&chunk, flags + i, sizeof chunk);
    const byte_lanes hits = reinterpret_cast<byte_lanes>((chunk & m) == v);
    std::uint64_t words[2];
    std::memcpy(words, &hits, sizeof words);
    if ((words[0] | words[1]) == 0) continue;
    for (LocCode j = i; j < i + BYTE_LANES; ++j)
      if ((flags[j] & mask) == value) bucket.push_back(j);
  }
  for (; i < end; ++i)
    if ((flags[i] & mask) == value) bucket.push_back(i);
}

#if LANDLOOM_WIDE_REGISTERS
// The same, 32 bytes tested at once, then the bytes after the last whole
// stretch.
LANDLOOM_WIDE void collect_matches_wide(std::uint8_t mask, std::uint8_t value, std::uint32_t end,
                                        std::vector<LocCode>& bucket) {
  const std::uint8_t* const flags = world_flags;
  const __m256i m = _mm256_set1_epi8(static_cast<char>(mask)), v = _mm256_set1_epi8(static_cast<char>(value));
  LocCode i = 0;
  for (; i + 32 <= end; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(flags + i));
    std::uint32_t hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, m), v)));
    for (; hits != 0; hits &= hits - 1) bucket.push_back(i + static_cast<LocCode>(__builtin_ctz(hits)));
  }
  for (; i < end; ++i)
    if ((flags[i] & mask) == value) bucket.push_back(i);
}
#endif

// Puts every tile before the last one whose scratch byte matches the pattern
// into the first bucket, in location order (the last tile is never a member).
void collect_group(std::uint8_t mask, std::uint8_t value) {
  LANDLOOM_WIDE_OR_PLAIN(collect_matches)(mask, value, total_no_of_tiles - 1, sweep_buckets[0]);
}

// Fills group_distance with the distance of every tile to the nearest group
// member (0x7FFF when there is none).  A step to an adjacent tile costs 100
// and one to a corner neighbour 150; the cheapest chain of such steps between
// two tiles is exactly their distance, so a shortest-path sweep from all
// members at once gives what dist_tile_to_group gives tile by tile.  The last
// location code is never a member, as in dist_tile_to_group.  The sweep stops
// at `limit`: tiles at that distance or farther keep a value of at least
// `limit` (their exact distance, or 0x7FFF), which is all the zones ask.
//
// The distances depend on nothing but the group, the grid and the limit.
// When the group holds every member of the previous sweep's group (same
// pattern, limit and grid), the previous distances are kept and the sweep
// starts from the new members alone: a tile whose cheapest walk to a new
// member passes a tile no nearer to the new members than to the old group is
// no nearer to them itself, so passing over tiles the new walk does not
// improve gives the least of the two distances, which is the distance to
// the whole group.
struct previous_sweep {
  bool made = false;
  std::uint8_t mask = 0, value = 0;
  std::uint32_t limit = 0, width = 0, height = 0;
  std::vector<LocCode> members;  // in location order
};
previous_sweep last_sweep;

// `collected`: the first bucket holds the group already (and the others are
// empty).
void sweep_group_distances(std::uint8_t mask, std::uint8_t value, std::uint32_t limit, bool collected) {
  const std::uint32_t tiles = total_no_of_tiles;
  Distance* const dist = group_distance.data();
  if (!collected) {
    for (auto& bucket : sweep_buckets) bucket.clear();
    if (tiles != 0) collect_group(mask, value);
  }
  std::vector<LocCode>& seeds = sweep_buckets[0];
  const bool grown = last_sweep.made && last_sweep.mask == mask && last_sweep.value == value &&
                     last_sweep.limit == limit && last_sweep.width == LX && last_sweep.height == LY &&
                     std::includes(seeds.begin(), seeds.end(), last_sweep.members.begin(), last_sweep.members.end());
  last_sweep.members = seeds;
  last_sweep.made = true;
  last_sweep.mask = mask;
  last_sweep.value = value;
  last_sweep.limit = limit;
  last_sweep.width = LX;
  last_sweep.height = LY;
  if (grown) {
    // Only the new members start walks; the tiles reached before stay reached.
    std::size_t kept = 0;
    for (LocCode i : seeds)
      if (dist[i] != 0) seeds[kept++] = i;
    seeds.resize(kept);
    sweep_reached.insert(sweep_reached.end(), seeds.begin(), seeds.end());
  } else {
    std::fill(dist, dist + tiles, Distance{0x7FFF});
    sweep_reached = seeds;
  }
  for (LocCode i : seeds) dist[i] = 0;
  std::uint32_t pending = static_cast<std::uint32_t>(seeds.size());
  const LocCode* const table = neighbour_table();
  // Buckets are worked in order of distance; a tile whose distance has
  // improved since it was put in a bucket is passed over there.
  for (std::uint32_t d = 0; pending != 0; d += 50) {
    std::vector<LocCode>& bucket = sweep_buckets[(d / 50) % 4];
    // Steps of 100 and 150 land in other buckets, so this one only shrinks.
    for (std::size_t at = 0; at < bucket.size(); ++at) {
      const LocCode code = bucket[at];
      if (dist[code] != d) continue;
      const LocCode* nb = table + 8 * std::size_t{code};
      for (int k = 0; k < 8; ++k) {
        const LocCode n = nb[k];
        if (n >= tiles) continue;
        const std::uint32_t next = d + ((k & 1) ? 100u : 150u);
        if (next >= limit || next >= dist[n]) continue;
        dist[n] = static_cast<Distance>(next);
        sweep_buckets[(next / 50) % 4].push_back(n);
        sweep_reached.push_back(n);
        ++pending;
      }
    }
    pending -= static_cast<std::uint32_t>(bucket.size());
    bucket.clear();
  }
}

// The zones of a small group drawn as disks around its members instead of a
// sweep: a tile lies in a zone when some member is nearer than the zone's
// distance, and the tiles within a distance of a member form, in each row,
// one run of columns (as the radius tags have it).  Used when the group is
// small next to the grid, the zones are at most 0x7FFF (so a tile without a
// member in reach is outside them) and no distance on the grid can exceed 16
// bits; false otherwise, leaving the work to the sweep (with the group in the
// first bucket when `collected` says so).  Like the sweep it
// reads the group before it marks, and the last tile is never marked.
bool mark_zones_by_disks(std::uint8_t mask, std::uint8_t value, std::uint8_t zone1_mask, Distance zone1_dist,
                         std::uint8_t zone2_mask, Distance zone2_dist, bool& collected) {
  const std::uint32_t tiles = total_no_of_tiles, width = LX, height = LY;
  if (zone1_dist > 0x7FFF || zone2_dist > 0x7FFF || 100u * std::max(width, height) > 0x7FFFu || tiles == 0) return false;
  const std::uint32_t limit = std::max<std::uint32_t>(zone1_dist, zone2_dist);
  if (limit == 0) return true;  // d < 0 holds nowhere
  for (auto& bucket : sweep_buckets) bucket.clear();
  std::vector<LocCode>& members = sweep_buckets[0];
  collect_group(mask, value);
  collected = true;
  const std::uint32_t reach = (limit - 1) / 75;  // rows: 75 * dy <= limit - 1
  const std::uint64_t work = std::uint64_t{members.size()} * (2 * reach + 1) * (std::min(reach, width) + 2);
  // A group that holds the whole group of the call before (same pattern,
  // zones and grid) is growing: it is left to the sweep, which then walks on
  // from the new members only at the calls after.
  static previous_sweep last_call;
  const bool grown = last_call.made && last_call.mask == mask && last_call.value == value &&
                     last_call.limit == limit && last_call.width == width && last_call.height == height &&
                     std::includes(members.begin(), members.end(), last_call.members.begin(), last_call.members.end());
  last_call = {true, mask, value, limit, width, height, members};
  if (grown || work > std::uint64_t{tiles}) return false;  // the group stays for the sweep
  // Largest dX (half tiles) with 75 * max + 25 * min <= r for a row dy away,
  // -1 when none.
  auto half_width = [](std::int32_t dy, std::int32_t r) -> std::int32_t {
    if (r < 75 * dy) return -1;
    std::int32_t D = (r - 75 * dy) / 25;
    if (D > dy) D = (r - 25 * dy) / 75;
    return D;
  };
  std::uint8_t* const flags = world_flags;
  const std::uint8_t last_byte = flags[tiles - 1];
  const std::int32_t w = static_cast<std::int32_t>(width);
  const struct {
    std::uint8_t bits;
    std::int32_t radius;  // d < dist means d <= dist - 1
  } zones[2] = {{zone1_mask, static_cast<std::int32_t>(zone1_dist) - 1},
                {zone2_mask, static_cast<std::int32_t>(zone2_dist) - 1}};
  for (LocCode m : members) {
    const std::int32_t y = static_cast<std::int32_t>(m / width);
    const std::int32_t X = 2 * static_cast<std::int32_t>(m % width) + (y & 1);
    const std::int32_t first = std::max<std::int32_t>(0, y - static_cast<std::int32_t>(reach));
    const std::int32_t last = std::min<std::int32_t>(static_cast<std::int32_t>(height) - 1, y + static_cast<std::int32_t>(reach));
    for (std::int32_t row = first; row <= last; ++row) {
      const std::int32_t dy = row > y ? row - y : y - row;
      std::uint8_t* const line = flags + static_cast<std::size_t>(row) * width;
      const std::int32_t p = row & 1;
      for (const auto& zone : zones) {
        if (zone.bits == 0 || zone.radius < 0) continue;
        const std::int32_t D = half_width(dy, zone.radius);
        if (D < 0) continue;
        if (D >= w) {
          for (std::int32_t x = 0; x < w; ++x) line[x] = static_cast<std::uint8_t>(line[x] | zone.bits);
          continue;
        }
        // Columns whose X = 2x + p lies in [X - D, X + D], round the seam:
        // at most D + 1 <= w columns from lo > -w to hi < 2w, so one run, or
        // two where the seam cuts it.
        const std::int32_t lo = (X - D - p + 1) >> 1, hi = (X + D - p) >> 1;
        const auto mark = [line, bits = zone.bits](std::int32_t from, std::int32_t to) {
          for (std::int32_t x = from; x <= to; ++x) line[x] = static_cast<std::uint8_t>(line[x] | bits);
        };
        if (lo < 0) {
          mark(lo + w, w - 1);
          mark(0, hi);
        } else if (hi >= w) {
          mark(lo, w - 1);
          mark(0, hi - w);
        } else {
          mark(lo, hi);
        }
      }
    }
  }
  flags[tiles - 1] = last_byte;
  members.clear();
  return true;
}

bool is_cluster_tile(LocCode code, const cluster_params* params) {
  return (world_flags[code] & params->member_mask) == params->tag_mask;
}

// Marks a tile that may join the cluster as a plain candidate.
void mark_candidate(LocCode code, const cluster_params* params) {
  if (may_grow_into(code, params)) world_flags[code] |= CANDIDATE;
}

// Marks a candidate and notes whether it is mostly surrounded by water, so
// that the water-seeking methods can prefer it.
void mark_water_candidate(LocCode code, const cluster_params* params) {
  if (!may_grow_into(code, params)) return;
  world_flags[code] |= CANDIDATE;
  if (count_adjacent_tiles(code, TTL_WATER) == 4) world_flags[code] |= ALL_ADJACENT_WATER;
  if (count_neighborhood_tiles(code, TTL_WATER) > 4) world_flags[code] |= MOSTLY_WATER;
}

// Counts one more placed tile touching the candidate, up to 7.
void count_touching_tile(LocCode code, const cluster_params* params) {
  if (!may_grow_into(code, params)) return;
  std::uint8_t v = world_flags[code] & CANDIDATE_FIELD;
  if (v < 7) world_flags[code] = static_cast<std::uint8_t>((world_flags[code] & ~CANDIDATE_FIELD) | (v + 1));
}

// Water-seeking pick: tiles with more than four water neighbours first (when
// `try_mostly_water`), then an even chance for tiles whose four sides are all
// water, then any candidate.
LocCode pick_water_candidate(bool try_mostly_water) {
  if (try_mostly_water) {
    LocCode found = draw_on_flag_pattern_match(MOSTLY_WATER, MOSTLY_WATER);
    if (found != NO_TILE) return found;
  }
  LocCode found = draw_on_flag_pattern_match(ALL_ADJACENT_WATER, ALL_ADJACENT_WATER);
  if (found != NO_TILE && random_draw_range(1, 100) <= 50) return found;
  return draw_on_flag_pattern_match(CANDIDATE, CANDIDATE);
}

// GROW_COMPACT pick: a candidate touching the most placed tiles, uniformly among
// equals.
// The counts are tried from 7 down and the first one any tile has wins, which
// is the largest count on the grid: that one is found first, so that only
// its search draws (as the searches of the larger counts, which match
// nothing, draw nothing).
LocCode pick_most_touching_candidate() {
  const std::uint8_t* const flags = world_flags;
  std::uint8_t most = 0;
  for (LocCode t = 0; t < total_no_of_tiles; ++t) most = std::max(most, static_cast<std::uint8_t>(flags[t] & CANDIDATE_FIELD));
  if (most == 0) return NO_TILE;
  static_assert(COUNT_VALUES.front() == CANDIDATE_FIELD && COUNT_VALUES.back() == 1);
  return draw_on_flag_pattern_match(CANDIDATE_FIELD, most);
}

// The next tile to add under the record's method, NO_TILE when none is left.
LocCode pick_candidate(growth_method method) {
  switch (method) {
    case GROW_TO_SEA: return pick_water_candidate(true);
    case GROW_TO_WATER: return pick_water_candidate(false);
    case GROW_COMPACT: return pick_most_touching_candidate();
    default: return draw_on_flag_pattern_match(CANDIDATE, CANDIDATE);
  }
}

// Places the seeds; returns the first one.
LocCode place_seeds(cluster_params* params, std::uint16_t* placed) {
  LocCode first = NO_TILE;
  for (std::uint16_t i = 0; i < params->start_points; ++i) {
    LocCode seed = draw_on_flag_pattern_match(static_cast<std::uint8_t>(params->tag_mask | params->area_mask),
                                              params->area_flags);
    if (seed == NO_TILE) {
      std::fprintf(log_fp, "%s: can add only %u start points\n", params->name, static_cast<unsigned>(i));
      std::fprintf(stderr, "%s: can add only %u start points\n", params->name, static_cast<unsigned>(i));
      landloom_exit();
    }
    if (i == 0) first = seed;
    add_tile_to_cluster(seed, params);
    *placed = static_cast<std::uint16_t>(*placed + 1);
  }
  return first;
}

// Adds candidates until the record's size is reached or none is left.
void grow(cluster_params* params, std::uint16_t* placed) {
  while (*placed < params->size) {
    if (params->method >= GROWTH_METHODS) {
      std::fprintf(log_fp, "add_clusters: invalid method\n");
      landloom_exit();
    }
    LocCode next = pick_candidate(params->method);
    if (next == NO_TILE) {
      if (*placed < params->min_size) {
        std::fprintf(log_fp, "%s: cannot find a tile to add\n", params->name);
        landloom_exit();
      }
      return;
    }
    add_tile_to_cluster(next, params);
    *placed = static_cast<std::uint16_t>(*placed + 1);
  }
}

// Sets the zone masks on every tile closer than the zone distances to a
// cluster tile.  When a zone mask overlaps the membership bits, marking a tile
// changes the group for the tiles after it, so the literal scan is kept.
void mark_cluster_zones(const cluster_params* params) {
  if (params->zone1_dist == 0 && params->zone2_dist == 0) return;
  const std::uint8_t zone_bits = static_cast<std::uint8_t>((params->zone1_dist ? params->zone1_mask : 0) |
                                                           (params->zone2_dist ? params->zone2_mask : 0));
  if (zone_bits & params->member_mask) {
    mark_zones_literal(params->member_mask, params->tag_mask, params->zone1_mask, params->zone1_dist,
                       params->zone2_mask, params->zone2_dist);
  } else {
    mark_zones(params->member_mask, params->tag_mask, params->zone1_mask, params->zone1_dist,
               params->zone2_mask, params->zone2_dist);
  }
}

}  // namespace

// Marks the zones around a group whose membership the marking cannot change,
// from one sweep over the grid.
// Literal form: Clusters.ZoneSweepMatchesTheLiteralScan (tests/shapes).
void mark_zones(std::uint8_t mask, std::uint8_t value, std::uint8_t zone1_mask, Distance zone1_dist,
                std::uint8_t zone2_mask, Distance zone2_dist) {
  if (total_no_of_tiles > MAX_TILES || LX < 3) {
    mark_zones_literal(mask, value, zone1_mask, zone1_dist, zone2_mask, zone2_dist);
    return;
  }
  bool collected = false;
  if (mark_zones_by_disks(mask, value, zone1_mask, zone1_dist, zone2_mask, zone2_dist, collected)) return;
  sweep_group_distances(mask, value, std::max<std::uint32_t>(zone1_dist, zone2_dist), collected);
  std::uint8_t* const flags = world_flags;
  const std::uint32_t tiles = total_no_of_tiles;
  if (zone1_dist <= 0x7FFF && zone2_dist <= 0x7FFF && sweep_reached.size() < tiles / 2) {
    // Tiles the sweep never reached keep 0x7FFF, outside both zones; a small
    // group with small zones reaches few tiles.
    for (LocCode j : sweep_reached) {
      if (j + 1 >= tiles) continue;
      const Distance d = group_distance[j];
      flags[j] = static_cast<std::uint8_t>(flags[j] | (d < zone1_dist ? zone1_mask : 0) | (d < zone2_dist ? zone2_mask : 0));
    }
    return;
  }
  for (LocCode j = 0; j + 1 < tiles; ++j) {
    const Distance d = group_distance[j];
    flags[j] = static_cast<std::uint8_t>(flags[j] | (d < zone1_dist ? zone1_mask : 0) | (d < zone2_dist ? zone2_mask : 0));
  }
}

// Marks the zones tile by tile, measuring each tile against the group as it
// stands at that moment.
void mark_zones_literal(std::uint8_t mask, std::uint8_t value, std::uint8_t zone1_mask, Distance zone1_dist,
                        std::uint8_t zone2_mask, Distance zone2_dist) {
  for (LocCode j = 0; j + 1 < total_no_of_tiles; ++j) {
    Distance d = dist_tile_to_group(j, mask, value);
    if (d < zone1_dist) world_flags[j] |= zone1_mask;
    if (d < zone2_dist) world_flags[j] |= zone2_mask;
  }
}

// Patch after patch until the target is reached; the 16-bit sum of the tiles
// placed wraps, as the map types' own sums always did.
void grow_patches(std::uint16_t target, std::uint16_t min_size, std::uint16_t max_size, cluster_params patch) {
  std::uint16_t sum = 0;
  while (sum < target) {
    cluster_params p = patch;
    p.start_points = 1;
    p.size = random_draw_range(min_size, max_size);
    add_clusters(&p);
    sum = static_cast<std::uint16_t>(sum + p.tiles_added);
  }
}

// Grows one cluster as the record describes and returns its first seed.
LocCode add_clusters(cluster_params* params) {
  if (params->size == 0) {
    std::fprintf(log_fp, "add_clusters: size = 0\n");
    landloom_exit();
  }
  if (params->min_size == 0) {
    std::fprintf(log_fp, "add_clusters: min_size = 0\n");
    landloom_exit();
  }
  claim_flags(CANDIDATE_FIELD, "add_clusters");
  clear_flags(CANDIDATE_FIELD);
  params->clear_mask = static_cast<std::uint8_t>(params->exclude_mask | params->border_mask | CANDIDATE_FIELD);
  params->member_mask = static_cast<std::uint8_t>(params->tag_mask | params->exclude_mask);

  std::uint16_t placed = 0;
  LocCode first = place_seeds(params, &placed);
  grow(params, &placed);
  params->tiles_added = placed;
  release_flags(CANDIDATE_FIELD, "add_clusters");
  mark_cluster_zones(params);
  return first;
}

// Places one tile: tags it, gives it its terrain, marks the border around it
// and the new candidates the method allows.
void add_tile_to_cluster(LocCode code, cluster_params* params) {
  neighborhood_record nb;
  set_neighborhood_tiles(code, &nb);
  world_flags[code] |= params->tag_mask;
  world_flags[code] &= static_cast<std::uint8_t>(~params->clear_mask);
  world[code] = params->set_tile(code);
  if (params->border_mask != 0) {
    for (int i = 0; i < 8; ++i)
      if (on_grid(nb.loc[i]) && !is_cluster_tile(nb.loc[i], params)) world_flags[nb.loc[i]] |= params->border_mask;
  }
  switch (params->method) {
    case GROW_BY_SIDES:
      for (int i : ADJACENT_ENTRIES)
        if (on_grid(nb.loc[i])) mark_candidate(nb.loc[i], params);
      break;
    case GROW_BY_NEIGHBOURS:
      for (int i = 0; i < 8; ++i)
        if (on_grid(nb.loc[i])) mark_candidate(nb.loc[i], params);
      break;
    case GROW_BY_CITY_AREA:
      for_each_city_tile(code, [&](LocCode n, TileWord) { mark_candidate(n, params); });
      break;
    case GROW_TO_SEA:
    case GROW_TO_WATER:
      for (int i = 0; i < 8; ++i)
        if (on_grid(nb.loc[i])) mark_water_candidate(nb.loc[i], params);
      break;
    case GROW_COMPACT:
      for (int i = 0; i < 8; ++i)
        if (on_grid(nb.loc[i])) count_touching_tile(nb.loc[i], params);
      break;
    default:
      std::fprintf(stderr, "add_tile_to_cluster: invalid method\n");
      process_exit(STATUS_INVALID_VALUE);
  }
}

// True when the tile may become a candidate: on the grid, not yet a cluster
// tile, of the wanted terrain, and inside the area unless growth may leave it.
Truth may_grow_into(LocCode code, const cluster_params* params) {
  if (!on_grid(code)) return FALSE_BYTE;
  if (is_cluster_tile(code, params)) return FALSE_BYTE;
  if (!is_in_TTL(code, params->ttl)) return FALSE_BYTE;
  if (!params->grow_anywhere && (world_flags[code] & params->area_mask) != params->area_flags) return FALSE_BYTE;
  return TRUE_BYTE;
}

// Terrain setters: the whole word, or the current word with a new terrain code.
TileWord clus_ocean(LocCode) { return OCEAN; }
TileWord clus_mountains(LocCode) { return MOUNTAINS; }
TileWord clus_hills(LocCode code) { return (world[code] & ~TERRAIN_MASK) | HILLS; }
TileWord clus_grass(LocCode code) { return (world[code] & ~TERRAIN_MASK) | GRASSLAND; }
TileWord clus_prairie(LocCode code) { return (world[code] & ~TERRAIN_MASK) | PRAIRIE; }
TileWord clus_forest(LocCode code) { return (world[code] & ~TERRAIN_MASK) | FOREST; }

// New land that resembles its surroundings, with the configured base weights.
TileWord draw_land_tile(LocCode code) {
  return draw_island_tile(code, basic_probability_desert, basic_probability_prairie, basic_probability_tundra);
}

}  // namespace landloom
