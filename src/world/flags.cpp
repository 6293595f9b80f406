// Scratch flags.  Every tile has one byte of scratch bits beside its tile
// word; a builder claims the bits it needs in flags_in_use on entry and
// releases them on exit, and bits it sets for its caller (zones, shore marks)
// stay on the tiles.  With 0x10 held, a callee may claim 0x01 and work
// undisturbed, while add_island claiming 0x10 again logs
// "add_island: flags already in use: 0x10" and aborts the run.
//
// Floods grow a tag from its seeds (tiles already carrying a tag bit) over
// the tiles of a terrain class, through the eight neighbours; a tile carrying
// any tag bit is never changed.  They run from a work list of the tiles just
// reached, which reaches the same tiles as repeated passes over the grid.
#include "world/flags.h"

#include <array>
#include <cstdio>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/debug.h"
#include "support/run_log.h"
#include "support/wide_registers.h"
#include "world/abort.h"
#include "world/geometry.h"

namespace landloom {

std::uint8_t flags_in_use = 0;

namespace {

// Whether the scratch byte of a tile matches the pattern (mask, value).
bool matches(LocCode code, std::uint8_t mask, std::uint8_t value) { return (world_flags[code] & mask) == value; }

// Whether a list entry counts for a TTL mask: off-grid entries count under
// TTL_OFF_MAP, entries on the grid by the TTL bits of their tile word.
bool entry_counts(LocCode loc, TileWord word, TtlMask mask) {
  if (loc >= total_no_of_tiles) return (mask & TTL_OFF_MAP) != 0;
  return (word_TTL(word) & mask) != 0;
}

// Whole-pass flood: every tile of the class that touches a tagged tile gets the
// tag, pass after pass over the grid, until a pass changes nothing.
template <class InClass>
void flood_by_passes(std::uint8_t tag, InClass in_class) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (LocCode code = 0; code < total_no_of_tiles; ++code) {
      if (!(world_flags[code] & tag)) continue;
      for_each_neighbour(code, [&](LocCode nb, TileWord) {
        if (in_class(nb) && !(world_flags[nb] & tag)) {
          world_flags[nb] = static_cast<std::uint8_t>(world_flags[nb] | tag);
          changed = true;
        }
      });
    }
  }
}

// How each tile word stands to a TTL, by the 32 combinations of terrain code
// and river bit (class_index): 1 in the TTL, 0 not, RESERVED_CLASS for a
// reserved terrain code, which stops the run where the tile is classified.
constexpr std::uint8_t RESERVED_CLASS = 2;
using class_table = std::array<std::uint8_t, 32>;

class_table make_class_table(TtlMask mask) {
  class_table table;
  for (std::uint32_t i = 0; i < 32; ++i) {
    const TtlMask ttl = TTL_OF_TERRAIN[i & 15];
    table[i] = ttl == 0 ? RESERVED_CLASS : ((ttl | ((i & 16) ? TTL_RIVER : 0)) & mask) != 0;
  }
  return table;
}

inline unsigned class_index(TileWord word) { return (word & TERRAIN_MASK) | ((word & RIVER) >> 3); }

// The work list of the floods holds one entry per tile at most.
LocCode flood_work_list[MAX_TILES];

// Puts every tile carrying some bit of `tag` on the work list, in location
// order; returns how many.  Most bytes are clear, so sixteen are tested at once.
std::uint32_t collect_tagged(std::uint8_t tag) {
  const std::uint8_t* const flags = world_flags;
  const std::uint32_t tiles = total_no_of_tiles;
  std::uint32_t tail = 0;
  LocCode code = 0;
#if defined(__SSE2__)
  const __m128i bits = _mm_set1_epi8(static_cast<char>(tag)), zero = _mm_setzero_si128();
  for (; code + 16 <= tiles; code += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + code));
    std::uint32_t hits = ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, bits), zero))) & 0xFFFFu;
    for (; hits != 0; hits &= hits - 1) flood_work_list[tail++] = code + static_cast<LocCode>(__builtin_ctz(hits));
  }
#endif
  for (; code < tiles; ++code)
    if (flags[code] & tag) flood_work_list[tail++] = code;
  return tail;
}

