// A whole scan in this process, with the hooked platform layer: the mailer starts to
// renumber after the request was read, while its file is being looked up, and the header
// file must not be opened until the renumbering is over.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "console/status_console.h"
#include "driver/netmail_scan.h"
#include "driver/startup.h"
#include "mailer/mailer_paths.h"
#include "platform/fault_hooks.h"
#include "support/temp_dir.h"
#include "support/world.h"
#include "tools/board_writer.h"

namespace tolvex {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

class RenumberWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board::Board b;
    b.areas = {{"Utilities", "C:\\FILES\\UTILS", 0, {{"README.TXT", 4096, 0, 0, "", "Read me", true}}}};
    b.users = {{"Ann Smith", "secret", 100}};
    b.messages = {{"2.MSG", testing::RequestHeader("Ann Smith", "TOLVEX", "secret"),
                   std::string("README.TXT\r\0", 12)}};  // stored whole: its NUL ends it
    std::string problem;
    ASSERT_TRUE(board::WriteBoard(b, dir_.Path("c"), &problem)) << problem;
    dir_.Write("c/FILES/UTILS/README.TXT", "Read me first.\r\n");  // the file a reply attaches
    dir_.MakeFolder("c/fd/sema");
    dir_.MakeFolder("work");
    cwd_.emplace(dir_.Path("work"));
    SetPathsForTest({Text255("C:\\FD"), Text255("C:\\FD\\MAIL"), Text255("C:\\FD\\SEMA")});
    SetSettingsForTest(RunSettings{});
    ResetConsoleForTest();
  }
  void TearDown() override {
    platform::ClearFaultRules();
    if (remover_.joinable()) remover_.join();
  }

  TempDir dir_;
  ScopedEnv drive_{"TOLVEX_DRIVE_C", dir_.Path("c").c_str()};
  ScopedEnv ra_{"RA", "C:\\RA"};
  std::optional<ScopedCwd> cwd_;
  std::atomic<bool> removed_{false};
  std::thread remover_;  // joined before the members it uses go
};

TEST_F(RenumberWaitTest, TheHeaderFileIsOpenedOnlyOnceTheRenumberingIsOver) {
  ASSERT_TRUE(platform::FaultHooksAvailable());
  const std::string semaphore = dir_.Path("c/fd/sema/FDRENUM.TMP");
  bool request_read_before = false;
  std::optional<bool> semaphore_at_header_open;
  bool removed_before_header_open = false;

  // The index is read after the request: the mailer begins to renumber then, and is done
  // 400 ms later.
  platform::AddFaultRule({platform::FaultOp::kRead, "FDB1.IDX", 1, 0, false, [&] {
    request_read_before = !testing::FileExists(dir_.Path("c/fd/mail/2.MSG"));  // taken in
    dir_.Write("c/fd/sema/FDRENUM.TMP", "");
    remover_ = std::thread([this, semaphore] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      std::filesystem::remove(semaphore);
      removed_ = true;
    });
  }});
  platform::AddFaultRule({platform::FaultOp::kOpen, "FDB1.HDR", 1, 0, false, [&] {
    semaphore_at_header_open = testing::FileExists(semaphore);
    removed_before_header_open = removed_;
  }});

  ScanNetmail();
  if (remover_.joinable()) remover_.join();

  EXPECT_TRUE(request_read_before);
  ASSERT_TRUE(semaphore_at_header_open.has_value()) << "the header file was never opened";
  EXPECT_FALSE(*semaphore_at_header_open);
  EXPECT_TRUE(removed_before_header_open);
  // The request was answered all the same, with the file attached.
  std::vector<std::string> names = testing::ListFolder(dir_.Path("c/fd/mail"));
  ASSERT_EQ(names.size(), 1u);
  std::string reply = testing::ReadFileBytes(dir_.Path("c/fd/mail/" + names[0]));
  EXPECT_EQ(reply.substr(72, 25), "C:\\FILES\\UTILS\\README.TXT");
}

}  // namespace
}  // namespace tolvex
