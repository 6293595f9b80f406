// Allocation with running totals (so an out-of-memory stop can report what had
// been taken) and nothing else: these never return empty-handed.
#pragma once
#include <cstddef>

namespace landloom {

extern unsigned long no_of_chunks;
extern unsigned long total_chunk_size;
extern unsigned long no_of_strings;
extern unsigned long total_string_size;

void* falloc(std::size_t size);
void ffree(void* memory);
char* fstrdup(const char* text);
[[noreturn]] void no_mem();

// Running out of memory anywhere else ends the process the same way as in
// falloc: its message, the totals, status 31.  out_of_memory is that stop;
// install_out_of_memory_handler makes every failed operator new (the standard
// containers' allocations) take it instead of throwing std::bad_alloc, and is
// called first thing in main.
[[noreturn]] void out_of_memory();
void install_out_of_memory_handler();

}  // namespace landloom
