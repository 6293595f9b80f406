// The engine module: the generator, the picker's scores and checks and the
// viewer's page data, compiled together for WebAssembly and driven from
// JavaScript (landloom-engine.js).
//
// The generator runs through its own main; the functions below are the other
// ways into the same code.  Each answer is JSON text in a buffer of the
// module, valid until the next call.  Nothing here resets anything: the global
// state of one run (the configuration's found flags, the section reader, the
// world grid) never meets the next because every request starts from the
// state of a new instance (landloom-engine.js either makes one, or puts the
// memory, the stack and emscripten's runtime of a kept one back to it).
//
// The module's file system lives in memory, and two things differ there from
// a process on Linux: the umask starts at 0777, so that the map writer (which
// works out a new file's mode from the umask) would leave every map with mode
// 0000, unreadable to the script that collects it; and the file system
// applies no umask of its own, so that a file opened by fopen (the run log)
// would keep mode 0666.  Before main runs, the umask is set to the usual 022
// and the file system applies it to every file and folder made from then on,
// as the kernel does: a run leaves its files with the modes a native run in a
// shell gives them (0644).  The file system's own mknod is kept beside the
// one that applies the umask, so that a kept instance's file system can be
// made again as a new instance makes it, before the umask is put on.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/keys.h"
#include "pick/pick.h"
#include "support/exit_status.h"
#include "viewer/html_page.h"
#include "viewer/viewer.h"

namespace landloom {

namespace {

using nlohmann::ordered_json;

constexpr mode_t SHELL_UMASK = 022;

int apply_shell_umask() {
  umask(SHELL_UMASK);
  EM_ASM({
    const mknod = FS.mknod;
    FS.mknod = (path, mode, dev) => mknod(path, mode & ~$0, dev);
    FS.mknod.plain = mknod;
  }, SHELL_UMASK);
  return 0;
}
[[maybe_unused]] const int shell_umask_applied = apply_shell_umask();

std::string answer;

// A text of the picker's tables as JSON: null where the table has none.
ordered_json text_or_null(const char* text) { return text ? ordered_json(text) : ordered_json(nullptr); }

const char* reply(const ordered_json& j) {
  answer = j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return answer.c_str();
}

// A field of an object a script handed in, as a number from 0 to 2^32 - 1
// (anything else, a missing field included, as 0: the caller's data, not the
// engine's, may be wrong).
double number_of(const ordered_json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_number()) return 0.0;
  const double value = j[name].get<double>();
  return value >= 0.0 && value <= 4294967295.0 ? value : 0.0;
}

// The score fields back from the JSON that score gives (the rank keys read
// only these).
pick::map_score score_from_json(const ordered_json& j) {
  pick::map_score s;
  auto get = [&](const char* name) { return number_of(j, name); };
  s.starts = static_cast<unsigned>(get("starts"));
  s.closest = static_cast<std::uint16_t>(get("closest"));
  s.nearest_spread = static_cast<std::uint16_t>(get("spacing"));
  s.rating_min = static_cast<std::uint16_t>(get("rating_min"));
  s.rating_max = static_cast<std::uint16_t>(get("rating_max"));
  s.rating_spread = static_cast<std::uint16_t>(get("fairness"));
  s.special_min = static_cast<unsigned>(get("special_min"));
  s.special_max = static_cast<unsigned>(get("special_max"));
  s.bonus_min = static_cast<unsigned>(get("bonus_min"));
  s.bonus_max = static_cast<unsigned>(get("bonus_max"));
  s.land_hundredths = static_cast<std::uint32_t>(get("land_percent") * 100.0 + 0.5);
  s.river = static_cast<std::uint32_t>(get("river_tiles"));
  // The human's rating and gap are null on maps without a human start (the
  // gap also without a computer start); the gap may be below 0.
  s.has_human = j.is_object() && j.contains("human_rating") && j["human_rating"].is_number();
  if (s.has_human) s.human_rating = static_cast<std::uint16_t>(get("human_rating"));
  s.has_gap = j.is_object() && j.contains("human_gap") && j["human_gap"].is_number_integer();
  if (s.has_gap) s.human_gap = static_cast<int>(std::clamp<std::int64_t>(j["human_gap"].get<std::int64_t>(), -255, 255));
  return s;
}

}  // namespace

}  // namespace landloom

using namespace landloom;

