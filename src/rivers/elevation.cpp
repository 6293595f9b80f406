// Elevation of the river builder: every land tile stands 50000 plus a tenth
// of its distance from the water, lowered by the pull of the water around it
// and roughened by random bumps; water stands at 0.  The flow of rivers.cpp
// then runs downhill over it.  All arithmetic on elev is unsigned 16-bit and
// wraps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rivers/river_internals.h"
#include "support/random.h"
#include "support/run_log.h"
#include "support/wide_registers.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom {

namespace {

// Base elevation of every land tile before its distance from water is added.
constexpr std::uint16_t LAND_BASE_ELEVATION = 50000;

// is_in_TTL(code, TTL_WATER).
bool is_water(LocCode code) { return code < total_no_of_tiles && (word_TTL(world[code]) & TTL_WATER) != 0; }

int row_of(LocCode code) { return static_cast<int>(code / LX); }

// Double-x coordinate of a tile: odd rows sit half a tile further east.
int double_x_of(LocCode code) {
  int y = row_of(code);
  return 2 * static_cast<int>(code % LX) + (y & 1);
}

// The tile distance for offsets dX (half tiles, before the east-west wrap)
// and dy (rows), exactly as the geometry computes it.
std::uint32_t offset_distance(int dX, int dy) {
  dX = std::abs(dX);
  dy = std::abs(dy);
  return static_cast<std::uint16_t>(
      distance_of_offset(shorter_way_round(static_cast<std::uint32_t>(dX), LX), static_cast<std::uint32_t>(dy)));
}

// Marks the water tiles with the working bit (clearing it elsewhere) and
// returns which tiles are water.
std::vector<std::uint8_t> mark_water_tiles() {
  std::vector<std::uint8_t> water(total_no_of_tiles, 0);
  for (LocCode t = 0; t < total_no_of_tiles; ++t) {
    water[t] = is_water(t) ? 1 : 0;
    if (water[t])
      world_flags[t] = static_cast<std::uint8_t>(world_flags[t] | WORK_MARK);
    else
      world_flags[t] = static_cast<std::uint8_t>(world_flags[t] & ~WORK_MARK);
  }
  return water;
}

// Tiles worked out together in the loops over a row: rows are filled up to
// whole blocks so that no loop ends in a part block.
constexpr std::uint32_t BLOCK = 16;

// The water of the grid row by row, for the pull: per row, how many water
// tiles lie west of each position of the row laid out three times over (and
// one block more), so that the count of any run of columns up to a row long
// is one difference: the runs of a row's tiles, and of the columns filling
// its last block, are read from the second round on, within half a row of
// its start.
struct water_rows {
  std::uint32_t filled_width = 0;        // LX rounded up to whole blocks
  std::size_t stride = 0;                // 3 LX + BLOCK counts per row
  std::vector<std::uint16_t> counts;     // LY rows of `stride` counts
  std::vector<std::uint16_t> row_water;  // water tiles per row
};

water_rows index_water_rows(const std::vector<std::uint8_t>& water) {
  const std::uint32_t width = LX;
  water_rows rows;
  rows.filled_width = (width + BLOCK - 1) / BLOCK * BLOCK;
  rows.stride = 3 * static_cast<std::size_t>(width) + BLOCK;
  rows.counts.assign(LY * rows.stride + 2 * BLOCK, 0);  // two rows' sums may read two blocks past the last row
  rows.row_water.assign(LY, 0);
  for (std::uint32_t y = 0; y < LY; ++y) {
    const std::uint8_t* const here = &water[y * width];
    std::uint16_t* const count = &rows.counts[y * rows.stride];
    for (std::uint32_t x = 0; x < width; ++x) count[x + 1] = static_cast<std::uint16_t>(count[x] + here[x]);
    const std::uint16_t total = count[width];
    rows.row_water[y] = total;
    // A round of the row later, the count is one row's water more.
    for (std::size_t i = width + 1; i < rows.stride; ++i)
      count[i] = static_cast<std::uint16_t>(count[i - width] + total);
  }
  return rows;
}

// For each tile the nearest column to the west and to the east (going round
// the wrap) holding a member of the distance group (water other than the
// last location code), -1 in a row without any.
struct nearest_members {
  std::vector<std::int16_t> west, east;  // LY rows of LX entries
  std::vector<std::uint8_t> has_member;  // per row
};

nearest_members index_nearest_members() {
  const std::uint32_t width = LX;
  nearest_members rows;
  rows.west.assign(total_no_of_tiles, -1);
  rows.east.assign(total_no_of_tiles, -1);
  rows.has_member.assign(LY, 0);
  const LocCode last = total_no_of_tiles - 1;
  std::vector<std::uint8_t> member(width);
  for (std::uint32_t y = 0; y < LY; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const LocCode t = y * width + x;
      member[x] = (t != last && (world_flags[t] & WORK_MARK) == WORK_MARK) ? 1 : 0;
      if (member[x]) rows.has_member[y] = 1;
    }
    if (!rows.has_member[y]) continue;
    // Two rounds of the row so that the wrap is seen from every column; the
    // nearest member may be the column itself, a full round away.
    int seen = -1;
    for (std::uint32_t i = 0; i < 2 * width; ++i) {
      const std::uint32_t x = i % width;
      if (i >= width) rows.west[y * width + x] = static_cast<std::int16_t>(seen);
      if (member[x]) seen = static_cast<int>(x);
    }
    seen = -1;
    for (std::uint32_t i = 2 * width; i-- > 0;) {
      const std::uint32_t x = i % width;
      if (i < width) rows.east[y * width + x] = static_cast<std::int16_t>(seen);
      if (member[x]) seen = static_cast<int>(x);
    }
  }
  return rows;
}

