#include "common/write_fully.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

namespace tolvex {
namespace {

// More than a pipe holds, so the kernel takes it in several pieces.
TEST(WriteFullyTest, DeliversEverythingInOrderAcrossShortWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string sent;
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>('a' + i % 26);
  std::string received;
  // The reader must run alongside the write: with nobody draining the pipe, WriteFully would block
  // as soon as it is full.
  std::thread reader([&] {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(ends[0], chunk, sizeof chunk)) > 0)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  WriteFullyResult result = WriteFully(ends[1], sent.data(), sent.size());
  ::close(ends[1]);
  // Closing the write end ended the reader's loop; received belongs to that thread until the join.
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(result.written, sent.size());
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(received, sent);
}

// The plain loop and the one that makes every write durable place the bytes alike.
struct Writer {
  const char* name;
  WriteFullyResult (*write)(int, const void*, std::size_t, std::int64_t);
};
constexpr Writer kWriters[] = {{"plain", WriteFully}, {"synced", WriteFullySynced}};

TEST(WriteFullyTest, WritesAtAnOffsetWithoutMovingThePosition) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int fd = ::fileno(file);
    ASSERT_EQ(writer.write(fd, "abcdef", 6, -1).written, 6u);
    EXPECT_EQ(writer.write(fd, "XY", 2, 2).written, 2u);
    EXPECT_EQ(writer.write(fd, "!", 1, -1).written, 1u);  // after "abcdef", where the position was
    char back[8] = {};
    ASSERT_EQ(::pread(fd, back, sizeof back, 0), 7);
    EXPECT_EQ(std::string(back, 7), "abXYef!");
    std::fclose(file);
  }
}

// A journal is opened to append: each record goes to the end, whatever the position.
TEST(WriteFullyTest, AFileOpenedToAppendGetsEachWriteAtItsEnd) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    char path[] = "/tmp/write_fully_XXXXXX";
    int made = ::mkstemp(path);
    ASSERT_GE(made, 0);
    ASSERT_EQ(::write(made, "held 9\n", 7), 7);
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(writer.write(fd, "done 0\n", 7, -1).written, 7u);
    EXPECT_EQ(writer.write(fd, "done 1\n", 7, -1).written, 7u);
    char back[32] = {};
    EXPECT_EQ(::pread(made, back, sizeof back, 0), 21);
    EXPECT_EQ(std::string(back), "held 9\ndone 0\ndone 1\n");
    ::close(fd);
    ::close(made);
    ::unlink(path);
  }
}

TEST(WriteFullyTest, ABrokenOutputReportsItsErrorAndWhatWasWritten) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    WriteFullyResult closed = writer.write(-1, "lost", 4, -1);
    EXPECT_EQ(closed.written, 0u);
    EXPECT_EQ(closed.error, EBADF);
  }
  EXPECT_EQ(WriteFully(2, "", 0).error, 0);
  // A descriptor open for reading only takes no write, synced or not.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  int reading = ::open(("/proc/self/fd/" + std::to_string(::fileno(file))).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  EXPECT_EQ(WriteFullySynced(reading, "x", 1).error, EBADF);
  ::close(reading);
  std::fclose(file);
}

}  // namespace
}  // namespace tolvex
