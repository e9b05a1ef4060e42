/*
 * Builds a message's path from folder prefix, decimal number and extension, and reads the
 * extension's case back from a name.
 */
#include "msgstore/msg_path.h"

#include "common/text_helpers.h"

namespace tolvex {

Text255 MsgFolderPrefix(const Text255& folder) {
  Text255 prefix = folder;
  // "C:\MAIL" gains a backslash, "C:\" does not. Testing the length first keeps an empty folder
  // from being indexed.
  if (folder.Length() > 3 && folder[folder.Length() - 1] != '\\') prefix.Append('\\');
  return prefix;
}

MsgNameCase MsgNameCaseOf(std::string_view file_name) {
  bool lower = file_name.size() >= 4 && file_name.substr(file_name.size() - 4) == ".msg";
  return lower ? MsgNameCase::kLower : MsgNameCase::kUpper;
}

Text255 MsgFilePath(const Text255& folder, MsgNumber number) {
  return MsgFilePath(folder, number, MsgNameCase::kUpper);
}

Text255 MsgFilePath(const Text255& folder, MsgNumber number, MsgNameCase name_case) {
  Text255 path = MsgFolderPrefix(folder);
  path.Append(DecimalText(number));
  path.Append(name_case == MsgNameCase::kLower ? ".msg" : ".MSG");
  return path;
}

}  // namespace tolvex