// Distance from a tile to the nearest tile carrying the working bit, as
// dist_tile_to_group(code, 0x10, 0x10) gives it (the last location code is
// never a member, no member gives 0x7FFF).  Rows are searched outwards from
// the tile's own row; a row dy away holds nothing nearer than 75 * dy.  In
// one row the distance only grows with the offset dX, so the member in the
// tile's own column and the nearest ones to the west and to the east are the
// only candidates.
std::uint32_t nearest_marked_distance(LocCode code, const nearest_members& rows) {
  const int y = row_of(code), X = double_x_of(code), height = static_cast<int>(LY);
  const std::uint32_t x = code % LX;
  std::uint32_t best = 0x7FFF;
  for (int dy = 0; dy < height && LONG_AXIS_STEP * static_cast<std::uint32_t>(dy) < best; ++dy) {
    for (int side = 0; side < (dy ? 2 : 1); ++side) {
      const int row = side ? y + dy : y - dy;
      if (row < 0 || row >= height || !rows.has_member[row]) continue;
      const std::size_t at = static_cast<std::size_t>(row) * LX + x;
      const LocCode own = static_cast<LocCode>(at);
      const int candidates[3] = {
          (own != total_no_of_tiles - 1 && (world_flags[own] & WORK_MARK) == WORK_MARK) ? static_cast<int>(x) : -1,
          rows.west[at], rows.east[at]};
      for (int c : candidates)
        if (c >= 0) best = std::min(best, offset_distance(2 * c + (row & 1) - X, row - y));
    }
  }
  return best;
}