// The same flood with a work list: every tagged tile is looked at once, so the
// cost is one neighbour list per tile reached instead of one pass per step of
// the longest chain.  The tiles reached are those connected to a seed through
// tiles of the class, whatever the order of visits, so the bits left on the
// tiles are those of the passes; a tile that already carries some tag bit is
// a seed and is never changed, as in the passes.
// Literal form: LiteralReference.FloodsLeaveTheSameBits (tests/world).
template <class InClass>
void flood_by_work_list(std::uint8_t tag, InClass in_class) {
  const std::uint32_t tiles = total_no_of_tiles;
  if (tiles > MAX_TILES) {
    flood_by_passes(tag, in_class);
    return;
  }
  std::uint8_t* const flags = world_flags;
  const LocCode* const table = neighbour_table();
  std::uint32_t head = 0, tail = collect_tagged(tag);
  while (head < tail) {
    const LocCode* nb = table + 8 * std::size_t{flood_work_list[head++]};
    for (int i = 0; i < 8; ++i) {
      const LocCode n = nb[i];
      if (n >= tiles || (flags[n] & tag) || !in_class(n)) continue;
      flags[n] = static_cast<std::uint8_t>(flags[n] | tag);
      flood_work_list[tail++] = n;
    }
  }
}

// Floods over the same tiles of a class, one after another (the trial sites
// of a search flood the same land again and again): the class of every tile
// is compared with the one the flood before saw, and from the second flood
// over an unchanged class map on, the connected pieces of the class are
// labelled once and a flood tags the pieces touching its tagged tiles.  The
// tagged tiles are the seeds: a seed of the class reaches its own piece, and
// every seed reaches the pieces of its neighbours of the class; tiles that
// carry some bit of the tag are left as they are.  Only grids without a
// reserved code take this way (the work list stops where it meets one).
struct class_pieces {
  TtlMask mask = 0;
  std::uint32_t width = 0, height = 0;
  bool seen = false;     // `classes` holds the class map of the last flood
  bool labelled = false; // `piece` labels that map
  std::vector<std::uint8_t> classes;
  std::vector<std::uint32_t> piece;
};
class_pieces flood_pieces;

bool flood_by_labels(TtlMask mask, std::uint8_t tag, const class_table& by_word) {
  const std::uint32_t tiles = total_no_of_tiles;
  static std::vector<std::uint8_t> now;
  now.resize(tiles);
  const TileWord* const words = world;
  std::uint8_t reserved = 0;
  for (LocCode t = 0; t < tiles; ++t) {
    const TileWord word = words[t];
    const std::uint8_t c = by_word[class_index(word)];
    now[t] = c;
    reserved |= c;
  }
  class_pieces& p = flood_pieces;
  const bool same = p.seen && p.mask == mask && p.width == LX && p.height == LY && p.classes == now;
  if (!same) {
    p.classes.swap(now);
    p.mask = mask;
    p.width = LX;
    p.height = LY;
    p.seen = true;
    p.labelled = false;
    return false;
  }
  if (reserved & RESERVED_CLASS) return false;
  const LocCode* const table = neighbour_table();
  const std::uint8_t* const cls = p.classes.data();
  if (!p.labelled) {
    p.piece.assign(tiles, 0xFFFFFFFFu);
    for (LocCode start = 0; start < tiles; ++start) {
      if (cls[start] != 1 || p.piece[start] != 0xFFFFFFFFu) continue;
      std::uint32_t n = 0;
      p.piece[start] = start;
      flood_work_list[n++] = start;
      while (n > 0) {
        const LocCode* nb = table + 8 * std::size_t{flood_work_list[--n]};
        for (int i = 0; i < 8; ++i) {
          const LocCode m = nb[i];
          if (m >= tiles || cls[m] != 1 || p.piece[m] != 0xFFFFFFFFu) continue;
          p.piece[m] = start;
          flood_work_list[n++] = m;
        }
      }
    }
    p.labelled = true;
  }
  static std::vector<std::uint8_t> reached;
  reached.assign(tiles, 0);
  const std::uint32_t seeds = collect_tagged(tag);
  bool any = false;
  for (std::uint32_t k = 0; k < seeds; ++k) {
    const LocCode s = flood_work_list[k];
    if (cls[s] == 1) reached[p.piece[s]] = 1, any = true;
    const LocCode* nb = table + 8 * std::size_t{s};
    for (int i = 0; i < 8; ++i)
      if (nb[i] < tiles && cls[nb[i]] == 1) reached[p.piece[nb[i]]] = 1, any = true;
  }
  if (!any) return true;
  std::uint8_t* const flags = world_flags;
  for (LocCode t = 0; t < tiles; ++t)
    if (cls[t] == 1 && reached[p.piece[t]] && !(flags[t] & tag)) flags[t] = static_cast<std::uint8_t>(flags[t] | tag);
  return true;
}

