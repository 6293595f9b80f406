// A grid from a map file in the world grid: the grid is made afresh at the
// file's size (the buffers kept when the size is unchanged), every scratch
// byte and every claimed scratch bit cleared, then the words copied in.
#include "world/grid_load.h"

#include <algorithm>

#include "world/world.h"

namespace landloom {

void load_grid_words(std::uint32_t width, std::uint32_t height, const std::uint32_t* words) {
  world_reset_for_test(width, height);
  std::copy(words, words + total_no_of_tiles, world);
}

}  // namespace landloom
