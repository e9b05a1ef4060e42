#pragma once
// The message viewer: stored netmail messages shown as plain UTF-8 text for a sysop. A
// folder is listed one line per message in number order; a message file is shown whole,
// its header fields and then its body, code page 437 turned into UTF-8 and control bytes
// drawn as the DOS screen draws them, so nothing a remote system wrote reaches the
// terminal raw.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "msgstore/msg_header.h"

namespace tolvex::viewer {

// A message as stored: the header, and the body with its NULs dropped, as the program
// itself reads it.
struct StoredMessage {
  MsgHeader header;
  std::string body;
};

// Reads the message file at path (a DOS path such as C:\FD\MAIL\12.MSG, or a host path).
// False with a reason when it cannot be opened or read, or is shorter than a header.
bool LoadMessage(std::string_view path, StoredMessage* message, std::string* problem);

// The names of the attribute bits set, lowest bit first, one blank between; empty for 0.
std::string AttributeNames(std::uint16_t attribute);

// "zone:net/node.point"
std::string AddressText(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point);

// One line of a folder listing, without its line end:
// number, date, from and its address, "->", to and its address, [attributes], subject.
std::string ListLine(MsgNumber number, const MsgHeader& header);

// The body as lines of UTF-8: CR ends a line (an LF right after it belongs to the line
// end), a line that starts with 0x01 is a kludge line shown as "^A" and the rest, every
// other byte through the code page 437 glyphs. Each line ends with "\n".
std::string BodyText(std::string_view body);

// The whole message: a title line naming path, the header fields, a rule, the body.
std::string MessageText(std::string_view path, const StoredMessage& message);

// True when path names a folder that can be listed.
bool IsFolder(std::string_view path);

// The numbers of the messages of a folder, ascending, each once.
std::vector<MsgNumber> FolderMessageNumbers(std::string_view folder);

// The command: each argument that is a folder is listed (and with --all its messages
// are then shown whole), each other argument is shown as a message file. Problems go to
// err, one line each. Returns the exit status: 0, 1 when a message could not be read,
// 2 for a usage error.
int RunViewer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tolvex::viewer
