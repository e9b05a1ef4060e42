// The session request list on arbitrary bytes: every line read names something without a
// blank or a line end, no more lines than the text has, a plain file name is one that
// cannot leave its folder, and the wildcard match agrees with a plain recursive one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_helpers.h"
#include "fuzz_support.h"
#include "request/session_request_list.h"

namespace tolvex::fuzz {
namespace {

// The textbook definition, for short texts only (it is exponential).
bool Reference(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') return Reference(pattern.substr(1), name) || (!name.empty() && Reference(pattern, name.substr(1)));
  if (name.empty()) return false;
  return (pattern[0] == '?' || pattern[0] == name[0]) && Reference(pattern.substr(1), name.substr(1));
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = ToView(data, size);
  const auto lines = tolvex::ParseSessionRequestList(text);
  std::size_t breaks = 0;
  for (char c : text) breaks += c == '\r' || c == '\n';
  Check(lines.size() <= breaks + 1, "no more lines than the text has");
  for (const tolvex::SessionRequestLine& line : lines) {
    Check(!line.Name.empty(), "every line read names something");
    Check(line.Name.find_first_of(" \t\r\n\x1A") == std::string::npos, "a name holds no blank, line end or end byte");
    Check(line.Password.find_first_of(" \t\r\n\x1A") == std::string::npos, "a password holds no blank or line end");
    Check(line.Since >= 0, "a time is not negative");
    if (tolvex::IsPlainFileName(line.Name)) {
      Check(line.Name.find_first_of("/\\:") == std::string::npos && line.Name.find("..") == std::string::npos,
            "a plain file name has no path, drive or ..");
      for (char c : line.Name) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "nor a control byte");
    }
  }
  // The input as a pattern and a name, split at its first NUL.
  const std::size_t split = text.find('\0');
  if (split != std::string_view::npos && text.size() < 24) {
    const std::string pattern = tolvex::UpperCaseText(text.substr(0, split));
    const std::string name = tolvex::UpperCaseText(text.substr(split + 1));
    Check(tolvex::MatchesPattern(pattern, name) == Reference(pattern, name), "the match agrees with the reference");
  }
  return 0;
}