// Flood over the tiles of a TTL, by work list with the class of each tile
// read from a table of the 32 combinations of terrain code and river bit.
// The passes classify every neighbour of every tagged tile, and a reserved
// terrain code among them stops the run, at a tile that depends on their
// order of visits.  So the work list, too, classifies every neighbour of each
// tile it takes; on meeting a reserved code it takes back the tags it has set
// and leaves the flood to the passes, which stop exactly where they stop.
// Literal form: LiteralReference.FloodsLeaveTheSameBits, LiteralReferenceDeath.FloodMeetingAReservedCodeStops (tests/world).
void flood_over_TTL(TtlMask mask, std::uint8_t tag) {
  auto in_TTL = [mask](LocCode code) { return is_in_TTL(code, mask) != 0; };
  const std::uint32_t tiles = total_no_of_tiles;
  if (tiles > MAX_TILES) {
    flood_by_passes(tag, in_TTL);
    return;
  }
  const class_table by_word = make_class_table(mask);
  if (flood_by_labels(mask, tag, by_word)) return;
  // Per tile, worked out when the flood first meets it: RESERVED_CLASS,
  // 1 a tile the flood may still take (in the TTL, without the tag), 0 any
  // other; a tile the flood takes becomes 0.
  constexpr std::uint8_t UNSEEN = 3;
  const TileWord* const words = world;
  std::uint8_t* const flags = world_flags;
  static std::vector<std::uint8_t> flood_state;
  flood_state.assign(tiles, UNSEEN);
  std::uint8_t* const state = flood_state.data();
  const LocCode* const table = neighbour_table();
  const std::uint32_t seeds = collect_tagged(tag);
  std::uint32_t head = 0, tail = seeds;
  while (head < tail) {
    const LocCode* nb = table + 8 * std::size_t{flood_work_list[head++]};
    for (int i = 0; i < 8; ++i) {
      const LocCode n = nb[i];
      if (n >= tiles) continue;
      std::uint8_t here = state[n];
      if (here == UNSEEN) {
        const TileWord word = words[n];
        const std::uint8_t in_class = by_word[class_index(word)];
        here = in_class == RESERVED_CLASS ? RESERVED_CLASS : static_cast<std::uint8_t>(in_class & ((flags[n] & tag) == 0));
        state[n] = here;
      }
      if (here == 0) continue;
      if (here == RESERVED_CLASS) {
        for (std::uint32_t j = seeds; j < tail; ++j)
          flags[flood_work_list[j]] = static_cast<std::uint8_t>(flags[flood_work_list[j]] & ~tag);
        flood_by_passes(tag, in_TTL);
        return;
      }
      state[n] = 0;
      flags[n] = static_cast<std::uint8_t>(flags[n] | tag);
      flood_work_list[tail++] = n;
    }
  }
}

// First and last row (clamped to the grid) that can hold a tile within
// `radius` of a tile in row y: a tile dy rows away is at least 75 * dy away.
// A centre off the grid gets every row, so no tile outside the grid is read.
void rows_within(LocCode centre, std::uint32_t radius, std::uint32_t& first, std::uint32_t& last) {
  if (centre >= total_no_of_tiles) {
    first = 0;
    last = LY - 1;
    return;
  }
  const std::uint32_t y = centre / LX, reach = radius / LONG_AXIS_STEP;
  first = y > reach ? y - reach : 0;
  last = y + reach < LY ? y + reach : LY - 1;
}

