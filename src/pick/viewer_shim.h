// TEMPORARY SHIM — delete this file and viewer_shim.cpp (and the include of
// this header in report.cpp) once src/viewer/viewer.h offers the drawing API
// below itself: render_options, render_map(map, options), draw_text,
// text_width and a write_png that writes through a temporary file.
#pragma once
#include <cstdint>
#include <string>

#include "viewer/viewer.h"

namespace landloom {

struct render_options {
  unsigned scale = SCALE_DEFAULT;
  bool bonus = true;
  std::string caption;
  bool legend = true;
};

rgb_image render_map(const view_map& map, const render_options& options);
// Draws text (the viewer's built-in font, dots `dot` pixels square) with its top-left at (x, y).
void draw_text(rgb_image& image, std::uint32_t x, std::uint32_t y, const char* text, unsigned dot, rgb colour);
std::uint32_t text_width(const char* text, unsigned dot);

}  // namespace landloom
