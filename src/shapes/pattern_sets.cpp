// Pattern sets: counting and finding the tiles whose scratch byte matches
// (byte & mask) == value.
//
// Counting goes a block of 256 scratch bytes at a time.  Both forms compare
// many bytes at once and subtract the all-ones (-1) of each matching byte
// from a byte lane: for mask 0x03, value 0x01 and the bytes
// 01 03 05 00 41 02 11 01 (lowest first) the masked bytes are
// 01 03 01 00 01 02 01 01, the comparison with 01 gives
// -1 0 -1 0 -1 0 -1 -1, and the lanes, summed, say 5.  The plain form takes
// 16 bytes a step (a lane then holds at most 16 of a block's matches), the
// wide form 32 (at most 8); neither lane can overflow within a block.
//
// Finding the k-th match walks the block counts to the block holding it,
// then the block sixteen bytes at a time by the bits of a compare.
#include "shapes/pattern_sets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/bit_count.h"
#include "support/random.h"
#include "support/run_log.h"
#include "support/wide_registers.h"
#include "world/abort.h"
#include "world/flags.h"
#include "world/geometry.h"

namespace landloom {

namespace {

constexpr std::uint32_t BLOCK = PATTERN_BLOCK_TILES;

// Tiles in block b of the grid (the last block may be short).
std::uint32_t block_length(std::uint32_t b) {
  const LocCode first = b * BLOCK;
  return total_no_of_tiles - first < BLOCK ? total_no_of_tiles - first : BLOCK;
}

std::uint32_t block_count_of_grid() { return (total_no_of_tiles + BLOCK - 1) / BLOCK; }

// Matches among `length` bytes from `first` (at most a block), sixteen at a
// time: a match adds one to its byte lane (at most 16 per lane within a
// block), then the lanes are summed; the rest one by one.
std::uint32_t run_matches_plain(LocCode first, std::uint32_t length, std::uint8_t mask, std::uint8_t value) {
  const std::uint8_t* const at = world_flags + first;
  const byte_lanes m = byte_lanes{} + mask, v = byte_lanes{} + value;
  byte_lanes lanes{};
  std::uint32_t i = 0;
  for (; i + BYTE_LANES <= length; i += BYTE_LANES) {
    byte_lanes chunk;
    std::memcpy(&chunk, at + i, sizeof chunk);
    // A lane's comparison is all ones (-1) where it matches.
    lanes -= reinterpret_cast<byte_lanes>((chunk & m) == v);
  }
  // The lanes summed as two words of eight: one multiplication adds a word's
  // bytes up in its top byte (8 lanes of at most 16 make at most 128).
  std::uint64_t words[2];
  std::memcpy(words, &lanes, sizeof words);
  constexpr std::uint64_t ONES = 0x0101010101010101ull;
  std::uint32_t count = static_cast<std::uint32_t>((words[0] * ONES) >> 56) + static_cast<std::uint32_t>((words[1] * ONES) >> 56);
  for (; i < length; ++i) count += (at[i] & mask) == value;
  return count;
}

// The counts of every block of the grid, the plain way; their sum.
std::uint32_t grid_blocks_plain(std::uint8_t mask, std::uint8_t value, std::uint16_t* blocks) {
  std::uint32_t total = 0;
  for (std::uint32_t b = 0, n = block_count_of_grid(); b < n; ++b) {
    const std::uint32_t here = run_matches_plain(b * BLOCK, block_length(b), mask, value);
    blocks[b] = static_cast<std::uint16_t>(here);
    total += here;
  }
  return total;
}

#if LANDLOOM_WIDE_REGISTERS
// Matches among `length` bytes from `first`, 32 at a time (byte lanes of
// at most 8 matches each within a block), then the rest one by one.
LANDLOOM_WIDE inline std::uint32_t run_matches_wide(LocCode first, std::uint32_t length, std::uint8_t mask,
                                                    std::uint8_t value) {
  const std::uint8_t* const at = world_flags + first;
  const __m256i m = _mm256_set1_epi8(static_cast<char>(mask)), v = _mm256_set1_epi8(static_cast<char>(value));
  __m256i lanes = _mm256_setzero_si256();
  std::uint32_t i = 0;
  for (; i + 32 <= length; i += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i));
    lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(_mm256_and_si256(chunk, m), v));
  }
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  std::uint32_t count = static_cast<std::uint32_t>(_mm_cvtsi128_si32(half) + _mm_cvtsi128_si32(_mm_srli_si128(half, 8)));
  for (; i < length; ++i) count += (at[i] & mask) == value;
  return count;
}

