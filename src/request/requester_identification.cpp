#include "request/requester_identification.h"

#include "common/text_helpers.h"
#include "console/status_console.h"
#include "request/crc32.h"
#include "request/request_log_lines.h"

namespace tolvex {
namespace {

bool PasswordMatches(const MsgHeader& request, const UserAccount& user) {
  // Names compare exactly, letter case included; only the password is taken in capitals.
  if (request.FromUserName.View() != user.name) return false;
  std::string password = UpperCaseText(request.Subject.View());
  return Crc32Update(0xFFFFFFFFu, password) == user.password_crc;
}

void ShowResultStart() {
  MoveCursor(1, kStatusLine);
  ClearToEndOfLine();
  SetForeground(7);
  WriteText(kStepMarker);
}

constexpr int kUserColumn = 15;
// A longer name wraps past column 80, and the log takes the row as it is left.
constexpr std::size_t kNameFitsRow = kScreenColumns - kUserColumn;

void ShowCurrentUser(std::string_view name) {
  MoveCursor(kUserColumn, kStatusLine);
  ClearToEndOfLine();
  SetForeground(14);
  WriteText(name);
}

// The status line names each account as it is read. Off a live terminal only the row as
// it is left can be seen, and each name there wipes the one before it: so a name that
// fits the row waits to be shown until the next stands in for it. The blank after a name
// takes the colour that the name before it set, which is set again.
class CurrentUserLine {
 public:
  void Read(std::string_view name, bool settles) {
    deferred_ = !live_ && !settles && name.size() <= kNameFitsRow;
    if (deferred_) {
      deferred_name_.assign(name);
      deferred_first_ = first_;
    } else {
      Show(name, first_);
    }
    first_ = false;
  }
  // Before anything that may end the run, the screen shows what it would have.
  void Catch() {
    if (deferred_) Show(deferred_name_, deferred_first_);
    deferred_ = false;
  }

 private:
  void Show(std::string_view name, bool first) {
    if (!live_ && !first) SetForeground(14);
    ShowCurrentUser(name);
  }
  const bool live_ = CurrentConsoleMode() == ConsoleMode::kTerminal;
  bool first_ = true;
  bool deferred_ = false;
  bool deferred_first_ = false;
  std::string deferred_name_;
};

}  // namespace

void IdentifyRequester(RequestContext& context, std::int32_t default_security) {
  context.RequesterMatched = false;
  MoveCursor(1, kStatusLine);
  ClearToEndOfLine();
  WriteText("Current User: ");
  context.UserIndex = -1;
  context.Users.Rewind();
  CurrentUserLine line;
  while (!context.RequesterMatched) {
    if (!context.Users.NextAccountKept()) line.Catch();  // a read may fail and end the run
    if (context.Users.AtEnd()) break;
    ++context.UserIndex;
    UserAccount user = context.Users.ReadNextAccount();
    const bool matches = PasswordMatches(*context.Request, user);
    line.Read(user.name, matches);
    if (matches) {
      context.SecurityLevel = user.security;
      ShowResultStart();
      WriteText("Password match for ");
      WriteText(user.name);
      WriteText(" using Security ");
      WriteNumber(user.security);
      context.RequesterName.assign(user.name);
      context.RequesterMatched = true;
    }
  }
  line.Catch();
  if (!context.RequesterMatched) {
    context.SecurityLevel = default_security;
    ShowResultStart();
    WriteText("No User/Password Match - using default Security ");
    WriteNumber(context.SecurityLevel);
  }
  LogRequesterSettled(context);
}

}  // namespace tolvex
