// Fuzz target: landloom-view's map reader on arbitrary file contents, and for
// every map it accepts everything drawn from it: the statistics as text and
// as JSON, the terminal preview, the PNG preview (in memory) and the
// interactive page (in memory, with the yields and site ratings the
// generator's routines give).  Any exit of the generator's routines is a
// finding: on a map the viewer accepts they must never end the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "viewer/html_page.h"
#include "viewer/viewer.h"

namespace {

// The statistics find each start's nearest other start by comparing every
// pair; a map of thousands of starts would only slow the fuzzer down, so the
// statistics see a copy without the starts after the first few.
constexpr std::size_t MAX_STARTS = 64;

landloom::view_map with_few_starts(landloom::view_map map) {
  using namespace landloom;
  std::size_t seen = 0;
  for (TileWord& word : map.tiles) {
    if (!is_human_start(word) && !is_computer_start(word)) continue;
    if (++seen > MAX_STARTS) word &= ~(HUMAN_START | COMPUTER_START);
  }
  return map;
}

std::FILE* sink() {
  static std::FILE* file = std::fopen("/dev/null", "w");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace landloom;
  view_map map;
  if (parse_map_bytes(data, size, map).status != VIEW_OK) return 0;
  map_stats stats = compute_stats(with_few_starts(map));
  print_stats_text(sink(), "fuzz map", stats);
  print_stats_json(sink(), "fuzz map", stats);
  print_ascii(sink(), map, (size & 1) != 0);
  // The smallest scale keeps the picture small; small maps are drawn at the
  // default scale as well.
  rgb_image image = render_map(map, map.tiles.size() <= 256 ? SCALE_DEFAULT : SCALE_MIN);
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) __builtin_trap();
  std::string page = html_page(map, stats, compute_map_facts(map), "fuzz \xff map");
  if (page.find("</html>") == std::string::npos) __builtin_trap();
  return 0;
}