// The counts of every block of the grid, the wide way; their sum.
LANDLOOM_WIDE std::uint32_t grid_blocks_wide(std::uint8_t mask, std::uint8_t value, std::uint16_t* blocks) {
  std::uint32_t total = 0;
  for (std::uint32_t b = 0, n = block_count_of_grid(); b < n; ++b) {
    const std::uint32_t here = run_matches_wide(b * BLOCK, block_length(b), mask, value);
    blocks[b] = static_cast<std::uint16_t>(here);
    total += here;
  }
  return total;
}
#endif

#if defined(__SSE2__)
// Matches among the 16 bytes from `first`, as a bit per byte.
std::uint32_t match_bits16(const std::uint8_t* first, __m128i mask, __m128i value) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, mask), value)));
}
#endif

// Location of the k-th match (k >= 1) among `length` bytes from `first`,
// which hold at least k matches.
LocCode kth_match_in_run(LocCode first, std::uint32_t length, std::uint8_t mask, std::uint8_t value, std::uint32_t k) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi8(static_cast<char>(mask)), v = _mm_set1_epi8(static_cast<char>(value));
  for (; i + 16 <= length; i += 16) {
    std::uint32_t bits = match_bits16(world_flags + first + i, m, v);
    const std::uint32_t here = count_set_bits(bits);
    if (here < k) {
      k -= here;
      continue;
    }
    for (; --k != 0;) bits &= bits - 1;
    return first + i + static_cast<LocCode>(__builtin_ctz(bits));
  }
#endif
  for (; i < length; ++i)
    if ((world_flags[first + i] & mask) == value && --k == 0) return first + i;
  return NO_TILE;
}

// The draw counts candidates in 16 bits, as the pattern draw's range is.
static_assert(MAX_TILES <= 0xFFFF, "every grid's candidates fit the 16-bit counts of the draw");

// The growth zones' bit sets: 32 tiles a word, 16 words a block.
constexpr std::uint32_t WORD_BITS = 32, BLOCK_WORDS = 16;

// Of four running counts in the bytes of `running` (lowest byte first,
// the last at least k), how many fall short of k.
unsigned kth_lane(std::uint32_t running, std::uint32_t k) {
  return static_cast<unsigned>((running & 0xFF) < k) + static_cast<unsigned>((running >> 8 & 0xFF) < k) +
         static_cast<unsigned>((running >> 16 & 0xFF) < k);
}

// Per byte value, the position of its k-th set bit (k from 1, at index
// k - 1) counting from the lowest.
constexpr auto KTH_BIT = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned k = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (v >> bit & 1) table[v][k++] = static_cast<std::uint8_t>(bit);
  }
  return table;
}();

// Where a tile's neighbours are (growth_zones::make_places).
constexpr std::uint8_t EDGE_PLACE = 0, EVEN_PLACE = 1, ODD_PLACE = 2;

// v / 2 rounded down (an arithmetic shift).
std::int32_t floor_half(std::int32_t v) { return v >> 1; }
std::int32_t double_x_of(LocCode code) { return static_cast<std::int32_t>(2 * (code % LX) + (code / LX) % 2); }

// Largest dX within `radius` of a tile dy rows away (dy within reach):
// 75 * dy + 25 * dX while dX <= dy, else 75 * dX + 25 * dy.
std::int32_t half_width(std::int32_t dy, std::int32_t radius) {
  std::int32_t D = (radius - 75 * dy) / 25;
  if (D > dy) D = (radius - 25 * dy) / 75;
  return D;
}

