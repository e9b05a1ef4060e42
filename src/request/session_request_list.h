#pragma once
// The request a calling system sends in its session: a text file, one request per line
// ended by CR, LF or CR LF: a file name (which may hold the wildcards * and ?), then in
// any order "!password" and "+time" (only files newer than the Unix time) or "-time" (up
// to and including it). "name!password", as a netmail request writes it, is read too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

enum class TimeCondition { kAny, kNewerThan, kUpTo };

struct SessionRequestLine {
  std::string Name;
  std::string Password;  // for this line only; empty when none was given
  TimeCondition Time = TimeCondition::kAny;
  std::int64_t Since = 0;  // Unix seconds, for kNewerThan and kUpTo
  bool operator==(const SessionRequestLine&) const = default;
};

// Every line that names something, in order; blank lines are passed over. A 0x1A byte
// ends the list, as in any DOS text. A time that is not a number is passed over, and the
// line is answered as a plain request; other unknown words after the name are passed
// over too.
std::vector<SessionRequestLine> ParseSessionRequestList(std::string_view text);

// Whether a requested name may be looked up at all: not empty, no path separator, no
// drive, no "..", no control byte. Anything else could reach outside the areas' folders.
bool IsPlainFileName(std::string_view name);

// Whether a name holds * or ?.
bool HasWildcard(std::string_view name);

// Whether `name` matches `pattern` (both already in capitals): * stands for any run of
// characters, ? for any one.
bool MatchesPattern(std::string_view pattern, std::string_view name);

}  // namespace tolvex
