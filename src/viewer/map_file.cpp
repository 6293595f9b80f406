// Reading map files and classifying their tile words.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/memory.h"
#include "viewer/viewer.h"
#include "world/geometry.h"
#include "world/map_format.h"

namespace landloom {

namespace {

// Little-endian 32-bit word at `bytes`.
std::uint32_t word_at(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

read_result refused(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A failure with its reason formatted like printf.
read_result refused(int status, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return {status, text};
}

}  // namespace

// Checks the header and the length of a map file held in memory, then copies
// its tile words.  Every check comes before the first read it protects, so
// no byte beyond `size` is ever looked at.
read_result parse_map_bytes(const unsigned char* bytes, std::size_t size, view_map& map) {
  if (size == 0) return refused(VIEW_INVALID_MAP, "empty file");
  std::size_t magic_bytes = size < MAP_MAGIC.size() ? size : MAP_MAGIC.size();
  if (std::memcmp(bytes, MAP_MAGIC.data(), magic_bytes) != 0)
    return refused(VIEW_INVALID_MAP, "not a map file (no tAvuMap magic)");
  if (size < MAP_HEADER_BYTES)
    return refused(VIEW_INVALID_MAP, "truncated header: %zu bytes, a map file starts with a %zu-byte header",
                   size, MAP_HEADER_BYTES);
  std::uint32_t reserved_1 = word_at(bytes + 8), reserved_2 = word_at(bytes + 12);
  if (reserved_1 != 0 || reserved_2 != 0)
    return refused(VIEW_INVALID_MAP, "reserved header words are %08lx %08lx, not zero",
                   static_cast<unsigned long>(reserved_1), static_cast<unsigned long>(reserved_2));
  std::uint32_t width = word_at(bytes + 16), height = word_at(bytes + 20);
  if (width == 0 || height == 0)
    return refused(VIEW_INVALID_MAP, "zero width or height (%lu x %lu)", static_cast<unsigned long>(width),
                   static_cast<unsigned long>(height));
  std::uint64_t tiles = static_cast<std::uint64_t>(width) * height;
  if (tiles > MAP_MAX_TILES)
    return refused(VIEW_INVALID_MAP, "grid of %lu x %lu tiles is larger than %lu tiles",
                   static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                   static_cast<unsigned long>(MAP_MAX_TILES));
  std::size_t expected = MAP_HEADER_BYTES + 4 * static_cast<std::size_t>(tiles);
  if (size < expected)
    return refused(VIEW_INVALID_MAP, "truncated: %zu bytes, a %lu x %lu map has %zu bytes", size,
                   static_cast<unsigned long>(width), static_cast<unsigned long>(height), expected);
  if (size > expected)
    return refused(VIEW_INVALID_MAP, "%s%zu bytes, a %lu x %lu map has only %zu bytes",
                   size > MAP_MAX_BYTES ? "more than " : "", size > MAP_MAX_BYTES ? MAP_MAX_BYTES : size,
                   static_cast<unsigned long>(width), static_cast<unsigned long>(height), expected);
  map.width = width;
  map.height = height;
  map.tiles.resize(static_cast<std::size_t>(tiles));
  for (std::size_t i = 0; i < map.tiles.size(); ++i) map.tiles[i] = word_at(bytes + MAP_HEADER_BYTES + 4 * i);
  return {};
}

// Reads at most one byte more than the largest map can have, so that an
// endless or huge file is refused without reading it all.
// What a path that is neither a map file nor a directory names.
const char* special_file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// Opened without waiting (a FIFO with no writer would block the open itself),
// and refused unless it is a regular file: a FIFO or a device such as
// /dev/zero can never end as a map file does.  A directory keeps its read
// error.
read_result read_map_file(const char* path, view_map& map) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return refused(VIEW_NO_SUCH_FILE, "no such file");
    return refused(VIEW_CANNOT_OPEN, "cannot open: %s", std::strerror(error));
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    close(fd);
    return refused(VIEW_INVALID_MAP, "not a map file: %s, not a regular file", special_file_kind(st.st_mode));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    int error = errno;
    if (error == ENOMEM) out_of_memory();
    close(fd);
    return refused(VIEW_CANNOT_OPEN, "cannot open: %s", std::strerror(error));
  }
  std::vector<unsigned char> bytes(MAP_MAX_BYTES + 1);
  std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
  bool failed = std::ferror(file) != 0;
  int error = errno;
  std::fclose(file);
  if (failed) return refused(VIEW_CANNOT_OPEN, "cannot read: %s", std::strerror(error));
  return parse_map_bytes(bytes.data(), size, map);
}

// The terrain code of the word, with the unassigned word and the reserved
// codes (8, 12-15) set apart.
tile_class tile_class_of(TileWord word) {
  if (word == UNASSIGNED) return tile_class::unassigned;
  switch (terrain_of(word)) {
    case OCEAN: return tile_class::ocean;
    case COAST: return tile_class::coast;
    case GRASSLAND: return tile_class::grassland;
    case DESERT: return tile_class::desert;
    case PRAIRIE: return tile_class::prairie;
    case TUNDRA: return tile_class::tundra;
    case GLACIER: return tile_class::glacier;
    case TERRAIN_7: return tile_class::terrain_7;
    case FOREST: return tile_class::forest;
    case HILLS: return tile_class::hills;
    case MOUNTAINS: return tile_class::mountains;
    default: return tile_class::unknown;
  }
}

const char* tile_class_name(tile_class c) {
  static const char* const names[TILE_CLASS_COUNT] = {
      "OCEAN",   "COAST",     "GRASSLAND", "DESERT", "PRAIRIE",    "TUNDRA",  "GLACIER",
      "TERRAIN_7", "FOREST", "HILLS",     "MOUNTAINS", "UNASSIGNED", "unknown",
  };
  return names[static_cast<int>(c)];
}

TileWord tile_class_word(tile_class c) {
  static const TileWord words[TILE_CLASS_COUNT] = {
      OCEAN, COAST, GRASSLAND, DESERT, PRAIRIE, TUNDRA, GLACIER, TERRAIN_7, FOREST, HILLS, MOUNTAINS, UNASSIGNED, 8,
  };
  return words[static_cast<int>(c)];
}

bool tile_class_is_land(tile_class c) { return c >= tile_class::grassland && c <= tile_class::mountains; }

bool has_river(TileWord word) { return word != UNASSIGNED && (word & RIVER) != 0; }
bool has_bonus_1(TileWord word) { return word != UNASSIGNED && (word & BONUS_RESOURCE_1) != 0; }
bool has_bonus_2(TileWord word) { return word != UNASSIGNED && (word & BONUS_RESOURCE_2) != 0; }
bool is_human_start(TileWord word) { return word != UNASSIGNED && (word & HUMAN_START) != 0; }
bool is_computer_start(TileWord word) { return word != UNASSIGNED && (word & COMPUTER_START) != 0; }
TileWord special_resource_of(TileWord word) { return word == UNASSIGNED ? 0 : word & SPECIAL_RESOURCE_FIELD; }

// The generator's distance: 75 per step of the larger and 25 per step of the
// smaller of the row difference and the half-tile column difference, the
// latter taken the shorter way round the cylinder.
std::uint32_t view_distance(std::uint32_t width, std::uint32_t a, std::uint32_t b) {
  std::uint32_t ya = a / width, yb = b / width;
  std::uint32_t xa = 2 * (a % width) + (ya % 2), xb = 2 * (b % width) + (yb % 2);
  std::uint32_t dy = ya > yb ? ya - yb : yb - ya;
  std::uint32_t dx = xa > xb ? xa - xb : xb - xa;
  return distance_of_offset(shorter_way_round(dx, width), dy);
}

unsigned nominal_map_size(std::uint32_t width, std::uint32_t height) {
  for (const map_grid& g : MAP_GRIDS)
    if (g.lx == width && g.ly == height) return g.map_size;
  return 0;
}

}  // namespace landloom
