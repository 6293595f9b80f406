// The section reader: opens the configuration file on one section and hands
// out that section's characters, carriage returns dropped, up to the next
// header line or the end of the file.  One section is open at a time.
#pragma once

namespace landloom {

// Opens `path` and positions it on the line after the header "[name]" (the
// first such header of the file); with name nullptr at the start of the file.
// Returns 0, or -1 when the file cannot be opened or has no such header (the
// file is then closed again).  A section already open ends the process (42).
int readsect_init(const char* path, const char* name);

// The next character (0 to 255) of the open section, or -1 at its end, after
// which the file is closed and the reader free again.  Ends the process when
// no section is open (42) or the file cannot be closed (35).
int readsect_get_chr();

// Test and fuzz harnesses only: closes a section left open when an
// intercepted exit unwound out of the reader, and frees the section reader.
void readsect_reset_for_test();

}  // namespace landloom