// The neighbours by side in list order (N, NE, E, SE, S, SW, W, NW) as
// offsets in X (half tiles) and rows; NO_SIDE when no neighbour's disk helps.
constexpr unsigned NO_SIDE = 8;
constexpr std::int32_t SIDE_OFFSETS[8][2] = {{0, -2}, {1, -1}, {2, 0}, {1, 1}, {0, 2}, {-1, 1}, {-2, 0}, {-1, -1}};

}  // namespace

std::uint32_t count_pattern_matches(LocCode first, std::uint32_t length, std::uint8_t mask, std::uint8_t value) {
  return LANDLOOM_WIDE_OR_PLAIN(run_matches)(first, length, mask, value);
}

std::uint32_t count_pattern_blocks(std::uint8_t mask, std::uint8_t value, std::uint16_t* blocks) {
  return LANDLOOM_WIDE_OR_PLAIN(grid_blocks)(mask, value, blocks);
}

LocCode find_kth_pattern_match(const std::uint16_t* blocks, std::uint8_t mask, std::uint8_t value, std::uint32_t k) {
  for (std::uint32_t b = 0, n = block_count_of_grid(); b < n; ++b) {
    if (blocks[b] < k) {
      k -= blocks[b];
      continue;
    }
    return kth_match_in_run(b * BLOCK, block_length(b), mask, value, k);
  }
  return NO_TILE;
}

kept_pattern_counts::kept_pattern_counts(std::uint8_t mask, std::uint8_t value)
    : mask_(mask), value_(value), blocks_(block_count_of_grid()) {
  count_pattern_blocks(mask, value, blocks_.data());
}

void kept_pattern_counts::recount(LocCode code) {
  const std::uint32_t b = code / BLOCK;
  blocks_[b] = static_cast<std::uint16_t>(count_pattern_matches(b * BLOCK, block_length(b), mask_, value_));
}

// The draw of a pattern pick from block counts that sum to `total`: k in 1
// to the count, then the k-th match; the run stops if the counts were wrong.
LocCode draw_from_pattern_blocks(const std::uint16_t* blocks, std::uint32_t total, std::uint8_t mask,
                                 std::uint8_t value) {
  // The count is 16 bits wide, as the draw range is.
  const std::uint16_t count = static_cast<std::uint16_t>(total);
  if (count == 0) return NO_TILE;
  const LocCode found = find_kth_pattern_match(blocks, mask, value, random_draw_range(1, count));
  if (found != NO_TILE) return found;
  std::fprintf(log_fp, "draw_on_flag_pattern_match: unexp. error\n");
  landloom_exit();
}

LocCode kept_pattern_counts::draw() {
  std::uint32_t total = 0;
  for (std::uint16_t here : blocks_) total += here;
  return draw_from_pattern_blocks(blocks_.data(), total, mask_, value_);
}

// Sets from the scratch bytes as they are now, one pass over the grid.
growth_zones::growth_zones(std::initializer_list<pattern> patterns)
    : words_((total_no_of_tiles + WORD_BITS - 1) / WORD_BITS),
      blocks_((words_ + BLOCK_WORDS - 1) / BLOCK_WORDS) {
  for (const pattern& p : patterns) masses_.push_back(mass{p, {}, {}, {}, 0, 0});
  make_places();
  for (unsigned f = 0; f < 256; ++f)
    for (std::size_t j = 0; j < masses_.size() && j < 8; ++j)
      if ((f & masses_[j].p.mask) == masses_[j].p.value)
        members_[f] = static_cast<std::uint8_t>(members_[f] | (1u << j));
  for (mass& m : masses_) {
    m.bits.assign(words_, 0);
    m.word_count.assign(std::size_t{blocks_} * BLOCK_WORDS, 0);
    m.block_count.assign((blocks_ + 3) / 4 * 4, 0);
  }
  if (masses_.size() > 8) {
    for (mass& m : masses_)
      for (LocCode code = 0; code < total_no_of_tiles; ++code)
        if ((world_flags[code] & m.p.mask) == m.p.value) m.flip(code, true);
    return;
  }
  // One pass over the grid for all masses, eight tiles at a time where a
  // cleared scratch byte is nobody's candidate.
  const auto enter = [this](LocCode code) {
    for (std::uint8_t in = members_[world_flags[code]]; in != 0; in &= in - 1)
      masses_[static_cast<std::size_t>(std::countr_zero(in))].flip(code, true);
  };
  LocCode code = 0;
  if (members_[0] == 0)
    for (; code + 8 <= total_no_of_tiles; code += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, world_flags + code, sizeof eight);
      if (eight != 0)
        for (LocCode t = code; t < code + 8; ++t) enter(t);
    }
  for (; code < total_no_of_tiles; ++code) enter(code);
}

