// One run at a time per netmail folder: a second run over a folder in use ends at once
// with status 75, touching nothing; the lock goes with a killed run; two runs started
// together answer every request once between them.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <thread>

#include "driver/netmail_lock.h"
#include "e2e/request_fixture.h"
#include "platform/folder_lock.h"

namespace tolvex::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Long enough for any machine to start a run and reach its scan.
constexpr std::chrono::seconds kStartBound{20};

std::optional<int> NetmailHolder(const RequestWorld& world) {
  std::optional<platform::FolderIdentity> folder = platform::IdentifyFolder(world.Netmail());
  if (!folder) return std::nullopt;
  return platform::FolderLockHolder(*folder, kNetmailLockPurpose);
}

// The parent of a process, from /proc; 0 when it cannot be read.
int ParentOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream rest(line.substr(name_end + 1));
  std::string state;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

std::string InUseLine(const RequestWorld& world, int holder) {
  return "tolvex: netmail folder C:\\FD\\MAIL (" + world.Netmail() + ") is in use by another run (PID " +
         std::to_string(holder) + "): nothing done, try again later\n";
}

// The standard board with one request of Sam Caller, and the world's stale request lists:
// TEMP0.$$$ is the first run's, whose clean-up shows that it holds the lock and has begun
// its scan; TEMP2.$$$ belongs to task 2, the run that is turned away.
class OneRunAtATimeTest : public RequestRunTest {
 protected:
  void SetUp() override {
    RequestRunTest::SetUp();
    if (IsSkipped()) return;
    board_ = StandardBoard();
    board_.messages.push_back(RequestMessage("12.MSG", request_, "TETRIS.ZIP\r\nNOSUCH.ZIP\r\n"));
    world_.emplace(board_);
    Lay("TEMP0.$$$", "12.MSG left by a run that died\r\n");
    Lay("TEMP2.$$$", "task 2's own\r\n");
    semaphore_ = world_->Drive("fd/FDRENUM.ABC");
    std::ofstream(semaphore_).put('\n');
  }
  void Lay(const std::string& name, const std::string& bytes) {
    std::ofstream(world_->Work(name), std::ios::binary) << bytes;
  }
  // The outcome of one clean run over the request; the work folder keeps task 2's list.
  Outcome Answered() const {
    Outcome expected = Untouched(board_);
    expected.netmail.erase("12.MSG");
    AddAttachReply(expected, "13.MSG", request_, 3, "TETRIS.ZIP", 0);  // above the request
    CountDelivery(expected, 3, 0, 1);
    AddFailureReply(expected, "14.MSG", request_, "NOSUCH.ZIP");
    expected.work["TEMP2.$$$"] = "task 2's own\r\n";
    return expected;
  }
  // Polled while the first run waits for the mailer: in its scan once its clean-up is
  // done, which comes after the lock.
  enum class FirstRun { kStarting, kInItsScan, kTooLong };
  FirstRun FirstRunProgress(Clock::time_point start) const {
    if (!testing::FileExists(world_->Work("TEMP0.$$$"))) return FirstRun::kInItsScan;
    return Clock::now() - start > kStartBound ? FirstRun::kTooLong : FirstRun::kStarting;
  }
  // Task 2 over the folder that the run `pid` holds.
  void ExpectTurnedAway(int pid) const {
    std::optional<int> holder = NetmailHolder(*world_);
    ASSERT_TRUE(holder) << "the folder is not locked";
    // The run itself, or the child of the fixed clock's wrapper.
    EXPECT_TRUE(*holder == pid || ParentOf(*holder) == pid) << *holder << " " << pid;
    const std::map<std::string, std::string> before = Snapshot(*world_);
    RunOptions second;
    second.args = {"10", "Y"};
    second.env = {{"TASK", "2"}};
    testing::ProgramResult turned_away = world_->Run(second);
    EXPECT_EQ(turned_away.exit_status, 75) << turned_away.err;
    EXPECT_EQ(turned_away.err, InUseLine(*world_, *holder));
    // It ended right after reading the mailer's paths, before its scan.
    EXPECT_EQ(turned_away.out, "Tolvex v2.21\n\n" + std::string(kLogMarker) + "SETUP.FD read correctly\n");
    EXPECT_EQ(Snapshot(*world_), before);
  }

  board::Board board_;
  MsgHeader request_ = RequestHeader("Sam Caller", "letmein");
  std::optional<RequestWorld> world_;
  std::string semaphore_;
};

