// The PNG output of landloom-pick: a preview of one kept map and the contact
// sheet of all of them.
#pragma once
#include <string>
#include <vector>

#include "pick/pick.h"

namespace landloom::pick {

// Each returns "" on success, else the reason.
// `type` and `map_size` name the map in the caption, as the viewer captions a
// map beside its run log.
std::string write_preview(const kept_map& map, const std::string& type, unsigned map_size, const std::string& path);
std::string write_contact_sheet(const std::vector<kept_map>& kept, const std::string& title, const std::string& path);

}  // namespace landloom::pick