// The candidate of mass j that draw_on_flag_pattern_match (mask_j,
// value_j) picks: the k-th match in location order for k drawn in 1 to the
// number of matches; NO_TILE, without a draw, when nothing matches.
LocCode growth_zones::draw(unsigned j) {
  mass& m = masses_[j];
  if (m.count == 0) return NO_TILE;
  std::uint32_t k = random_draw_range(1, static_cast<std::uint16_t>(m.count));
  // The blocks before the first with a candidate add nothing to the count;
  // four blocks at a time (their counts add up in the top 16 bits of the
  // product: at most 4 * 512), then block by block.
  while (m.block_count[m.first_block] == 0) ++m.first_block;
  std::uint32_t b = m.first_block & ~3u;
  for (;;) {
    std::uint64_t four;
    std::memcpy(&four, m.block_count.data() + b, sizeof four);
    const std::uint32_t sum = static_cast<std::uint32_t>((four * 0x0001000100010001u) >> 48);
    if (sum >= k) break;
    k -= sum;
    b += 4;
  }
  // Within the four blocks: lane i of the product holds the count of the
  // first i + 1; the block is the first whose running count reaches k.
  {
    const std::uint16_t* const c = m.block_count.data() + b;
    const std::uint64_t running =
        (c[0] | std::uint64_t{c[1]} << 16 | std::uint64_t{c[2]} << 32 | std::uint64_t{c[3]} << 48) *
        0x0001000100010001u;
    const unsigned before = static_cast<unsigned>((running & 0xFFFF) < k) +
                            static_cast<unsigned>((running >> 16 & 0xFFFF) < k) +
                            static_cast<unsigned>((running >> 32 & 0xFFFF) < k);
    k -= static_cast<std::uint32_t>((running << 16) >> (16 * before) & 0xFFFF);
    b += before;
  }
  // Four words at a time (their counts add up in the top byte of the
  // product: at most 4 * 32), then the same within the four words.
  std::uint32_t w = b * BLOCK_WORDS;
  for (;;) {
    std::uint32_t four;
    std::memcpy(&four, m.word_count.data() + w, sizeof four);
    const std::uint32_t sum = (four * 0x01010101u) >> 24;
    if (sum >= k) break;
    k -= sum;
    w += 4;
  }
  {
    const std::uint8_t* const c = m.word_count.data() + w;
    const std::uint32_t running = (c[0] | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
                                   std::uint32_t{c[3]} << 24) * 0x01010101u;
    const unsigned before = kth_lane(running, k);
    k -= (running << 8) >> (8 * before) & 0xFF;
    w += before;
  }
  // Within the word: the byte by the running counts of its bytes' bits,
  // then the bit from the table.
  const std::uint32_t word = m.bits[w];
  std::uint32_t bytes = word - ((word >> 1) & 0x55555555u);
  bytes = (bytes & 0x33333333u) + ((bytes >> 2) & 0x33333333u);
  bytes = (bytes + (bytes >> 4)) & 0x0F0F0F0Fu;
  const std::uint32_t running = bytes * 0x01010101u;
  const unsigned before = kth_lane(running, k);
  k -= (running << 8) >> (8 * before) & 0xFF;
  const unsigned byte = word >> (8 * before) & 0xFF;
  return w * WORD_BITS + 8 * before + KTH_BIT[byte][k - 1];
}

