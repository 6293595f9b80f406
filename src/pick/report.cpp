// Writing what a search kept: files written atomically through the viewer's
// file writer (a temporary file beside the destination, renamed into place
// once complete), the PNG previews and the contact sheet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pick/pick.h"
#include "pick/report.h"
#include "support/trusted_links.h"
#include "viewer/viewer.h"

namespace landloom::pick {

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Writes the image's PNG as the viewer writes its previews (temporary file,
// renamed into place); the reason when it fails.
std::string write_png_atomically(const rgb_image& image, const std::string& path) {
  read_result r = write_png(image, path.c_str());
  return r.status == VIEW_OK ? "" : r.reason;
}

void fill(rgb_image& image, rgb colour) {
  for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
    image.pixels[i] = colour.r;
    image.pixels[i + 1] = colour.g;
    image.pixels[i + 2] = colour.b;
  }
}

void paste(rgb_image& sheet, const rgb_image& part, std::uint32_t x0, std::uint32_t y0) {
  for (std::uint32_t y = 0; y < part.height && y0 + y < sheet.height; ++y)
    for (std::uint32_t x = 0; x < part.width && x0 + x < sheet.width; ++x) {
      rgb c = part.at(x, y);
      std::size_t i = (static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x) * 3;
      sheet.pixels[i] = c.r;
      sheet.pixels[i + 1] = c.g;
      sheet.pixels[i + 2] = c.b;
    }
}


}  // namespace

namespace {

// Makes `dir` and its missing parents (mode 0777 less the umask).
bool make_directories(const std::string& dir) {
  if (is_directory(dir)) return true;
  std::string::size_type slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_directories(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

// True when `text` is valid UTF-8, as the JSON library checks it.
bool is_utf8(const std::string& text) {
  try {
    (void)nlohmann::ordered_json(text).dump();
    return true;
  } catch (const nlohmann::ordered_json::type_error&) {
    return false;
  }
}

std::string hex_bytes(const std::string& text) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += DIGITS[c >> 4];
    hex += DIGITS[c & 15];
  }
  return hex;
}

}  // namespace

void put_json_name(nlohmann::ordered_json& doc, const std::string& key, const std::string& name) {
  using json = nlohmann::ordered_json;
  if (is_utf8(name)) {
    doc[key] = name;
    return;
  }
  // Dumped with every invalid byte replaced, the name is a valid JSON
  // string again; key_bytes keeps it exactly.
  doc[key] = json::parse(json(name).dump(-1, ' ', false, json::error_handler_t::replace));
  doc[key + "_bytes"] = hex_bytes(name);
}

// The name is taken past its trusted links, then made if nothing is there;
// when something appears there meanwhile (a link planted between the look and
// the mkdir), the name is looked at again.  The directory reached is used by
// its own name from then on, so no link at `out` is passed through again.
std::string prepare_out_directory(const std::string& out, std::string& directory) {
  std::string name = out;
  while (name.size() > 1 && name.back() == '/') name.pop_back();  // a trailing '/' would follow any link
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string resolved, refusal;
    if (!resolve_trusted_links(name.c_str(), resolved, refusal)) return "cannot write into \"" + out + "\": " + refusal;
    struct stat status {};
    if (lstat(resolved.c_str(), &status) != 0) {
      if (!make_directories(resolved)) return "cannot make the directory \"" + out + "\": " + std::strerror(errno);
      continue;
    }
    if (S_ISLNK(status.st_mode)) continue;
    if (!S_ISDIR(status.st_mode)) return "cannot write into \"" + out + "\": not a directory";
    directory = resolved;
    return "";
  }
  return "cannot write into \"" + out + "\": it keeps changing";
}

// As the viewer writes its files: a temporary file renamed into place, an
// existing file keeps its permissions, a symbolic link is followed only when
// it belongs to the user or root, a device is written in place.
std::string write_file_atomically(const std::string& path, const std::string& bytes) {
  read_result r = write_output_file(path.c_str(), bytes);
  return r.status == VIEW_OK ? "" : r.reason;
}

