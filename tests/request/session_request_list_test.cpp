// The request lines a calling system sends in its session, and the rules for the names in
// them: plain names only, and wildcards matched regardless of case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request/session_request_list.h"

namespace tolvex {

// Stays outside the unnamed namespace, in that of SessionRequestLine, so that GoogleTest finds it
// by the argument's type. PrintToString shows a NUL in a name as an escape instead of writing the
// raw byte.
void PrintTo(const SessionRequestLine& l, std::ostream* out) {
  *out << "{" << ::testing::PrintToString(l.Name) << " !" << l.Password << " " << static_cast<int>(l.Time) << " "
       << l.Since << "}";
}

namespace {

struct LineCase {
  const char* name;
  std::string text;
  std::vector<SessionRequestLine> lines;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }


SessionRequestLine Plain(std::string name, std::string password = "") {
  return {std::move(name), std::move(password), TimeCondition::kAny, 0};
}

class RequestLinesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RequestLinesTest, ReadsEachLine) {
  EXPECT_EQ(ParseSessionRequestList(GetParam().text), GetParam().lines);
}

using T = TimeCondition;
// A password may stand apart or directly after the name, and a plus or minus before the number
// picks newer than or up to. Words that are neither are passed over and the name is kept. Byte 1A
// ends the list, whereas a NUL does not even end the name: that text is 7 bytes of name and 2 of
// line end, hence 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestLinesTest,
    ::testing::Values(
        LineCase{"CrLf", "A.ZIP\r\nB.ZIP\r\n", {Plain("A.ZIP"), Plain("B.ZIP")}},
        LineCase{"LfAndCrAlone", "A.ZIP\nB.ZIP\rC.ZIP", {Plain("A.ZIP"), Plain("B.ZIP"), Plain("C.ZIP")}},
        LineCase{"BlankLinesPassedOver", "\r\n  \r\nA.ZIP\r\n\r\n", {Plain("A.ZIP")}},
        LineCase{"PasswordThenTime", "A.ZIP !Secret +1700000000\r\n", {{"A.ZIP", "Secret", T::kNewerThan, 1700000000}}},
        LineCase{"TimeThenPassword", "A.ZIP -1700000000 !pw\r\n", {{"A.ZIP", "pw", T::kUpTo, 1700000000}}},
        LineCase{"NetmailStylePassword", "MEMBERS.TXT!sesame\r\n", {Plain("MEMBERS.TXT", "sesame")}},
        LineCase{"PasswordForItsLineOnly", "A.ZIP !pw\r\nB.ZIP\r\n", {Plain("A.ZIP", "pw"), Plain("B.ZIP")}},
        LineCase{"TimeNotANumber", "A.ZIP +soon\r\n", {Plain("A.ZIP")}},
        LineCase{"UnknownWordsPassedOver", "A.ZIP extra words\r\n", {Plain("A.ZIP")}},
        LineCase{"TabsSeparate", "A.ZIP\t!pw\r\n", {Plain("A.ZIP", "pw")}},
        LineCase{"EndOfFileByte", "A.ZIP\r\n\x1A" "B.ZIP\r\n", {Plain("A.ZIP")}},
        LineCase{"NulBytesStayInTheName", std::string("A\0B.ZIP\r\n", 9), {Plain(std::string("A\0B.ZIP", 7))}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(RequestLinesTest, TenThousandLinesAreAllRead) {
  std::string text;
  // Numbers run from 0, so the last of the 10000 names is F9999.ZIP; a limit on lines would show
  // in the count.
  for (int i = 0; i < 10000; ++i) text += "F" + std::to_string(i) + ".ZIP\r\n";
  std::vector<SessionRequestLine> lines = ParseSessionRequestList(text);
  ASSERT_EQ(lines.size(), 10000u);
  EXPECT_EQ(lines.back().Name, "F9999.ZIP");
}

TEST(PlainFileNameTest, RefusesWhatCouldReachOutsideTheAreas) {
  for (const char* name : {"FILE.ZIP", "*.ZIP", "A?C.TXT", "readme", "x!y"}) EXPECT_TRUE(IsPlainFileName(name)) << name;
  // Two dots are refused even inside a name, as in A..B, and so are separators, a drive's colon,
  // control bytes and an empty name. std::string is used here because a char pointer would end
  // A\0B at its NUL and test plain A instead.
  for (std::string name : {std::string(""), std::string("..\\..\\X"), std::string("../etc/passwd"),
                           std::string("/etc/passwd"), std::string("C:FILE.ZIP"), std::string("A\\B"),
                           std::string(".."), std::string("A..B"), std::string("A\0B", 3), std::string("A\x7F"),
                           std::string("A\tB")}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

TEST(MatchesPatternTest, StarAndQuestionMark) {
  // A star may have to give up its first fit. For A*B against AXXBXB, stopping at the first B
  // leaves XB unread, so the star must take XXBX. In *A?BXXAYB the star and question mark belong
  // to the name and are ordinary characters there.
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.TXT", "FIDOFAQ.TXT", true}, {"*.TXT", "FIDOFAQ.ZIP", false}, {"FIDO*", "FIDOFAQ.TXT", true},
      {"*", "", true},                {"?", "", false},               {"???.ZIP", "ABC.ZIP", true},
      {"???.ZIP", "ABCD.ZIP", false}, {"*A*B*", "XAYBZ", true},       {"*A*B*", "XBYAZ", false},
      {"A*B", "AB", true},            {"A*B", "AXXBXB", true},        {"A*B", "AXXBX", false},
      {"**.TXT", "X.TXT", true},      {"FILE", "FILE", true},         {"FILE", "FILES", false},
      {"*A?B", "*A?BXXAYB", true},    {"*", "*", true},               {"*X", "*Y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  EXPECT_TRUE(HasWildcard("A*"));
  EXPECT_TRUE(HasWildcard("A?"));
  EXPECT_FALSE(HasWildcard("A.ZIP"));
}

}  // namespace
}  // namespace tolvex
