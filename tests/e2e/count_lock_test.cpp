// Counts raised by several programs at once: two runs of ours over two netmail folders of
// one board, and another program raising the same header and user records under fcntl
// locks of their bytes, all at the same time. Every raise must be kept: the counters read
// back from the files hold the sum of all of them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>

#include "common/little_endian.h"
#include "e2e/request_fixture.h"
#include "support/world.h"

namespace tolvex::e2e {
namespace {

constexpr int kRequestsPerFolder = 8;
constexpr int kLinesPerRequest = 5;
constexpr int kWriterRaises = 300;
constexpr std::int64_t kHeaderSize = 194, kTimesDownloaded = 69;
constexpr std::int64_t kUserSize = 1016, kDownloadCount = 464;

enum class LockKind { kProcess, kOpenFile };

// The other program: raises one 16-bit counter of a header record and one 32-bit counter
// of a user record, `times` times each, every read, raise and write under a lock of the
// record's bytes. Run in a child process, so its locks are another process's.
[[noreturn]] void RaiseInChild(const std::string& header, const std::string& users, int times, LockKind kind) {
  int hdr = ::open(header.c_str(), O_RDWR), usr = ::open(users.c_str(), O_RDWR);
  if (hdr < 0 || usr < 0) ::_exit(2);
  auto raise = [&](int fd, std::int64_t record, std::int64_t size, std::int64_t at, int width) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = record * size;
    lock.l_len = size;
    int command = kind == LockKind::kProcess ? F_SETLKW : F_OFD_SETLKW;
    if (::fcntl(fd, command, &lock) != 0) ::_exit(3);
    std::uint8_t bytes[4] = {};
    if (::pread(fd, bytes, width, record * size + at) != width) ::_exit(4);
    std::uint32_t value = width == 2 ? LoadU16(bytes, 0) : LoadU32(bytes, 0);
    ++value;
    for (int i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    ::usleep(50);  // as a program that takes its time between its read and its write
    if (::pwrite(fd, bytes, width, record * size + at) != width) ::_exit(5);
    lock.l_type = F_UNLCK;
    ::fcntl(fd, command, &lock);
  };
  for (int i = 0; i < times; ++i) {
    raise(hdr, 0, kHeaderSize, kTimesDownloaded, 2);
    raise(usr, 1, kUserSize, kDownloadCount, 4);
  }
  ::_exit(0);
}

void WriteFile(const std::string& host_path, const std::string& bytes) {
  std::ofstream(host_path, std::ios::binary) << bytes;
}

std::uint32_t Counter(const std::string& bytes, std::size_t offset, int width) {
  auto record = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return width == 2 ? LoadU16(record, offset) : LoadU32(record, offset);
}

std::string Requests(const MsgHeader& header) {
  std::string body;
  for (int i = 0; i < kLinesPerRequest; ++i) body += "TETRIS.ZIP\r";
  return testing::MessageBytes(header, body + std::string(1, '\0'));
}

class CountLockTest : public RequestRunTest {};

TEST_F(CountLockTest, TwoRunsAndAWriterOfTheRecordsAtOnceKeepEveryRaise) {
  struct Case {
    const char* name;
    LockKind writer_lock;
  };
  const Case cases[] = {
      {"a writer with process locks (F_SETLKW)", LockKind::kProcess},
      {"a writer with open file locks (F_OFD_SETLKW)", LockKind::kOpenFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board::Board board = StandardBoard();
    RequestWorld world(board);
    std::filesystem::create_directories(world.Drive("fd/mail2"));
    MsgHeader request = RequestHeader("Sam Caller", "letmein");
    for (int i = 0; i < kRequestsPerFolder; ++i) {
      std::string name = std::to_string(20 + i) + ".MSG";
      WriteFile(world.Netmail(name), Requests(request));
      WriteFile(world.Drive("fd/mail2/" + name), Requests(request));
    }
    const std::string header = world.Drive(board::BoardLayout::Header(3));
    const std::string users = world.Drive(board::BoardLayout::kUsers);
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) RaiseInChild(header, users, kWriterRaises, c.writer_lock);
    testing::ProgramResult first, second;
    std::thread other([&] {
      RunOptions options;
      // Another task (its own request list, TEMP2.$$$; a task is given with "Y" only).
      options.args = {"10", "Y", "C:\\FD\\MAIL2"};
      options.env["TASK"] = "2";
      options.env["FD"] = "C:\\NOFD";  // no SETUP.FD there: argument 3 names the folder
      second = world.Run(options);
    });
    first = world.Run();
    other.join();
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(first.exit_status, 0) << first.err;
    EXPECT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(testing::ListFolder(world.Netmail()).size(), 1u + kRequestsPerFolder * kLinesPerRequest) << first.err;
    EXPECT_EQ(testing::ListFolder(world.Drive("fd/mail2")).size(), 0u + kRequestsPerFolder * kLinesPerRequest)
        << second.err;

    const int ours = 2 * kRequestsPerFolder * kLinesPerRequest;
    std::string hdr = testing::ReadFileBytes(header), usr = testing::ReadFileBytes(users);
    ASSERT_GE(hdr.size(), static_cast<std::size_t>(kHeaderSize));
    ASSERT_GE(usr.size(), static_cast<std::size_t>(2 * kUserSize));
    const board::BoardFile& tetris = board.areas[2].files[0];
    const board::BoardUser& sam = board.users[1];
    EXPECT_EQ(Counter(hdr, kTimesDownloaded, 2), tetris.times_downloaded + ours + kWriterRaises);
    EXPECT_EQ(Counter(usr, kUserSize + kDownloadCount, 4), sam.download_count + ours + kWriterRaises);
    // The kilobyte counters only we raise: each of our deliveries once.
    const std::uint32_t kilobytes = static_cast<std::uint32_t>(tetris.size / 1024);
    EXPECT_EQ(Counter(usr, kUserSize + 472, 4), sam.download_kb_a + ours * kilobytes);
    EXPECT_EQ(Counter(usr, kUserSize + 476, 4), sam.download_kb_b + ours * kilobytes);
  }
}

}  // namespace
}  // namespace tolvex::e2e
