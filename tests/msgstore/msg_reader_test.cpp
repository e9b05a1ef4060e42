/*
 * Checks ReadMessage, which fills a caller's header and body from a numbered file: 190 header
 * bytes, then text that loses its NULs and is packed into chunks of up to 255 characters. The
 * files are laid out by the board writer, so an error in the encoder can't cancel out the same
 * error in the decoder. A message that can't be opened or is cut short gives a zero header and no
 * chunks, while a read error ends the process. Tests of that ending, and of state kept for the
 * whole process, therefore run in a child process.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "common/record_file_open_mode.h"
#include "msgstore/msg_reader.h"
#include "msg_fixture.h"
#include "tools/board_writer.h"

namespace tolvex {
namespace {

using platform::AddFaultRule;
using platform::FaultOp;

// The fields set here are nonzero, so a header that was reset can't be mistaken for this one.
MsgHeader SampleHeader() {
  MsgHeader header;
  header.FromUserName = "Jane Caller";
  header.ToUserName = "Tolvex";
  header.Subject = "SECRET";
  header.DateTime = "23 Dec 26  10:00:00";
  header.OrigZone = 2;
  header.OrigNet = 280;
  header.OrigNode = 5;
  header.Attribute = 0x0101;
  return header;
}

// Laid out by the board writer's own table, not by the encoder under test.
std::string HeaderBytes(const MsgHeader& header) {
  // An empty body adds nothing, not even a closing NUL, so these are exactly the 190 header bytes
  // that the length cases build on.
  board::FileBytes bytes = board::MessageFileBytes(header, "");
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::size_t> ChunkLengths(const BodyChunks& chunks) {
  std::vector<std::size_t> lengths;
  for (std::string_view text : chunks) lengths.push_back(text.size());
  return lengths;
}

// How many descriptors of this process have host_path open.
int OpenDescriptorsOf(const std::string& host_path) {
  int count = 0;
  // The links under /proc/self/fd hold resolved paths, so the wanted path is resolved too.
  // canonical throws if the file does not exist.
  std::string wanted = std::filesystem::canonical(host_path).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    char target[PATH_MAX];
    // readlink writes no terminating NUL; the text's length is its return value, and a negative
    // one is skipped below.
    ssize_t n = ::readlink(entry.path().c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == wanted) ++count;
  }
  return count;
}

// Holds the header and body that are read into. Read refills both before each call, so a case
// can't pass on what an earlier one left.
class MsgReaderTest : public MailFolderTest {
 protected:
  // Reads into a header and body that hold something, so a reset shows.
  void Read(MsgNumber number) {
    header_ = SampleHeader();
    body_ = NewBodyChunks("left over");
    ReadMessage(folder_, number, &header_, &body_);
  }
  MsgHeader header_;
  BodyChunks body_;
};

TEST_F(MsgReaderTest, BodiesComeBackWholeWithNulsDroppedAndChunkedByTheAppendRule) {
  // 255 bytes on disk, but 250 characters once the NULs are gone. The next 100 letters first top
  // up the chunk with 5, and the other 95 start a new one.
  std::string nuls_in_first_block =
      std::string(100, 'a') + std::string(5, '\0') + std::string(150, 'b');
  // Bodies with NULs inside are built with an explicit length, because a plain literal would end
  // at its first NUL. A body with no characters left still gives one chunk of length 0.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::size_t> chunks;
    std::string text;
  } cases[] = {
      {"no body", "", {0}, ""},
      {"as this system writes it", std::string(299, 'x') + '\0', {255, 44}, std::string(299, 'x')},
      {"exactly one block", std::string(255, 'y'), {255}, std::string(255, 'y')},
      {"a NUL between letters", std::string("ab\0cd", 5), {4}, "abcd"},
      {"text after a NUL still counts", std::string("hi\0\0there", 9), {7}, "hithere"},
      {"boundaries drift once NULs go", nuls_in_first_block + std::string(100, 'c'), {255, 95},
       std::string(100, 'a') + std::string(150, 'b') + std::string(100, 'c')},
      {"only NULs", std::string(600, '\0'), {0}, ""},
      {"two blocks and a bit", std::string(511, 'z'), {255, 255, 1}, std::string(511, 'z')},
  };
  MsgNumber number = 1;
  for (const Case& c : cases) {
    Write(std::to_string(number) + ".MSG", HeaderBytes(SampleHeader()) + c.body);
    Read(number++);
    EXPECT_EQ(header_, SampleHeader()) << c.name;
    EXPECT_EQ(ChunkLengths(body_), c.chunks) << c.name;
    EXPECT_EQ(body_.Text(), c.text) << c.name;
  }
}

TEST_F(MsgReaderTest, UnreadableMessagesReadAsAnAllZeroHeaderAndNoBody) {
  testing::SetMode(Write("2.MSG", HeaderBytes(SampleHeader()) + "body"), 0444);  // read-only to DOS
  Write("3.MSG", std::string(100, 'q'));
  Write("4.MSG", HeaderBytes(SampleHeader()).substr(0, 189));
  world_.MakeFolder("c/fd/mail/5.MSG");
  // 1.MSG is never written, 3.MSG and 4.MSG are shorter than a header, the latter by one byte, and
  // 5.MSG is a folder.
  for (MsgNumber number : {1, 2, 3, 4, 5}) {
    Read(number);
    EXPECT_EQ(header_, MsgHeader()) << number;
    // No chunk at all, unlike a whole header without a body, which gives one empty chunk.
    EXPECT_TRUE(body_.empty()) << number;
  }
  EXPECT_EQ(OpenDescriptorsOf(mail_ + "/3.MSG"), 0);  // the short file was closed
  EXPECT_EQ(OpenDescriptorsOf(mail_ + "/4.MSG"), 0);
  header_ = SampleHeader();
  ReadMessage("C:\\FD\\NOWHERE", 1, &header_, &body_);
  EXPECT_EQ(header_, MsgHeader());
}

TEST_F(MsgReaderTest, FindsTheFileWhateverItsLetterCase) {
  Write("12.msg", HeaderBytes(SampleHeader()) + "lower");
  ReadMessage("c:\\fd\\mail\\", 12, &header_, &body_);
  EXPECT_EQ(header_, SampleHeader());
  EXPECT_EQ(body_.Text(), "lower");
}

TEST_F(MsgReaderTest, AFieldWithoutNulDoesNotSpillIntoTheNext) {
  std::string bytes = HeaderBytes(SampleHeader());
  // Bytes 36 to 71 are the whole field, so Subject's first letter follows directly.
  bytes.replace(36, 36, std::string(36, 'T'));  // ToUserName without a NUL
  Write("6.MSG", bytes + '\0');
  Read(6);
  EXPECT_EQ(header_.ToUserName.Str(), std::string(35, 'T'));
  EXPECT_EQ(header_.FromUserName.Str(), "Jane Caller");
  EXPECT_EQ(header_.Subject.Str(), "SECRET");
  EXPECT_EQ(OpenDescriptorsOf(mail_ + "/6.MSG"), 0);
}

TEST_F(MsgReaderTest, ALargeBodyIsReadWholeInLinearTime) {
  // 16 MB, 65,794 chunks: read in a few tenths of a second when each append goes straight
  // to the last chunk, in seconds when it walks the chain (2 MB is too small to tell).
  std::vector<std::uint8_t> noise = testing::Noise(16 * 1024 * 1024, 3);
  // Zeros are replaced because the reader drops them, and the text would no longer equal the body.
  for (auto& byte : noise) byte = byte == 0 ? 'x' : byte;
  std::string body(noise.begin(), noise.end());
  Write("7.MSG", HeaderBytes(SampleHeader()) + body);
  auto start = std::chrono::steady_clock::now();
  Read(7);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Rounds up: 16,777,216 bytes fill 65,793 chunks and leave one byte for another.
  EXPECT_EQ(body_.ChunkCount(), (body.size() + 254) / 255);
  // A plain truth check keeps a mismatch from printing both 16 MB strings.
  EXPECT_TRUE(body_.Text() == body);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}

TEST_F(MsgReaderTest, AReadErrorEndsTheRun) {
  Write("8.MSG", HeaderBytes(SampleHeader()) + "body");
  // The fault rule is added in the child process, so it ends there. In the pattern, four
  // backslashes in the source match one in the path.
  EXPECT_EXIT(
      {
        AddFaultRule({FaultOp::kRead, "8.MSG", 1, EIO, false, nullptr});
        ReadMessage(folder_, 8, &header_, &body_);
      },
      ::testing::ExitedWithCode(100), "read C:\\\\FD\\\\MAIL\\\\8.MSG");
}

TEST_F(MsgReaderTest, LeavesTheRecordFileModeAtDenyNone) {
  // A fresh process, so no earlier test has set the mode already.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the mode was kCompatibility before the call and kDenyNone after
  // it.
  EXPECT_EXIT(
      {
        bool before = CurrentRecordFileOpenMode().sharing == FileSharing::kCompatibility;
        ReadMessage(folder_, 99, &header_, &body_);  // even when there is nothing to read
        bool after = CurrentRecordFileOpenMode().sharing == FileSharing::kDenyNone;
        std::_Exit(before && after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The style is a setting of the whole test program, so later tests need the old one back.
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace tolvex
