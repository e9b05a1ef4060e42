/*
 * Checks WriteFully on a pipe, a temporary file and a bad descriptor: the bytes arrive whole and
 * in order, a write at an offset leaves the file position alone, and the result pairs the count
 * written with an errno value that is 0 on success.
 */
#include "common/write_fully.h"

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

TEST(WriteFullyTest, WritesAtAnOffsetWithoutMovingThePosition) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  int fd = ::fileno(file);
  ASSERT_EQ(WriteFully(fd, "abcdef", 6).written, 6u);
  EXPECT_EQ(WriteFully(fd, "XY", 2, 2).written, 2u);
  EXPECT_EQ(WriteFully(fd, "!", 1).written, 1u);  // after "abcdef", where the position was
  char back[8] = {};
  // Eight bytes are asked for and seven come back, which shows that the file ends after the "!".
  ASSERT_EQ(::pread(fd, back, sizeof back, 0), 7);
  EXPECT_EQ(std::string(back, 7), "abXYef!");
  std::fclose(file);
}

TEST(WriteFullyTest, ABrokenOutputReportsItsErrorAndWhatWasWritten) {
  WriteFullyResult closed = WriteFully(-1, "lost", 4);
  EXPECT_EQ(closed.written, 0u);
  EXPECT_EQ(closed.error, EBADF);
  EXPECT_EQ(WriteFully(2, "", 0).error, 0);
}

}  // namespace
}  // namespace tolvex
