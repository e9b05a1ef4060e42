// Asking Linux about the terminal, and writing to it with write(2) alone.

#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/pseudo_terminal.h"

namespace tolvex::platform {
namespace {

TEST(PlatformTerminal, APseudoTerminalReportsItsSize) {
  struct Case {
    int columns, rows;
  };
  for (Case c : {Case{80, 25}, Case{132, 50}, Case{40, 12}}) {
    testing::PseudoTerminal terminal(c.columns, c.rows);
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminals here";
    TerminalInfo info = QueryTerminal(terminal.fd());
    EXPECT_TRUE(info.is_terminal);
    EXPECT_EQ(info.columns, c.columns);
    EXPECT_EQ(info.rows, c.rows);
  }
}

TEST(PlatformTerminal, APipeAFileOrAClosedDescriptorIsNoTerminal) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  for (int fd : {ends[1], fileno(file), -1}) {
    TerminalInfo info = QueryTerminal(fd);
    EXPECT_FALSE(info.is_terminal) << fd;
    EXPECT_EQ(info.columns, 0);
    EXPECT_EQ(info.rows, 0);
  }
  std::fclose(file);
  ::close(ends[0]);
  ::close(ends[1]);
}

// More than a pipe holds, so the kernel takes it in several pieces.
TEST(PlatformTerminal, WriteBytesDeliversEverythingInOrder) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string sent;
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(ends[0], chunk, sizeof chunk)) > 0)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  WriteBytes(ends[1], sent.data(), sent.size());
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received, sent);
}

TEST(PlatformTerminal, WriteBytesToABrokenOutputGivesUpQuietly) {
  WriteBytes(-1, "lost", 4);
  int fd = ::dup(2);
  ASSERT_GE(fd, 0);
  ::close(fd);
  WriteBytes(fd, "lost", 4);  // closed: nothing to do but return
  WriteBytes(2, "", 0);
}

}  // namespace
}  // namespace tolvex::platform