// The tiles within `radius` of a centre on the grid, as runs of scratch bytes
// handed to `apply` (first byte, length), row by row.  In a row dy away the
// distance 75 * max(dX, dy) + 25 * min(dX, dy) only grows with the offset dX
// (half tiles, taken the shorter way round), so the row's tiles inside are
// those with dX up to the largest inside, one run or two at the seam.
// Returns false, having done nothing, for a centre off the grid or a grid so
// wide that the 16-bit distance could wrap; the caller then measures every
// tile.
// Literal form: LiteralReference.RadiusTagsLeaveTheSameBits (tests/world).
template <class Apply>
bool for_each_run_within(LocCode centre, Distance radius, Apply apply) {
  const std::uint32_t width = LX, height = LY;
  if (centre >= total_no_of_tiles || 100u * (width > height ? width : height) > 0xFFFFu) return false;
  std::uint32_t first, last;
  rows_within(centre, radius, first, last);
  const std::int32_t y = static_cast<std::int32_t>(centre / width);
  const std::int32_t X = static_cast<std::int32_t>(2 * (centre % width)) + (y & 1);
  const std::int32_t w = static_cast<std::int32_t>(width);
  std::uint8_t* const flags = world_flags;
  for (std::uint32_t row = first; row <= last; ++row) {
    const std::int32_t dy = static_cast<std::int32_t>(row) > y ? static_cast<std::int32_t>(row) - y : y - static_cast<std::int32_t>(row);
    // Largest dX (0 ... LX) whose distance is inside; -1 when none is.
    std::int32_t m = -1;
    while (m < w) {
      const std::int32_t next = m + 1;
      if (distance_of_offset(static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(dy)) > radius) break;
      m = next;
    }
    if (m < 0) continue;
    std::uint8_t* const line = flags + std::size_t{row} * width;
    if (m >= w) {  // every tile of the row
      apply(line, width);
      continue;
    }
    // Columns c with X - m <= 2c + parity <= X + m, round the seam; the range
    // is shorter than the row since m < LX.
    const std::int32_t parity = static_cast<std::int32_t>(row & 1);
    const std::int32_t lo = (X - m - parity + 2 * w + 1) / 2 - w;  // ceiling
    const std::int32_t hi = (X + m - parity + 2 * w) / 2 - w;       // floor
    const std::int32_t length = hi - lo + 1;
    if (length <= 0) continue;
    const std::int32_t start = ((lo % w) + w) % w;
    if (start + length <= w) {
      apply(line + start, static_cast<std::uint32_t>(length));
    } else {
      apply(line + start, static_cast<std::uint32_t>(w - start));
      apply(line, static_cast<std::uint32_t>(start + length - w));
    }
  }
  return true;
}

}  // namespace

// Takes ownership of scratch bits for `who`; bits someone else still holds
// mean two procedures would trample each other's marks, so generation stops.
void claim_flags(std::uint8_t bits, const char* who) {
  if (flags_in_use & bits) {
    std::fprintf(log_fp, "%s: flags already in use: 0x%02x\n", who, static_cast<unsigned>(flags_in_use));
    landloom_exit();
  }
  flags_in_use = static_cast<std::uint8_t>(flags_in_use | bits);
}

// Gives scratch bits back; a bit that is no longer owned means the claims were
// not properly nested, so generation stops.  The marks stay on the tiles.
void release_flags(std::uint8_t bits, const char* who) {
  if ((flags_in_use & bits) != bits) {
    std::fprintf(log_fp, "%s: flags already free??: 0x%02x\n", who, static_cast<unsigned>(flags_in_use));
    landloom_exit();
  }
  flags_in_use = static_cast<std::uint8_t>(flags_in_use & ~bits);
}

namespace {

// Every scratch byte cleared of the bits outside `keep`, a byte at a time.
void clear_flags_run_plain(std::uint8_t keep) {
  std::uint8_t* const flags = world_flags;
  for (LocCode code = 0; code < total_no_of_tiles; ++code) flags[code] = static_cast<std::uint8_t>(flags[code] & keep);
}

#if LANDLOOM_WIDE_REGISTERS
// The same, 32 bytes at a time, then the bytes after the last whole stretch.
LANDLOOM_WIDE void clear_flags_run_wide(std::uint8_t keep) {
  std::uint8_t* const flags = world_flags;
  const std::uint32_t whole = total_no_of_tiles / 32 * 32;
  const __m256i bits = _mm256_set1_epi8(static_cast<char>(keep));
  for (std::uint32_t i = 0; i < whole; i += 32) {
    __m256i* const at = reinterpret_cast<__m256i*>(flags + i);
    _mm256_storeu_si256(at, _mm256_and_si256(_mm256_loadu_si256(at), bits));
  }
  for (LocCode code = whole; code < total_no_of_tiles; ++code) flags[code] = static_cast<std::uint8_t>(flags[code] & keep);
}
#endif

}  // namespace

// Clears the mask bits on every tile; the builders clear their bits once per
// piece they build, so the bulk goes 32 bytes at a time where it can.
// Literal form: LiteralReference.ClearAndPatternTagAreTheSame (tests/world).
void clear_flags(std::uint8_t mask) { LANDLOOM_WIDE_OR_PLAIN(clear_flags_run)(static_cast<std::uint8_t>(~mask)); }

