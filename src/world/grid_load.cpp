// A grid loaded from a map file.  The loader keeps buffers of its own rather
// than the ones tavu_lib_init makes once per run, so any number of maps can be
// loaded one after another in one process.
#include "world/grid_load.h"

#include <cstdio>

#include "support/memory.h"
#include "support/process_exit.h"
#include "world/flags.h"
#include "world/map_format.h"
#include "world/world.h"

namespace landloom {

namespace {

TileWord* loaded_world = nullptr;
std::uint8_t* loaded_flags = nullptr;

}  // namespace

void load_grid_words(std::uint32_t width, std::uint32_t height, const std::uint32_t* words) {
  if (width == 0 || height == 0 || height > MAX_TILES / width) {
    std::fprintf(stderr, "load_grid_words: %lu x %lu tiles is no map size\n", static_cast<unsigned long>(width),
                 static_cast<unsigned long>(height));
    process_exit(STATUS_INVALID_VALUE);
  }
  // The buffers hold the largest grid, so they are made once.  Should the
  // grid have been replaced meanwhile (a test's fresh grid, which gives back
  // the buffers it finds when the size changes), new ones are taken.
  if (loaded_world == nullptr || world != loaded_world) {
    loaded_world = static_cast<TileWord*>(falloc(4 * static_cast<std::size_t>(MAX_TILES)));
    loaded_flags = static_cast<std::uint8_t*>(falloc(MAX_TILES));
  }
  LX = width;
  LY = height;
  LX2 = LX + LX;
  LX3 = LX2 + LX;
  LX4 = LX3 + LX;
  total_no_of_tiles = width * height;
  world = loaded_world;
  world_flags = loaded_flags;
  for (LocCode code = 0; code < total_no_of_tiles; ++code) {
    const TileWord word = words[code];
    world[code] = word == UNASSIGNED ? word : (word & ~MAP_FILE_BITS);
    world_flags[code] = 0;
  }
  flags_in_use = 0;
}

}  // namespace landloom
