// Malformed worlds, end to end: every BBS file cut at fixed offsets (a part record at the
// end among them), length bytes of 255, a 100 MB message, a body of NULs, message names
// at and past the ends of the numbering or no numbers at all, a request of 5,000 lines
// and control bytes in every name. For each: the exit status (the failure convention's
// number for what cannot be read) and every file afterwards, the request kept, put back
// or answered; nothing written to a terminal but glyphs.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "e2e/request_fixture.h"
#include "support/host_layouts.h"

namespace tolvex::e2e {
namespace {

namespace layout = testing::layout;
using board::BoardLayout;

constexpr const char* kBody = "TETRIS.ZIP\rMEMBERS.ZIP\rNOSUCH.ZIP\r";

std::string Text(const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// How each of the request's names can be answered.
struct Answer {
  const char* name;
  int area;          // 0: a failure reply
  std::size_t file;
};
constexpr Answer kTetris{"TETRIS.ZIP", 3, 0}, kMembers{"MEMBERS.ZIP", 2, 0}, kNoSuch{"NOSUCH.ZIP", 0, 0};
constexpr Answer Failed(const Answer& a) { return {a.name, 0, 0}; }

// The replies, stored from `number` up, and their counts raised (user -1: no account).
void AddAnswers(Outcome& outcome, const MsgHeader& request, int number, const std::vector<Answer>& answers,
                int user = 1) {
  for (const Answer& a : answers) {
    std::string name = std::to_string(number++) + ".MSG";
    if (a.area == 0) {
      AddFailureReply(outcome, name, request, a.name);
    } else {
      AddAttachReply(outcome, name, request, a.area, a.name, a.file);
      CountDelivery(outcome, a.area, a.file, user);
    }
  }
}

// One malformed world: the standard board with the request 12.MSG of Sam Caller for
// TETRIS.ZIP (area 3), MEMBERS.ZIP (area 2) and NOSUCH.ZIP, spoiled, and what the run
// must leave.
struct BadWorld {
  std::string what;
  std::function<void(board::Board&)> change_board = [](board::Board&) {};
  std::function<void(const RequestWorld&)> spoil = [](const RequestWorld&) {};
  int status = 0;
  std::function<void(Outcome&, const RequestWorld&)> expect;
  std::string says;  // a part of stderr
  RunOptions options;
  std::function<void(const RequestWorld&)> check_then_tidy = [](const RequestWorld&) {};
};

MsgHeader Request() { return RequestHeader("Sam Caller", "letmein"); }

board::Board BaseBoard() {
  board::Board board = StandardBoard();
  board.messages.push_back(RequestMessage("12.MSG", Request(), kBody));
  return board;
}

// Files cut short, and files changed at one offset.
void Cut(const RequestWorld& world, const std::string& relative, std::size_t size) {
  std::filesystem::resize_file(world.Drive(relative), size);
}
void Poke(const RequestWorld& world, const std::string& relative, std::size_t offset, std::string bytes) {
  std::string all = testing::ReadFileBytes(world.Drive(relative));
  all.replace(offset, bytes.size(), bytes);
  world.Replace(relative, all);
}

// The spoiled file as it stands before the run, kept in the outcome.
void KeepSpoiled(Outcome& outcome, const RequestWorld& world, const std::string& relative) {
  outcome.replaced[relative] = testing::ReadFileBytes(world.Drive(relative));
}

std::vector<BadWorld> CutFiles() {
  std::vector<BadWorld> worlds;
  // What cannot be read before the request is held: nothing changes (the request list is
  // removed again).
  struct Early {
    const char* file;
    std::vector<std::size_t> sizes;
  };
  const Early early[] = {
      {BoardLayout::kSetup,
       {0, 1, layout::setup_fd::kNetmailPath, layout::setup_fd::kSemaphorePath + 10, layout::setup_fd::kSize - 1}},
      {BoardLayout::kConfig,
       {0, layout::config_ra::kUserFileFolder, layout::config_ra::kFileBaseFolder, layout::config_ra::kSize - 1}},
  };
  for (const Early& e : early) {
    for (std::size_t size : e.sizes) {
      BadWorld w;
      w.what = std::string(e.file) + " cut to " + std::to_string(size) + " bytes";
      const std::string file = e.file;
      w.spoil = [file, size](const RequestWorld& world) { Cut(world, file, size); };
      w.status = 100;
      w.expect = [file](Outcome& o, const RequestWorld& world) { KeepSpoiled(o, world, file); };
      worlds.push_back(w);
    }
  }
  // What is read while the request is held: a part record ends the run with 100 and the
  // request goes back with what it has not had; a file cut at a record's end is a shorter file.
  const std::string areas = BoardLayout::kAreas, users = BoardLayout::kUsers;
  const std::string index3 = BoardLayout::Index(3), headers3 = BoardLayout::Header(3);
  const std::size_t area = layout::files_ra::kSize, user = layout::users_bbs::kSize;
  const std::size_t entry = layout::fdb_idx::kSize, header = layout::fdb_hdr::kSize;
  struct Late {
    std::string file;
    std::size_t size;
    int status;
    std::vector<Answer> answers;   // stored from 13.MSG up, above the request's own number
    std::string put_back;          // the lines that go back (as 12.MSG), when the run fails
    int user = 1;                  // whose counters the deliveries raise
  };
  const Late late[] = {
      {areas, 0, 0, {Failed(kTetris), Failed(kMembers), kNoSuch}, ""},
      {areas, area + 100, 100, {}, kBody},
      {areas, 2 * area, 0, {Failed(kTetris), kMembers, kNoSuch}, ""},
      {areas, 3 * area - 1, 100, {}, kBody},
      {users, 0, 0, {kTetris, Failed(kMembers), kNoSuch}, "", -1},
      {users, user + layout::users_bbs::kSecurity, 100, {}, kBody},
      {users, 2 * user + 500, 0, {kTetris, kMembers, kNoSuch}, ""},  // the record after Sam's is never read
      {index3, 0, 0, {Failed(kTetris), kMembers, kNoSuch}, ""},
      {index3, entry + 20, 100, {kTetris}, "MEMBERS.ZIP\rNOSUCH.ZIP\r"},  // the whole index is read
      {headers3, 0, 100, {}, kBody},
      {headers3, 100, 100, {}, kBody},
      {headers3, header + 100, 0, {kTetris, kMembers, kNoSuch}, ""},
  };
  for (const Late& l : late) {
    BadWorld w;
    w.what = l.file + " cut to " + std::to_string(l.size) + " bytes";
    const std::string file = l.file;
    const std::size_t size = l.size;
    w.spoil = [file, size](const RequestWorld& world) { Cut(world, file, size); };
    w.status = l.status;
    const Late copy = l;
    w.expect = [copy](Outcome& o, const RequestWorld&) {
      o.netmail.erase("12.MSG");
      AddAnswers(o, Request(), 13, copy.answers, copy.user);
      if (!copy.put_back.empty()) o.netmail["12.MSG"] = Text(board::MessageFileBytes(Request(), copy.put_back + '\0'));
      // The file as it was cut, with what the run raised in what is left of it.
      std::string raised = Text(board::BoardFiles(o.board).at(copy.file));
      raised.resize(std::min(raised.size(), copy.size));
      o.replaced[copy.file] = raised;
    };
    if (!l.put_back.empty()) w.says = "put back as 12.MSG";
    worlds.push_back(w);
  }
  // A description file cut before a description's NUL: the reply quotes none.
  BadWorld txt;
  txt.what = "FDB3.TXT cut to 0 bytes";
  txt.spoil = [](const RequestWorld& world) { Cut(world, BoardLayout::Description(3), 0); };
  txt.expect = [](Outcome& o, const RequestWorld& world) {
    o.netmail.erase("12.MSG");
    o.netmail["13.MSG"] = AttachReplyBytes(Request(), "C:\\FILES\\PUBLIC\\TETRIS.ZIP", "");
    CountDelivery(o, 3, 0, 1);
    AddAnswers(o, Request(), 14, {kMembers, kNoSuch});
    KeepSpoiled(o, world, BoardLayout::Description(3));
  };
  worlds.push_back(txt);
  return worlds;
}

// A length byte of 255 where a text's room is smaller: the text is its room's bytes.
std::vector<BadWorld> LongLengthBytes() {
  std::vector<BadWorld> worlds;
  struct Case {
    const char* what;
    std::string file;
    std::size_t offset;
    int status;
    std::vector<Answer> answers;
    int user = 1;
  };
  const std::size_t area3 = 2 * layout::files_ra::kSize, sam = layout::users_bbs::kSize;
  const Case cases[] = {
      {"an area's name", BoardLayout::kAreas, area3 + layout::files_ra::kAreaName, 0, {kTetris, kMembers, kNoSuch}},
      {"Sam's name", BoardLayout::kUsers, sam + layout::users_bbs::kUserName, 0,
       {kTetris, Failed(kMembers), kNoSuch}, -1},
      {"TETRIS.ZIP's index name", BoardLayout::Index(3), layout::fdb_idx::kFileName, 0,
       {Failed(kTetris), kMembers, kNoSuch}},
      {"TETRIS.ZIP's password", BoardLayout::Header(3), layout::fdb_hdr::kFilePassword, 0,
       {Failed(kTetris), kMembers, kNoSuch}},
  };
  for (const Case& c : cases) {
    BadWorld w;
    w.what = std::string("a length byte of 255 in ") + c.what;
    const std::string file = c.file;
    const std::size_t offset = c.offset;
    w.spoil = [file, offset](const RequestWorld& world) { Poke(world, file, offset, "\xFF"); };
    w.status = c.status;
    const Case copy = c;
    w.expect = [copy](Outcome& o, const RequestWorld&) {
      o.netmail.erase("12.MSG");
      AddAnswers(o, Request(), 13, copy.answers, copy.user);
      std::string spoiled = Text(board::BoardFiles(o.board).at(copy.file));
      spoiled[copy.offset] = '\xFF';
      o.replaced[copy.file] = spoiled;
    };
    worlds.push_back(w);
  }
  // The area's folder: 81 bytes of room hold no folder of this disk, so the file is not on
  // disk there and the name is answered as not found, nothing counted.
  BadWorld path;
  path.what = "a length byte of 255 in an area's folder";
  const std::size_t path_at = area3 + layout::files_ra::kAreaPath;
  path.spoil = [path_at](const RequestWorld& world) { Poke(world, BoardLayout::kAreas, path_at, "\xFF"); };
  path.expect = [](Outcome& o, const RequestWorld& world) {
    o.netmail.erase("12.MSG");
    const std::string areas = testing::ReadFileBytes(world.Drive(BoardLayout::kAreas));
    AddFailureReply(o, "13.MSG", Request(), "TETRIS.ZIP");
    AddAnswers(o, Request(), 14, {kMembers, kNoSuch});
    o.replaced[BoardLayout::kAreas] = areas;
  };
  path.says = "is not on disk";
  worlds.push_back(path);
  // The folders of CONFIG.RA: USERS.BBS is looked for in 255 bytes of noise, which name no
  // folder (3 for a path, 2 for a file not found); the file database's folder likewise,
  // so every index cannot be opened and every area is passed over.
  BadWorld users_folder;
  users_folder.what = "a length byte of 255 in CONFIG.RA's user file folder";
  users_folder.spoil = [](const RequestWorld& world) {
    Poke(world, BoardLayout::kConfig, layout::config_ra::kUserFileFolder, "\xFF");
  };
  users_folder.status = 3;
  users_folder.expect = [](Outcome& o, const RequestWorld& world) { KeepSpoiled(o, world, BoardLayout::kConfig); };
  worlds.push_back(users_folder);
  BadWorld base_folder;
  base_folder.what = "a length byte of 255 in CONFIG.RA's file base folder";
  base_folder.spoil = [](const RequestWorld& world) {
    Poke(world, BoardLayout::kConfig, layout::config_ra::kFileBaseFolder, "\xFF");
  };
  base_folder.expect = [](Outcome& o, const RequestWorld& world) {
    o.netmail.erase("12.MSG");
    AddAnswers(o, Request(), 13, {Failed(kTetris), Failed(kMembers), kNoSuch});
    KeepSpoiled(o, world, BoardLayout::kConfig);
  };
  base_folder.says = "passed over: its index cannot be opened";
  worlds.push_back(base_folder);
  return worlds;
}

std::vector<BadWorld> BadMessages() {
  std::vector<BadWorld> worlds;
  // 100 MB beside the request, of which the scan reads the header alone: a second read of
  // it fails the run.
  BadWorld big;
  big.what = "a message of 100 MB";
  big.spoil = [](const RequestWorld& world) {
    MsgHeader note = RequestHeader("Someone Else", "Big", "Sysop");
    board::FileBytes header = board::MessageFileBytes(note, "");
    int fd = ::open(world.Netmail("13.MSG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);  // sparse: NULs the disk does not hold
    ::close(fd);
  };
  big.options.faults = "read:13.MSG:2:EIO";
  big.expect = [](Outcome& o, const RequestWorld&) {
    o.netmail.erase("12.MSG");
    AddAnswers(o, Request(), 14, {kTetris, kMembers, kNoSuch});
  };
  big.check_then_tidy = [](const RequestWorld& world) {
    struct stat st;
    ASSERT_EQ(::stat(world.Netmail("13.MSG").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100 << 20);
    std::string head(layout::msg::kHeaderSize, '\0');
    std::FILE* file = std::fopen(world.Netmail("13.MSG").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fread(head.data(), 1, head.size(), file), head.size());
    std::fclose(file);
    EXPECT_EQ(head, Text(board::MessageFileBytes(RequestHeader("Someone Else", "Big", "Sysop"), "")));
    std::remove(world.Netmail("13.MSG").c_str());
  };
  worlds.push_back(big);
  // A body of 64 KB of NULs: no line at all; taken out unanswered.
  BadWorld nuls;
  nuls.what = "a request whose body is NULs";
  nuls.change_board = [](board::Board& board) {
    board.messages.back() = RequestMessage("12.MSG", Request(), std::string(65536, '\0'));
  };
  nuls.expect = [](Outcome& o, const RequestWorld&) { o.netmail.erase("12.MSG"); };
  worlds.push_back(nuls);
  // The largest message number for the request: answered, and since no number is left
  // above its own, its replies take the lowest free ones from 2 up.
  BadWorld last;
  last.what = "a request named 32767.MSG";
  last.change_board = [](board::Board& board) { board.messages.back().file_name = "32767.MSG"; };
  last.expect = [](Outcome& o, const RequestWorld&) {
    o.netmail.erase("32767.MSG");
    AddAnswers(o, Request(), 2, {kTetris, kMembers, kNoSuch});
  };
  worlds.push_back(last);
  // A message under the largest number: no number is left above the highest, and the
  // replies take the lowest free ones from 2 up (below the scan, which goes on upward).
  BadWorld full;
  full.what = "a message named 32767.MSG beside the request";
  full.change_board = [](board::Board& board) {
    board.messages.push_back(RequestMessage("32767.MSG", RequestHeader("Someone Else", "Last", "Sysop"), "Hi\r"));
  };
  full.expect = [](Outcome& o, const RequestWorld&) {
    o.netmail.erase("12.MSG");
    AddAnswers(o, Request(), 2, {kTetris, kMembers, kNoSuch});
  };
  worlds.push_back(full);
  // Names that are not message numbers, or not ours: every one stays as it is. Some
  // convert to a number all the same (a sign, blanks, "$" and hexadecimal digits) and the
  // replies are numbered above them; -1 and 65535 (its 16 bits) would end a listing.
  BadWorld names;
  names.what = "message names that are not numbers";
  names.change_board = [](board::Board& board) {
    const char* kNames[] = {"-1.MSG",    "65535.MSG", "99999.MSG", "ABC.MSG",    "12A.MSG", ".MSG",
                            "+13.MSG",   " 14.MSG",   "$F.MSG",    "0x10.MSG",   "1e3.MSG", "12.MSG.bak",
                            "13.MSG~",   "7.MSGX",    "\x1b[2J.MSG", "1\x01.MSG", "2\n.MSG"};
    for (const char* name : kNames) board.messages.push_back(RequestMessage(name, Request(), "NOSUCH.ZIP\r"));
  };
  names.expect = [](Outcome& o, const RequestWorld&) {
    o.netmail.erase("12.MSG");
    AddAnswers(o, Request(), 16, {kTetris, kMembers, kNoSuch});  // above $F (15)
  };
  worlds.push_back(names);
  // 5,000 lines: one reply for the names past the hundredth, first, then a hundred answered.
  BadWorld many;
  many.what = "a request of 5,000 lines";
  many.change_board = [](board::Board& board) {
    std::string body;
    for (int i = 0; i < 5000; ++i) body += (i % 2 ? "NOSUCH.ZIP\r" : "TETRIS.ZIP\r");
    board.messages.back() = RequestMessage("12.MSG", Request(), body);
  };
  many.expect = [](Outcome& o, const RequestWorld&) {
    o.netmail.erase("12.MSG");
    AddFailureReply(o, "13.MSG", Request(), "4900 names not answered: at most 100 per request");
    for (int i = 0; i < 100; ++i) AddAnswers(o, Request(), 14 + i, {i % 2 ? kNoSuch : kTetris});
  };
  worlds.push_back(many);
  return worlds;
}

// Control bytes and bytes above 0x7F in every name a run shows or stores: the sender's,
// the areas', the accounts', the files' and the folders', the requested names and the
// names of messages. The replies carry the names as they are; stdout and stderr carry
// glyphs and escapes only.
std::vector<BadWorld> ControlBytes() {
  BadWorld w;
  w.what = "control bytes in every name";
  const std::string odd = "\x1b[2J\x07\x9b" "1m\x7f";
  w.change_board = [odd](board::Board& board) {
    board.areas[2].name = odd + "Public";
    board.areas[2].path = "C:\\FILES\\" + odd;
    board.areas[2].files.push_back({odd + ".ZIP", 5000, 0, 0, "", odd + " described"});
    board.users.push_back({odd + "User", "pw", 50, 0, 0, 0});
    board.messages.push_back(RequestMessage("13.MSG", RequestHeader(odd + "User", "pw"),
                                            odd + ".ZIP\r" + odd + "NONE\r"));
    board.messages.push_back(RequestMessage(odd + ".MSG", Request(), "TETRIS.ZIP\r"));
  };
  w.expect = [odd](Outcome& o, const RequestWorld&) {
    o.netmail.erase("12.MSG");
    o.netmail.erase("13.MSG");
    // TETRIS.ZIP's reply names the area's odd folder; the odd file is not on disk.
    AddAnswers(o, Request(), 14, {kTetris, kMembers, kNoSuch});  // above the odd request, 13.MSG
    const MsgHeader odd_request = RequestHeader(odd + "User", "pw");
    o.netmail["17.MSG"] = AttachReplyBytes(odd_request, "C:\\FILES\\" + odd + "\\" + odd + ".ZIP", odd + " described");
    CountDelivery(o, 3, 2, 3);
    AddFailureReply(o, "18.MSG", odd_request, odd + "NONE");
  };
  return {w};
}

class BadInputTest : public RequestRunTest {};

TEST_F(BadInputTest, EachMalformedWorldEndsWithItsStatusAndItsFiles) {
  std::vector<BadWorld> worlds = CutFiles();
  for (auto group : {LongLengthBytes(), BadMessages(), ControlBytes()}) {
    worlds.insert(worlds.end(), group.begin(), group.end());
  }
  for (const BadWorld& w : worlds) {
    SCOPED_TRACE(w.what);
    board::Board board = BaseBoard();
    w.change_board(board);
    RequestWorld world(board);
    w.spoil(world);
    Outcome expected = Untouched(board);
    w.expect(expected, world);

    testing::ProgramResult result = world.Run(w.options);

    if (w.status == 0) {
      EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    } else {
      EXPECT_TRUE(EndedWithRuntimeError(result, w.status)) << result.err;
    }
    if (!w.says.empty()) {
      EXPECT_NE(result.err.find(w.says), std::string::npos) << result.err;
    }
    for (const std::string& output : {result.out, result.err}) {
      for (unsigned char c : output) {
        if (c < 0x20 && c != '\n') {
          ADD_FAILURE() << "a raw control byte " << int(c) << " in: " << output;
          break;
        }
      }
    }
    w.check_then_tidy(world);
    ExpectOutcome(world, expected);
  }
  // The figure scripts/peers reports, as the peers test prints its own.
  std::printf("bad-input worlds: %zu, %s\n", worlds.size(), HasFailure() ? "NOT all held" : "all held");
}

}  // namespace
}  // namespace tolvex::e2e