// Sets the tag bits and clears the untag bits on every tile matching the
// pattern; returns the number of matching tiles.
// Literal form: LiteralReference.ClearAndPatternTagAreTheSame (tests/world).
std::uint32_t tag_on_flag_pattern_match(std::uint8_t mask, std::uint8_t value, std::uint8_t tag_mask,
                                        std::uint8_t untag_mask) {
  std::uint8_t* const flags = world_flags;
  const std::uint32_t tiles = total_no_of_tiles;
  std::uint32_t count = 0;
  for (LocCode code = 0; code < tiles; ++code) {
    const std::uint8_t byte = flags[code];
    const bool hit = (byte & mask) == value;
    flags[code] = hit ? static_cast<std::uint8_t>((byte | tag_mask) & ~untag_mask) : byte;
    count += hit;
  }
  return count;
}

// Sets the tag on every tile within `radius` of the centre (inclusive).  Only
// the rows close enough to hold such a tile are measured.
void tag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  if (for_each_run_within(centre, radius, [tag](std::uint8_t* first, std::uint32_t length) {
        for (std::uint32_t i = 0; i < length; ++i) first[i] = static_cast<std::uint8_t>(first[i] | tag);
      }))
    return;
  std::uint32_t first, last;
  rows_within(centre, radius, first, last);
  for (LocCode code = first * LX; code < (last + 1) * LX; ++code)
    if (dist_tile_to_tile(code, centre) <= radius) world_flags[code] = static_cast<std::uint8_t>(world_flags[code] | tag);
}

// Clears the tag on every tile within `radius` of the centre (inclusive).
void untag_inside_radius(LocCode centre, Distance radius, std::uint8_t tag) {
  const std::uint8_t keep = static_cast<std::uint8_t>(~tag);
  if (for_each_run_within(centre, radius, [keep](std::uint8_t* first, std::uint32_t length) {
        for (std::uint32_t i = 0; i < length; ++i) first[i] = static_cast<std::uint8_t>(first[i] & keep);
      }))
    return;
  std::uint32_t first, last;
  rows_within(centre, radius, first, last);
  for (LocCode code = first * LX; code < (last + 1) * LX; ++code)
    if (dist_tile_to_tile(code, centre) <= radius) world_flags[code] = static_cast<std::uint8_t>(world_flags[code] & ~tag);
}

// Tags the centre and the tiles of its city area that lie on the grid.
void tag_city_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  for_each_city_tile(centre, [&](LocCode loc, TileWord) { world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag); });
}

// Tags the centre and its eight neighbours on the grid.
void tag_neighborhood_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  for_each_neighbour(centre, [&](LocCode loc, TileWord) { world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag); });
}

// Tags the centre and its four edge-sharing neighbours on the grid.
void tag_adjacent_tiles(LocCode centre, std::uint8_t tag) {
  world_flags[centre] = static_cast<std::uint8_t>(world_flags[centre] | tag);
  for_each_adjacent(centre, [&](LocCode loc, TileWord) { world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag); });
}

