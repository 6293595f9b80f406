// The limits the generator enforces before it draws its first random number:
// a configuration that breaks one ends every run the same way, whatever the
// seed, so the picker refuses it before the search.
#pragma once
#include <string>
#include <vector>

#include "pick/pick.h"

namespace landloom::pick {

struct limit_breach {
  int status = 0;           // the status landloom ends with
  std::string message;      // the generator's own message, as it writes it
  std::string keys;         // the keys that set the limit, blank-separated
  std::string explanation;  // the refusal: the message, the numbers and the status
};

// The limits that the configuration keys as they stand break for `type`,
// taken as the map type takes them (its own defaults for keys the file does
// not set), in the order the generator checks them.
std::vector<limit_breach> broken_limits(const map_type_info& type);

}  // namespace landloom::pick
