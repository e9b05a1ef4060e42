// Text files: DOS line ends, the end at Control-Z, long lines, the mode of a new one.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/drive_fixture.h"
#include "platform/text_file.h"

namespace tolvex::platform {
namespace {

using testing_support::Bytes;

class TextFileTest : public testing_support::DriveC {};

TEST_F(TextFileTest, TextFilesUseDosLineEndsAndStopAtControlZ) {
  world_.MakeFolder("c");
  TextWriter writer;
  ASSERT_TRUE(writer.Create("C:\\LIST.TXT", 0600).ok());
  ASSERT_TRUE(writer.WriteLine("README.TXT").ok());
  ASSERT_TRUE(writer.WriteLine("").ok());
  // The literal is split after \x1A because a following b would be read as part of the hex escape.
  // The explicit length 3 covers a, Control-Z and b.
  ASSERT_TRUE(writer.WriteLine(std::string("a\x1A" "b", 3)).ok());
  ASSERT_TRUE(writer.WriteLine("never read").ok());
  ASSERT_TRUE(writer.Close().ok());
  std::string host = world_.Path("c/LIST.TXT");
  // The writer stores the Control-Z and what follows it unchanged; it is the reader that treats it
  // as the end.
  EXPECT_EQ(testing::ReadFileBytes(host), std::string("README.TXT\r\n\r\na\x1A" "b\r\nnever read\r\n"));
  EXPECT_EQ(testing::ModeOf(host), 0600u);

  TextReader reader;
  ASSERT_TRUE(reader.Open("c:\\list.txt").ok());
  std::vector<std::string> lines;
  while (!reader.AtEnd()) {
    Text255 line;
    ASSERT_TRUE(reader.ReadLine(&line).ok());
    lines.push_back(line.Str());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"README.TXT", "", "a"}));
}

TEST_F(TextFileTest, TextReaderCutsLongLinesAndSkipsTheirRest) {
  // The 300 letters are 45 more than a Text255 holds. Those 45 must be dropped, so that the second
  // read starts at next and not in the middle of this line.
  world_.Write("c/long.txt", std::string(300, 'n') + "\r\nnext\r\n");
  TextReader reader;
  ASSERT_TRUE(reader.Open("C:\\LONG.TXT").ok());
  Text255 line;
  ASSERT_TRUE(reader.ReadLine(&line).ok());
  EXPECT_EQ(line.Length(), 255u);
  ASSERT_TRUE(reader.ReadLine(&line).ok());
  EXPECT_EQ(line.View(), "next");
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(TextFileTest, CreateAppliesTheModeWhateverTheUmask) {
  world_.MakeFolder("c");
  // With the mask at 0 the system takes no permission bits away, so a file created with wider bits
  // than 0600 would show them in the check below.
  mode_t old = ::umask(0);
  TextWriter writer;
  ASSERT_TRUE(writer.Create("C:\\SECRET.$$$", 0600).ok());
  ::umask(old);
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(testing::ModeOf(world_.Path("c/SECRET.$$$")), 0600u);
}

}  // namespace
}  // namespace tolvex::platform
