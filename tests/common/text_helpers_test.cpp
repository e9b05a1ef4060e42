#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "common/bounded_text.h"
#include "common/text_helpers.h"

namespace tolvex {
namespace {

// Every cut is a call that can be seen: nothing unbounded turns into a bounded text by
// itself, and neither does a larger bounded text into a smaller one.
static_assert(!std::is_convertible_v<std::string, Text255>);
static_assert(!std::is_convertible_v<std::string_view, Text255>);
static_assert(!std::is_constructible_v<Text255, std::string>);
static_assert(!std::is_constructible_v<Text255, std::string_view>);
static_assert(!std::is_convertible_v<Text255, BoundedText<35>>);
static_assert(std::is_convertible_v<BoundedText<35>, Text255>);

TEST(BoundedTextTest, AssignKeepsTheFirstCharactersAndAppendDropsTheRest) {
  BoundedText<5> text = BoundedText<5>::Cut("abcdefgh");
  EXPECT_EQ(text.View(), "abcde");
  text = "ab";
  text.Append("cdefg");
  EXPECT_EQ(text.View(), "abcde");
  EXPECT_TRUE(text.Full());
  text.Append('z');
  EXPECT_EQ(text.Length(), 5u);

  // Bytes, not characters: a UTF-8 sequence is cut in the middle like anything else.
  BoundedText<3> bytes = BoundedText<3>::Cut("a\xC3\xA9z");
  EXPECT_EQ(bytes.View(), "a\xC3\xA9");
  BoundedText<2> cut = BoundedText<2>::Cut(bytes);
  EXPECT_EQ(cut.View(), "a\xC3");

  Text255 full = Text255::Cut(std::string(300, 'x'));
  EXPECT_EQ(full.Length(), 255u);
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(Text255::Cut(with_nul).Length(), 3u);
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
