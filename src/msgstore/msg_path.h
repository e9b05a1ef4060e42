#pragma once
// How a folder and a message number become the message's file name. The store joins a
// folder by its own rule rather than the program's usual folder + "\" + name.

#include <string_view>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"

namespace tolvex {

// The folder with a backslash added when it is longer than three characters and does not
// already end in one: "C:\" and "C:" (drive roots) and short relative names stay as given.
Text255 MsgFolderPrefix(const Text255& folder);

// The letter case of a message file's extension.
enum class MsgNameCase { kUpper, kLower };  // ".MSG", ".msg"

// The case of a message file's name: lower only when it ends in exactly ".msg", since
// that is the one spelling Linux tossers look for; anything else is a DOS name.
MsgNameCase MsgNameCaseOf(std::string_view file_name);

// Prefix, the decimal number without leading zeros, then ".MSG" (or ".msg"); kept to 255
// characters.
Text255 MsgFilePath(const Text255& folder, MsgNumber number);
Text255 MsgFilePath(const Text255& folder, MsgNumber number, MsgNameCase name_case);

}  // namespace tolvex