// The tile joins (in) or leaves the mass's set.
void growth_zones::mass::flip(LocCode code, bool in) {
  const std::uint32_t w = code / WORD_BITS;
  bits[w] ^= std::uint32_t{1} << (code % WORD_BITS);
  const int d = in ? 1 : -1;
  word_count[w] = static_cast<std::uint8_t>(word_count[w] + d);
  block_count[w / BLOCK_WORDS] = static_cast<std::uint16_t>(block_count[w / BLOCK_WORDS] + d);
  if (w / BLOCK_WORDS < first_block) first_block = w / BLOCK_WORDS;
  count = static_cast<std::uint32_t>(count + d);
}

// ORs `bits` into the scratch byte of a tile on the grid; the masses the
// tile joins or leaves follow.
void growth_zones::set_bits(LocCode code, std::uint8_t bits) {
  const std::uint8_t old = world_flags[code];
  const std::uint8_t now = static_cast<std::uint8_t>(old | bits);
  if (now == old) return;
  world_flags[code] = now;
  if (masses_.size() > 8) {
    for (mass& m : masses_) {
      const bool was = (old & m.p.mask) == m.p.value, is = (now & m.p.mask) == m.p.value;
      if (was != is) m.flip(code, is);
    }
    return;
  }
  // The masses the tile joins or leaves, from the table of which masses
  // each scratch byte is a candidate of.
  const std::uint8_t is = members_[now];
  for (std::uint8_t moved = static_cast<std::uint8_t>(members_[old] ^ is); moved != 0; moved &= moved - 1) {
    const int j = std::countr_zero(moved);
    masses_[static_cast<std::size_t>(j)].flip(code, (is >> j) & 1);
  }
}

void growth_zones::tag_neighbourhood(LocCode centre, std::uint8_t tag) {
  set_bits(centre, tag);
  if (const std::int32_t* const offset = neighbour_offsets(centre)) {
    for (int k = 0; k < 8; ++k) set_bits(static_cast<LocCode>(static_cast<std::int32_t>(centre) + offset[k]), tag);
    return;
  }
  for_each_neighbour(centre, [&](LocCode loc, TileWord) { set_bits(loc, tag); });
}

void growth_zones::tag_adjacent(LocCode centre, std::uint8_t tag) {
  set_bits(centre, tag);
  for_each_adjacent(centre, [&](LocCode loc, TileWord) { set_bits(loc, tag); });
}

