// A run that does not end by its own hand: killed outright (SIGKILL), cut by a power loss
// (the test build's crash simulator undoes every write and name no fsync made durable), or
// meeting a disk that is full from some moment on. Each at every file operation of the
// board's run in turn, followed by one clean run (after space is freed): the tree must then
// be the tree of one clean run, byte for byte (no line answered twice, every reply counted
// once), and nothing of ours left. CI runs a seeded sample; scripts/reliability runs them all.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>

#include "e2e/sweep_fixture.h"

namespace tolvex::e2e::sweep {
namespace {

constexpr std::uint32_t kSampleSeed = 20270102;

bool EndsWith(const std::string& text, std::string_view tail) { return text.ends_with(tail); }

// What the next run must not find: a temporary, a held request, a journal, a room or a
// request list.
std::string LeftBehind(const std::map<std::string, std::string>& tree) {
  for (const auto& [path, bytes] : tree) {
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if ((base.starts_with(".tolvex-") && EndsWith(base, ".tmp")) || EndsWith(base, ".held") ||
        EndsWith(base, ".journal") || EndsWith(base, ".room") || path.starts_with("/")) {
      return path;
    }
  }
  return {};
}

// The moments a sweep takes: all of them, or the sample: every moment from the first
// reply's create to the caller's count write, the hold and its journal, the last one, and
// seeded picks.
std::vector<Moment> Moments(const Sweep& sweep, std::mt19937& random) {
  const std::vector<Moment>& moments = sweep.CleanMoments();
  if (FullSweep()) return moments;
  std::set<int> taken;
  int reply_created = 0, counted = 0;
  for (const Moment& moment : moments) {
    if (moment.kind == Kind::kReply && moment.op == "create" && reply_created == 0) reply_created = moment.index;
    if (moment.kind == Kind::kUsers && moment.op == "write" && counted == 0) counted = moment.index;
    bool delivery = reply_created != 0 && (counted == 0 || moment.index == counted + 1);
    bool hold = moment.kind == Kind::kHold || moment.kind == Kind::kHeldBeside;
    if ((delivery && moment.index % 2 == 0) || (hold && moment.index % 3 == 0) ||
        moment.index == static_cast<int>(moments.size())) {
      taken.insert(moment.index);
    }
  }
  for (int i = 0; i < 12; ++i) taken.insert(static_cast<int>(random() % moments.size()) + 1);
  std::vector<Moment> sample;
  for (int index : taken) sample.push_back(moments[static_cast<std::size_t>(index - 1)]);
  return sample;
}

enum class Ending { kKilled, kPowerCut, kFullDisk };

// One case: the board run with `faults`, then once more clean; the promises checked.
void RunAndFinish(const Sweep& sweep, const std::string& faults, Ending ending) {
  CountFigure("worlds");
  RequestWorld world(sweep.board().board);
  RunOptions options = sweep.options();
  options.faults = faults;
  testing::ProgramResult first = world.Run(options);
  CountFigure("runs");
  ASSERT_FALSE(first.timed_out) << first.err;
  if (ending == Ending::kFullDisk) {
    // Ended by the failure convention, or not at all (the disk filled after the last write).
    const bool convention = first.exit_status != 0 && first.out.find("Runtime error ") != std::string::npos;
    PROMISE_CHECK("full-disk-completes", first.signal == 0 && (first.exit_status == 0 || convention))
        << "status " << first.exit_status << ", signal " << first.signal << "\n" << first.out << first.err;
    if (first.exit_status != 0) CountFigure("runs-ended-by-the-full-disk");
    if (first.err.find(" put back as ") != std::string::npos) CountFigure("requests-put-back-into-their-room");
  } else if (first.signal != SIGKILL) {
    CountFigure("runs-that-ended-before-the-moment");  // the moment was not reached
  }
  testing::ProgramResult second = world.Run(sweep.options());
  CountFigure("runs");
  if (second.err.find("answered from where that run stopped") != std::string::npos) {
    CountFigure("held-requests-answered-from-their-journal");
  }
  // The one window in which a line can be answered twice: a held request with no journal.
  // Counted every case, so that the page shows it even when it never happens.
  CountFigure("held-requests-with-no-journal-(the-window)",
              second.err.find("kept no journal") != std::string::npos ? 1 : 0);
  std::map<std::string, std::string> tree = Snapshot(world);
  std::string left = LeftBehind(tree);
  PROMISE_CHECK("nothing-left-behind", left.empty()) << left << "\nfirst run:\n" << first.err << "second run:\n"
                                                     << second.err;
  std::string difference = TreeDifference(tree, sweep.CleanTree());
  const bool completed = second.exit_status == 0 && difference.empty();
  std::string why = "status " + std::to_string(second.exit_status) + ": " + difference + "\nfirst run:\n" + first.err +
                    "second run:\n" + second.err;
  switch (ending) {
    case Ending::kKilled:
      PROMISE_CHECK("killed-run-completes", completed) << why;
      break;
    case Ending::kPowerCut:
      PROMISE_CHECK("power-cut-completes", completed) << why;
      break;
    case Ending::kFullDisk:
      PROMISE_CHECK("full-disk-completes", completed) << why;
      break;
  }
}

class CrashSweepTest : public RequestRunTest {
 protected:
  void TearDown() override { WriteReport(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
};

TEST_F(CrashSweepTest, ARunKilledAtEveryFileOperationIsCompletedByTheNext) {
  Sweep sweep(TwoRequestBoard());
  ASSERT_FALSE(HasFailure());
  const std::uint32_t seed = SweepSeed(kSampleSeed);
  std::mt19937 random(seed);
  std::vector<Moment> moments = Moments(sweep, random);
  if (InShard(0)) CountFigure("operations-of-a-clean-run", static_cast<std::int64_t>(sweep.CleanMoments().size()));
  for (std::size_t i = 0; i < moments.size(); ++i) {
    if (!InShard(i)) continue;
    std::string faults = moments[i].Rule() + ":signal=SIGKILL";
    SCOPED_TRACE(Trace(seed, "SIGKILL at " + moments[i].Describe(), faults));
    CountFigure("runs-killed");
    RunAndFinish(sweep, faults, Ending::kKilled);
  }
}

TEST_F(CrashSweepTest, APowerCutAtEveryFileOperationIsCompletedByTheNextRun) {
  Sweep sweep(TwoRequestBoard());
  ASSERT_FALSE(HasFailure());
  const std::uint32_t seed = SweepSeed(kSampleSeed);
  std::mt19937 random(seed + 1);
  std::vector<Moment> moments = Moments(sweep, random);
  if (InShard(0)) CountFigure("operations-of-a-clean-run", static_cast<std::int64_t>(sweep.CleanMoments().size()));
  for (std::size_t i = 0; i < moments.size(); ++i) {
    if (!InShard(i)) continue;
    std::string faults = moments[i].Rule() + ":crash=1";
    SCOPED_TRACE(Trace(seed, "a power cut at " + moments[i].Describe(), faults));
    CountFigure("power-cuts");
    RunAndFinish(sweep, faults, Ending::kPowerCut);
  }
}

// The disk fills at the k-th file operation, for every k from the first (no room at all,
// no inode) to the last of a clean run: from then on every create, link and write that
// needs a new block fails with ENOSPC.
TEST_F(CrashSweepTest, ADiskFullFromEveryMomentOnIsCompletedOnceSpaceIsFreed) {
  Sweep sweep(TwoRequestBoard());
  ASSERT_FALSE(HasFailure());
  const std::uint32_t seed = SweepSeed(kSampleSeed);
  std::mt19937 random(seed + 2);
  const int operations = static_cast<int>(sweep.CleanMoments().size());
  std::vector<int> levels;
  if (FullSweep()) {
    for (int k = 1; k <= operations; ++k) levels.push_back(k);
  } else {
    std::set<int> taken = {1, operations};
    for (const Moment& moment : sweep.CleanMoments()) {
      if (moment.kind == Kind::kReply && moment.op == "create") taken.insert(moment.index);
      if (moment.kind == Kind::kHeldBeside && moment.op == "create") taken.insert(moment.index);
    }
    for (int i = 0; i < 10; ++i) taken.insert(static_cast<int>(random() % operations) + 1);
    levels.assign(taken.begin(), taken.end());
  }
  if (InShard(0)) CountFigure("operations-of-a-clean-run", operations);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (!InShard(i)) continue;
    std::string faults = "any:*:" + std::to_string(levels[i]) + ":fill=1";
    SCOPED_TRACE(Trace(seed, "the disk full from operation " + std::to_string(levels[i]) + " on", faults));
    CountFigure("fill-levels");
    RunAndFinish(sweep, faults, Ending::kFullDisk);
  }
}

// The simulator itself: a power cut just before the folder's sync that follows a reply's
// link takes the reply's name away (it was never made durable), while what an earlier sync
// made durable stays: the held request and its journal. Just after that sync, the reply
// stays. The temporary it was linked from went before the sync: its name was never durable.
TEST_F(CrashSweepTest, APowerCutUndoesWhatNoSyncMadeDurable) {
  Sweep sweep(TwoRequestBoard());
  ASSERT_FALSE(HasFailure());
  const std::vector<Moment>& moments = sweep.CleanMoments();
  auto link = std::find_if(moments.begin(), moments.end(),
                           [](const Moment& m) { return m.kind == Kind::kReply && m.op == "link"; });
  ASSERT_NE(link, moments.end());
  auto sync = std::find_if(link, moments.end(), [](const Moment& m) { return m.op == "syncdir"; });
  ASSERT_NE(sync, moments.end());
  ASSERT_NE(sync + 1, moments.end());
  struct Case {
    const char* what;
    Moment at;
    bool reply_stays;
  };
  const Case cases[] = {{"before the folder's sync", *sync, false}, {"after it", *(sync + 1), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestWorld world(sweep.board().board);
    RunOptions options = sweep.options();
    options.faults = c.at.Rule() + ":crash=1";
    testing::ProgramResult first = world.Run(options);
    EXPECT_EQ(first.signal, SIGKILL) << first.err;
    std::vector<std::string> names = testing::ListFolder(world.Netmail());
    auto has = [&](std::string_view tail) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.ends_with(tail); });
    };
    EXPECT_TRUE(has(".MSG.held")) << ::testing::PrintToString(names);
    EXPECT_TRUE(has(".MSG.journal"));
    EXPECT_EQ(testing::FileExists(world.Netmail(link->name)), c.reply_stays) << link->name;
    EXPECT_FALSE(has(".tmp")) << ::testing::PrintToString(names);
    EXPECT_TRUE(testing::ListFolder(world.Work()).empty()) << "the request list was never synced";
    testing::ProgramResult second = world.Run(sweep.options());
    EXPECT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(TreeDifference(Snapshot(world), sweep.CleanTree()), "");
  }
}

}  // namespace
}  // namespace tolvex::e2e::sweep
