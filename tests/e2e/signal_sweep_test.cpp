// Signals at every moment: SIGINT, SIGTERM and SIGHUP raised through the fault hook at
// each file operation of the board's run in turn, and sent from outside at seeded random
// moments of a run with many requests. The same promises as for a failure, and status 255
// (sweep_fixture.h). CI runs a seeded sample; scripts/reliability runs them all.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <set>
#include <thread>

#include "e2e/sweep_fixture.h"

namespace tolvex::e2e::sweep {
namespace {

constexpr std::uint32_t kSampleSeed = 20261224;
const char* const kSignals[] = {"SIGINT", "SIGTERM", "SIGHUP"};
const int kSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};

Expected SignalEnds() {
  Expected expected;
  expected.signal = true;
  return expected;
}

class SignalSweepTest : public RequestRunTest {
 protected:
  void TearDown() override { WriteReport(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
};

TEST_F(SignalSweepTest, ASignalAtEveryFileOperationKeepsThePromises) {
  Sweep sweep(TwoRequestBoard());
  ASSERT_FALSE(HasFailure());
  const std::uint32_t seed = SweepSeed(kSampleSeed);
  std::mt19937 random(seed);
  const std::vector<Moment>& moments = sweep.CleanMoments();
  struct SignalCase {
    Moment moment;
    const char* signal;
  };
  std::vector<SignalCase> cases;
  if (FullSweep()) {
    for (const Moment& moment : moments) {
      for (const char* signal : kSignals) cases.push_back({moment, signal});
    }
  } else {
    // Every moment of the first delivery, from its reply's create to the operation after
    // the caller's counts are written; the hold; the last operation of the run; then
    // seeded picks. Each with a seeded signal.
    std::set<int> taken;
    int reply_created = 0, counted = 0;
    for (const Moment& moment : moments) {
      if (moment.kind == Kind::kReply && moment.op == "create" && reply_created == 0) reply_created = moment.index;
      if (moment.kind == Kind::kUsers && moment.op == "write" && counted == 0) counted = moment.index;
      bool delivery = reply_created != 0 && (counted == 0 || moment.index == counted + 1);
      if (delivery || moment.kind == Kind::kHold || moment.index == static_cast<int>(moments.size())) {
        taken.insert(moment.index);
      }
    }
    for (int i = 0; i < 24; ++i) taken.insert(static_cast<int>(random() % moments.size()) + 1);
    for (int index : taken) cases.push_back({moments[static_cast<std::size_t>(index - 1)], kSignals[random() % 3]});
  }
  if (InShard(0)) CountFigure("operations-of-a-clean-run", static_cast<std::int64_t>(moments.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!InShard(i)) continue;
    const SignalCase& c = cases[i];
    std::string faults = c.moment.Rule() + ":signal=" + c.signal;
    SCOPED_TRACE(Trace(seed, std::string(c.signal) + " at " + c.moment.Describe(), faults));
    CountFigure("signals-raised");
    RunAndCheck(sweep, faults, SignalEnds());
  }
}

// A run of many requests, a signal at a random moment: the Nth file operation for a
// random N (through the hook), or sent from the test after a random delay no longer than
// one clean run lasts. TOLVEX_SWEEP_RUNS sets how many runs.
TEST_F(SignalSweepTest, SignalsAtRandomMomentsOfARunWithManyRequests) {
  Sweep sweep(ManyRequestBoard(12));
  ASSERT_FALSE(HasFailure());
  const std::uint32_t seed = SweepSeed(kSampleSeed);
  const int runs = RandomRuns(8, 400);
  const std::size_t operations = sweep.CleanMoments().size();
  for (int run = 0; run < runs; ++run) {
    if (!InShard(static_cast<std::size_t>(run))) continue;
    // Each run its own stream of the seed, so that one run can be repeated alone.
    std::mt19937 random(seed + static_cast<std::uint32_t>(run));
    int which = static_cast<int>(random() % 3);
    if (run % 2 == 0) {
      const Moment& moment = sweep.CleanMoments()[random() % operations];
      std::string faults = moment.Rule() + ":signal=" + kSignals[which];
      SCOPED_TRACE(Trace(seed, "run " + std::to_string(run) + ": " + kSignals[which] + " at " + moment.Describe(), faults));
      CountFigure("signals-raised");
      RunAndCheck(sweep, faults, SignalEnds());
    } else {
      auto delay = std::chrono::microseconds(
          static_cast<std::int64_t>(static_cast<double>(random() % 1000000) / 1e6 * sweep.CleanSeconds() * 1e6));
      SCOPED_TRACE(Trace(seed, "run " + std::to_string(run) + ": " + kSignals[which] + " sent after " +
                                   std::to_string(delay.count()) + " microseconds",
                         ""));
      // Counted from the first look at the run (its first output, or 50 ms), when its
      // handlers are in place; one kill, then no more looks.
      std::chrono::steady_clock::time_point start{};
      Expected expected = SignalEnds();
      expected.signal_may_miss = true;
      CountFigure("signals-sent");
      RunAndCheck(sweep, "", expected, [&](int pid) {
        auto now = std::chrono::steady_clock::now();
        if (start == std::chrono::steady_clock::time_point{}) start = now;
        if (now - start + std::chrono::milliseconds(50) < delay) return true;
        std::this_thread::sleep_until(start + delay);
        ::kill(pid, kSignalNumbers[which]);
        return false;
      });
    }
  }
}

}  // namespace
}  // namespace tolvex::e2e::sweep