// The same distances for every tile at once.  The distance of two tiles is
// the cost of the cheapest walk between them over neighbour steps (100 for
// an adjacent tile, 150 for a corner one): the cost per step is the distance
// the step covers, the distance is a norm (so no walk is shorter), and a walk
// of diagonal steps then straight ones, the short way round, costs exactly
// the distance.  Such a walk keeps one way north or south all along, so two
// sweeps over the rows find the cheapest one from every member: from the
// north, each row takes the walks coming from the rows above (its adjacent
// tiles in the row before, the tile two rows up), then passes them along the
// row both ways round the seam; then the same from the south on top of it.
// Passing along a row changes nothing where no tile is more than 150 above
// the next one (round the seam), and a row that has been passed along is so,
// as is what such rows hand on to the next rows: so only the rows holding a
// member need passing along, in the sweep from the north.
// Used on grids wide enough for distinct neighbours and small enough that
// every distance stays below 0x7FFF (the no-member value); 0x7FFF where no
// member exists.
bool walk_distances_usable() { return LX >= 4 && LY >= 2 && 100u * std::max(LX, LY) < 0x7FFFu; }

// A row takes the walks from the adjacent tiles of the row before it in the
// sweep: columns x - 1 and x for a tile of an even row, x and x + 1 of an odd
// one, round the seam.
void take_adjacent_row(std::uint16_t* row, const std::uint16_t* other, bool odd, std::uint32_t width) {
  auto step = [](std::uint16_t a, std::uint16_t b) { return static_cast<std::uint16_t>(std::min(a, b) + 100); };
  if (odd) {
    for (std::uint32_t x = 0; x + 1 < width; ++x) row[x] = std::min(row[x], step(other[x], other[x + 1]));
    row[width - 1] = std::min(row[width - 1], step(other[width - 1], other[0]));
  } else {
    row[0] = std::min(row[0], step(other[width - 1], other[0]));
    for (std::uint32_t x = 1; x < width; ++x) row[x] = std::min(row[x], step(other[x - 1], other[x]));
  }
}

// Passes the walks along a row, 150 a step, east then west; each way goes on
// past the seam as long as it makes a tile cheaper.
void spread_along_row(std::uint16_t* row, std::uint32_t width) {
  constexpr std::uint32_t STEP = 150;
  std::uint32_t carry = row[width - 1];
  for (std::uint32_t x = 0; x < width; ++x)
    row[x] = static_cast<std::uint16_t>(carry = std::min<std::uint32_t>(row[x], carry + STEP));
  for (std::uint32_t x = 0; x < width && carry + STEP < row[x]; ++x) row[x] = static_cast<std::uint16_t>(carry += STEP);
  carry = row[0];
  for (std::uint32_t x = width; x-- > 0;)
    row[x] = static_cast<std::uint16_t>(carry = std::min<std::uint32_t>(row[x], carry + STEP));
  for (std::uint32_t x = width; x-- > 0 && carry + STEP < row[x];) row[x] = static_cast<std::uint16_t>(carry += STEP);
}

// Literal form: RiverElevation.OddGridsMatchTheLiteralForm (tests/rivers).
std::vector<std::uint16_t> walk_distances_to_marked() {
  const std::uint32_t width = LX, height = LY;
  std::vector<std::uint16_t> dist(total_no_of_tiles, 0x7FFF);
  std::vector<std::uint8_t> has_member(height, 0);
  for (LocCode t = 0; t + 1 < total_no_of_tiles; ++t)
    if ((world_flags[t] & WORK_MARK) == WORK_MARK) {
      dist[t] = 0;
      has_member[t / width] = 1;
    }
  for (int from_south = 0; from_south < 2; ++from_south) {
    for (std::uint32_t i = 0; i < height; ++i) {
      const std::uint32_t y = from_south ? height - 1 - i : i;
      std::uint16_t* const row = &dist[static_cast<std::size_t>(y) * width];
      const std::ptrdiff_t back = from_south ? static_cast<std::ptrdiff_t>(width) : -static_cast<std::ptrdiff_t>(width);
      if (i >= 1) take_adjacent_row(row, row + back, (y & 1) != 0, width);
      if (i >= 2) {
        const std::uint16_t* const two = row + 2 * back;
        for (std::uint32_t x = 0; x < width; ++x) row[x] = std::min(row[x], static_cast<std::uint16_t>(two[x] + 150));
      }
      if (!from_south && has_member[y]) spread_along_row(row, width);
    }
  }
  return dist;
}