extern "C" {

// The key table as the generator holds it: name, value type, built-in
// default (read from the variable itself, so in a fresh instance), range, and
// the map types whose section is read for the key.
const char* engine_key_table() {
  ordered_json keys = ordered_json::array();
  for (int i = 0; i < ri_entries; ++i) {
    const ri_record& r = ri_table[i];
    ordered_json k;
    k["name"] = name_tab[i];
    const std::string type = r.type_name;
    if (type == type_table[TYPE_IDX_TEXT]) {
      k["type"] = "text";
      k["default"] = *static_cast<const char* const*>(r.variable);
      k["min"] = nullptr;
      k["max"] = nullptr;
    } else {
      k["type"] = type == type_table[TYPE_IDX_BIT] ? "bit" : type == type_table[TYPE_IDX_U8] ? "u8" : "u16";
      k["default"] = type == type_table[TYPE_IDX_U16] ? *static_cast<const std::uint16_t*>(r.variable)
                                                       : *static_cast<const std::uint8_t*>(r.variable);
      k["min"] = r.minimum;
      k["max"] = r.maximum;
    }
    ordered_json types = ordered_json::array();
    for (const pick::map_type_info& t : pick::MAP_TYPES)
      if (pick::map_type_reads(t, name_tab[i])) types.push_back(t.name);
    k["mapTypes"] = types;
    keys.push_back(k);
  }
  return reply(keys);
}

// The picker's table of map types.
const char* engine_map_types() {
  ordered_json types = ordered_json::array();
  for (const pick::map_type_info& t : pick::MAP_TYPES)
    types.push_back({{"name", t.name}, {"looks", t.looks}, {"players", t.players}, {"finishes", t.finishes},
                     {"keys", t.keys}, {"human_start", text_or_null(t.human_start)},
                     {"even_setting", text_or_null(t.even_setting)}, {"even_start", text_or_null(t.even_start)}});
  return reply(types);
}

// The picker's scores of a map file's bytes: {ok, ...scores, start_positions}
// or {ok: false, reason}.
const char* engine_score(const unsigned char* bytes, std::size_t size) {
  pick::map_score score;
  std::string reason;
  if (!pick::score_map_bytes(std::string(reinterpret_cast<const char*>(bytes), size), score, reason))
    return reply({{"ok", false}, {"reason", reason}});
  ordered_json j = {{"ok", true}};
  j.update(pick::score_json(score));
  j["start_positions"] = pick::start_positions_json(score);
  return reply(j);
}

// The data the viewer's interactive page embeds, for the map file's bytes
// under the name `file` (its last part is the title; "debug.tavu map" makes
// it a debug map) with `caption`; {ok: false, reason} for no sound map.
const char* engine_page_data(const unsigned char* bytes, std::size_t size, const char* caption,
                             const char* file) {
  view_map map;
  read_result r = parse_map_bytes(bytes, size, map);
  if (r.status != VIEW_OK) return reply({{"ok", false}, {"reason", r.reason}});
  page_caption page;
  page.debug = is_debug_map(file, map);
  page.text = caption;
  const map_stats stats = compute_stats(map);
  answer = page_data_text(map, stats, compute_map_facts(map), file, page);
  return answer.c_str();
}

// The picker's order of finished maps: `results` is a JSON array of
// {seed, score} (score as engine_score gives it), the answer the array of
// their positions, best first.
const char* engine_rank(const char* results, const char* key) {
  ordered_json list = ordered_json::parse(results, nullptr, false);
  if (!list.is_array()) return reply(nullptr);
  struct entry {
    std::size_t index;
    std::uint16_t seed;
    pick::map_score score;
  };
  std::vector<entry> entries;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ordered_json& e = list[i];
    const auto seed = static_cast<std::uint16_t>(static_cast<std::uint32_t>(number_of(e, "seed")));
    entries.push_back({i, seed, score_from_json(e.is_object() && e.contains("score") ? e["score"] : ordered_json::object())});
  }
  const std::string by = pick::known_rank_key(key) ? key : "fairness";
  std::stable_sort(entries.begin(), entries.end(), [&](const entry& a, const entry& b) {
    return pick::ranks_before(by, a.score, a.seed, b.score, b.seed);
  });
  ordered_json order = ordered_json::array();
  for (const entry& e : entries) order.push_back(e.index);
  return reply(order);
}

// The reason of a failed run as the picker words it and its hint for the
// map type `type` (naming only keys that map type reads; all keys for "").
const char* engine_hint(const char* log, const char* out, const char* err, const char* type) {
  const std::string reason = pick::failure_reason(log, out, err);
  return reply({{"reason", reason}, {"hint", pick::failure_hint(type, reason)}});
}

// The verdict on a configuration (`size` bytes from `text`, read as the file
// "landloom.ini") with `type` (may be "") choosing the map type as --type
// does: the generator's reader, without ending anything, and the picker's
// checks of every key and of the generator's limits before its first draw.
const char* engine_check(const char* text, std::size_t size, const char* type) {
  const pick::configuration_check c = pick::check_configuration(std::string(text, size), "landloom.ini", type);
  ordered_json problems = ordered_json::array();
  bool refused = !c.reader.ok;
  int status = c.reader.status;
  std::string message = c.reader.message;
  for (const pick::config_problem& p : c.problems) {
    problems.push_back({{"severity", p.refusal ? "error" : "warning"},
                        {"kind", pick::problem_kind_name(p.kind)},
                        {"key", p.key},
                        {"where", p.where},
                        {"line", p.line ? ordered_json(p.line) : ordered_json(nullptr)},
                        {"nearest", p.nearest},
                        {"status", p.status},
                        {"message", p.message}});
    // A map type that always ends with its debug map still generates.
    if (!p.refusal || p.kind == pick::problem_kind::never_finishes) continue;
    refused = true;
    if (status != 0) continue;
    // What landloom would end with after reading the file, before its first
    // random draw.
    if (p.kind == pick::problem_kind::generator_limit) {
      status = p.status;
      message = p.message;
    } else if (p.kind == pick::problem_kind::not_a_map_size) {
      status = STATUS_INVALID_VALUE;
      message = "Invalid map size\n";
    }
  }
  return reply({{"ok", !refused},
                {"status", status},
                {"message", message},
                {"file", c.reader.file.empty() ? ordered_json(nullptr) : ordered_json(c.reader.file)},
                {"line", c.reader.line ? ordered_json(c.reader.line) : ordered_json(nullptr)},
                {"type", c.type},
                {"problems", problems}});
}

}  // extern "C"