// A cron run waits behind the mailer's renumbering; the mailer event of task 2 starts over
// the same folder meanwhile and is turned away at once, touching nothing.
TEST_F(OneRunAtATimeTest, ASecondRunEndsAtOnceNamingTheFirstAndTouchingNothing) {
  const Clock::time_point start = Clock::now();
  bool checked = false;
  RunOptions first;
  first.while_running = [&](int pid) {
    switch (FirstRunProgress(start)) {
      case FirstRun::kStarting:
        return true;
      case FirstRun::kInItsScan:
        ExpectTurnedAway(pid);
        checked = true;
        break;
      case FirstRun::kTooLong:
        ADD_FAILURE() << "the first run never began its scan";
        break;
    }
    fs::remove(semaphore_);
    return false;
  };
  testing::ProgramResult result = world_->Run(first);
  EXPECT_TRUE(checked);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // Its one line: the wait it was held in.
  EXPECT_EQ(result.err, "tolvex: waiting while the mailer renumbers its netmail folder: C:\\FD\\FDRENUM.ABC (" +
                            semaphore_ + ") exists\n");
  ExpectOutcome(*world_, Answered());
}

// A run killed outright (SIGKILL) while it holds the folder leaves no lock behind: the next
// run answers the request.
TEST_F(OneRunAtATimeTest, ARunKilledOutrightDoesNotBlockTheNext) {
  const Clock::time_point start = Clock::now();
  bool killed = false;
  RunOptions first;
  first.while_running = [&](int pid) {
    switch (FirstRunProgress(start)) {
      case FirstRun::kStarting:
        return true;
      case FirstRun::kInItsScan:
        EXPECT_TRUE(NetmailHolder(*world_)) << "the folder is not locked";
        ::kill(-pid, SIGKILL);  // the run and the fixed clock's wrapper alike
        killed = true;
        break;
      case FirstRun::kTooLong:
        ADD_FAILURE() << "the first run never began its scan";
        break;
    }
    return false;
  };
  testing::ProgramResult result = world_->Run(first);
  ASSERT_TRUE(killed);
  EXPECT_EQ(result.signal, SIGKILL);
  // Its pipes can close a moment before its last descriptor does.
  for (auto until = Clock::now() + kStartBound; NetmailHolder(*world_) && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fs::remove(semaphore_);
  testing::ProgramResult next = world_->Run();
  EXPECT_EQ(next.exit_status, 0) << next.err;
  EXPECT_EQ(next.err, "");
  ExpectOutcome(*world_, Answered());
  EXPECT_FALSE(NetmailHolder(*world_));
}

// A cron run and a mailer event started together over one folder of 20 requests of 3 names:
// one run answers them all, each once; the other ends with 75 or, when it came only after
// the first was done, finds nothing to answer.
TEST_F(RequestRunTest, TwoRunsStartedTogetherAnswerEveryRequestOnce) {
  board::Board board = StandardBoard();
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  constexpr int kRequests = 20;
  for (int i = 0; i < kRequests; ++i) {
    board.messages.push_back(RequestMessage(std::to_string(12 + i) + ".MSG", request,
                                            "TETRIS.ZIP\r\nMEMBERS.ZIP\r\nNOSUCH.ZIP\r\n"));
  }
  RequestWorld world(board);

  std::latch ready(2);
  testing::ProgramResult results[2];
  RunOptions options[2];
  options[1].args = {"10", "Y"};
  options[1].env = {{"TASK", "2"}};
  std::vector<std::thread> runs;
  for (int i = 0; i < 2; ++i) {
    runs.emplace_back([&, i] {
      ready.arrive_and_wait();
      results[i] = world.Run(options[i]);
    });
  }
  for (std::thread& run : runs) run.join();

  int answered_by = -1;
  for (int i = 0; i < 2; ++i) {
    const testing::ProgramResult& r = results[i];
    if (r.exit_status == 75) {
      // The line as documented, with whatever PID the run in progress had.
      std::size_t pid_at = r.err.find("(PID ");
      int holder = pid_at == std::string::npos ? 0 : std::atoi(r.err.c_str() + pid_at + 5);
      EXPECT_GT(holder, 0) << r.err;
      EXPECT_EQ(r.err, InUseLine(world, holder));
    } else {
      EXPECT_EQ(r.exit_status, 0) << i << ": " << r.err;
      EXPECT_EQ(r.err, "") << i;
      if (r.out.find("Password match") != std::string::npos) {
        EXPECT_EQ(answered_by, -1) << "both runs answered requests";
        answered_by = i;
      }
    }
  }
  EXPECT_NE(answered_by, -1) << "no run answered the requests";

  // Exactly what one run over the folder leaves: each request gone, its three replies
  // numbered above every request, each delivery counted once.
  Outcome expected = Untouched(board);
  for (int i = 0; i < kRequests; ++i) {
    expected.netmail.erase(std::to_string(12 + i) + ".MSG");
    const int first_reply = 12 + kRequests + 3 * i;
    AddAttachReply(expected, std::to_string(first_reply) + ".MSG", request, 3, "TETRIS.ZIP", 0);
    AddAttachReply(expected, std::to_string(first_reply + 1) + ".MSG", request, 2, "MEMBERS.ZIP", 0);
    AddFailureReply(expected, std::to_string(first_reply + 2) + ".MSG", request, "NOSUCH.ZIP");
    CountDelivery(expected, 3, 0, 1);
    CountDelivery(expected, 2, 0, 1);
  }
  ExpectOutcome(world, expected);
}

}  // namespace
}  // namespace tolvex::e2e