// The pull of the water on one land tile, sum over the water tiles w of
// 30 / s(w) with s = distance / 100.  30 / s counts the j = 1 ... 30 with
// s <= 30 / j, so the pull is the sum over those bounds q of the number of
// water tiles closer than 100 (q + 1): eleven distinct bounds, each a count
// of water inside an octagon, taken row by row from the counts per row.
struct pull_ring {
  std::uint32_t reach;                   // water closer than this distance
  std::uint32_t weight;                  // number of j sharing the bound
  std::vector<int> widest;               // per row offset dy: largest dX inside, -1 none
};

std::vector<pull_ring> make_pull_rings() {
  std::vector<pull_ring> rings;
  for (std::uint32_t j = 1; j <= 30; ++j) {
    const std::uint32_t reach = 100 * (30 / j + 1);
    if (!rings.empty() && rings.back().reach == reach) {
      ++rings.back().weight;
      continue;
    }
    pull_ring ring{reach, 1, {}};
    for (int dy = 0; LONG_AXIS_STEP * static_cast<std::uint32_t>(dy) < reach; ++dy) {
      int widest = -1;
      while (offset_distance(widest + 1, dy) < reach && widest + 1 <= static_cast<int>(LX)) ++widest;
      ring.widest.push_back(widest);
    }
    rings.push_back(ring);
  }
  return rings;
}

// The rings as a flat list of row spans: row offset dy, largest dX inside,
// weight of the ring; rows without any tile inside are left out.
struct pull_span {
  int dy;
  int widest;
  std::uint32_t weight;
};

std::vector<pull_span> make_pull_spans(const std::vector<pull_ring>& rings) {
  std::vector<pull_span> spans;
  for (const pull_ring& ring : rings)
    for (int dy = 0; dy < static_cast<int>(ring.widest.size()); ++dy)
      if (ring.widest[dy] >= 0) spans.push_back({dy, ring.widest[dy], ring.weight});
  return spans;
}

// One run of a pull span over a row: tile x counts the water at the
// positions start + x to start + x + length - 1 of the counts.
struct pull_run {
  int start;
  int length;
  std::uint16_t weight;
};

// Sixteen pulls side by side.
using pull_lanes = std::uint16_t __attribute__((vector_size(2 * BLOCK)));

// The runs of one row offset for a row of each parity: where they read the
// counts (positions lowest to highest, a whole number of blocks), and the
// weight of the spans that take the whole row.
struct offset_runs {
  std::vector<pull_run> runs;
  std::uint32_t whole_weight = 0;
  int lowest = 0, highest = 0;
};

// The counts the runs of a row offset read: one row's, or two rows' added
// (in 16 bits, as the sums are kept) into `both` over the positions read.
struct run_counts {
  const std::uint16_t* north;
  const std::uint16_t* south;  // nullptr: the north row alone
  std::uint16_t* both;
};

// Adds the runs to the pulls of the first `filled` tiles of a row (whole
// blocks).  Written once, built for the plain and the wide vector registers.
[[gnu::always_inline]] inline void add_runs_body(const offset_runs& placed, const run_counts& rows, std::uint16_t* sum,
                                                 int filled) {
  const std::uint16_t* counts = rows.north;
  if (rows.south) {
    for (int i = placed.lowest; i < placed.highest; i += static_cast<int>(BLOCK)) {
      pull_lanes north, south;
      std::memcpy(&north, rows.north + i, sizeof north);
      std::memcpy(&south, rows.south + i, sizeof south);
      north += south;
      std::memcpy(rows.both + i, &north, sizeof north);
    }
    counts = rows.both;
  }
  for (const pull_run& run : placed.runs) {
    const std::uint16_t* const starts = counts + run.start;
    const std::uint16_t* const ends = starts + run.length;
    for (int x = 0; x < filled; x += static_cast<int>(BLOCK)) {
      pull_lanes from, to, pulls;
      std::memcpy(&from, starts + x, sizeof from);
      std::memcpy(&to, ends + x, sizeof to);
      std::memcpy(&pulls, sum + x, sizeof pulls);
      pulls += (to - from) * run.weight;
      std::memcpy(sum + x, &pulls, sizeof pulls);
    }
  }
}

