// What a search prints and keeps: the list of map types, the table of the
// kept maps with the human's start beside the spread, the runs without a map
// by reason, and the files written atomically through the viewer's file
// writer (a temporary file beside the destination, renamed into place once
// complete), the PNG previews and the contact sheet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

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

std::string range_text(unsigned lo, unsigned hi) {
  return lo == hi ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(hi);
}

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

namespace {

std::string percent(std::uint32_t hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u%%", hundredths / 100, hundredths % 100 / 10);
  return text;
}

// The human's rating and gap as the table shows them: "-" without one.
std::string human_text(const map_score& s) { return s.has_human ? std::to_string(s.human_rating) : "-"; }
std::string gap_text(const map_score& s) { return s.has_gap ? std::to_string(s.human_gap) : "-"; }

}  // namespace

void print_list() {
  std::string dir = preset_directory();
  std::printf("The ten map types:\n");
  for (const map_type_info& t : MAP_TYPES) {
    std::string presets = preset_classes_of(dir, t.name);
    if (!t.finishes) {
      std::printf("  %-20s %s; never finishes: landloom always stops after the fjord stage and writes only the debug "
                  "map \"debug.tavu map\"\n", t.name, t.looks);
      continue;
    }
    std::printf("  %-20s %s; %s; presets: %s\n", t.name, t.looks, t.players, presets.empty() ? "none" : presets.c_str());
    if (t.human_start) std::printf("  %-20s your start: %s\n", "", t.human_start);
    if (t.even_setting) std::printf("  %-20s even start: %s %s\n", "", t.even_setting, t.even_start);
    if (t.no_duel) std::printf("  %-20s no duel: %s\n", "", t.no_duel);
  }
  std::printf("\nPreset classes: %s%s%s\n", preset_class_summary().c_str(),
              dir.empty() ? "; no preset directory found" : "; from ", dir.c_str());
  std::printf("\nRanking keys (--rank):\n");
  for (int k = 0; k < RANK_KEY_COUNT; ++k) std::printf("  %-9s %s\n", RANK_KEYS[k].name, RANK_KEYS[k].meaning);
}

void print_table(const std::vector<kept_map>& kept) {
  std::printf("%4s %6s %6s %7s %7s %7s %8s %5s %4s %7s %6s %6s %6s\n", "rank", "seed", "starts", "closest", "spacing",
              "rating", "fairness", "human", "gap", "special", "bonus", "land", "rivers");
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const map_score& s = kept[k].score;
    std::printf("%4zu %6u %6u %7u %7u %7s %8u %5s %4s %7s %6s %6s %6u\n", k + 1, unsigned{kept[k].seed}, s.starts,
                unsigned{s.closest}, unsigned{s.nearest_spread}, range_text(s.rating_min, s.rating_max).c_str(),
                unsigned{s.rating_spread}, human_text(s).c_str(), gap_text(s).c_str(),
                range_text(s.special_min, s.special_max).c_str(), range_text(s.bonus_min, s.bonus_max).c_str(),
                percent(s.land_hundredths).c_str(), s.river);
  }
}

void print_failures(std::FILE* out, const std::vector<failure_group>& groups, unsigned total, const std::string& type) {
  if (groups.empty()) return;
  std::fprintf(out, "\nRuns without a map, by reason (%u):\n", total);
  for (const failure_group& g : groups) {
    std::string examples;
    for (std::size_t i = 0; i < g.seeds.size() && i < 3; ++i)
      examples += std::string(i ? ", " : "") + std::to_string(g.seeds[i]);
    std::fprintf(out, "%6u  %s\n        hint: %s\n        seeds %s%s\n", g.count, g.reason.c_str(),
                 failure_hint(type, g.masked).c_str(), examples.c_str(), g.seeds.size() > 3 ? ", ..." : "");
  }
}

