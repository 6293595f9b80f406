// The scanners, the table lookup and the section reader on their own.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"
#include "config/config_helpers.h"
#include "config/name_idx.h"
#include "config/scanners.h"
#include "config/section_reader.h"
#include "support/memory.h"

namespace landloom {
namespace {

using test::child_result;
using test::run_in_child;

TEST(NameIdx, CountAndEndMarkers) {
  // The empty entry at index 2 and the null entry at index 4 are the two possible ends of a walk,
  // and each has an entry behind it that may or may not be reached.
  const char* const table[] = {"BIT", "U8", "", "U16", nullptr, "late"};
  // The count is a number of entries, not a last index: 2 covers "BIT" and "U8", and 1 stops
  // before "U8".
  EXPECT_EQ(name_idx("U8", table, 2), 1);
  EXPECT_EQ(name_idx("U8", table, 1), -1);
  EXPECT_EQ(name_idx("u8", table, 2), -1);   // case matters
  EXPECT_EQ(name_idx("U16", table, NAME_IDX_TO_NULL), 3);
  EXPECT_EQ(name_idx("U16", table, NAME_IDX_TO_EMPTY), -1);
  EXPECT_EQ(name_idx("U16", table, NAME_IDX_TO_NULL_OR_EMPTY), -1);
  // An empty name can be looked up like any other as long as the walk does not end at empty
  // entries.
  EXPECT_EQ(name_idx("", table, NAME_IDX_TO_NULL), 2);
  EXPECT_EQ(name_idx("late", table, NAME_IDX_TO_NULL), -1);
  EXPECT_EQ(name_idx("late", table, 6), -1);  // a null entry ends even a counted walk
}

TEST(ScanmU32, DigitsWrapAndStopAtTheFirstNonDigit) {
  // The advance is how far the caller's pointer moves, and stat is the expected scan_stat after
  // the call.
  struct row {
    const char* text;
    std::uint16_t options;
    std::uint32_t number;
    std::ptrdiff_t advance;
    std::uint16_t stat;
  };
  const row rows[] = {
      {"12abc", 0, 12, 2, 0},
      {"4294967396", 0, 100, 10, 0},
      {"0007#", 0, 7, 4, 0},
      {"-5", 0, 0, 0, SCAN_NOTHING_FOUND},
      {"", 0, 0, 0, SCAN_NOTHING_FOUND},
      {" \t42 ", SCAN_SKIP_BLANKS, 42, 4, 0},
      {" 42", 0, 0, 0, SCAN_NOTHING_FOUND},
      {"  x", SCAN_SKIP_BLANKS, 0, 0, SCAN_NOTHING_FOUND},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const char* p = r.text;
    EXPECT_EQ(scanm_U32(&p, r.options), r.number);
    // When no digit is found the pointer stays at the start, even if blanks were allowed to be
    // skipped: "  x" advances by 0, whereas " \t42 " advances by 4, the two blanks and two digits.
    EXPECT_EQ(p - r.text, r.advance);
    // Checked after successful scans too, so a status left over from the row before would be
    // noticed.
    EXPECT_EQ(scan_stat, r.stat);
  }
}

TEST(ScanmString, QuotedAndBareTexts) {
  struct row {
    const char* text;
    std::uint16_t options;
    const char* result;
    std::ptrdiff_t advance;
    std::uint16_t stat;
  };
  const row rows[] = {
      {"abc def", 0, "abc", 3, 0},
      {"abc\tdef", 0, "abc", 3, 0},
      {"\"a b#c\" rest", 0, "a b#c", 7, 0},
      {"  \"x\"", SCAN_SKIP_BLANKS, "x", 5, 0},
      {"\"open\nnext", 0, "open", 5, SCAN_QUOTE_MISSING},
      {"\"open\nnext", SCAN_QUOTE_OPTIONAL, "open", 5, 0},
      {"\"\"", 0, "", 2, SCAN_NOTHING_FOUND},
      {"\n", 0, "", 0, SCAN_NOTHING_FOUND},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    char destination[32];
    const char* p = r.text;
    // With a destination given, the return value is that same pointer and nothing has to be freed.
    EXPECT_EQ(scanm_string(&p, destination, r.options), destination);
    EXPECT_STREQ(destination, r.result);
    EXPECT_EQ(p - r.text, r.advance);
    // scan_len counts all characters passed over, including skipped blanks and quotes: two blanks
    // and "x" in its quotes make 5, though the text has one character.
    EXPECT_EQ(scan_len, r.advance);
    EXPECT_EQ(scan_stat, r.stat);
  }
  const char* p = "\"two words\"";
  // Without a destination the text is allocated, and the caller has to release it with ffree. The
  // lengths remain readable afterwards: 9 for the text, 11 with its two quotes.
  ffree(scanm_string(&p, nullptr, 0));
  EXPECT_EQ(scan_string_len, 9);
  EXPECT_EQ(scan_len, 11);
}

TEST(ScanmString, DestinationOfItsOwn) {
  const char* text = "allocated";
  char* copy = scanm_string(&text, nullptr, 0);
  EXPECT_STREQ(copy, "allocated");
  ffree(copy);
  // The longest text the scanner's own buffer can hold, as one place is needed for the terminating
  // NUL.
  const std::string longest(SCAN_BUFFER_SIZE - 1, 'z');
  const char* p = longest.c_str();
  char* first = scanm_string(&p, nullptr, SCAN_OWN_BUFFER);
  EXPECT_EQ(first, std::string(longest));
  p = "short";
  // Compares addresses, not texts. The buffer belongs to the scanner and is overwritten by each
  // such call, so a caller must copy what it wants to keep and must not free it.
  EXPECT_EQ(scanm_string(&p, nullptr, SCAN_OWN_BUFFER), first);  // the same buffer again
}

// A digit has to be below the radix, and letters count from 10 in either case. "1012" in radix 2
// stops at the 2 and gives 5, "Zz" in radix 36 gives 35 * 36 + 35 = 1295, and "9" in radix 8 has
// no digit at all.
TEST(ScanmU32Radix, DigitsOfEveryRadix) {
  struct row {
    const char* text;
    std::uint16_t radix;
    std::uint32_t number;
    std::ptrdiff_t advance;
  };
  const row rows[] = {
      {"ffG", 16, 255, 2}, {"FF", 16, 255, 2}, {"1012", 2, 5, 3}, {"Zz", 36, 36 * 35 + 35, 2},
      {"9", 8, 0, 0},      {"777", 8, 511, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    // The value starts at 99 so that the row without a digit proves that it is set to 0 and not
    // just left alone.
    scanm_radix_record record{r.text, r.radix, 0, 99};
    EXPECT_EQ(scanm_U32_radix(&record), r.number);
    EXPECT_EQ(record.value, r.number);
    EXPECT_EQ(record.position - r.text, r.advance);
  }
}

TEST(ScannerFailures, MessagesAndStatuses) {
  struct row {
    const char* name;
    // A plain function pointer is enough, because the lambdas below capture nothing and make their
    // own input.
    void (*call)();
    int status;
    const char* err;
  };
  const row rows[] = {
      {"U32 without digit",
       [] {
         const char* p = "x";
         scanm_U32(&p, SCAN_FATAL);
       },
       44, "scanm_U32: not a single digit found\n"},
      {"missing quote",
       [] {
         const char* p = "\"abc";
         scanm_string(&p, nullptr, SCAN_FATAL);
       },
       44, "scanm_string: missing double quote\n"},
      {"empty text",
       [] {
         const char* p = "\"\"";
         char destination[8];
         scanm_string(&p, destination, SCAN_FATAL);
       },
       44, "scanm_string: no string found\n"},
      {"own buffer too short",
       [] {
         // Exactly SCAN_BUFFER_SIZE characters, one more than fits beside the terminating NUL; the
         // message gives this length as 100.
         const std::string text(SCAN_BUFFER_SIZE, 'q');
         const char* p = text.c_str();
         scanm_string(&p, nullptr, SCAN_OWN_BUFFER);
       },
       32, "scanm_string: buf too short (strlen=100)\n"},
      {"radix 1",
       [] {
         // The accepted radixes run from 2 to 36, so 1 and 37 are the nearest ones refused, even
         // without SCAN_FATAL.
         scanm_radix_record record{"1", 1, 0, 0};
         scanm_U32_radix(&record);
       },
       43, "scanm_U32_radix: radix = 1\n"},
      {"radix 37",
       [] {
         scanm_radix_record record{"1", 37, 0, 0};
         scanm_U32_radix(&record);
       },
       43, "scanm_U32_radix: radix = 37\n"},
      {"radix without digit",
       [] {
         // In radix 16 the letter g would stand for 16, the first value that is no digit.
         scanm_radix_record record{"g", 16, SCAN_FATAL, 0};
         scanm_U32_radix(&record);
       },
       44, "scanm_U32_radix: not a single digit found\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const child_result result = run_in_child(r.call);
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.err, r.err);
    EXPECT_EQ(result.out, "");
  }
}

// All characters of a section, -1 excluded, as the section reader hands them out.
std::string section_text(const std::string& path, const char* name) {
  if (readsect_init(path.c_str(), name) != 0) return "<not found>";
  std::string text;
  // The result is kept in an int so that the end mark -1 differs from a byte 0xFF. Reading up to
  // -1 also frees the reader for the next readsect_init; stopping earlier would leave it in use.
  for (int c = readsect_get_chr(); c != -1; c = readsect_get_chr()) text += static_cast<char>(c);
  return text;
}

TEST(SectionReader, FindsSectionsAndEndsAtTheNextHeader) {
  // A null section name stands for the start of the file, read up to the first header.
  struct row {
    const char* name;
    std::string contents;
    const char* section;
    std::string text;
  };
  const row rows[] = {
      {"second section", "[A]\na=1\n[B] tail\nb=2\n[C]\n", "B", "b=2\n"},
      {"carriage returns dropped", "[A]\r\na=1\r\nx\ry\r\n", "A", "a=1\nxy\n"},
      {"bracket inside a line", "[A]\na[1]=2\n[B]\n", "A", "a[1]=2\n"},
      {"whole file", "x\n[A]\n", nullptr, "x\n"},
      {"name is a prefix of the header", "[AB]\nab\n[A]\na\n", "A", "a\n"},
      {"header is a prefix of the name", "[A]\na\n[AB]\nab\n", "AB", "ab\n"},
      {"case matters", "[a]\nx\n", "A", "<not found>"},
      {"header on the last line", "[A]", "A", "<not found>"},
      {"section runs to the end", "[A]\nlast", "A", "last"},
      {"line after a broken header is no header", "[A\n[A]\nx\n", "A", "<not found>"},
      {"empty name", "[]\nx\n", "", "x\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(section_text(test::write_config(r.contents), r.section), r.text);
  }
  // A file that cannot be opened is answered with -1 and does not end the process, and the read
  // after it shows that the section reader is not left in use.
  EXPECT_EQ(readsect_init("/nonexistent/landloom.ini", nullptr), -1);
  EXPECT_EQ(section_text(test::write_config("free again\n"), nullptr), "free again\n");
}

TEST(SectionReader, OutOfOrderUseEndsTheProcess) {
  const std::string path = test::write_config("[A]\nx\n");
  // Run in children because wrong order ends the process, and so that the half-read section below
  // does not block the reader of this process.
  child_result r = run_in_child([] { readsect_get_chr(); });
  EXPECT_EQ(r.status, 42);
  EXPECT_EQ(r.err, "readsect_get_chr: not initialized\n");
  r = run_in_child([&] {
    readsect_init(path.c_str(), "A");
    // The first call succeeded and its section has not been read to the end, so the second one is
    // refused even for the same file and name.
    readsect_init(path.c_str(), "A");
  });
  EXPECT_EQ(r.status, 42);
  EXPECT_EQ(r.err, "readsect_init: already in use\n");
}

}  // namespace
}  // namespace landloom
