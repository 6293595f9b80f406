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

}  // namespace landloom