namespace {

// Whether the section [type] of a configuration's text sets `key` to
// `value` (blanks, quotes and comments aside).
bool section_sets(const std::string& text, const std::string& type, const std::string& key, const std::string& value) {
  std::istringstream in(text);
  bool inside = false, sets = false;
  auto trim = [](std::string t) {
    t.erase(0, t.find_first_not_of(" \t"));
    t.erase(t.find_last_not_of(" \t\r") + 1);
    return t;
  };
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (!line.empty() && line[0] == '[') {
      inside = line.rfind("[" + type + "]", 0) == 0;
      continue;
    }
    std::string::size_type eq = line.find('=');
    if (!inside || line.empty() || line[0] == '#' || eq == std::string::npos || trim(line.substr(0, eq)) != key) continue;
    std::string v = line.substr(eq + 1);
    v = trim(v.substr(0, v.find('#')));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    sets = v == value;  // the last setting stands
  }
  return sets;
}

}  // namespace

std::vector<std::string> human_start_notes(const std::string& type, const std::string& configuration_text,
                                           const std::vector<kept_map>& kept) {
  std::vector<std::string> notes;
  const map_type_info* info = find_map_type(type);
  bool apart = info && info->human_start;
  if (apart && info->even_setting) {
    const std::string setting = info->even_setting;
    const std::string key = setting.substr(0, setting.find(' ')), value = setting.substr(setting.rfind(' ') + 1);
    apart = !section_sets(configuration_text, type, key, value);
  }
  if (apart) {
    notes.push_back(std::string("your start on ") + type + ": " + info->human_start);
    if (info->even_setting) notes.push_back(std::string("even start: ") + info->even_setting + " " + info->even_start);
  }
  if (kept.empty() || !kept[0].score.has_gap || kept[0].score.human_gap <= HUMAN_GAP_WARNING) return notes;
  const map_score& s = kept[0].score;
  notes.push_back("warning: on the best map your start is rated " + std::to_string(s.human_rating) + ", " +
                  std::to_string(s.human_gap) + " points below the best computer start (" +
                  std::to_string(s.human_rating + s.human_gap) + ")" +
                  (apart ? "" : "; --rank human_gap puts the maps where yours is closest first"));
  return notes;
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
  // The widest thumbnail sets the cells: a start on the seam widens its map's.
  std::uint32_t thumb_w = 0, thumb_h = 0;
  for (const kept_map& k : kept) {
    view_map view;
    if (parse_map_bytes(reinterpret_cast<const unsigned char*>(k.bytes.data()), k.bytes.size(), view).status != VIEW_OK)
      continue;
    const render_layout l = layout_render(view, thumb_options);
    thumb_w = std::max(thumb_w, l.width);
    thumb_h = std::max(thumb_h, l.height);
  }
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

// Appends the run that made the best map to the run log beside it, as that
// run would have appended itself had it run there (the separator line, then
// its lines), so that the log says where the map came from and the viewer
// finds its caption.  The log is never followed through a link (one is left
// as it is, with the reason), and only a regular file of the user with no
// second name (or a new one) is written.
std::string append_to_run_log(const std::string& map_path, const std::string& run_log) {
  const std::size_t slash = map_path.rfind('/');
  const std::string path = (slash == std::string::npos ? std::string() : map_path.substr(0, slash + 1)) + "landloom.log";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot append to \"" + path + "\": " + std::strerror(errno);
  struct stat status {};
  std::string why;
  // One name only: a second name could be another file of the user's that a
  // shared directory's other users have linked here.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() || status.st_nlink != 1) {
    why = "\"" + path + "\" is not a file of yours alone: the best map's run is not appended to it";
  } else {
    const std::string text = "########   Separator line between landloom runs   ###########################\n" + run_log;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = "cannot append to \"" + path + "\": " + std::strerror(errno);
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (close(fd) != 0 && why.empty()) why = "cannot close \"" + path + "\": " + std::strerror(errno);
  return why;
}

}  // namespace landloom::pick
