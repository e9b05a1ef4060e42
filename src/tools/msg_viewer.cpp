/*
 * Turns stored netmail messages into readable text and runs the command that prints them.
 * RunViewer sorts the arguments into options and paths, asks IsFolder about each path and hands it
 * to ListOneFolder or ShowOneFile. Both read through LoadMessage, which splits a file into a
 * decoded header and a body, and format the result with ListLine or MessageText. Header texts go
 * through Cp437ToUtf8 and bodies through BodyText on the way out. A message that fails to load is
 * reported on err and makes the exit status 1, while the remaining paths are still handled.
 */
#include "tools/msg_viewer.h"

#include <algorithm>
#include <array>
#include <span>
#include <sstream>

#include "common/bounded_text.h"
#include "common/text_helpers.h"
#include "common/cp437.h"
#include "common/program_version.h"
#include "msgstore/msg_listing.h"
#include "msgstore/msg_path.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"

namespace tolvex::viewer {
namespace {

constexpr char kUsage[] =
    "usage: tolvex-msg [--all] PATH...\n"
    "       tolvex-msg --help | --version\n"
    "  A PATH that is a folder is listed, one line per message in number order;\n"
    "  with --all each of its messages is then shown whole.\n"
    "  A PATH that is a message file (12.MSG) is shown whole: header, then body.\n"
    "  Paths are host paths, or DOS paths such as C:\\FD\\MAIL when TOLVEX_DRIVE_C\n"
    "  names the host folder of drive C:.\n"
    "Exit status: 0, 1 when a message could not be read, 2 for a usage error.\n";

// Bit by bit from the lowest; 0x0400 has no name of its own in the stored-message format.
constexpr std::array<const char*, 16> kAttributeNames = {
    "Private",
    "Crash",
    "Received",
    "Sent",
    "FileAttached",
    "InTransit",
    "Orphan",
    "KillSent",
    "Local",
    "Hold",
    "Reserved",
    "FileRequest",
    "ReturnReceiptRequest",
    "IsReturnReceipt",
    "AuditRequest",
    "FileUpdateRequest",
};

constexpr unsigned char kCr = 0x0D, kLf = 0x0A, kKludge = 0x01;
constexpr std::size_t kLongestMsgName = 9;  // "32767.MSG"

std::string Hex4(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

std::string NameAndAddress(std::string_view name, const std::string& address) {
  return Cp437ToUtf8(name) + " (" + address + ")";
}

std::string FromText(const MsgHeader& h) {
  return NameAndAddress(h.FromUserName.View(),
                        AddressText(h.OrigZone, h.OrigNet, h.OrigNode, h.OrigPoint));
}

std::string ToText(const MsgHeader& h) {
  return NameAndAddress(h.ToUserName.View(),
                        AddressText(h.DestZone, h.DestNet, h.DestNode, h.DestPoint));
}

// A folder ready for names to be put after it: always with a separator, so that a short
// relative name ("ab") is not run together with them as the DOS rule would; a host path
// (slashes only) gets a slash, so the paths shown read as the sysop typed them.
std::string FolderWithSeparator(std::string_view folder) {
  std::string text(folder);
  bool ends_with_separator = !text.empty() && (text.back() == '\\' || text.back() == '/');
  // A bare "C:" stays as it is, because "C:\" would mean the drive's root and no longer its
  // current folder.
  bool bare_drive = text.size() == 2 && text[1] == ':';
  bool host_style = text.find('/') != std::string::npos && text.find('\\') == std::string::npos;
  if (!ends_with_separator && !bare_drive) text += host_style ? '/' : '\\';
  return text;
}

// The file of message number in a folder ready for names: the store's own name for it,
// with the folder's separator kept.
std::string MessagePath(const std::string& folder, MsgNumber number) {
  if (!folder.empty() && folder.back() == '/') return folder + DecimalText(number) + ".MSG";
  // Cut drops nothing here, since ListOneFolder has already refused a folder that leaves no room
  // for the longest name.
  return MsgFilePath(Text255::Cut(folder), number).Str();
}

std::string MessageCount(std::size_t count) {
  if (count == 0) return "no messages";
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

std::string PaddedNumber(MsgNumber number) {
  std::string text = DecimalText(number);
  // The test also guards the subtraction, which is unsigned and would wrap for a text longer than
  // five characters; 12 becomes three blanks and "12".
  if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
  return text;
}

// Lists one folder; with show_all its messages follow whole. False when one was unreadable.
bool ListOneFolder(std::string_view path, bool show_all, std::ostream& out, std::ostream& err) {
  // The store's paths hold 255 characters; a cut one would name other files.
  std::string joined = FolderWithSeparator(path);
  // The separator is already counted, so a joined folder of 246 characters just fits (246 + 9 =
  // 255) and one of 247 is refused.
  if (joined.size() + kLongestMsgName > Text255::kCapacity) {
    err << "tolvex-msg: cannot list " << path << ": folder path too long\n";
    return false;
  }
  std::vector<MsgNumber> numbers = FolderMessageNumbers(joined);
  out << "Folder " << path << ": " << MessageCount(numbers.size()) << "\n";
  // With --all the loaded messages wait here until the list is complete, so their full texts
  // follow it and no file is read twice.
  std::vector<std::pair<std::string, StoredMessage>> readable;
  bool all_read = true;
  for (MsgNumber number : numbers) {
    std::string file = MessagePath(joined, number);
    StoredMessage message;
    std::string problem;
    if (!LoadMessage(file, &message, &problem)) {
      out << PaddedNumber(number) << "  (cannot be read)\n";
      err << "tolvex-msg: cannot read " << file << ": " << problem << "\n";
      all_read = false;
      continue;
    }
    out << ListLine(number, message.header) << "\n";
    // The move empties file and message, so the list line above has to be made first.
    if (show_all) readable.emplace_back(std::move(file), std::move(message));
  }
  for (const auto& [file, message] : readable) out << "\n" << MessageText(file, message);
  return all_read;
}

bool ShowOneFile(std::string_view path, std::ostream& out, std::ostream& err) {
  StoredMessage message;
  std::string problem;
  if (!LoadMessage(path, &message, &problem)) {
    err << "tolvex-msg: cannot read " << path << ": " << problem << "\n";
    return false;
  }
  out << MessageText(path, message);
  return true;
}

}  // namespace

// Clears message first and decodes only after the whole file is read and closed, so on every
// failure message is left empty and problem holds the reason.
bool LoadMessage(std::string_view path, StoredMessage* message, std::string* problem) {
  *message = StoredMessage();
  platform::RecordFile file;
  platform::IoStatus opened = file.OpenForReading(path, 1);
  if (!opened.ok()) {
    *problem = opened.failure().reason;
    return false;
  }
  std::string bytes;
  std::array<std::uint8_t, 4096> block;
  for (;;) {
    std::size_t count = 0;
    platform::IoStatus read = file.ReadSome(block, &count);
    if (!read.ok()) {
      *problem = "read failed: " + read.failure().reason;
      return false;
    }
    // A successful read of no bytes is the end of the file; a short read is not, and just adds its
    // count bytes.
    if (count == 0) break;
    bytes.append(reinterpret_cast<const char*>(block.data()), count);
  }
  platform::IoStatus closed = file.Close();
  if (!closed.ok()) {
    *problem = "close failed: " + closed.failure().reason;
    return false;
  }
  // The fixed-size span below would reach past the end of a shorter file. A file of exactly the
  // header's size passes and has an empty body.
  if (bytes.size() < kMsgHeaderSize) {
    *problem = "only " + std::to_string(bytes.size()) + " bytes, shorter than a message header (" +
               std::to_string(kMsgHeaderSize) + ")";
    return false;
  }
  auto head = std::span<const std::uint8_t, kMsgHeaderSize>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), kMsgHeaderSize);
  message->header = DecodeMsgHeader(head);
  // A NUL is skipped and does not end the body, so text behind one is kept: "AB", NUL, "CD"
  // becomes "ABCD".
  for (std::size_t i = kMsgHeaderSize; i < bytes.size(); ++i) {
    if (bytes[i] != '\0') message->body += bytes[i];
  }
  return true;
}

// A name's position in kAttributeNames is its bit number, so the table's order must not change:
// 0x0111 has bits 0, 4 and 8 and gives "Private FileAttached Local".
std::string AttributeNames(std::uint16_t attribute) {
  std::string names;
  for (std::size_t bit = 0; bit < kAttributeNames.size(); ++bit) {
    if (!(attribute & (1u << bit))) continue;
    if (!names.empty()) names += ' ';
    names += kAttributeNames[bit];
  }
  return names;
}

std::string AddressText(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

std::string ListLine(MsgNumber number, const MsgHeader& header) {
  return PaddedNumber(number) + "  " + Cp437ToUtf8(header.DateTime.View()) + "  " + FromText(header) +
         " -> " + ToText(header) + "  [" + AttributeNames(header.Attribute) + "]  " +
         Cp437ToUtf8(header.Subject.View());
}

// For example 0x01, "PID", CR, "Hi", CR, LF, "Yo" gives the lines "^APID", "Hi" and "Yo".
std::string BodyText(std::string_view body) {
  std::string out;
  bool line_start = true;
  for (std::size_t i = 0; i < body.size(); ++i) {
    auto c = static_cast<unsigned char>(body[i]);
    if (c == kCr) {
      out += '\n';
      // Only an LF straight after a CR is swallowed; a lone LF does not break the line but goes
      // through the glyph table. Two CRs in a row give an empty line.
      if (i + 1 < body.size() && static_cast<unsigned char>(body[i + 1]) == kLf) ++i;
      line_start = true;
      continue;
    }
    out += (line_start && c == kKludge) ? std::string_view("^A") : Cp437Glyph(c);
    line_start = false;
  }
  // Closes a last line that has no CR. After a final CR, or for an empty body, line_start is still
  // true and nothing is added.
  if (!line_start) out += '\n';
  return out;
}

std::string MessageText(std::string_view path, const StoredMessage& message) {
  const MsgHeader& h = message.header;
  std::string attributes = Hex4(h.Attribute);
  if (h.Attribute != 0) attributes += " " + AttributeNames(h.Attribute);
  std::string text;
  text += "==== " + std::string(path) + "\n";
  text += "From:       " + FromText(h) + "\n";
  text += "To:         " + ToText(h) + "\n";
  text += "Subject:    " + Cp437ToUtf8(h.Subject.View()) + "\n";
  text += "Date:       " + Cp437ToUtf8(h.DateTime.View()) + "\n";
  text += "Attribute:  " + attributes + "\n";
  text += "Other:      TimesRead " + std::to_string(h.TimesRead) + ", Cost " + std::to_string(h.Cost) +
          ", ReplyTo " + std::to_string(h.ReplyTo) + ", NextReply " + std::to_string(h.NextReply) + "\n";
  text += "==== body\n";
  text += BodyText(message.body);
  return text;
}

bool IsFolder(std::string_view path) {
  // FolderWithSeparator would turn an empty path into a lone backslash, and the search would then
  // look in the root.
  if (path.empty()) return false;
  platform::DirectorySearch search;
  return search.Begin(FolderWithSeparator(path) + "*", platform::EntryKinds::kAnyEntry);
}

std::vector<MsgNumber> FolderMessageNumbers(std::string_view folder) {
  // One listing, sorted: every message is shown, whatever order the folder lists them in.
  FolderMsgListing listing(Text255::Cut(folder));
  std::vector<MsgNumber> numbers;
  while (std::optional<std::string> name = listing.NextName()) {
    if (std::optional<MsgNumber> number = MsgNumberOfName(*name)) numbers.push_back(*number);
  }
  std::sort(numbers.begin(), numbers.end());
  // unique removes only equal neighbours, so the sort has to come first. Without this step, two
  // names that give the same number would list it twice.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// Arguments are read through before a path is touched, so --all counts wherever it stands before a
// "--", and --help or --version returns 0 even after paths.
int RunViewer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool show_all = false;
  bool options_done = false;
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (!options_done && (arg == "-h" || arg == "--help")) {
      out << kUsage;
      return 0;
    }
    if (!options_done && arg == "--version") {
      out << "tolvex-msg (" << kProgramTitle << ")\n";
      return 0;
    }
    if (!options_done && (arg == "-a" || arg == "--all")) {
      show_all = true;
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      err << "tolvex-msg: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    err << kUsage;
    return 2;
  }
  bool all_read = true;
  bool wrote = false;
  for (const std::string& path : paths) {
    // Collects one path's output, so the blank line between items is written only when there is
    // something on both sides; messages on err go out at once.
    std::ostringstream shown;
    if (path.empty()) {
      err << "tolvex-msg: an empty path names no message\n";
      all_read = false;
    } else if (IsFolder(path)) {
      // The call stands left of && so that it runs even when an earlier path failed; the other way
      // round, later paths would be skipped.
      all_read = ListOneFolder(path, show_all, shown, err) && all_read;
    } else {
      all_read = ShowOneFile(path, shown, err) && all_read;
    }
    if (shown.view().empty()) continue;
    if (wrote) out << "\n";  // one blank line between the things shown
    out << shown.view();
    wrote = true;
  }
  return all_read ? 0 : 1;
}

}  // namespace tolvex::viewer
