// Pattern sets: the tiles whose scratch byte matches a pattern,
// (world_flags & mask) == value, counted and picked from.  The builders pick
// their next tile uniformly among such matches (draw_on_flag_pattern_match in
// shapes/terrain_draw.h); this module holds the counting and finding that the
// pick stands on, and the two kept forms for builders that change few scratch
// bytes between picks:
//   - kept_pattern_counts: one pattern, its matches counted per block of the
//     grid and recounted only in the blocks the builder says changed;
//   - growth_zones: several patterns at once (land masses growing side by
//     side), each a bit set kept up to date as the growth sets scratch bits
//     through it, with the radius tags of the growth done in runs of tiles.
// Every draw of either makes the draw draw_on_flag_pattern_match makes on the
// same bytes and returns the same tile.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "world/world.h"

namespace landloom {

// Tiles per counted block of the grid.
inline constexpr std::uint32_t PATTERN_BLOCK_TILES = 256;

// Number of tiles among the `length` from `first` that match (at most a
// block of them).
std::uint32_t count_pattern_matches(LocCode first, std::uint32_t length, std::uint8_t mask, std::uint8_t value);

// Fills blocks[b] with the matches of block b of the whole grid (blocks holds
// a count for every block) and returns their sum.
std::uint32_t count_pattern_blocks(std::uint8_t mask, std::uint8_t value, std::uint16_t* blocks);

// The k-th match (k from 1, at most the sum of the counts) in location order,
// from the per-block counts count_pattern_blocks gives for the same bytes;
// NO_TILE when the counts do not hold k matches.
LocCode find_kth_pattern_match(const std::uint16_t* blocks, std::uint8_t mask, std::uint8_t value, std::uint32_t k);

// The pick itself, from block counts of the whole grid that sum to `total`:
// NO_TILE without a draw when nothing matches, else one draw of k in 1 to
// the count and the k-th match.  Counts that do not fit the bytes stop the
// run ("draw_on_flag_pattern_match: unexp. error" in the log).
LocCode draw_from_pattern_blocks(const std::uint16_t* blocks, std::uint32_t total, std::uint8_t mask,
                                 std::uint8_t value);

// draw_on_flag_pattern_match for a builder that changes few scratch bytes
// between its picks: the matches per block of the grid are counted once and
// then only where the builder says a byte changed (recount, called with every
// changed tile before the next draw).  draw gives the tile and makes the
// draw draw_on_flag_pattern_match would make on the same bytes.
// Literal form: TerrainDraw.KeptCountsDrawAsThePatternPick (tests/shapes).
class kept_pattern_counts {
 public:
  kept_pattern_counts(std::uint8_t mask, std::uint8_t value);
  void recount(LocCode code);
  LocCode draw();
  // Tiles per counted block.
  static constexpr std::uint32_t BLOCK_TILES = PATTERN_BLOCK_TILES;

 private:
  std::uint8_t mask_, value_;
  std::vector<std::uint16_t> blocks_;
};

// Candidate sets of land masses that grow side by side one tile at a time
// (The_big_river, Great_Plains, Desert; Hard_fight's island belt).  Each mass
// has a scratch-byte pattern (mask, value) that its candidate tiles match;
// the sets are kept up to date as the growth sets scratch bits through this
// object, so that picking a candidate walks counts of blocks and words of a
// bit set instead of scanning the grid twice, and closing the tiles within a
// radius walks one run of tiles per row instead of measuring every tile of
// the rows in reach.  Every pick returns the tile draw_on_flag_pattern_match
// would return and consumes the same draw, and the scratch bytes end up
// exactly as the grid-wide procedures leave them.  Scratch bits changed
// behind its back (cleared above all) make the sets and the record of tagged
// disks stale.
// Literal form: GrowthZones.RadiusTagsAndDrawsMatchTheGridWideProcedures, RadiusTagsAlongAWalk*, RadiusTagsLeaningOnTwoNeighbours*, DrawsFromFullAndSparseSets* (tests/shapes).
class growth_zones {
 public:
  struct pattern {
    std::uint8_t mask, value;
  };

