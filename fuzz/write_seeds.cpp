// Writes the seed corpus of every fuzz target, made by the board writer from the sample
// board and a few records bent the way damaged files are (length bytes of 255, counters
// about to wrap, messages cut short), so fuzzing starts from real files.
//   tolvex-fuzz-seeds DIR    writes DIR/<target>/<seed>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "bbsfiles/header_entry.h"
#include "tools/board_writer.h"
#include "tools/sample_board.h"

namespace {

using tolvex::board::BoardLayout;
using tolvex::board::FileBytes;

FileBytes Text(std::string_view text) { return FileBytes(text.begin(), text.end()); }

FileBytes Prefixed(std::uint8_t first, const FileBytes& rest) {
  FileBytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

FileBytes With(FileBytes bytes, std::size_t offset, std::uint8_t value, std::size_t count = 1) {
  for (std::size_t i = 0; i < count; ++i) bytes[offset + i] = value;
  return bytes;
}

FileBytes LittleEndian(std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 24)};
}

FileBytes Joined(FileBytes a, const FileBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Seeds by "<target>/<name>".
std::map<std::string, FileBytes> Seeds() {
  const tolvex::board::Board board = tolvex::board::SampleBoard();
  std::map<std::string, FileBytes> files = tolvex::board::BoardFiles(board);
  std::map<std::string, FileBytes> seeds;

  // Messages: the board's own, a bare header, a part header, one without a NUL anywhere.
  for (const auto& message : board.messages) {
    FileBytes bytes = files.at(BoardLayout::Message(message.file_name));
    seeds["message_reader/" + message.file_name] = bytes;
    seeds["request_extraction/" + message.file_name] = bytes;
  }
  const FileBytes request = files.at(BoardLayout::Message(board.messages.back().file_name));
  const FileBytes header(request.begin(), request.begin() + 190);
  seeds["message_reader/header-only"] = header;
  seeds["message_reader/part-header"] = FileBytes(request.begin(), request.begin() + 100);
  seeds["message_reader/no-nul"] = Joined(FileBytes(190, 'A'), FileBytes(300, 'b'));
  seeds["request_extraction/crlf-kludge-mid-line"] =
      Joined(header, Text("README.TXT\r\nFILE.ZIP!pw\r\n\r\nab\x01x\rcd\r--- \r\nAFTER.TXT\r"));
  seeds["request_extraction/long-line-no-cr"] = Joined(header, FileBytes(300, 'L'));

  // Record files: the selector byte, then the file (0x80 asks for the commercial edition).
  const FileBytes setup = files.at(BoardLayout::kSetup), config = files.at(BoardLayout::kConfig),
                  areas = files.at(BoardLayout::kAreas), users = files.at(BoardLayout::kUsers),
                  index = files.at(BoardLayout::Index(1)), headers = files.at(BoardLayout::Header(1)),
                  descriptions = files.at(BoardLayout::Description(1));
  seeds["record_readers/setup-fd"] = Prefixed(0, setup);
  seeds["record_readers/setup-fd-commercial-full-fields"] = Prefixed(0x80, With(With(setup, 9477, 'N', 71), 9619, 'S', 71));
  seeds["record_readers/config-ra"] = Prefixed(1, config);
  seeds["record_readers/config-ra-lengths-255"] = Prefixed(1, With(With(config, 995, 255), 3089, 255));
  seeds["record_readers/files-ra"] = Prefixed(2, areas);
  seeds["record_readers/files-ra-lengths-255"] = Prefixed(2, With(With(areas, 4, 255), 46, 255));
  seeds["record_readers/users-bbs"] = Prefixed(3, users);
  seeds["record_readers/users-bbs-length-255-counters-full"] = Prefixed(3, With(With(users, 0, 255), 464, 0xFF, 16));
  seeds["record_readers/index"] = Prefixed(4, index);
  seeds["record_readers/index-length-255"] = Prefixed(4, With(index, 0, 255));
  seeds["record_readers/header"] = Prefixed(5, headers);
  seeds["record_readers/header-length-255-count-full"] = Prefixed(5, With(With(headers, 72, 255), 69, 0xFF, 2));
  // A description: its offset, then the description file; one at a NUL, one past the end.
  tolvex::HeaderEntry first;
  std::copy(headers.begin(), headers.begin() + tolvex::HeaderEntry::kSize, first.bytes.begin());
  seeds["record_readers/description"] = Prefixed(6, Joined(LittleEndian(first.DescriptionOffset()), descriptions));
  seeds["record_readers/description-before-start"] = Prefixed(6, Joined(LittleEndian(-1), descriptions));
  seeds["record_readers/description-past-end"] =
      Prefixed(6, Joined(LittleEndian(static_cast<std::int32_t>(descriptions.size())), descriptions));

  const std::pair<const char*, const char*> numbers[] = {
      {"decimal", "100"},       {"negative", "-5"},           {"hex", "$20"},
      {"hex-all-ones", "  +$ffffFFFF"}, {"lowest", "-2147483648"}, {"above-highest", "2147483648"},
      {"hex-33-bits", "$100000000"}, {"trailing-letter", "12x"}, {"blank-after-sign", " - 7"},
  };
  for (const auto& [name, text] : numbers) seeds[std::string("parse_number/") + name] = Text(text);

  // Session requests: what binkd writes, another mailer's keywords, a request list.
  seeds["srif_file/binkd"] = Text(
      "Sysop Bea Requester\nAKA 2:200/20@fidonet\nAKA 2:200/21.4@fidonet\nBaud 115200\nTime -1\n"
      "RequestList /var/spool/ftn/inb/c95bec6a.req\nResponseList /var/spool/ftn/outb/00c80014.rsp\n"
      "RemoteStatus PROTECTED\nSystemStatus LISTED\nCallerID 127.0.0.1\nSessionType OTHER\n");
  seeds["srif_file/qico"] = Text(
      "SYSOP Someone\r\nAKA 1:2/3\r\nPassword pw\r\nOurAKA 2:280/5\r\nREQUESTLIST r.req\r\n"
      "RESPONSELIST o.rsp\r\nREMOTESTATUS UNPROTECTED\r\n");
  seeds["session_request_list/request"] = Text(
      "FIDOFAQ.TXT\r\nr*.txt\r\nWELCOME.TXT +1\r\nMEMBERS.TXT !sesame -1700000000\r\nNAME!pw\r\nFILES\r\n"
      "..\\..\\X\r\n");
  seeds["session_request_list/pattern"] = FileBytes{'*', 'A', '?', 'B', 0, 'X', 'A', 'Y', 'B'};

  // Paths below the sample board on C:, the two spellings of one folder on D:, and the
  // current folder; after a NUL, a name to match against the pattern before it.
  const std::pair<const char*, std::string_view> paths[] = {
      {"netmail-pattern", "C:\\FD\\MAIL\\*.MSG"},
      {"files-ra-lower-case", "c:/ra/files.ra"},
      {"header-file", "C:\\RA\\FDB\\HDR\\FDB1.HDR"},
      {"drive-relative", "C:FD"},
      {"two-spellings", "D:\\RA\\LOWER\\FILE.TXT"},
      {"up-and-down", "D:\\ra\\..\\RA\\upper"},
      {"request-list", "TEMP0.$$$"},
      {"semaphore", "C:\\FD\\FDRENUM.*"},
      {"unmapped-drive", "Q:\\NOWHERE"},
      {"match-bare-name", std::string_view("FDRENUM.*\0FDRENUM", 17)},
      {"match-message", std::string_view("*.MSG\0" "12.msg", 12)},
  };
  for (const auto& [name, path] : paths) seeds[std::string("dos_path/") + name] = Text(path);

  // Console: options (1 log, 2 addressed terminal), column, row, colour, then the text.
  FileBytes controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<std::uint8_t>(c));
  controls.push_back(0x7F);
  seeds["console/terminal-file-name"] = Joined({2, 20, 7, 14}, Text("README.TXT"));
  seeds["console/log-user-name"] = Joined({1, 14, 22, 14}, Text("Ann Smith"));
  seeds["console/terminal-control-bytes"] = Joined(Joined({2, 0, 22, 14}, controls), Text("\x1b[2J\x1b[31m"));
  seeds["console/log-control-bytes"] = Joined({1, 0, 22, 14}, controls);
  seeds["console/terminal-wraps-and-scrolls"] = Joined({2, 70, 24, 14}, FileBytes(300, 0xFE));
  seeds["console/flowing-terminal"] = Joined({0, 0, 0, 7}, Text("\r\nCurrent User: \x1b]0;title\x07"));
  // The configuration file: the sample's, every key, and a few faults.
  seeds["configuration/sample.toml"] = Text(tolvex::board::SampleConfigText("/srv/bbs"));
  seeds["configuration/every-key.toml"] = Text(
      "fd = 'C:\\FD'\nra = \"C:\\\\RA\"\ntask = 2\nlog = \"/var/log/t.log\"\nmax_names = 50\n"
      "wait_notice_seconds = 60\nreuse = true\nreuse_mb = 64\nmailer = \"binkd\"\n[drives]\nC = \"/srv/bbs/c\"\n");
  seeds["configuration/faults.toml"] = Text("fdd = 1\nmax_names = \"x\"\n[drives]\nCC = 3\n[srif]\n[[srif.link]]\n");
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvex-fuzz-seeds DIR\n");
    return 1;
  }
  std::string problem;
  if (!tolvex::board::WriteFiles(Seeds(), argv[1], &problem)) {
    std::fprintf(stderr, "tolvex-fuzz-seeds: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