namespace {

// Number of the neighbour-list entries `which` of a tile on the grid in the
// TTL, off-grid entries under TTL_OFF_MAP: each word is counted by its bit
// of the class bits; a reserved code among them sends the count through
// word_TTL in list order, which stops the run at the first one.
template <std::size_t N>
std::uint8_t count_listed_neighbours(LocCode centre, TtlMask mask, const int (&which)[N]) {
  const LocCode* const entries = neighbour_table() + 8 * std::size_t{centre};
  const std::uint32_t hits = ttl_hit_bits(mask), off_map = (mask & TTL_OFF_MAP) != 0;
  const std::uint32_t tiles = total_no_of_tiles;
  const TileWord* const words = world;
  std::uint32_t count = 0, seen = 0;
  for (int i : which) {
    const LocCode loc = entries[i];
    if (loc < tiles) {
      const unsigned index = ttl_class_index(words[loc]);
      count += hits >> index & 1;
      seen |= 1u << index;
    } else {
      count += off_map;
    }
  }
  if (seen & RESERVED_CLASS_BITS) {
    for (int i : which)
      if (entries[i] < tiles) word_TTL(words[entries[i]]);  // stops at the first reserved code
  }
  return static_cast<std::uint8_t>(count);
}

constexpr int ALL_NEIGHBOURS[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int ADJACENT_NEIGHBOURS[4] = {NB_NE, NB_SE, NB_SW, NB_NW};
static_assert(
    [] {
      for (std::size_t k = 0; k < ADJACENT_ENTRIES.size(); ++k)
        if (ADJACENT_NEIGHBOURS[k] != ADJACENT_ENTRIES[k]) return false;
      return true;
    }(),
    "the adjacent entries in neighbour-list order");

#if defined(__SSE2__)
// Counts tile words of a class four at a time: the lanes in the class
// (`hits`) among those a lane mask admits, and whether an admitted lane
// carries a reserved code (then the count is not used).  Each word's terrain
// bit 1 << code is made by building the float 2^code.
class class_lane_count {
 public:
  explicit class_lane_count(std::uint32_t hits)
      : lo_(_mm_set1_epi32(static_cast<int>(hits & 0xFFFF))), hi_(_mm_set1_epi32(static_cast<int>(hits >> 16))) {}
  void add(__m128i words, __m128i admitted) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i code = _mm_and_si128(words, _mm_set1_epi32(static_cast<int>(TERRAIN_MASK)));
    const __m128i bit = _mm_cvttps_epi32(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(code, _mm_set1_epi32(127)), 23)));
    const __m128i river = _mm_set1_epi32(static_cast<int>(RIVER));
    const __m128i on_river = _mm_cmpeq_epi32(_mm_and_si128(words, river), river);
    const __m128i in = _mm_or_si128(_mm_and_si128(on_river, hi_), _mm_andnot_si128(on_river, lo_));
    const __m128i miss = _mm_cmpeq_epi32(_mm_and_si128(bit, in), zero);
    counted_ = _mm_sub_epi32(counted_, _mm_andnot_si128(miss, admitted));
    const __m128i reserved_codes = _mm_set1_epi32(static_cast<int>(RESERVED_CLASS_BITS & 0xFFFF));
    reserved_ = _mm_or_si128(reserved_, _mm_and_si128(_mm_and_si128(bit, reserved_codes), admitted));
  }
  std::uint32_t count() const {
    __m128i sum = _mm_add_epi32(counted_, _mm_shuffle_epi32(counted_, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
  }
  bool met_reserved() const { return _mm_movemask_epi8(_mm_cmpeq_epi32(reserved_, _mm_setzero_si128())) != 0xFFFF; }

  static __m128i load4(const TileWord* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }
  static __m128i load2(const TileWord* from) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)); }
  static __m128i all() { return _mm_set1_epi32(-1); }
  static __m128i first_two() { return _mm_set_epi32(0, 0, -1, -1); }
  static __m128i first_three() { return _mm_set_epi32(0, -1, -1, -1); }
  static __m128i first_and_third() { return _mm_set_epi32(0, -1, 0, -1); }

 private:
  __m128i lo_, hi_;
  __m128i counted_ = _mm_setzero_si128(), reserved_ = _mm_setzero_si128();
};

// The lists of a tile whose city area lies inside the grid, as runs of rows.
// The city area is seven runs: 2, 3, 4, the two beside the tile, 4, 3, 2
// tiles, those of rows y - 3, y - 1, y + 1 and y + 3 shifted half a tile east
// on odd rows; the runs of three and the row of the tile are read four words
// wide (still inside the row) and the extra lanes left out.  The adjacent
// tiles are the NW, NE pair of row y - 1 and the SW, SE pair of row y + 1;
// the other neighbours are the tiles two rows up and down and the two beside.
bool count_city_area_lanes(LocCode centre, std::ptrdiff_t p, std::uint32_t hits, std::uint32_t& count) {
  using L = class_lane_count;
  const TileWord* const at = world + centre;
  const std::ptrdiff_t w = LX;
  L lanes(hits);
  lanes.add(_mm_unpacklo_epi64(L::load2(at - 3 * w + p - 1), L::load2(at + 3 * w + p - 1)), L::all());
  lanes.add(L::load4(at - 2 * w - 1), L::first_three());
  lanes.add(L::load4(at - w + p - 2), L::all());
  lanes.add(L::load4(at - 1), L::first_and_third());
  lanes.add(L::load4(at + w + p - 2), L::all());
  lanes.add(L::load4(at + 2 * w - 1), L::first_three());
  count = lanes.count();
  return !lanes.met_reserved();
}

