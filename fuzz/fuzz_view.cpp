// Fuzz target: landloom-view's map reader on arbitrary file contents, and for
// every map it accepts everything drawn from it: the statistics as text and
// as JSON, the terminal preview, the PNG preview and the interactive page
// (each encoded and handed to the viewer's file writer, which writes it to
// /dev/null), with the yields and site ratings the generator's routines give.
// Any exit of the generator's routines is a finding: on a map the viewer
// accepts they must never end the run.
//
// How each map is drawn comes from a hash of the input, so that the fuzzer
// meets every scale from 4 to 32, with and without bonus marks, legend,
// caption and the debug watermark, and the terminal preview at many widths,
// on grids of every shape (1 x 9600 to 9600 x 1).  tools/fuzz.sh runs it
// with a limit of 64 MB on each allocation, far below what anything drawn
// at more than the picture's size would need (as the watermark once was:
// 327 MB for a 9600 x 1 map at scale 4, 83 MB for 4800 x 2); the picture
// itself is kept under PICTURE_BUDGET, lowering the scale where it must, so
// that each input stays quick.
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

// Pixels of the largest picture drawn per input (24 MB of image), and of the
// largest encoded as a PNG (the encoder's work is the same at any size).
constexpr std::uint64_t PICTURE_BUDGET = 8'000'000;
constexpr std::uint64_t ENCODE_BUDGET = 1'000'000;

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

// FNV-1a of the whole input: the choices below change with any byte.
std::uint32_t input_hash(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace landloom;
  view_map map;
  if (parse_map_bytes(data, size, map).status != VIEW_OK) return 0;
  const std::uint32_t h = input_hash(data, size);
  map_stats stats = compute_stats(with_few_starts(map));
  print_stats_text(sink(), "fuzz map", stats);
  print_stats_json(sink(), (h & 1) ? "fuzz \xff map" : "fuzz map", stats);
  print_ascii(sink(), map, (h >> 1 & 1) != 0, (h >> 2 & 1) ? 0 : 20 + (h >> 3) % 200);

  render_options options;
  options.scale = SCALE_MIN + (h >> 11) % (SCALE_MAX - SCALE_MIN + 1);
  options.bonus = (h >> 16 & 1) != 0;
  options.legend = (h >> 17 & 1) != 0;
  options.debug = (h >> 18 & 1) != 0;
  static const char* const CAPTIONS[4] = {"", "Fuzz \u00b7 map", "a caption that wraps at blanks into several lines "
                                          "when the picture is narrow enough to need it", "\xff\xfe \u00d7"};
  options.caption = CAPTIONS[h >> 19 & 3];
  while (options.scale > SCALE_MIN && picture_pixels(layout_render(map, options)) > PICTURE_BUDGET) --options.scale;
  const render_layout layout = layout_render(map, options);
  if (picture_pixels(layout) > PICTURE_MAX_PIXELS) __builtin_trap();
  if (picture_pixels(layout) <= PICTURE_BUDGET) {
    rgb_image image = render_map(map, options);
    if (image.width != layout.width || image.height != layout.height ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3)
      __builtin_trap();
    if (picture_pixels(layout) <= ENCODE_BUDGET && write_png(image, "/dev/null").status != VIEW_OK) __builtin_trap();
  }
  std::string page = html_page(map, stats, compute_map_facts(map), "fuzz \xff map");
  if (page.find("</html>") == std::string::npos) __builtin_trap();
  if (write_file_atomically(page, "/dev/null").status != VIEW_OK) __builtin_trap();
  return 0;
}
