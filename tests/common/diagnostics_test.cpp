/*
 * Checks how text is made printable and how lines reach stderr and the request log. The line tests
 * put a temporary file in place of descriptor 2 and read back what was written there. Lines go out
 * at once unless a hold is on, and then they wait for the release.
 */
#include "common/diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/request_log_file.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

TEST(EscapeRemoteTextTest, ControlBytesHighBytesAndBackslashes) {
  struct Case {
    std::string text;
    Backslashes backslashes;
    std::string escaped;
  } cases[] = {
      {"Ann Smith", Backslashes::kDoubled, "Ann Smith"},
      {"\x1B[2J\x07", Backslashes::kDoubled, "\\x1B[2J\\x07"},
      {std::string("a\0b", 3), Backslashes::kDoubled, "a\\x00b"},
      {"\x7F\x1F", Backslashes::kDoubled, "\\x7F\\x1F"},
      {"J\x81rgen \xFE", Backslashes::kDoubled, "J\xC3\xBCrgen \xE2\x96\xA0"},  // CP437 u-umlaut, square
      {"\\x1B", Backslashes::kDoubled, "\\\\x1B"},  // a name cannot fake an escape
      {"C:\\RA\\FILES.RA", Backslashes::kKept, "C:\\RA\\FILES.RA"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeRemoteText(c.text, c.backslashes), c.escaped) << c.escaped;
}

// Sends stderr to a file for the life of the object.
class StderrCaptured {
 public:
  StderrCaptured() : file_(std::tmpfile()) {
    // The real stderr must be duplicated before the next call replaces descriptor 2, or it could
    // not be put back.
    saved_ = ::dup(2);
    ::dup2(fileno(file_), 2);
  }
  ~StderrCaptured() {
    ::dup2(saved_, 2);
    ::close(saved_);
    std::fclose(file_);
  }
  // A copy would restore and close the same descriptor and file a second time.
  StderrCaptured(const StderrCaptured&) = delete;
  StderrCaptured& operator=(const StderrCaptured&) = delete;
  std::string Text() const {
    std::string bytes;
    std::rewind(file_);
    // The stream shares its file position with descriptor 2, so reading to the end also leaves the
    // next stderr line to be added there. The int keeps a 0xFF byte apart from EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
  }

 private:
  std::FILE* file_;
  int saved_;
};

TEST(WarnLineTest, AWarningIsOneLineOnStderrAndInTheLog) {
  testing::TempDir dir;
  std::string log = dir.Path("tolvex.log");
  ASSERT_EQ(OpenRequestLog(log.c_str()), 0);
  std::string err;
  {
    StderrCaptured captured;
    WarnLine("index C:\\RA passed over\nnext");  // a stray line end stays inside the line
    ReportLine(kLogRun, "ended");
    // Read inside the block, as the file is gone once the capture ends.
    err = captured.Text();
  }
  CloseRequestLog();
  EXPECT_EQ(err, "tolvex: index C:\\RA passed over\\x0Anext\ntolvex: ended\n");
  std::string logged = testing::ReadFileBytes(log);
  // The warning starts with "? " and the kLogRun line with ": ", which the next check finds
  // directly after the warning's line end.
  EXPECT_EQ(logged.substr(0, 2), "? ");
  EXPECT_NE(logged.find("] index C:\\RA passed over\\x0Anext\n: "), std::string::npos) << logged;
  EXPECT_TRUE(logged.ends_with("] ended\n")) << logged;
}

// The live screen shares its terminal with stderr: warnings wait until it is put back.
TEST(WarnLineTest, HeldLinesComeOutInOrderWhenReleased) {
  StderrCaptured captured;
  HoldStderrLines();
  WarnLine("first");
  WarnLine("second");
  EXPECT_EQ(captured.Text(), "");
  ReleaseStderrLines();
  WarnLine("after");
  EXPECT_EQ(captured.Text(), "tolvex: first\ntolvex: second\ntolvex: after\n");
}

TEST(WarnLineTest, LinesBeyondTheHoldAreCountedNotLost) {
  StderrCaptured captured;
  HoldStderrLines();
  const std::string long_text(1000, 'w');
  for (int i = 0; i < 20; ++i) WarnLine(long_text);
  ReleaseStderrLines();
  std::string err = captured.Text();
  std::size_t whole = 0;
  // Stepping one past each match keeps the search from finding it again.
  for (std::size_t at = 0; (at = err.find("tolvex: " + long_text + "\n", at)) != std::string::npos; ++at) ++whole;
  // 20 lines less the 16 kept leave the 4 that the closing line reports.
  EXPECT_EQ(whole, 16u);  // as many as the buffer holds
  EXPECT_TRUE(err.ends_with("tolvex: 4 more lines not shown here; the request log has them\n")) << err.substr(err.size() - 80);
}

}  // namespace
}  // namespace tolvex