bool count_neighbour_lanes(LocCode centre, std::ptrdiff_t p, std::uint32_t hits, bool all_eight,
                           std::uint32_t& count) {
  using L = class_lane_count;
  const TileWord* const at = world + centre;
  const std::ptrdiff_t w = LX;
  L lanes(hits);
  lanes.add(_mm_unpacklo_epi64(L::load2(at - w + p - 1), L::load2(at + w + p - 1)), L::all());
  if (all_eight) {
    lanes.add(L::load4(at - 1), L::first_and_third());
    lanes.add(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(at[-2 * w])), _mm_cvtsi32_si128(static_cast<int>(at[2 * w]))),
              L::first_two());
  }
  count = lanes.count();
  return !lanes.met_reserved();
}
#endif

}  // namespace

namespace {

// The count of the neighbour-list entries `which` in the TTL: well inside the
// grid read as rows, elsewhere (or when a reserved code is among them) from
// the neighbour table, and for a code off the grid from its list.
template <std::size_t N>
std::uint8_t count_neighbours(LocCode centre, TtlMask mask, const int (&which)[N]) {
#if defined(__SSE2__)
  std::uint32_t in_rows = 0;
  const std::uint8_t row = centre < total_no_of_tiles ? tile_row_table()[centre] : 0;
  if ((row & AREA_INSIDE) && count_neighbour_lanes(centre, row & ROW_ODD, ttl_hit_bits(mask), N == 8, in_rows))
    return static_cast<std::uint8_t>(in_rows);
#endif
  if (centre < total_no_of_tiles) return count_listed_neighbours(centre, mask, which);
  neighborhood_record nb;
  set_neighborhood_tiles(centre, &nb);
  std::uint8_t count = 0;
  for (int i : which)
    if (entry_counts(nb.loc[i], nb.tile[i], mask)) ++count;
  return count;
}

}  // namespace

// Number of the four adjacent tiles in the TTL (off-grid ones under TTL_OFF_MAP).
// Well inside the grid the two pairs of tiles are read as rows; elsewhere, or
// when a reserved code is among them, the entries come from the neighbour
// table.
// Literal form: LiteralReference.CityListsAndCountsAreTheSame (tests/world).
std::uint8_t count_adjacent_tiles(LocCode centre, TtlMask mask) {
  return count_neighbours(centre, mask, ADJACENT_NEIGHBOURS);
}

// Number of the eight neighbours in the TTL (off-grid ones under TTL_OFF_MAP).
// Well inside the grid they are read as rows; elsewhere, or when a reserved
// code is among them, from the neighbour table.
// Literal form: LiteralReference.CityListsAndCountsAreTheSame (tests/world).
std::uint8_t count_neighborhood_tiles(LocCode centre, TtlMask mask) {
  return count_neighbours(centre, mask, ALL_NEIGHBOURS);
}

// Number of the twenty city-area tiles in the TTL (off-grid ones under
// TTL_OFF_MAP).  Inside the grid the area is read row run by row run; at the
// seam and the poles entry by entry from the city list.  Either way a
// reserved code among the entries goes through word_TTL in list order,
// which stops the run at the first one.
// Literal form: LiteralReference.CityListsAndCountsAreTheSame, LiteralReferenceDeath.ReservedCode* (tests/world).
std::uint8_t count_city_tiles(LocCode centre, TtlMask mask) {
  const std::uint32_t hits = ttl_hit_bits(mask);
  const std::uint8_t row = centre < total_no_of_tiles ? tile_row_table()[centre] : 0;
  if (row & AREA_INSIDE) {
    std::uint32_t count = 0;
#if defined(__SSE2__)
    if (count_city_area_lanes(centre, row & ROW_ODD, hits, count)) return static_cast<std::uint8_t>(count);
    const std::int32_t* offsets = city_offset_table(row & ROW_ODD);
    const TileWord* const around = world + centre;
#else
    const std::int32_t* offsets = city_offset_table(row & ROW_ODD);
    const TileWord* const around = world + centre;
    std::uint32_t seen = 0;
    for (int i = 0; i < 20; ++i) {
      const unsigned index = ttl_class_index(around[offsets[i]]);
      count += hits >> index & 1;
      seen |= 1u << index;
    }
    if (!(seen & RESERVED_CLASS_BITS)) return static_cast<std::uint8_t>(count);
#endif
    for (int i = 0; i < 20; ++i) word_TTL(around[offsets[i]]);  // stops at the first reserved code
    return static_cast<std::uint8_t>(count);
  }
  LocCode locs[20];
  city_locs(centre, locs);
  const std::uint32_t off_map = (mask & TTL_OFF_MAP) != 0, tiles = total_no_of_tiles;
  const TileWord* const words = world;
  std::uint32_t count = 0, seen = 0;
  for (LocCode loc : locs) {
    if (loc >= tiles) {
      count += off_map;
      continue;
    }
    const unsigned index = ttl_class_index(words[loc]);
    count += hits >> index & 1;
    seen |= 1u << index;
  }
  if (seen & RESERVED_CLASS_BITS)
    for (LocCode loc : locs)
      if (loc < tiles) word_TTL(words[loc]);  // stops at the first reserved code
  return static_cast<std::uint8_t>(count);
}

