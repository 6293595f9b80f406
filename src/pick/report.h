// What landloom-pick prints, and its PNG output: a preview of one kept map
// and the contact sheet of all of them.
#pragma once
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pick/pick.h"

namespace landloom::pick {

// Each returns "" on success, else the reason.
// `type` and `map_size` name the map in the caption, as the viewer captions a
// map beside its run log.
std::string write_preview(const kept_map& map, const std::string& type, unsigned map_size, const std::string& path);
// What landloom-pick prints: the map types, presets and ranking keys
// (--list); the table of the kept maps; the runs without a map by reason
// with their hints; the note on the human's start under the table.
void print_list();
void print_table(const std::vector<kept_map>& kept);
void print_failures(std::FILE* out, const std::vector<failure_group>& groups, unsigned total, const std::string& type);
// The lines on the fairness of the human's start for the map type and the
// best map: how the map type places it when it does so apart by design (and
// the key that gives an even start), and a warning when the best map's
// human start is more than HUMAN_GAP_WARNING below the best computer start.
// The configuration's text tells whether it already sets the even start.
std::vector<std::string> human_start_notes(const std::string& type, const std::string& configuration_text,
                                           const std::vector<kept_map>& kept);
inline constexpr int HUMAN_GAP_WARNING = 10;
// "lo-hi", or one number when they are the same.
std::string range_text(unsigned lo, unsigned hi);

std::string write_contact_sheet(const std::vector<kept_map>& kept, const std::string& title, const std::string& path);
// Appends the run log of the run that made the map at `map_path` to the run
// log "landloom.log" beside it; "" or the reason it could not.
std::string append_to_run_log(const std::string& map_path, const std::string& run_log);

// Sets doc[key] to a file name (or a command that holds one) as the viewer
// gives names in its JSON: as it is when it is valid UTF-8; otherwise with
// each invalid byte replaced by U+FFFD, and exactly, as hexadecimal digits,
// under key + "_bytes" (a key present only for such names).
void put_json_name(nlohmann::ordered_json& doc, const std::string& key, const std::string& name);

// The directory --out names, made with its parents when missing.  A symbolic
// link at its name is followed only when it belongs to the user or root, the
// rule of every file written, so that a link another user planted in a
// shared directory cannot send the kept files into one of the user's own
// directories.  "" with `directory` set to where the files go (past the
// links), else the reason.
std::string prepare_out_directory(const std::string& out, std::string& directory);

}  // namespace landloom::pick