std::string shell_quote(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./=:,+@%", c))) plain = false;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string write_preview(const kept_map& map, const std::string& type, unsigned map_size, const std::string& path) {
  view_map view;
  read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(map.bytes.data()), map.bytes.size(), view);
  if (r.status != VIEW_OK) return r.reason;
  render_options options;
  options.caption = type + " \u00b7 " + std::to_string(view.width) + " \u00d7 " + std::to_string(view.height) +
                    " \u00b7 map size " + std::to_string(map_size) + " \u00b7 seed " + std::to_string(map.seed);
  return write_png_atomically(render_map(view, options), path);
}

// The sheet shows at most this many maps (the best), so that a large --keep
// still gives a picture of a sensible size.
constexpr std::size_t SHEET_MAPS = 64;

std::string write_contact_sheet(const std::vector<kept_map>& all, const std::string& title, const std::string& path) {
  if (all.empty()) return "";
  const std::vector<kept_map> kept(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), SHEET_MAPS)));
  const std::string heading = all.size() > kept.size()
                                  ? title + "  BEST " + std::to_string(kept.size()) + " OF " + std::to_string(all.size())
                                  : title;
  view_map first;
  parse_map_bytes(reinterpret_cast<const unsigned char*>(kept[0].bytes.data()), kept[0].bytes.size(), first);
  const unsigned scale = std::clamp(420u / std::max(1u, first.width), SCALE_MIN, SCALE_MAX);
  const unsigned dot = 2, line = 9 * dot, gap = 12;
  render_options thumb_options;
  thumb_options.scale = scale;
  thumb_options.legend = false;
  const rgb_image first_thumb = render_map(first, thumb_options);
  const std::uint32_t thumb_w = first_thumb.width, thumb_h = first_thumb.height;
  const std::uint32_t cell_w = std::max(thumb_w, text_width("FAIRNESS 000  CLOSEST 00000", dot)) + gap;
  const std::uint32_t cell_h = thumb_h + 2 * line + 2 * gap;
  const std::uint32_t columns = std::min<std::uint32_t>(kept.size() <= 16 ? 4 : 8, static_cast<std::uint32_t>(kept.size()));
  const std::uint32_t rows = static_cast<std::uint32_t>((kept.size() + columns - 1) / columns);
  rgb_image sheet;
  sheet.width = gap + columns * cell_w;
  sheet.height = gap + line + gap + rows * cell_h;
  sheet.pixels.resize(static_cast<std::size_t>(sheet.width) * sheet.height * 3);
  fill(sheet, BACKGROUND_COLOUR);
  const rgb text{225, 225, 225}, dim{170, 170, 170};
  draw_text(sheet, gap, gap, upper(heading).c_str(), dot, text);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    view_map view;
    read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(kept[k].bytes.data()), kept[k].bytes.size(), view);
    if (r.status != VIEW_OK) return r.reason;
    rgb_image thumb = render_map(view, thumb_options);
    const std::uint32_t x = gap + static_cast<std::uint32_t>(k % columns) * cell_w;
    const std::uint32_t y = 2 * gap + line + static_cast<std::uint32_t>(k / columns) * cell_h;
    paste(sheet, thumb, x, y);
    const map_score& s = kept[k].score;
    std::string first_line = "RANK " + std::to_string(k + 1) + "  SEED " + std::to_string(kept[k].seed);
    std::string second_line = "FAIRNESS " + std::to_string(s.rating_spread) + "  CLOSEST " + std::to_string(s.closest);
    draw_text(sheet, x, y + thumb_h + dot * 3, first_line.c_str(), dot, text);
    draw_text(sheet, x, y + thumb_h + dot * 3 + line, second_line.c_str(), dot, dim);
  }
  return write_png_atomically(sheet, path);
}

}  // namespace landloom::pick
