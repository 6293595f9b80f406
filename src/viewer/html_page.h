// The interactive page of landloom-view: one self-contained HTML file that
// draws the map on a canvas as the PNG preview draws it (zoom, pan, layer
// toggles), under the preview's caption and beside its legend, and shows
// everything about the tile under the pointer and the map's statistics.  What
// the page shows of a tile (its yield, its rating as a first-city site) is
// worked out here by the generator's own routines, and how it looks (colours,
// marker labels, the zoom the bonus marks need, the caption) by the
// preview's; both are embedded as data, and the page's script only draws and
// looks things up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "positions/rating_reason.h"
#include "positions/yields.h"
#include "viewer/viewer.h"

namespace landloom {

// What the generator's routines say about one tile.
struct tile_facts {
  bool has_yield = false;  // false for OCEAN, UNASSIGNED and reserved codes
  yield_triple yield{0, 0, 0};
  bool rated = false;  // land tiles whose rating could be made
  std::uint16_t rating = 0;
  site_verdict verdict;  // why a rated tile rates 0
};

// The facts of every tile, and why the ratings could not be made when they
// could not be made for the whole grid ("" when they were).
struct map_facts {
  std::vector<tile_facts> tiles;
  std::string ratings_refused;
};

// The switches of the yield the page shows: the tile as it lies, unimproved,
// both bonus resources counting, no government limits.
modifier_record plain_tile_switches();

// Loads the map into the world grid and runs the yield model and the
// first-city rating on it, and says why each tile rated 0 is unusable.  The
// world grid holds the map afterwards.
map_facts compute_map_facts(const view_map& map);

// What the page says of a tile rated 0: the test of the rating it fails.
std::string unusable_text(const site_verdict& verdict, TileWord word);

// What the page says the map is: the preview's caption and whether it is a
// debug map.
struct page_caption {
  std::string text;  // UTF-8
  bool debug = false;
};

// As the preview finds them for the map file at `map_path`: a debug map by
// is_debug_map, the caption from the run log beside it.
page_caption page_caption_for(const char* map_path, const view_map& map);

// The smallest scale (pixels per tile) at which the preview draws the bonus
// marks; the page draws them from that zoom on.
unsigned bonus_min_scale();

// The whole page.  `file` is the map file's name as given (the page's title
// is its last part); it may hold any bytes.  Without `caption`, the caption
// is page_caption_for(file).
std::string html_page(const view_map& map, const map_stats& stats, const map_facts& facts,
                      const std::string& file);
std::string html_page(const view_map& map, const map_stats& stats, const map_facts& facts, const std::string& file,
                      const page_caption& caption);

// The page's data alone, as JSON text (what html_page embeds).
std::string page_data_text(const view_map& map, const map_stats& stats, const map_facts& facts,
                           const std::string& file, const page_caption& caption);

// Writes `contents` to `path` as write_output_file (viewer.h) writes every
// file of the viewer.
read_result write_file_atomically(const std::string& contents, const char* path);

// True when `path` ends in ".html" or ".htm" (any case).
bool is_html_path(const char* path);

}  // namespace landloom
