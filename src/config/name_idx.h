// Looking a text up in a table of texts.
#pragma once

namespace landloom {

// Table lengths for name_idx other than a plain count.
inline constexpr int NAME_IDX_TO_NULL = -1;          // stop at a null entry
inline constexpr int NAME_IDX_TO_EMPTY = -2;         // stop at an empty string
inline constexpr int NAME_IDX_TO_NULL_OR_EMPTY = -3; // stop at either

// Index of the first entry of `table` equal to `text` (exact, case-sensitive),
// or -1.  count >= 0 compares the first count entries; -1, -2 and -3 run to
// the end marker named above.  A null entry always ends the table.
int name_idx(const char* text, const char* const* table, int count);

}  // namespace landloom