  // Sets from the scratch bytes as they are now.
  explicit growth_zones(std::initializer_list<pattern> patterns);

  // The candidate of mass j that draw_on_flag_pattern_match (mask_j,
  // value_j) picks; NO_TILE, without a draw, when nothing matches.
  LocCode draw(unsigned j);

  // Number of candidates of mass j.
  std::uint32_t count(unsigned j) const { return masses_[j].count; }

  // ORs `bits` into the scratch byte of a tile on the grid.
  void set_bits(LocCode code, std::uint8_t bits);

  // tag_neighborhood_tiles: the centre and its neighbours on the grid.
  void tag_neighbourhood(LocCode centre, std::uint8_t tag);

  // tag_adjacent_tiles: the centre and its adjacent tiles on the grid.
  void tag_adjacent(LocCode centre, std::uint8_t tag);

  // tag_inside_radius: every tile at most `radius` from the centre (a tile
  // on the grid).
  void tag_radius(LocCode centre, Distance radius, std::uint8_t tag);

 private:
  // One mass: a bit per tile, with the number of set bits per word and per
  // block of words, so that the k-th candidate is found in a few steps; no
  // block before first_block holds a candidate.
  struct mass {
    pattern p;
    std::vector<std::uint32_t> bits;
    std::vector<std::uint8_t> word_count;
    std::vector<std::uint16_t> block_count;
    std::uint32_t count;
    std::uint32_t first_block;

    void flip(LocCode code, bool in);
  };

  // One piece of a plan of a disk's rows: the row offset, and the whole row
  // or the columns lo to hi relative to the centre's column.  Empty runs are
  // left out.
  struct run_plan {
    std::int32_t dy;
    bool whole_row;
    std::int32_t lo, hi;
  };

  // A plan as the offsets of its tiles from the centre, row by row (the
  // tiles of row dy from row_start[dy + reach] on); flat when no run is a
  // whole row, west and east the outermost columns relative to the centre's.
  struct tile_plan {
    bool flat = true;
    std::int32_t west = 0, east = 0;
    std::vector<std::int32_t> offsets;
    std::vector<std::uint32_t> row_start;
  };

  void make_places();
  const std::int32_t* neighbour_offsets(LocCode centre) const;
  void make_plans(std::uint32_t reach);
  void tag_plan_tiles(const tile_plan& tiles, LocCode centre, std::uint32_t reach, std::uint8_t tag);
  void tag_columns(LocCode base, std::int32_t lo, std::int32_t hi, std::uint8_t tag);
  void tag_run(LocCode base, std::uint32_t row, std::int32_t from, std::int32_t to, std::uint8_t tag);

  std::uint32_t words_, blocks_;
  std::vector<mass> masses_;
  // Per scratch byte, bit j set when it matches the pattern of mass j (the
  // first eight masses; more are matched one by one).
  std::uint8_t members_[256] = {};
  // Per tile, the tag bits its whole disk of disk_radius_ carries; the
  // half-width of that disk's run dy rows from its centre.
  std::vector<std::uint8_t> disks_;
  Distance disk_radius_ = 0;
  std::vector<std::int32_t> half_widths_;
  std::vector<std::vector<run_plan>> plans_;  // by centre row parity and side
  std::vector<tile_plan> tile_plans_;          // the same plans tile by tile
  std::uint32_t plan_width_ = 0;  // the grid width the plans are for, 0 none
  // By centre row parity, the sides in the order their neighbours' disks are
  // looked at.
  std::uint8_t side_order_[2][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}};
  // Per tile, where its neighbours are (EDGE_PLACE, EVEN_PLACE, ODD_PLACE);
  // the offsets of each row parity.
  std::vector<std::uint8_t> places_;
  std::int32_t place_offsets_[2][8] = {};
};

}  // namespace landloom
