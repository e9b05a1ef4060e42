// A fault at every file operation: one run records every operation the board's run makes,
// then one run per operation and error fails just that one, and the promises of an early
// end are checked on what it left and after the next run (sweep_fixture.h). CI runs a
// seeded sample; scripts/reliability runs them all (TOLVEX_SWEEP=full).

#include <gtest/gtest.h>

#include <set>

#include "e2e/sweep_fixture.h"

namespace tolvex::e2e::sweep {
namespace {

constexpr std::uint32_t kSampleSeed = 20261223;

struct FaultCase {
  Moment moment;
  std::string error;
  std::string Class() const { return std::string(KindName(moment.kind)) + " " + moment.op; }
};

std::vector<FaultCase> EveryCase(const std::vector<Moment>& moments, int from_index = 0) {
  std::vector<FaultCase> cases;
  for (const Moment& moment : moments) {
    if (moment.index <= from_index) continue;
    for (const std::string& error : ErrorsFor(moment)) cases.push_back({moment, error});
  }
  return cases;
}

// The sample: every case of the classes named, one seeded case of every other class, and
// `picks` more seeded cases of any class.
std::vector<FaultCase> Sample(const std::vector<FaultCase>& all, const std::set<std::string>& every_case_of,
                              std::uint32_t seed, std::size_t picks) {
  std::mt19937 random(seed);
  std::vector<FaultCase> sample;
  std::map<std::string, std::vector<std::size_t>> by_class;
  for (std::size_t i = 0; i < all.size(); ++i) by_class[all[i].Class()].push_back(i);
  std::set<std::size_t> taken;
  for (const auto& [name, indices] : by_class) {
    if (every_case_of.count(name)) {
      taken.insert(indices.begin(), indices.end());
    } else {
      taken.insert(indices[random() % indices.size()]);
    }
  }
  for (std::size_t i = 0; i < picks && taken.size() < all.size(); ++i) {
    std::size_t pick = random() % all.size();
    while (taken.count(pick)) pick = (pick + 1) % all.size();
    taken.insert(pick);
  }
  for (std::size_t i : taken) sample.push_back(all[i]);
  return sample;
}

class FaultSweepTest : public RequestRunTest {
 protected:
  void TearDown() override { WriteReport(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
};

// Each operation of the run, failed once with each error that the system can give it.
TEST_F(FaultSweepTest, AFailureAtEveryFileOperationKeepsThePromises) {
  Sweep sweep(TwoRequestBoard());
  ASSERT_FALSE(HasFailure());
  const std::uint32_t seed = SweepSeed(kSampleSeed);
  std::vector<FaultCase> all = EveryCase(sweep.CleanMoments());
  // Every case of the moments between a reply and its counts, and of the hold.
  std::vector<FaultCase> cases =
      FullSweep() ? all
                  : Sample(all, {"the held request rename", "a header file write", "USERS.BBS write"}, seed, 12);
  if (InShard(0)) CountFigure("operations-of-a-clean-run", static_cast<std::int64_t>(sweep.CleanMoments().size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!InShard(i)) continue;
    const FaultCase& c = cases[i];
    std::string faults = c.moment.Rule() + ":" + c.error;
    SCOPED_TRACE(Trace(seed, c.moment.Describe() + " fails with " + c.error, faults));
    CountFigure("faults-injected");
    RunAndCheck(sweep, faults, ExpectedFailure(c.moment, c.error));
  }
}

// The put-back itself failing: a reply that cannot be stored ends the run in the middle of
// a request, and then one operation of putting back what is left fails too. The request
// stays held, every line not answered is listed on stderr, and once the sysop stores those
// lines as a request (PutBackAsListed) the next run completes the clean tree.
TEST_F(FaultSweepTest, APutBackThatFailsLeavesTheRequestHeldWithItsLinesListed) {
  Sweep sweep(TwoRequestBoard());
  ASSERT_FALSE(HasFailure());
  const std::uint32_t seed = SweepSeed(kSampleSeed);
  std::vector<Moment> firsts;
  for (const Moment& moment : sweep.CleanMoments()) {
    if (moment.kind == Kind::kReply && moment.op == "create") firsts.push_back(moment);
  }
  ASSERT_EQ(firsts.size(), 6u);
  // The sample: the third reply (a unit whose password is carried), every moment of the put-back.
  if (!FullSweep()) firsts = {firsts[2]};
  std::size_t index = 0;
  for (const Moment& first : firsts) {
    std::string first_fault = first.Rule() + ":ENOSPC";
    std::vector<FaultCase> all = EveryCase(sweep.Record(first_fault), first.index);
    std::vector<FaultCase> cases =
        FullSweep() ? all : Sample(all, {"the held request open", "a message stored link"}, seed, 4);
    for (const FaultCase& c : cases) {
      if (!InShard(index++)) continue;
      std::string faults = first_fault + ";" + c.moment.Rule() + ":" + c.error;
      SCOPED_TRACE(Trace(seed, first.Describe() + " fails, then " + c.moment.Describe() + " with " + c.error, faults));
      CountFigure("faults-injected", 2);
      RunAndCheck(sweep, faults, ExpectedFailure(first, "ENOSPC"));
    }
  }
}

}  // namespace
}  // namespace tolvex::e2e::sweep
