#include "request/requester_identification.h"

#include "common/text_helpers.h"
#include "console/status_console.h"
#include "request/crc32.h"
#include "request/delivery_log.h"

namespace tolvex {
namespace {

bool PasswordMatches(const MsgHeader& request, const UserRecord& user) {
  // Names compare exactly, letter case included; only the password is taken in capitals.
  if (request.FromUserName.View() != user.UserName()) return false;
  std::string password = UpperCaseText(request.Subject.View());
  return Crc32Update(0xFFFFFFFFu, password) == user.PasswordCrc();
}

void ShowResultStart() {
  MoveCursor(1, kStatusLine);
  ClearToEndOfLine();
  SetForeground(7);
  WriteText(kStepMarker);
}

}  // namespace

void IdentifyRequester(RequestContext& context, std::int32_t default_security) {
  context.RequesterMatched = false;
  MoveCursor(1, kStatusLine);
  ClearToEndOfLine();
  WriteText("Current User: ");
  context.UserIndex = -1;
  while (!context.Users.AtEnd() && !context.RequesterMatched) {
    ++context.UserIndex;
    UserRecord user = context.Users.ReadNext();
    MoveCursor(15, kStatusLine);
    ClearToEndOfLine();
    SetForeground(14);
    WriteText(user.UserName());
    if (PasswordMatches(*context.Request, user)) {
      context.SecurityLevel = user.Security();
      ShowResultStart();
      WriteText("Password match for ");
      WriteText(user.UserName());
      WriteText(" using Security ");
      WriteNumber(user.Security());
      context.Requester = user;
      context.RequesterMatched = true;
    }
  }
  if (!context.RequesterMatched) {
    context.SecurityLevel = default_security;
    ShowResultStart();
    WriteText("No User/Password Match - using default Security ");
    WriteNumber(context.SecurityLevel);
  }
  LogRequesterSettled(context);
}

}  // namespace tolvex
