// Shared checks of the map-type tests for Navigation_required, Hard_fight,
// Micronesia, Volcano_Islands and Arctic: setting up an in-process run the
// way the driver does, reading back starts, resources and land masses, and
// running the program end to end or a scenario in a death-test child.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/sandbox.h"
#include "common/test_support.h"
#include "config/keys.h"
#include "positions/start_positions.h"
#include "support/run_log.h"
#include "world/geometry.h"
#include "world/world.h"

namespace landloom::test {

// Fresh grid of the given size with every key at its default; the test then
// sets the keys it needs and calls driver_prologue().
inline void begin_run(std::uint32_t width, std::uint32_t height, std::uint16_t seed) {
  fresh_grid(width, height, seed);
  reset_config_for_test();
}

// What the driver does between reading the configuration and calling the
// map type: the start slot masks and the default minimum rating.
inline void driver_prologue() {
  start_pos_mask.fill(0);
  start_pos_mask[0] = HUMAN_START;
  for (unsigned s = 1; s <= comp_opponents; ++s) start_pos_mask[s] = COMPUTER_START;
  if (!found_startpos_min_rating) startpos_min_rating = 41;
}

inline std::vector<TileWord> grid_words() { return std::vector<TileWord>(world, world + total_no_of_tiles); }

inline std::vector<LocCode> tiles_with(TileWord bit) {
  std::vector<LocCode> found;
  for (LocCode i = 0; i < total_no_of_tiles; ++i)
    if (world[i] & bit) found.push_back(i);
  return found;
}

inline unsigned count_special_resources() {
  unsigned n = 0;
  for (LocCode i = 0; i < total_no_of_tiles; ++i)
    if (world[i] & SPECIAL_RESOURCE_FIELD) ++n;
  return n;
}

inline unsigned count_terrain(TileWord terrain) {
  unsigned n = 0;
  for (LocCode i = 0; i < total_no_of_tiles; ++i)
    if (terrain_of(world[i]) == terrain) ++n;
  return n;
}

inline bool row_all(std::uint32_t y, TileWord terrain) {
  for (LocCode x = 0; x < LX; ++x)
    if (terrain_of(world[x + y * LX]) != terrain) return false;
  return true;
}

// Label of the 8-connected land mass of every tile (-1 for water).
inline std::vector<int> land_masses() {
  std::vector<int> label(total_no_of_tiles, -1);
  int next = 0;
  for (LocCode s = 0; s < total_no_of_tiles; ++s) {
    if (label[s] >= 0 || !is_land_tile(s)) continue;
    std::vector<LocCode> stack{s};
    label[s] = next;
    while (!stack.empty()) {
      LocCode t = stack.back();
      stack.pop_back();
      for_each_neighbour(t, [&](LocCode n, TileWord) {
        if (label[n] < 0 && is_land_tile(n)) {
          label[n] = next;
          stack.push_back(n);
        }
      });
    }
    ++next;
  }
  return label;
}

// Smallest distance between any two of the given tiles (0x7FFF for fewer
// than two).
inline unsigned min_pair_distance(const std::vector<LocCode>& tiles) {
  unsigned best = 0x7FFF;
  for (size_t i = 0; i < tiles.size(); ++i)
    for (size_t j = i + 1; j < tiles.size(); ++j) {
      unsigned d = dist_tile_to_tile(tiles[i], tiles[j]);
      if (d < best) best = d;
    }
  return best;
}


// Last non-empty line of a text.
inline std::string last_line(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

struct program_run {
  run_result result;
  std::string dir;
  std::string log;
  std::string map;    // "landloom.tavu map"
  std::string debug;  // "debug.tavu map"
};

// Runs the program on a configuration text with the given seed.
inline program_run run_config(const std::string& ini, unsigned seed) {
  program_run run;
  run.dir = make_temp_dir();
  write_file(run.dir + "/cfg.ini", ini);
  run.result = run_landloom(run.dir, {"-g", "-i", "cfg.ini", "-" + std::to_string(seed)});
  run.log = read_file(run.dir + "/landloom.log");
  run.map = read_file(run.dir + "/landloom.tavu map");
  run.debug = read_file(run.dir + "/debug.tavu map");
  return run;
}

// Tile words of a map file (without the 0x78000000 file bits).
inline std::vector<TileWord> map_file_words(const std::string& file) {
  std::vector<TileWord> words;
  for (size_t at = 24; at + 4 <= file.size(); at += 4) {
    TileWord w = 0;
    for (int b = 3; b >= 0; --b) w = (w << 8) | static_cast<unsigned char>(file[at + b]);
    words.push_back(w & ~0x78000000u);
  }
  return words;
}

// A configuration file selecting one map type with the given key lines.
inline std::string ini_for(const std::string& map_type, const std::string& keys) {
  return "[map_type]\nmap_type = " + map_type + "\n\n[" + map_type + "]\n" + keys;
}

inline unsigned file_size_for(unsigned map_size) {
  switch (map_size) {
    case 35: return 24 + 4 * 30 * 46;
    case 100: return 24 + 4 * 60 * 70;
    default: return 0;
  }
}

}  // namespace landloom::test
