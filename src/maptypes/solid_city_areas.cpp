#include "maptypes/solid_city_areas.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace landloom {

namespace {

std::uint64_t load8(const std::uint8_t* at) {
  std::uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void store8(std::uint8_t* at, std::uint64_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

// The city area of a tile in column x of a row of parity p is seven row
// pieces: columns x-1 and x+1 of its own row, x-1 to x+1 two rows away,
// x-2+p to x+1+p one row away and x-1+p to x+p three rows away.  So the
// area is solid when the first tile of each piece starts a run of at least
// the piece's length.  Each row is laid out with four wrapped columns on
// either side (the grid wraps east-west) and the three rows beyond each pole
// are filled with what an off-map entry counts for; the runs of 2, 3 and 4
// then come from three passes of ANDs over the whole layout.
bool find_solid_city_areas(TtlMask mask, std::vector<std::uint8_t>& solid) {
  const std::uint32_t width = LX, height = LY, tiles = total_no_of_tiles;
  if (width < 5 || height < 7 || tiles != width * height) return false;
  // Whether a tile word counts, by terrain code and river bit; 2 = reserved.
  std::array<std::uint8_t, 32> counts{};
  for (std::uint32_t i = 0; i < 32; ++i) {
    const TtlMask ttl = TTL_OF_TERRAIN[i & 15];
    counts[i] = ttl == 0 ? 2 : ((ttl | ((i & 16) ? TTL_RIVER : 0)) & mask) != 0;
  }
  constexpr std::uint32_t PAD = 4, EDGE_ROWS = 3;
  const std::uint32_t pitch = width + 2 * PAD, rows = height + 2 * EDGE_ROWS;
  // Room for the eight-byte loads past the last row.
  const std::size_t size = std::size_t{pitch} * rows + PAD + 16;
  static std::vector<std::uint8_t> in, run2, run3, run4;
  in.assign(size, 0);
  run2.resize(size);
  run3.resize(size);
  run4.resize(size);
  const std::uint8_t off_map = (mask & TTL_OFF_MAP) != 0;
  std::fill(in.begin(), in.begin() + std::size_t{pitch} * EDGE_ROWS, off_map);
  std::fill(in.begin() + std::size_t{pitch} * (EDGE_ROWS + height), in.begin() + std::size_t{pitch} * rows, off_map);
  std::uint8_t reserved = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* const row = in.data() + std::size_t{pitch} * (y + EDGE_ROWS) + PAD;
    const TileWord* const words = world + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      const TileWord w = words[x];
      const std::uint8_t c = counts[(w & TERRAIN_MASK) | ((w & RIVER) >> 3)];
      reserved |= c;
      row[x] = c;
    }
    for (std::uint32_t k = 1; k <= PAD; ++k) {
      row[-static_cast<std::ptrdiff_t>(k)] = row[width - k];
      row[width - 1 + k] = row[k - 1];
    }
  }
  if (reserved & 2) return false;
  // The bytes are 0 or 1, so eight of them are ANDed at once.
  const std::size_t n = std::size_t{pitch} * rows;
  for (std::size_t i = 0; i < n; i += 8) {
    const std::uint64_t r2 = load8(in.data() + i) & load8(in.data() + i + 1);
    const std::uint64_t r3 = r2 & load8(in.data() + i + 2);
    store8(run2.data() + i, r2);
    store8(run3.data() + i, r3);
    store8(run4.data() + i, r3 & load8(in.data() + i + 3));
  }
  solid.resize(tiles);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t at = std::size_t{pitch} * (y + EDGE_ROWS) + PAD, p = y & 1;
    const std::uint8_t* const west = in.data() + at - 1;
    const std::uint8_t* const east = in.data() + at + 1;
    const std::uint8_t* const two_up = run3.data() + at - 2 * pitch - 1;
    const std::uint8_t* const two_down = run3.data() + at + 2 * pitch - 1;
    const std::uint8_t* const one_up = run4.data() + at - pitch - 2 + p;
    const std::uint8_t* const one_down = run4.data() + at + pitch - 2 + p;
    const std::uint8_t* const three_up = run2.data() + at - 3 * pitch - 1 + p;
    const std::uint8_t* const three_down = run2.data() + at + 3 * pitch - 1 + p;
    std::uint8_t* const out = solid.data() + std::size_t{y} * width;
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8)
      store8(out + x, load8(west + x) & load8(east + x) & load8(two_up + x) & load8(two_down + x) &
                          load8(one_up + x) & load8(one_down + x) & load8(three_up + x) & load8(three_down + x));
    for (; x < width; ++x)
      out[x] = west[x] & east[x] & two_up[x] & two_down[x] & one_up[x] & one_down[x] & three_up[x] &
               three_down[x];
  }
  return true;
}

}  // namespace landloom
