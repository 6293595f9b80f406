// Allocation with running totals, so that running out of memory can say how
// much had been taken before.
#include "support/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/process_exit.h"

namespace landloom {

unsigned long no_of_chunks = 0;
unsigned long total_chunk_size = 0;
unsigned long no_of_strings = 0;
unsigned long total_string_size = 0;

// Allocates `size` bytes and counts the chunk; running out of memory ends the
// process with the totals taken so far.  A request for 0 bytes asks the system
// for 1, so that an empty chunk never looks like an allocation failure.
void* falloc(std::size_t size) {
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) out_of_memory();
  ++no_of_chunks;
  total_chunk_size += static_cast<unsigned long>(size);
  return memory;
}

// Gives memory from falloc or fstrdup back; the counters stay as they are.
void ffree(void* memory) { std::free(memory); }

// A failed allocation outside falloc: reported as falloc reports its own.
void out_of_memory() {
  std::fprintf(stderr, "falloc: out of memory\n");
  no_mem();
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

// Copies a text into new memory and counts the string with its terminator.
char* fstrdup(const char* text) {
  const std::size_t bytes = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(bytes));
  if (copy == nullptr) {
    std::fprintf(stderr, "fstrdup: out of memory\n");
    no_mem();
  }
  std::memcpy(copy, text, bytes);
  ++no_of_strings;
  total_string_size += static_cast<unsigned long>(bytes);
  return copy;
}

// Reports how much memory had been taken and ends the process (status 31).
void no_mem() {
  std::fprintf(stderr, "allocated so far: %lu bytes in %lu chunks\n", total_chunk_size, no_of_chunks);
  std::fprintf(stderr, "strdup'ed so far: %lu bytes in %lu strings\n", total_string_size, no_of_strings);
  process_exit(STATUS_OUT_OF_MEMORY);
}

}  // namespace landloom
