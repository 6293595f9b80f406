// Writing what a search kept: files written atomically (a temporary file
// beside the destination, renamed into place once complete), the PNG
// previews and the contact sheet.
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
#include "pick/viewer_shim.h"
#include "viewer/viewer.h"

namespace landloom::pick {

namespace {

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary name beside `path` that is free, and an open descriptor on it.
int open_temporary(const std::string& path, std::string& temp) {
  temp = directory_of(path) + "/.landloom-pick-XXXXXX";
  return mkstemp(temp.data());
}

// The permissions of a new file under the current umask.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Writes the image's PNG through a temporary file renamed into place.
std::string write_png_atomically(const rgb_image& image, const std::string& path) {
  std::string temp;
  int fd = open_temporary(path, temp);
  if (fd < 0) return "cannot create a file in \"" + directory_of(path) + "\": " + std::strerror(errno);
  close(fd);
  read_result r = write_png(image, temp.c_str());
  if (r.status != VIEW_OK) {
    unlink(temp.c_str());
    return r.reason;
  }
  chmod(temp.c_str(), new_file_mode());
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    unlink(temp.c_str());
    return "cannot write \"" + path + "\": " + why;
  }
  return "";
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

// A ring around each start of a thumbnail, about a tile across and at least
// large enough to be seen: white for the human start, red for the computer
// starts, edged in black so that it shows on glacier and desert alike.
void mark_starts(rgb_image& thumb, const view_map& view, unsigned scale, const map_score& score) {
  const int outer = static_cast<int>(std::max(8u, scale + 3));
  const int band_outer = outer - 1, band_inner = outer - 3, inner = outer - 4;
  for (const start_score& st : score.per_start) {
    std::uint32_t cx = 0, cy = 0;
    tile_centre_pixel(view, scale, st.column, st.row, cx, cy);
    const rgb colour = st.human ? HUMAN_RING_COLOUR : COMPUTER_RING_COLOUR;
    for (int dy = -outer; dy <= outer; ++dy)
      for (int dx = -outer; dx <= outer; ++dx) {
        int d2 = dx * dx + dy * dy;
        if (d2 > outer * outer || d2 < inner * inner) continue;
        bool band = d2 <= band_outer * band_outer && d2 >= band_inner * band_inner;
        long x = static_cast<long>(cx) + dx, y = static_cast<long>(cy) + dy;
        // The map wraps east-west; rows beyond the edges are left out.
        x = (x % static_cast<long>(thumb.width) + static_cast<long>(thumb.width)) % static_cast<long>(thumb.width);
        if (y < 0 || y >= static_cast<long>(thumb.height)) continue;
        const rgb c = band ? colour : rgb{0, 0, 0};
        std::size_t i = (static_cast<std::size_t>(y) * thumb.width + static_cast<std::size_t>(x)) * 3;
        thumb.pixels[i] = c.r;
        thumb.pixels[i + 1] = c.g;
        thumb.pixels[i + 2] = c.b;
      }
  }
}

}  // namespace

namespace {

// Writes all of `bytes` to `fd`; false on a failed write.
bool write_all(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// As landloom writes its maps: an existing file keeps its permissions, a
// symbolic link keeps pointing at the replaced file, and a destination that
// exists but is no regular file (a device) is written in place.
std::string write_file_atomically(const std::string& path, const std::string& bytes) {
  struct stat status;
  bool exists = stat(path.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) return "\"" + path + "\" is a directory";
  if (exists && access(path.c_str(), W_OK) != 0) return "cannot write \"" + path + "\": permission denied";
  if (exists && !S_ISREG(status.st_mode)) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    bool ok = fd >= 0 && write_all(fd, bytes);
    if (fd >= 0 && close(fd) != 0) ok = false;
    return ok ? "" : "cannot write \"" + path + "\"";
  }
  std::string destination = path;
  struct stat link_status;
  if (exists && lstat(path.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      destination = resolved;
      std::free(resolved);
    }
  }
  std::string temp;
  int fd = open_temporary(destination, temp);
  if (fd < 0) return "cannot create a file in \"" + directory_of(destination) + "\": " + std::strerror(errno);
  fchmod(fd, exists ? (status.st_mode & 0777) : new_file_mode());
  bool written = write_all(fd, bytes);
  bool closed = close(fd) == 0;
  if (!written || !closed) {
    unlink(temp.c_str());
    return "cannot write \"" + path + "\": disk full?";
  }
  if (std::rename(temp.c_str(), destination.c_str()) != 0) {
    std::string why = std::strerror(errno);
    unlink(temp.c_str());
    return "cannot write \"" + path + "\": " + why;
  }
  return "";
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

std::string write_preview(const kept_map& map, const std::string& path) {
  view_map view;
  read_result r = parse_map_bytes(reinterpret_cast<const unsigned char*>(map.bytes.data()), map.bytes.size(), view);
  if (r.status != VIEW_OK) return r.reason;
  render_options options;
  options.caption = "SEED " + std::to_string(map.seed);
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
  const std::uint32_t thumb_w = first.width * scale, thumb_h = map_part_height(first, scale);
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
    render_options options;
    options.scale = scale;
    options.legend = false;
    rgb_image thumb = render_map(view, options);
    mark_starts(thumb, view, scale, kept[k].score);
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