void add_runs_plain(const offset_runs& placed, const run_counts& rows, std::uint16_t* sum, int filled) {
  add_runs_body(placed, rows, sum, filled);
}

#if LANDLOOM_WIDE_REGISTERS
// The same body compiled for the wider registers.
LANDLOOM_WIDE void add_runs_wide(const offset_runs& placed, const run_counts& rows, std::uint16_t* sum, int filled) {
  add_runs_body(placed, rows, sum, filled);
}
#endif

using add_runs_function = void (*)(const offset_runs&, const run_counts&, std::uint16_t*, int);
add_runs_function pick_add_runs() { return LANDLOOM_WIDE_OR_PLAIN(add_runs); }

// Lowers every land tile by the pull of the water, row by row.  Each span
// counts the water of one row in a run of columns; moving one tile east in a
// row moves every run one column east (its ends are halvings of X -+ m, and X
// grows by 2), so the runs are placed once per row and then slid.  Spans that
// take a whole row add the same for every tile of the row, and rows without
// water add nothing.  The counts are read from the rows laid out three times,
// each run from the second round on, so that a run round the seam is one
// difference too.  The pulls of a row are summed run after run, in 16 bits:
// the elevation keeps only the low 16 bits of the sum, whatever the order.
// Literal form: RiverElevation.OddGridsMatchTheLiteralForm (tests/rivers).
void subtract_water_pull(const std::vector<std::uint8_t>& water, const water_rows& rows,
                         const std::vector<pull_span>& spans) {
  const add_runs_function add_runs = pick_add_runs();
  const int width = static_cast<int>(LX), height = static_cast<int>(LY);
  const int filled = static_cast<int>(rows.filled_width);
  const std::size_t stride = rows.stride;
  std::vector<std::uint16_t> pull(rows.filled_width);
  std::uint16_t* const sum = pull.data();
  // The runs by row offset and parity of the row they are placed for.  Rows
  // y - dy and y + dy have the same parity, so their runs lie in the same
  // columns: where two or more spans share an offset and both rows hold
  // water, the two rows' counts are added first and each span takes one run
  // over the sum.
  std::vector<offset_runs> placed[2];
  for (const pull_span& span : spans) {
    const std::size_t dy = static_cast<std::size_t>(span.dy);
    for (int X0 = 0; X0 < 2; ++X0) {
      if (placed[X0].size() <= dy) placed[X0].resize(dy + 1);
      offset_runs& here = placed[X0][dy];
      const int m = span.widest;
      if (m >= width) {
        here.whole_weight += span.weight;
        continue;
      }
      const int parity = (X0 + span.dy) & 1;
      const int first = ((X0 - m - parity + 2 * width + 1) >> 1) - width;  // ceiling, from a positive value
      const int last = ((X0 + m - parity + 2 * width) >> 1) - width;       // floor
      if (here.runs.empty()) {
        here.lowest = first + width;
        here.highest = first + width;
      }
      here.runs.push_back({first + width, last - first + 1, static_cast<std::uint16_t>(span.weight)});
      here.lowest = std::min(here.lowest, first + width);
      // Read up to position last + width + filled, in whole blocks.
      const int blocks = (last + width + filled - here.lowest + static_cast<int>(BLOCK)) / static_cast<int>(BLOCK);
      here.highest = std::max(here.highest, here.lowest + blocks * static_cast<int>(BLOCK));
    }
  }
  std::vector<std::uint16_t> both(stride + BLOCK);
  for (int y = 0; y < height; ++y) {
    std::uint32_t whole_rows = 0;
    std::fill(pull.begin(), pull.end(), std::uint16_t{0});
    for (std::size_t offset = 0; offset < placed[0].size(); ++offset) {
      const offset_runs& here = placed[y & 1][offset];
      if (here.runs.empty() && here.whole_weight == 0) continue;
      const int dy = static_cast<int>(offset);
      const int north = y - dy, south = y + dy;
      const bool has_north = north >= 0 && rows.row_water[static_cast<std::size_t>(north)] != 0;
      const bool has_south = dy != 0 && south < height && rows.row_water[static_cast<std::size_t>(south)] != 0;
      const std::uint16_t* const north_counts = &rows.counts[static_cast<std::size_t>(has_north ? north : 0) * stride];
      const std::uint16_t* const south_counts = &rows.counts[static_cast<std::size_t>(has_south ? south : 0) * stride];
      if (has_north && has_south && here.runs.size() + (here.whole_weight != 0) >= 2) {
        whole_rows += here.whole_weight * static_cast<std::uint32_t>(north_counts[width] + south_counts[width]);
        add_runs(here, {north_counts, south_counts, both.data()}, sum, filled);
        continue;
      }
      if (has_north) {
        whole_rows += here.whole_weight * north_counts[width];
        add_runs(here, {north_counts, nullptr, nullptr}, sum, filled);
      }
      if (has_south) {
        whole_rows += here.whole_weight * south_counts[width];
        add_runs(here, {south_counts, nullptr, nullptr}, sum, filled);
      }
    }
    const std::uint16_t whole = static_cast<std::uint16_t>(whole_rows);
    for (int x = 0; x < width; ++x) {
      const LocCode t = static_cast<LocCode>(y * width + x);
      if (water[t]) continue;
      elev[t] = static_cast<std::uint16_t>(elev[t] - static_cast<std::uint16_t>(whole + sum[x]));
    }
  }
}

