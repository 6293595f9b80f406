// Table lookup of a text by exact comparison.
#include "config/name_idx.h"

#include <cstring>

namespace landloom {

// Walks the table up to its count or end marker and returns the first equal
// entry's index.  A null entry ends every walk, even a counted one or one that
// looks for an empty string, so a short table is never read past its end.
int name_idx(const char* text, const char* const* table, int count) {
  const bool stop_at_empty = count == NAME_IDX_TO_EMPTY || count < NAME_IDX_TO_EMPTY;
  for (int i = 0; count < 0 || i < count; ++i) {
    const char* entry = table[i];
    if (entry == nullptr) return -1;
    if (stop_at_empty && entry[0] == '\0') return -1;
    if (std::strcmp(entry, text) == 0) return i;
  }
  return -1;
}

}  // namespace landloom
