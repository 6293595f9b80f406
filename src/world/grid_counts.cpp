#include "world/grid_counts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "world/flags.h"

namespace landloom {

namespace {

std::uint64_t load8(const std::uint8_t* at) {
  std::uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void store8(std::uint8_t* at, std::uint64_t v) { std::memcpy(at, &v, sizeof v); }

// The grid as one byte per tile, 1 where the tile counts for the mask, with
// `pad` wrapped columns on either side of each row (the grid wraps
// east-west) and `edge_rows` rows beyond each pole holding what an off-map
// entry counts for; 16 spare bytes at the end take the eight-byte loads.
// False when a tile holds a reserved terrain code.
struct kind_layout {
  std::uint32_t pad, edge_rows, pitch, rows;
  std::vector<std::uint8_t> in;

  // Where column 0 of grid row y lies.
  std::size_t at(std::uint32_t y) const { return std::size_t{pitch} * (y + edge_rows) + pad; }

  bool lay_out(TtlMask mask) {
    const std::uint32_t width = LX, height = LY;
    std::array<std::uint8_t, 32> kind{};  // by terrain code and river bit; 2 = reserved
    for (std::uint32_t i = 0; i < 32; ++i) {
      const TtlMask ttl = TTL_OF_TERRAIN[i & 15];
      kind[i] = ttl == 0 ? 2 : ((ttl | ((i & 16) ? TTL_RIVER : 0)) & mask) != 0;
    }
    pitch = width + 2 * pad;
    rows = height + 2 * edge_rows;
    in.assign(std::size_t{pitch} * rows + 16, 0);
    const std::uint8_t off_map = (mask & TTL_OFF_MAP) != 0;
    std::fill(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at(0) - pad), off_map);
    std::fill(in.begin() + static_cast<std::ptrdiff_t>(at(height) - pad),
              in.begin() + static_cast<std::ptrdiff_t>(std::size_t{pitch} * rows), off_map);
    std::uint8_t reserved = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* const row = in.data() + at(y);
      const TileWord* const words = world + std::size_t{y} * width;
      for (std::uint32_t x = 0; x < width; ++x) {
        const TileWord w = words[x];
        const std::uint8_t c = kind[(w & TERRAIN_MASK) | ((w & RIVER) >> 3)];
        reserved |= c;
        row[x] = c;
      }
      for (std::uint32_t k = 1; k <= pad; ++k) {
        row[-static_cast<std::ptrdiff_t>(k)] = row[width - k];
        row[width - 1 + k] = row[k - 1];
      }
    }
    return (reserved & 2) == 0;
  }
};

}  // namespace

// The city area of a tile in column x of a row of parity p is seven row
// pieces: columns x-1 and x+1 of its own row, x-1 to x+1 two rows away,
// x-2+p to x+1+p one row away and x-1+p to x+p three rows away.  So the
// area is solid when the first tile of each piece starts a run of at least
// the piece's length.  With four wrapped columns on either side and three
// rows beyond each pole the runs of 2, 3 and 4 come from passes of ANDs
// over the whole layout, eight tiles at a time (the bytes are 0 or 1).
bool find_solid_city_areas(TtlMask mask, std::vector<std::uint8_t>& solid) {
  const std::uint32_t width = LX, height = LY, tiles = total_no_of_tiles;
  if (width < 5 || height < 7 || tiles != width * height) return false;
  static kind_layout grid{4, 3, 0, 0, {}};
  if (!grid.lay_out(mask)) return false;
  static std::vector<std::uint8_t> run2, run3, run4;
  const std::size_t size = grid.in.size(), n = std::size_t{grid.pitch} * grid.rows;
  run2.resize(size);
  run3.resize(size);
  run4.resize(size);
  const std::uint8_t* const in = grid.in.data();
  for (std::size_t i = 0; i < n; i += 8) {
    const std::uint64_t r2 = load8(in + i) & load8(in + i + 1);
    const std::uint64_t r3 = r2 & load8(in + i + 2);
    store8(run2.data() + i, r2);
    store8(run3.data() + i, r3);
    store8(run4.data() + i, r3 & load8(in + i + 3));
  }
  solid.resize(tiles);
  const std::size_t pitch = grid.pitch;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t at = grid.at(y), p = y & 1;
    const std::uint8_t* const west = in + at - 1;
    const std::uint8_t* const east = in + at + 1;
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

namespace {

// The neighbours of a tile in column x of a row of parity p: columns x two
// rows up and down, x-1 and x+1 in its own row, and x-1+p and x+p one row
// up and one row down (the adjacent tiles are the last four).  With one
// wrapped column on either side and two rows beyond each pole the bytes
// are added, eight tiles at a time (no byte exceeds 8, so none carries into
// the next).
bool count_around(TtlMask mask, bool all_eight, std::vector<std::uint8_t>& counts) {
  const std::uint32_t width = LX, height = LY, tiles = total_no_of_tiles;
  if (width < 3 || height < 5 || tiles != width * height) return false;
  static kind_layout grid{1, 2, 0, 0, {}};
  if (!grid.lay_out(mask)) return false;
  counts.resize(tiles);
  const std::uint8_t* const in = grid.in.data();
  const std::size_t pitch = grid.pitch;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t at = grid.at(y), p = y & 1;
    const std::uint8_t* const north = in + at - 2 * pitch;
    const std::uint8_t* const south = in + at + 2 * pitch;
    const std::uint8_t* const west = in + at - 1;
    const std::uint8_t* const east = in + at + 1;
    const std::uint8_t* const up = in + at - pitch - 1 + p;
    const std::uint8_t* const down = in + at + pitch - 1 + p;
    std::uint8_t* const out = counts.data() + std::size_t{y} * width;
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
      std::uint64_t sum = load8(up + x) + load8(up + x + 1) + load8(down + x) + load8(down + x + 1);
      if (all_eight) sum += load8(north + x) + load8(south + x) + load8(west + x) + load8(east + x);
      store8(out + x, sum);
    }
    for (; x < width; ++x) {
      unsigned sum = up[x] + up[x + 1] + down[x] + down[x + 1];
      if (all_eight) sum += north[x] + south[x] + west[x] + east[x];
      out[x] = static_cast<std::uint8_t>(sum);
    }
  }
  return true;
}

}  // namespace

bool count_neighbour_kinds(TtlMask mask, std::vector<std::uint8_t>& counts) { return count_around(mask, true, counts); }

bool count_adjacent_kinds(TtlMask mask, std::vector<std::uint8_t>& counts) { return count_around(mask, false, counts); }

void tag_shore_land(std::uint8_t bit) {
  static std::vector<std::uint8_t> water;
  if (!count_neighbour_kinds(TTL_OCEAN | TTL_COAST, water)) {
    for (LocCode t = 0; t < total_no_of_tiles; ++t)
      if (is_in_TTL(t, TTL_LAND) && count_neighborhood_tiles(t, TTL_OCEAN | TTL_COAST) != 0) world_flags[t] |= bit;
    return;
  }
  for (LocCode t = 0; t < total_no_of_tiles; ++t)
    if (water[t] != 0 && is_in_TTL(t, TTL_LAND)) world_flags[t] |= bit;
}

}  // namespace landloom