// Random bumps: one draw r per land tile in location order; the tile gains
// 3r, each land tile of its neighbour list r and each land tile of its city
// area r (the neighbours lie in the city area too, so they gain 2r).  Water
// becomes 0 when it is met and takes no bump, land being what is not water.
// The tiles do not change meanwhile and the sums wrap in 16 bits whatever
// their order, so only the draws keep their order; every tile then gathers
// the bumps of the tiles around it, row by row.  On a grid two or more tiles
// wide both lists are one fixed pattern of the row's parity, round the seam
// and cut off at the poles; a grid one tile wide walks the lists tile by tile
// (there a city-area column past the seam falls in the row before or after).
// Literal form: RiverElevation.OddGridsMatchTheLiteralForm (tests/rivers).
void add_noise(const std::vector<std::uint8_t>& water) {
  const std::uint32_t width = LX, height = LY;
  if (width < 2) {
    for (LocCode t = 0; t < total_no_of_tiles; ++t) {
      if (water[t]) {
        elev[t] = 0;
        continue;
      }
      const std::uint16_t r = random_draw_range(0, 10);
      elev[t] = static_cast<std::uint16_t>(elev[t] + 3 * r);
      auto bump = [r](LocCode n, TileWord word) {
        if (terrain_of(word) > COAST) elev[n] = static_cast<std::uint16_t>(elev[n] + r);
      };
      for_each_neighbour(t, bump);
      for_each_city_tile(t, bump);
    }
    return;
  }
  // The draws, 0 on water, each row with the two columns past either end of
  // it copied from round the seam.
  constexpr std::uint32_t MARGIN = 2;
  const std::size_t stride = width + 2 * MARGIN;
  std::vector<std::uint16_t> draws(static_cast<std::size_t>(height) * stride, 0);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const LocCode t = y * width + x;
      if (water[t]) {
        elev[t] = 0;
        continue;
      }
      const std::uint16_t r = random_draw_range(0, 10);
      elev[t] = static_cast<std::uint16_t>(elev[t] + 3 * r);
      draws[y * stride + MARGIN + x] = r;
    }
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint16_t* const row = &draws[y * stride + MARGIN];
    row[-2] = row[width - 2];
    row[-1] = row[width - 1];
    row[width] = row[0];
    row[width + 1] = row[1];
  }
  // Seen from the tile that takes them, the bumps come from the same pattern
  // turned round: in its own row the tiles 1 column west and east (2 each);
  // in the rows 1 away 4 tiles in a row (1, 2, 2, 1), starting 2 columns west
  // on an even row and 1 on an odd one; 2 rows away the tiles 1 west, own
  // column, 1 east (1, 2, 1); 3 rows away 2 tiles, starting 1 column west on
  // an even row, in the own column on an odd one.
  const int columns = static_cast<int>(width);
  std::vector<std::uint16_t> gathered(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const int odd = static_cast<int>(y & 1);
    std::uint16_t* const sum = gathered.data();
    const std::uint16_t* const own = &draws[y * stride + MARGIN];
    for (int x = 0; x < columns; ++x) sum[x] = static_cast<std::uint16_t>(2 * (own[x - 1] + own[x + 1]));
    for (std::uint32_t dy = 1; dy <= 3; ++dy) {
      for (int side = 0; side < 2; ++side) {
        if (side == 0 ? dy > y : y + dy >= height) continue;
        const std::uint32_t row = side == 0 ? y - dy : y + dy;
        const std::uint16_t* const from = &draws[row * stride + MARGIN];
        if (dy == 1) {
          const std::uint16_t* const w = from + (odd - 2);
          for (int x = 0; x < columns; ++x)
            sum[x] = static_cast<std::uint16_t>(sum[x] + w[x] + 2 * (w[x + 1] + w[x + 2]) + w[x + 3]);
        } else if (dy == 2) {
          for (int x = 0; x < columns; ++x)
            sum[x] = static_cast<std::uint16_t>(sum[x] + from[x - 1] + 2 * from[x] + from[x + 1]);
        } else {
          const std::uint16_t* const w = from + (odd - 1);
          for (int x = 0; x < columns; ++x) sum[x] = static_cast<std::uint16_t>(sum[x] + w[x] + w[x + 1]);
        }
      }
    }
    const LocCode first = y * width;
    for (std::uint32_t x = 0; x < width; ++x)
      if (!water[first + x]) elev[first + x] = static_cast<std::uint16_t>(elev[first + x] + sum[x]);
  }
}

}  // namespace


// Elevation: water 0; land 50000 + its distance to water / 10, lowered by the
// pull of the water around it, plus random bumps in location order.
// Literal form: RiverLiteralReference.ElevationFlowableTilesAndDrainedPitsMatch (tests/rivers).
void generate_elevation() {
  log_with_timestamp("Entry generate_elevation");
  const std::vector<std::uint8_t> water = mark_water_tiles();
  const water_rows rows = index_water_rows(water);
  if (walk_distances_usable()) {
    const std::vector<std::uint16_t> dist = walk_distances_to_marked();
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      elev[t] = water[t] ? 0 : static_cast<std::uint16_t>(LAND_BASE_ELEVATION + dist[t] / 10);
  } else {
    const nearest_members members = index_nearest_members();
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      elev[t] =
          water[t] ? 0 : static_cast<std::uint16_t>(LAND_BASE_ELEVATION + nearest_marked_distance(t, members) / 10);
  }
  subtract_water_pull(water, rows, make_pull_spans(make_pull_rings()));
  add_noise(water);
  log_with_timestamp("Hight profile done");
  log_with_timestamp("Exit generate_elevation");
}

}  // namespace landloom