// tag_inside_radius: every tile at most `radius` from the centre (a tile
// on the grid).  A tile dy rows away and dX half tiles across (the shorter
// way round) is 75 * max + 25 * min away, which grows with dX, so the tiles
// in reach in a row are one run centred below the centre; while no distance
// in reach exceeds 16 bits the run's half-width follows from the radius,
// otherwise every tile of the rows in reach is measured.  A growing mass
// tags the same radius around tile after neighbouring tile: when a
// neighbour's whole disk already carries the tag, only the parts of each
// run outside the neighbour's run are visited, as a list of tile offsets
// from the centre when none of them crosses the seam.
void growth_zones::tag_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  const std::uint32_t y = centre / LX, reach = radius / 75u;
  const std::uint32_t first = y > reach ? y - reach : 0;
  const std::uint32_t last = y + reach < LY ? y + reach : LY - 1;
  if (100u * (LX > reach ? LX : reach) > 0xFFFFu) {
    for (LocCode code = first * LX; code < (last + 1) * LX; ++code)
      if (dist_tile_to_tile(code, centre) <= radius) set_bits(code, tag);
    return;
  }
  if (disks_.size() != total_no_of_tiles || radius != disk_radius_) {
    disks_.assign(total_no_of_tiles, 0);
    disk_radius_ = radius;
    half_widths_.clear();
    for (std::uint32_t dy = 0; dy <= reach; ++dy) half_widths_.push_back(half_width(static_cast<std::int32_t>(dy), radius));
    plan_width_ = 0;
  }
  const std::int32_t width = static_cast<std::int32_t>(LX);
  const std::int32_t* const around_offsets = neighbour_offsets(centre);
  const std::int32_t Xc = double_x_of(centre);
  // A neighbour whose disk of this radius carries the tag, if any; the
  // sides whose plans leave the fewest tiles are tried first (any such
  // neighbour leaves the same scratch bytes).
  LocCode done = NO_TILE;
  unsigned side = NO_SIDE;
  const std::uint8_t* const order = side_order_[y & 1];
  if (const std::int32_t* const offset = around_offsets) {
    for (unsigned i = 0; i < 8; ++i) {
      const unsigned k = order[i];
      const LocCode loc = static_cast<LocCode>(static_cast<std::int32_t>(centre) + offset[k]);
      if ((disks_[loc] & tag) == tag) {
        done = loc;
        side = k;
        break;
      }
    }
  } else {
    const LocCode* const around = neighbour_table() + 8 * std::size_t{centre};
    for (unsigned i = 0; i < 8 && done == NO_TILE; ++i) {
      const unsigned k = order[i];
      if (on_grid(around[k]) && (disks_[around[k]] & tag) == tag) {
        done = around[k];
        side = k;
      }
    }
  }
  const std::int32_t yn = done == NO_TILE ? 0 : static_cast<std::int32_t>(done / LX);
  // The neighbour's X relative to Xc the shorter way round (any
  // representative would do; this one overlaps most).
  std::int32_t delta = done == NO_TILE ? 0 : double_x_of(done) - Xc;
  if (delta > width) delta -= 2 * width;
  if (delta < -width) delta += 2 * width;
  if (done == NO_TILE || (delta == SIDE_OFFSETS[side][0] && yn - static_cast<std::int32_t>(y) == SIDE_OFFSETS[side][1])) {
    // The usual case: the runs of every row come from the plans.
    if (plan_width_ != LX) make_plans(reach);
    const std::size_t which = (y & 1) * (NO_SIDE + 1) + side;
    const std::vector<run_plan>& runs = plans_[which];
    const std::int32_t x = static_cast<std::int32_t>(centre % LX);
    const tile_plan& tiles = tile_plans_[which];
    if (tiles.flat && x + tiles.west >= 0 && x + tiles.east < width) {
      tag_plan_tiles(tiles, centre, reach, tag);
      disks_[centre] = static_cast<std::uint8_t>(disks_[centre] | tag);
      return;
    }
    for (const run_plan& r : runs) {
      const std::int32_t row = static_cast<std::int32_t>(y) + r.dy;
      if (row < 0 || row >= static_cast<std::int32_t>(LY)) continue;
      const LocCode base = static_cast<LocCode>(row) * LX;
      if (r.whole_row) {
        for (LocCode code = base; code < base + LX; ++code) set_bits(code, tag);
        continue;
      }
      tag_columns(base, x + r.lo, x + r.hi, tag);
    }
    disks_[centre] = static_cast<std::uint8_t>(disks_[centre] | tag);
    return;
  }
  for (std::uint32_t row = first; row <= last; ++row) {
    const LocCode base = row * LX;
    const std::int32_t D = half_widths_[row > y ? row - y : y - row];
    // The neighbour's run in this row, relative to Xc: [delta - Dn, delta + Dn]
    // (Dn < 0 when its disk misses the row).
    const std::uint32_t dyn = static_cast<std::uint32_t>(std::abs(static_cast<std::int32_t>(row) - yn));
    const std::int32_t Dn = done == NO_TILE || dyn > reach ? -1 : half_widths_[dyn];
    if (Dn >= width) continue;  // the whole row is tagged already
    if (D >= width) {
      for (LocCode code = base; code < base + LX; ++code) set_bits(code, tag);
      continue;
    }
    if (Dn < 0) {
      tag_run(base, row, Xc - D, Xc + D, tag);
      continue;
    }
    // This run less the neighbour's: what lies west of it and east of it.
    tag_run(base, row, Xc - D, Xc + std::min(D, delta - Dn - 1), tag);
    tag_run(base, row, Xc + std::max(-D, delta + Dn + 1), Xc + D, tag);
  }
  disks_[centre] = static_cast<std::uint8_t>(disks_[centre] | tag);
}

