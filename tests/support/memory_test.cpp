#include "support/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/byte_order.h"

#ifdef __SANITIZE_ADDRESS__
// Let an impossible allocation fail with a null result, as it does without
// the sanitizer, so the out-of-memory path can be exercised.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace landloom {
namespace {

// Keeps what a death test's child allocated reachable until it exits, as the
// program keeps its memory, so that a leak checker has nothing to report.
void* kept[4];

// The counters are process globals; a death test's child starts them afresh.
void reset_counters() {
  no_of_chunks = total_chunk_size = no_of_strings = total_string_size = 0;
}

TEST(MemoryTest, CountersTrackAllocationsButNotReleases) {
  const unsigned long chunks = no_of_chunks, chunk_bytes = total_chunk_size;
  const unsigned long strings = no_of_strings, string_bytes = total_string_size;
  void* first = falloc(100);
  void* second = falloc(28);
  void* empty = falloc(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(empty, nullptr);
  std::memset(first, 0xAB, 100);
  char* copy = fstrdup("abc");
  EXPECT_STREQ(copy, "abc");
  ffree(first);
  ffree(second);
  ffree(empty);
  ffree(copy);
  EXPECT_EQ(no_of_chunks, chunks + 3);
  EXPECT_EQ(total_chunk_size, chunk_bytes + 128);
  EXPECT_EQ(no_of_strings, strings + 1);
  EXPECT_EQ(total_string_size, string_bytes + 4);  // terminator included
}

TEST(MemoryDeathTest, OutOfMemoryReportsWhatWasTaken) {
  EXPECT_EXIT(
      {
        reset_counters();
        kept[0] = falloc(100);
        kept[1] = falloc(28);
        no_mem();
      },
      testing::ExitedWithCode(31),
      "^allocated so far: 128 bytes in 2 chunks\nstrdup'ed so far: 0 bytes in 0 strings\n$");
  EXPECT_EXIT(
      {
        reset_counters();
        kept[0] = falloc(100);
        kept[1] = fstrdup("text");
        volatile std::size_t impossible = SIZE_MAX;
        falloc(impossible);
      },
      testing::ExitedWithCode(31),
      // Not anchored at the start: a sanitizer build warns about the failed
      // request on standard error first.
      "falloc: out of memory\nallocated so far: 100 bytes in 1 chunks\nstrdup'ed so far: 5 bytes in 1 strings\n$");
}

// A temporary stream holding `bytes`, positioned at its start.
std::FILE* stream_of(const std::string& bytes) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

TEST(ByteOrderTest, WritersAndReadersAgreeOnByteOrder) {
  std::FILE* stream = std::tmpfile();
  put_U32_little_endian(stream, 0x78000002u);
  put_U16_big_endian(stream, 0x1234);
  put_U16_little_endian(stream, 0xABCD);
  put_U8(stream, 0xFE);
  std::rewind(stream);
  unsigned char bytes[16];
  ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 9u);
  const unsigned char expected[9] = {0x02, 0x00, 0x00, 0x78, 0x12, 0x34, 0xCD, 0xAB, 0xFE};
  EXPECT_EQ(std::memcmp(bytes, expected, 9), 0);

  std::rewind(stream);
  EXPECT_EQ(get_U32_little_endian(stream), 0x78000002u);
  EXPECT_EQ(get_U16_big_endian(stream), 0x1234);
  EXPECT_EQ(get_U16_little_endian(stream), 0xABCD);
  EXPECT_EQ(get_U8(stream), 0xFE);
  std::fclose(stream);
}

TEST(ByteOrderDeathTest, StreamEndingInsideAValueStops) {
  EXPECT_EXIT(
      {
        std::FILE* stream = stream_of("\x01\x02\x03");
        if (get_U16_little_endian(stream) != 0x0201) std::exit(99);
        get_U16_little_endian(stream);
      },
      testing::ExitedWithCode(44), "^file_io: get_U8: premature end of file\n$");
  EXPECT_EXIT(get_U32_little_endian(stream_of("\x01\x02")), testing::ExitedWithCode(44),
              "premature end of file");
  EXPECT_EXIT(get_U8(stream_of("")), testing::ExitedWithCode(44), "premature end of file");
}

}  // namespace
}  // namespace landloom
