// The section reader: opens the configuration file on one section and hands
// out that section's characters, carriage returns dropped, up to the next
// header line or the end of the file.  One section is open at a time.  The
// characters come from the file, or from a text in memory that stands for it
// (a caller that checks a configuration it holds); both read alike.
#pragma once
#include <cstddef>

namespace landloom {

// Opens `path` and positions it on the line after the header "[name]" (the
// first such header of the file); with name nullptr at the start of the file.
// Returns 0, or -1 when the file cannot be opened or has no such header (the
// file is then closed again).  A section already open ends the process (42).
int readsect_init(const char* path, const char* name);

// The same over `size` bytes at `text` instead of a file; the text must stay
// in place until the section ends.
int readsect_init_text(const char* text, std::size_t size, const char* name);

// The next character (0 to 255) of the open section, or -1 at its end, after
// which the file is closed and the reader free again.  Ends the process when
// no section is open (42) or the file cannot be closed (35).
int readsect_get_chr();

// Like readsect_get_chr, but a file that cannot be closed at the section's
// end is handed back (`close_failed` set, -1 returned) instead of ending the
// process.
int readsect_next_chr(bool& close_failed);

// The number of the line (from 1) that the next character handed out belongs
// to; after readsect_init, the line after the header.
unsigned readsect_line();

// Closes a section that a reader left before its end (it stopped at an
// error); nothing happens when no section is open.
void readsect_abandon();

// Test and fuzz harnesses only: closes a section left open when an
// intercepted exit unwound out of the reader, and frees the section reader.
void readsect_reset_for_test();

}  // namespace landloom