// Where each tile's neighbours are: tiles two rows or more from the poles
// and not in the first or last column have them at fixed offsets by the
// parity of their row (as the neighbour table lists them, all on the
// grid); the others take the neighbour table.  Made for the grid the sets
// were made for.
void growth_zones::make_places() {
  places_.assign(total_no_of_tiles, EDGE_PLACE);
  if (LX < 3 || LY < 5 || std::uint64_t{LX} * LY != total_no_of_tiles) return;
  const std::int32_t w = static_cast<std::int32_t>(LX);
  const std::int32_t even[8] = {-2 * w, -w, 1, w, 2 * w, w - 1, -1, -w - 1};
  const std::int32_t odd[8] = {-2 * w, -w + 1, 1, w + 1, 2 * w, w, -1, -w};
  std::copy(even, even + 8, place_offsets_[0]);
  std::copy(odd, odd + 8, place_offsets_[1]);
  for (std::uint32_t y = 2; y + 2 < LY; ++y)
    std::fill(places_.begin() + y * LX + 1, places_.begin() + (y + 1) * LX - 1, y % 2 == 0 ? EVEN_PLACE : ODD_PLACE);
}

// The fixed offsets of a tile's neighbours in list order, or null when it
// takes the neighbour table.
const std::int32_t* growth_zones::neighbour_offsets(LocCode centre) const {
  const std::uint8_t place = places_[centre];
  return place == EDGE_PLACE ? nullptr : place_offsets_[place - 1];
}

// The plans of the rows of a disk: for a centre in a row of either parity
// and for the neighbour whose tagged disk is subtracted (N, NE, ... NW in
// list order, or none), what the row loop of tag_radius does in the rows
// from -reach to reach, with the runs turned into columns relative to the
// centre's column.  The neighbour sits at a fixed offset (X and row) on
// every grid at least two tiles wide; a centre whose neighbour lies
// elsewhere takes the row loop.
void growth_zones::make_plans(std::uint32_t reach) {
  const std::int32_t width = static_cast<std::int32_t>(LX), rows = static_cast<std::int32_t>(reach);
  plans_.assign(2 * (NO_SIDE + 1), {});
  for (std::int32_t parity = 0; parity < 2; ++parity)
    for (unsigned side = 0; side <= NO_SIDE; ++side) {
      std::vector<run_plan>& runs = plans_[static_cast<std::size_t>(parity) * (NO_SIDE + 1) + side];
      for (std::int32_t r = -rows; r <= rows; ++r) {
        const std::int32_t q = parity - ((parity + r) & 1);
        const std::int32_t D = half_widths_[static_cast<std::size_t>(std::abs(r))];
        std::int32_t Dn = -1, delta = 0;
        if (side != NO_SIDE) {
          delta = SIDE_OFFSETS[side][0];
          const std::int32_t dyn = std::abs(r - SIDE_OFFSETS[side][1]);
          if (dyn <= rows) Dn = half_widths_[static_cast<std::size_t>(dyn)];
        }
        if (Dn >= width) continue;  // the whole row is tagged already
        if (D >= width) {
          runs.push_back({r, true, 0, 0});
          continue;
        }
        std::int32_t from[2] = {-D, 0}, to[2] = {D, -1};
        int pieces = 1;
        if (Dn >= 0) {
          to[0] = std::min(D, delta - Dn - 1);
          from[1] = std::max(-D, delta + Dn + 1);
          to[1] = D;
          pieces = 2;
        }
        for (int i = 0; i < pieces; ++i) {
          const std::int32_t lo = floor_half(q + from[i] + 1), hi = floor_half(q + to[i]);
          if (lo <= hi) runs.push_back({r, false, lo, hi});
        }
      }
    }
  // The same plans as lists of tiles, for the centres whose runs all stay
  // inside their rows.
  tile_plans_.assign(plans_.size(), {});
  for (std::size_t i = 0; i < plans_.size(); ++i) {
    tile_plan& tiles = tile_plans_[i];
    tiles.row_start.assign(2 * reach + 2, 0);
    std::size_t next = 0;
    for (std::int32_t r = -rows; r <= rows; ++r) {
      tiles.row_start[static_cast<std::size_t>(r + rows)] = static_cast<std::uint32_t>(tiles.offsets.size());
      for (; next < plans_[i].size() && plans_[i][next].dy == r; ++next) {
        const run_plan& run = plans_[i][next];
        if (run.whole_row) tiles.flat = false;
        tiles.west = std::min(tiles.west, run.lo);
        tiles.east = std::max(tiles.east, run.hi);
        for (std::int32_t c = run.lo; c <= run.hi; ++c) tiles.offsets.push_back(r * width + c);
      }
    }
    tiles.row_start[2 * reach + 1] = static_cast<std::uint32_t>(tiles.offsets.size());
  }
  // The sides by the number of tiles their plans visit, fewest first, list
  // order on ties.
  for (std::size_t parity = 0; parity < 2; ++parity) {
    std::uint32_t visits[8] = {};
    for (unsigned side = 0; side < NO_SIDE; ++side) {
      side_order_[parity][side] = static_cast<std::uint8_t>(side);
      for (const run_plan& run : plans_[parity * (NO_SIDE + 1) + side])
        visits[side] += run.whole_row ? LX : static_cast<std::uint32_t>(run.hi - run.lo + 1);
    }
    std::stable_sort(side_order_[parity], side_order_[parity] + NO_SIDE,
                     [&](std::uint8_t a, std::uint8_t b) { return visits[a] < visits[b]; });
  }
  plan_width_ = LX;
}

