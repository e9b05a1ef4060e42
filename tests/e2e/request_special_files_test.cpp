// A FIFO, a link to a device or a socket where a message or a BBS file belongs: the run
// never blocks on it nor reads it for ever. It is a file that cannot be opened: a message
// passed over, a missing BBS file reported, an index whose area is passed over.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardLayout;

enum class Kind { kFifo, kDeviceLink, kSocket };

struct KindCase {
  Kind kind;
  const char* what;
};
constexpr KindCase kKinds[] = {
    {Kind::kFifo, "FIFO"}, {Kind::kDeviceLink, "link to /dev/zero"}, {Kind::kSocket, "socket"}};

void MakeSpecial(const std::string& host_path, Kind kind) {
  std::remove(host_path.c_str());
  switch (kind) {
    case Kind::kFifo:
      ASSERT_EQ(::mkfifo(host_path.c_str(), 0644), 0) << host_path;
      break;
    case Kind::kDeviceLink:
      ASSERT_EQ(::symlink("/dev/zero", host_path.c_str()), 0) << host_path;
      break;
    case Kind::kSocket: {
      // Bound by its bare name from its folder: a socket's path has little room.
      std::size_t slash = host_path.rfind('/');
      testing::ScopedCwd in_folder(host_path.substr(0, slash));
      std::string name = host_path.substr(slash + 1);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
      EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << host_path;
      ::close(fd);
      break;
    }
  }
}

// Still there and still of its kind; then removed, so that comparing the folders never
// opens it.
::testing::AssertionResult StillThereThenRemoved(const std::string& host_path, Kind kind) {
  struct stat st;
  bool there = ::lstat(host_path.c_str(), &st) == 0 &&
               (kind == Kind::kFifo ? S_ISFIFO(st.st_mode) : kind == Kind::kSocket ? S_ISSOCK(st.st_mode)
                                                                                   : S_ISLNK(st.st_mode));
  std::remove(host_path.c_str());
  if (there) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << host_path << " is gone or changed";
}

class SpecialFileTest : public RequestRunTest {};

// Where a message is expected: under a number of its own (the listing passes it over and
// a reply does not take its number), and as 5.MSG beside the request 05.MSG (the reader
// opens 5.MSG for number 5 and cannot, so 05.MSG reads as no request and stays). The
// request after it is answered either way.
TEST_F(SpecialFileTest, WhereAMessageBelongsItIsAnUnopenableMessage) {
  struct Placement {
    const char* name;
    const char* beside;  // a request under another spelling of the same number, or none
    const char* reply;   // where the answer to 13.MSG goes
  };
  // Either way the answer goes above the request's number.
  const Placement placements[] = {{"12.MSG", nullptr, "14.MSG"}, {"5.MSG", "05.MSG", "14.MSG"}};
  for (const KindCase& k : kKinds) {
    for (const Placement& p : placements) {
      SCOPED_TRACE(std::string(k.what) + " as " + p.name);
      board::Board board = StandardBoard();
      MsgHeader request = RequestHeader("Sam Caller", "letmein");
      board.messages.push_back(RequestMessage("13.MSG", request, "TETRIS.ZIP\r"));
      if (p.beside) board.messages.push_back(RequestMessage(p.beside, request, "VAULT.ARJ!open\r"));
      RequestWorld world(board);
      MakeSpecial(world.Netmail(p.name), k.kind);

      testing::ProgramResult result = world.Run();

      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
      EXPECT_TRUE(StillThereThenRemoved(world.Netmail(p.name), k.kind));
      Outcome expected = Untouched(board);
      expected.netmail.erase("13.MSG");
      AddAttachReply(expected, p.reply, request, 3, "TETRIS.ZIP", 0);
      CountDelivery(expected, 3, 0, 1);
      ExpectOutcome(world, expected);
    }
  }
}

// Where a BBS file is expected: CONFIG.RA, FILES.RA and USERS.BBS end the run with error
// 5 before the request is touched; a header or description file ends it with error 5 and
// the request put back whole; an index is as good as absent, and its area is passed over.
TEST_F(SpecialFileTest, WhereABbsFileBelongsItIsAnUnopenableFile) {
  struct FileCase {
    std::string path;  // layout path
    const char* dos_path;
    int code;       // 0: the run goes on
    bool put_back;  // the request was held, and is put back
  };
  const FileCase files[] = {
      {BoardLayout::kAreas, "C:\\RA\\FILES.RA", 5, false},
      {BoardLayout::kConfig, "C:\\RA\\CONFIG.RA", 5, false},
      {BoardLayout::kUsers, "C:\\RA\\USERS.BBS", 5, false},
      {BoardLayout::Header(3), "C:\\RA\\FDB\\HDR\\FDB3.HDR", 5, true},
      {BoardLayout::Description(3), "C:\\RA\\FDB\\TXT\\FDB3.TXT", 5, true},
      {BoardLayout::Index(3), "", 0, false},
  };
  for (const KindCase& k : kKinds) {
    for (const FileCase& f : files) {
      SCOPED_TRACE(std::string(k.what) + " as " + f.path);
      board::Board board = StandardBoard();
      MsgHeader request = RequestHeader("Sam Caller", "letmein");
      board.messages.push_back(RequestMessage("12.MSG", request, "TETRIS.ZIP\r"));
      RequestWorld world(board);
      MakeSpecial(world.Drive(f.path), k.kind);

      testing::ProgramResult result = world.Run();

      EXPECT_FALSE(result.timed_out);
      EXPECT_TRUE(StillThereThenRemoved(world.Drive(f.path), k.kind));
      Outcome expected = Untouched(board);
      expected.removed.push_back(f.path);
      if (f.code == 0) {
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        expected.netmail.erase("12.MSG");
        AddFailureReply(expected, "13.MSG", request, "TETRIS.ZIP");  // area 2 has none
      } else {
        EXPECT_TRUE(EndedWithRuntimeError(result, f.code)) << result.out << result.err;
        EXPECT_NE(result.err.find(f.dos_path), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("put back as 12.MSG with 1 lines") != std::string::npos, f.put_back)
            << result.err;
      }
      ExpectOutcome(world, expected);
    }
  }
}

}  // namespace
}  // namespace tolvex::e2e
