#include <gtest/gtest.h>

#include "common/bounded_text.h"
#include "common/text_helpers.h"

namespace tolvex {
namespace {

TEST(BoundedTextTest, AssignKeepsTheFirstCharactersAndAppendDropsTheRest) {
  BoundedText<5> text("abcdefgh");
  EXPECT_EQ(text.View(), "abcde");
  text = "ab";
  text.Append("cdefg");
  EXPECT_EQ(text.View(), "abcde");
  EXPECT_TRUE(text.Full());
  text.Append('z');
  EXPECT_EQ(text.Length(), 5u);

  // Bytes, not characters: a UTF-8 sequence is cut in the middle like anything else.
  BoundedText<3> bytes("a\xC3\xA9z");
  EXPECT_EQ(bytes.View(), "a\xC3\xA9");
  BoundedText<2> cut(bytes);
  EXPECT_EQ(cut.View(), "a\xC3");

  Text255 full(std::string(300, 'x'));
  EXPECT_EQ(full.Length(), 255u);
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(Text255(with_nul).Length(), 3u);
}

TEST(TextHelpersTest, TwoDigitTextPadsOnlySingleDigits) {
  EXPECT_EQ(TwoDigitText(0).View(), "00");
  EXPECT_EQ(TwoDigitText(9).View(), "09");
  EXPECT_EQ(TwoDigitText(10).View(), "10");
  EXPECT_EQ(TwoDigitText(65535).View(), "65535");
}

TEST(TextHelpersTest, UpperCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCaseText(std::string_view("readme.txt!\x81\xE9 z")), "README.TXT!\x81\xE9 Z");
  EXPECT_EQ(UpperCaseText(BoundedText<6>("tolvex")).View(), "TOLVEX");
}

TEST(TextHelpersTest, StripTrailingBackslashRemovesOneAtMost) {
  EXPECT_EQ(StripTrailingBackslash(std::string_view("C:\\FD\\\\")), "C:\\FD\\");
  EXPECT_EQ(StripTrailingBackslash(std::string_view("C:\\FD")), "C:\\FD");
  EXPECT_EQ(StripTrailingBackslash(std::string_view("")), "");
  EXPECT_EQ(StripTrailingBackslash(std::string_view("\\")), "");
  EXPECT_EQ(StripTrailingBackslash(std::string_view("C:/FD/")), "C:/FD/");
}

}  // namespace
}  // namespace tolvex