// No run of the plan crosses the seam: its tiles of the rows on the grid,
// at fixed offsets from the centre.
void growth_zones::tag_plan_tiles(const tile_plan& tiles, LocCode centre, std::uint32_t reach, std::uint8_t tag) {
  const std::int32_t rows = static_cast<std::int32_t>(reach), yc = static_cast<std::int32_t>(centre / LX);
  const std::int32_t top = std::max(-rows, -yc), bottom = std::min(rows, static_cast<std::int32_t>(LY) - 1 - yc);
  const std::int32_t* const offset = tiles.offsets.data();
  const std::uint32_t end = tiles.row_start[static_cast<std::size_t>(bottom + rows + 1)];
  // Most of these tiles carry the tag already: look before setting.
  const std::uint8_t* const flags = world_flags;
  for (std::uint32_t k = tiles.row_start[static_cast<std::size_t>(top + rows)]; k < end; ++k) {
    const LocCode code = static_cast<LocCode>(static_cast<std::int32_t>(centre) + offset[k]);
    if ((flags[code] & tag) != tag) set_bits(code, tag);
  }
}

// Tags the columns lo to hi of a row (each column once: the range is
// shorter than the row, and may reach past either end of it).
void growth_zones::tag_columns(LocCode base, std::int32_t lo, std::int32_t hi, std::uint8_t tag) {
  const std::int32_t width = static_cast<std::int32_t>(LX);
  for (; lo <= hi && lo < 0; ++lo) set_bits(base + static_cast<LocCode>(lo + width), tag);
  const std::int32_t inside = hi < width ? hi : width - 1;
  for (; lo <= inside; ++lo) set_bits(base + static_cast<LocCode>(lo), tag);
  for (; lo <= hi; ++lo) set_bits(base + static_cast<LocCode>(lo - width), tag);
}

// Tags the tiles of a row whose X = 2x + row parity lies in [from, to];
// the range lies within one run of fewer than 2 * LX half tiles, so each
// column comes up once.
void growth_zones::tag_run(LocCode base, std::uint32_t row, std::int32_t from, std::int32_t to, std::uint8_t tag) {
  const std::int32_t width = static_cast<std::int32_t>(LX);
  const std::int32_t p = static_cast<std::int32_t>(row % 2);
  std::int32_t lo = floor_half(from - p + 1);
  const std::int32_t hi = floor_half(to - p);
  // The columns west of the seam, those of the row, those east of it.
  for (; lo <= hi && lo < 0; ++lo) set_bits(base + static_cast<LocCode>(lo + width), tag);
  const std::int32_t inside = hi < width ? hi : width - 1;
  for (; lo <= inside; ++lo) set_bits(base + static_cast<LocCode>(lo), tag);
  for (; lo <= hi; ++lo) set_bits(base + static_cast<LocCode>(lo - width), tag);
}

}  // namespace landloom
