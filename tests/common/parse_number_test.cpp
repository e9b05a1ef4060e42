#include <gtest/gtest.h>

#include "common/text_helpers.h"

namespace tolvex {
namespace {

struct ParseCase {
  const char* text;
  bool ok;
  std::int32_t value;
};

TEST(ParseNumberTest, AcceptsOnlyWholeNumbersWithinThirtyTwoBits) {
  const ParseCase cases[] = {
      {"100", true, 100},
      {"+25", true, 25},
      {"-5", true, -5},
      {"   42", true, 42},        // leading blanks skipped
      {"007", true, 7},
      {"$20", true, 32},
      {"$ff", true, 255},         // hex letters in either case
      {"$FF", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},    // two's complement
      {"$80000000", true, INT32_MIN},
      {"$000000010", true, 16},   // leading zeros do not count against the 32 bits
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},   // one past the largest
      {"-2147483649", false, 0},
      {"$100000000", false, 0},   // more than 32 bits
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"100x", false, 0},         // trailing junk
      {"100 ", false, 0},         // a trailing blank is junk too
      {"abc", false, 0},
      {"1 2", false, 0},
      {"$G", false, 0},
      {"\t5", false, 0},          // only blanks are skipped
      {"--5", false, 0},
  };
  for (const ParseCase& c : cases) {
    ParsedNumber parsed = ParseNumber(c.text);
    EXPECT_EQ(parsed.ok, c.ok) << "'" << c.text << "'";
    EXPECT_EQ(parsed.value, c.value) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace tolvex
