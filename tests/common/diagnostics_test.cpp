#include "common/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvex {
namespace {

TEST(EscapeRemoteTextTest, ControlBytesHighBytesAndBackslashes) {
  struct Case {
    std::string text;
    Backslashes backslashes;
    std::string escaped;
  } cases[] = {
      {"Ann Smith", Backslashes::kDoubled, "Ann Smith"},
      {"\x1B[2J\x07", Backslashes::kDoubled, "\\x1B[2J\\x07"},
      {std::string("a\0b", 3), Backslashes::kDoubled, "a\\x00b"},
      {"\x7F\x1F", Backslashes::kDoubled, "\\x7F\\x1F"},
      {"J\x81rgen \xFE", Backslashes::kDoubled, "J\xC3\xBCrgen \xE2\x96\xA0"},  // CP437 u-umlaut, square
      {"\\x1B", Backslashes::kDoubled, "\\\\x1B"},  // a name cannot fake an escape
      {"C:\\RA\\FILES.RA", Backslashes::kKept, "C:\\RA\\FILES.RA"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeRemoteText(c.text, c.backslashes), c.escaped) << c.escaped;
}

}  // namespace
}  // namespace tolvex