// Spreads LAND_FLOOD_BIT (0x10) from the tiles that carry it over all connected land;
// unassigned tiles count as land and are crossed too.
void tag_whole_land() {
  flood_by_work_list(LAND_FLOOD_BIT, [](LocCode code) { return is_land_tile(code) != 0; });
}

// Spreads the tag from the tiles that carry it over all connected water.
void tag_whole_ocean(std::uint8_t tag) {
  flood_over_TTL(TTL_WATER, tag);
}

// Spreads the tag from the tiles that carry it over connected tiles of the TTL.
void tag_whole_TTL(TtlMask mask, std::uint8_t tag) {
  flood_over_TTL(mask, tag);
}

// Tags the COAST tiles in the city areas of the seed tiles, then every COAST
// tile connected to those through neighbouring COAST tiles.
void tag_whole_coast_water(std::uint8_t seed_mask, std::uint8_t tag) {
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    if (!(world_flags[code] & seed_mask)) continue;
    for_each_city_tile(code, [&](LocCode loc, TileWord word) {
      if (terrain_of(word) == COAST) world_flags[loc] = static_cast<std::uint8_t>(world_flags[loc] | tag);
    });
  }
  flood_by_work_list(tag, [](LocCode code) { return terrain_of(world[code]) == COAST; });
}

namespace {

// One update of tag_whole_area: applies the tag and untag masks when the
// tile's bits under both masks are not yet exactly the tag mask.  A tag mask
// that shares bits with the untag mask can never reach that state; such an
// update is counted only while it still changes the byte, so that the passes
// end instead of going round for ever.  For disjoint masks both tests agree.
bool area_update(LocCode code, std::uint8_t tag_mask, std::uint8_t untag_mask) {
  const std::uint8_t byte = world_flags[code];
  if ((byte & (tag_mask | untag_mask)) == tag_mask) return false;
  const std::uint8_t updated = static_cast<std::uint8_t>((byte | tag_mask) & ~untag_mask);
  if (updated == byte) return false;
  world_flags[code] = updated;
  return true;
}

}  // namespace

// Applies the tag and untag masks to every tile of the TTL that matches the
// area pattern, neighbours of each such tile first, pass after pass until
// nothing changes; returns the number of updates made.
std::uint32_t tag_whole_area(std::uint8_t area_mask, std::uint8_t area_value, TtlMask mask, std::uint8_t tag_mask,
                             std::uint8_t untag_mask) {
  const char* name = "tag_whole_area";
  if (debug_trace_flag) {
    std::fprintf(stderr, "%s: (unsigned)area_mask = %02x%c", name, static_cast<unsigned>(area_mask), '\n');
    std::fprintf(stderr, "%s: (unsigned)area_flags = %02x%c", name, static_cast<unsigned>(area_value), '\n');
    std::fprintf(stderr, "%s: (unsigned long)list = %lx%c", name, static_cast<unsigned long>(mask), '\n');
    std::fprintf(stderr, "%s: (unsigned)tag_mask = %02x%c", name, static_cast<unsigned>(tag_mask), '\n');
    std::fprintf(stderr, "%s: (unsigned)untag_mask = %02x%c", name, static_cast<unsigned>(untag_mask), '\n');
  }
  std::uint32_t updates = 0;
  bool changed = true;
  auto in_area = [&](LocCode code) { return is_in_TTL(code, mask) && matches(code, area_mask, area_value); };
  while (changed) {
    changed = false;
    for (LocCode code = 0; code < total_no_of_tiles; ++code) {
      if (!in_area(code)) continue;
      for_each_neighbour(code, [&](LocCode nb, TileWord) {
        if (in_area(nb) && area_update(nb, tag_mask, untag_mask)) {
          ++updates;
          changed = true;
        }
      });
      if (area_update(code, tag_mask, untag_mask)) {
        ++updates;
        changed = true;
      }
    }
  }
  return updates;
}

}  // namespace landloom
