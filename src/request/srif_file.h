#pragma once
// The file a mailer hands a session's request over in: one keyword and its value per
// line (Sysop, AKA, RequestList, ResponseList, RemoteStatus, SystemStatus, CallerID and
// others). Keywords are read regardless of case; unknown ones are passed over, since each
// mailer adds its own.

#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

struct SrifFile {
  std::string Sysop;              // what the caller declared: never authenticated
  std::vector<std::string> Akas;  // the caller's addresses in the order given, "@domain" kept
  std::string RequestList;        // the received request file
  std::string ResponseList;       // where the list of files to send goes
  bool Protected = false;         // RemoteStatus PROTECTED: the session had a password
  bool Listed = false;            // SystemStatus LISTED
  std::string CallerId;
};

struct SrifParse {
  bool ok = false;
  SrifFile file;
  std::string problem;  // when not ok: what is missing or wrong, for a stderr line
};

// Lines end at LF; CRs are dropped wherever they stand. A keyword is separated from its
// value by blanks or tabs, and trailing blanks are not part of the value. AKA, RequestList
// and ResponseList must be there, and a path holding a NUL byte is refused.
SrifParse ParseSrif(std::string_view text);

}  // namespace tolvex
