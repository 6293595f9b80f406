// The map file.
//
// The map file is the program's product, so it is never left half-written
// where the game would load it: the words go to a file that replaces the old
// map only once complete (support/platform.h tells how on each system).
#include "world/map_file.h"

#include <cstdio>
#include <string>

#include "support/byte_order.h"
#include "support/platform.h"
#include "support/trusted_links.h"
#include "world/world.h"

namespace landloom {

namespace {

// The tile words, each OR MAP_FILE_BITS, four bytes least significant first,
// in location-code order: the bytes put_U32_little_endian gives, gathered a
// block at a time so that the stream takes whole blocks.
void write_tile_words(std::FILE* stream) {
  constexpr std::size_t BLOCK_WORDS = 1024;
  unsigned char block[4 * BLOCK_WORDS];
  for (LocCode code = 0; code < total_no_of_tiles;) {
    const LocCode end = total_no_of_tiles - code > BLOCK_WORDS ? code + BLOCK_WORDS : total_no_of_tiles;
    unsigned char* at = block;
    for (; code < end; ++code, at += 4) {
      const TileWord word = world[code] | MAP_FILE_BITS;
      at[0] = static_cast<unsigned char>(word & 0xFFu);
      at[1] = static_cast<unsigned char>((word >> 8) & 0xFFu);
      at[2] = static_cast<unsigned char>((word >> 16) & 0xFFu);
      at[3] = static_cast<unsigned char>(word >> 24);
    }
    std::fwrite(block, 1, static_cast<std::size_t>(at - block), stream);
  }
}

// Writes the map once; false when the new file could not be put in place in
// a way another attempt may avoid (the platform then takes that other way).
bool write_map_once(const char* path, const std::string& destination) {
  file_replacement out = platform_begin_replacement(path, destination);
  std::FILE* stream = out.stream;
  for (unsigned char c : MAP_MAGIC) put_U8(stream, c);
  put_U32_little_endian(stream, 0);
  put_U32_little_endian(stream, 0);
  put_U32_little_endian(stream, LX);
  put_U32_little_endian(stream, LY);
  write_tile_words(stream);
  return platform_commit_replacement(out, path);
}

}  // namespace

// Header, then one word per tile in location-code order.  A symbolic link at
// the name is followed only when trusted (support/trusted_links.h) and keeps
// pointing at the replaced map; a replaced map keeps its owner and
// permissions.  An existing file the user may not write, or a directory, is
// refused like a file that cannot be created.
void write_map_to_file(const char* path) {
  const std::string destination = follow_trusted_links(path);
  if (!write_map_once(path, destination)) write_map_once(path, destination);
}

void map_file_use_unnamed_files_for_test(bool use) { platform_use_unnamed_files_for_test(use); }

}  // namespace landloom
