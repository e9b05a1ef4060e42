// The fault and signal sweeps of a session request: one run records every file operation
// a session makes, then one run per operation fails just that one (with each error the
// system can give it) or takes a SIGTERM there. Whatever ends the run, what it counted is
// exactly what its response list names ("counted equals listed"), the list is whole or
// absent, the generated list of files lies in the spool folder only when the list names
// it, and no temporary file is left. CI runs one error per operation; TOLVEX_SWEEP=full
// runs every one.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/request_fixture.h"
#include "e2e/sweep_fixture.h"
#include "support/temp_dir.h"

namespace tolvex::e2e {
namespace {

struct Operation {
  std::string op;
  std::string name;  // a pattern: the part a run's process ID makes is "*"
  int nth = 0;
  std::string Rule() const { return op + ":" + name + ":" + std::to_string(nth); }
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<Operation> ReadOperations(const std::string& record) {
  static const std::regex kTemporary(R"(\.tolvex-[0-9]+-([0-9]+)\.tmp)");
  std::vector<Operation> operations;
  std::map<std::string, int> seen;
  std::size_t start = 0;
  while (start < record.size()) {
    std::size_t end = record.find('\n', start);
    if (end == std::string::npos) end = record.size();
    const std::string line = record.substr(start, end - start);
    start = end + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    Operation operation{line.substr(0, space), line.substr(space + 1)};
    operation.name = std::regex_replace(operation.name, kTemporary, ".tolvex-*-$1.tmp");
    operation.nth = ++seen[operation.op + " " + Lower(operation.name)];
    operations.push_back(operation);
  }
  return operations;
}

// Every error the system can give an operation (TOLVEX_SWEEP=full); else the one that
// tells the most: a short write stores part of a record.
std::vector<std::string> ErrorsOf(const Operation& operation) {
  const bool full = sweep::FullSweep();
  if (operation.op == "read") return full ? std::vector<std::string>{"EIO", "short"} : std::vector<std::string>{"EIO"};
  if (operation.op == "write") {
    return full ? std::vector<std::string>{"EIO", "ENOSPC", "short"} : std::vector<std::string>{"short"};
  }
  if (operation.op == "delete") return {"EACCES"};
  return full ? std::vector<std::string>{"EIO", "ENOSPC"} : std::vector<std::string>{"ENOSPC"};
}

const char kRequest[] = "TETRIS.ZIP\r\nMEMBERS.ZIP\r\nVAULT.ARJ !open\r\nNOSUCH.ZIP\r\nFILES\r\n";

class SessionSweepTest : public RequestRunTest {
 protected:
  // One session on a fresh board; what it left is checked against its promises.
  void RunOnce(const std::string& faults, bool record = false) {
    RequestWorld world(StandardBoard());
    testing::TempDir dir;
    dir.MakeFolder("in");
    dir.MakeFolder("out");
    dir.MakeFolder("spool");
    dir.Write("in/a.req", kRequest);
    dir.Write("out/a.srf", "Sysop Sam Caller\nAKA 2:200/20@fidonet\nRequestList " + dir.Path("in/a.req") +
                               "\nResponseList " + dir.Path("out/a.rsp") + "\nRemoteStatus PROTECTED\n");
    dir.Write("tolvex.toml", "[srif]\naka = \"2:280/5\"\nspool = \"" + dir.Path("spool") +
                                 "\"\n[[srif.link]]\naddress = \"2:200/20\"\nuser = \"Sam Caller\"\n");
    RunOptions options;
    options.args = {"--config", dir.Path("tolvex.toml"), "--srif", dir.Path("out/a.srf")};
    options.test_build = true;
    options.faults = faults;
    if (record) options.env["TOLVEX_FAULTS_RECORD"] = dir.Path("operations.txt");
    testing::ProgramResult result = world.Run(options);
    if (record) {
      ASSERT_EQ(result.exit_status, 0) << result.err;
      operations_ = ReadOperations(testing::ReadFileBytes(dir.Path("operations.txt")));
    }
    EXPECT_EQ(result.out, "") << "standard output is the mailer's";
    if (result.exit_status != 0) {
      EXPECT_NE(result.err, "") << "a run that failed says why";
    }

    // The list: whole (every line ended) or absent; what it names.
    std::set<std::string> listed;
    std::string files_list;
    if (testing::FileExists(dir.Path("out/a.rsp"))) {
      const std::string text = testing::ReadFileBytes(dir.Path("out/a.rsp"));
      EXPECT_TRUE(text.empty() || text.back() == '\n') << "a list cut inside a line: " << text;
      std::size_t at = 0;
      while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("-")) {
          files_list = line.substr(1);
        } else {
          EXPECT_TRUE(line.starts_with("+")) << line;
          EXPECT_TRUE(listed.insert(line.substr(1)).second) << "listed twice: " << line;
        }
      }
    }
    // Counted equals listed: the header counts and Sam's counters are raised for exactly
    // the files named.
    Outcome expected = Untouched(world.board());
    if (listed.count(world.Drive("FILES/PUBLIC/TETRIS.ZIP"))) CountDelivery(expected, 3, 0, 1);
    if (listed.count(world.Drive("FILES/MEMBERS/MEMBERS.ZIP"))) CountDelivery(expected, 2, 0, 1);
    if (listed.count(world.Drive("FILES/PUBLIC/VAULT.ARJ"))) CountDelivery(expected, 3, 1, 1);
    for (int area = 1; area <= 3; ++area) {
      const board::FileBytes want = board::HeaderFileBytes(expected.board, area);
      EXPECT_TRUE(SameBytes(testing::ReadFileBytes(world.Drive(board::BoardLayout::Header(area))),
                            std::string(want.begin(), want.end())))
          << "counted is not listed in area " << area << "\n" << result.err;
    }
    // The account's counters go with them, but for the one file whose account write
    // failed, which stderr names.
    const board::FileBytes users = board::UserFileBytes(expected.board);
    const std::string users_now = testing::ReadFileBytes(world.Drive(board::BoardLayout::kUsers));
    if (result.err.find("were not raised for it") == std::string::npos) {
      EXPECT_TRUE(SameBytes(users_now, std::string(users.begin(), users.end())))
          << "the account's counts are not the listed files'\n" << result.err;
    } else {
      EXPECT_NE(users_now, std::string(users.begin(), users.end()));
    }
    // The generated list lies in the spool only when the response list names it.
    const std::vector<std::string> spool = testing::ListFolder(dir.Path("spool"));
    if (files_list.empty()) {
      EXPECT_EQ(spool, std::vector<std::string>{}) << result.err;
    } else {
      EXPECT_TRUE(testing::FileExists(files_list)) << files_list;
      EXPECT_EQ(spool.size(), 1u);
    }
    for (const std::string& folder : {dir.Path("out"), dir.Path("spool"), world.Netmail()}) {
      for (const std::string& name : testing::ListFolder(folder)) {
        EXPECT_FALSE(name.starts_with(".tolvex-")) << "left: " << folder << "/" << name;
      }
    }
    if (record) {
      EXPECT_EQ(listed.size(), 3u) << "the clean session lists the three files";
      EXPECT_FALSE(files_list.empty());
    }
  }

  std::vector<Operation> operations_;
};

TEST_F(SessionSweepTest, AFailureAtEveryFileOperationListsWhatItCounted) {
  ASSERT_NO_FATAL_FAILURE(RunOnce("", true));
  ASSERT_GT(operations_.size(), 10u);
  for (const Operation& operation : operations_) {
    for (const std::string& error : ErrorsOf(operation)) {
      const std::string faults = operation.Rule() + ":" + error;
      SCOPED_TRACE("TOLVEX_FAULTS=" + faults);
      RunOnce(faults);
      if (HasFailure()) return;  // one broken case tells it
    }
  }
}

TEST_F(SessionSweepTest, ASignalAtEveryFileOperationListsWhatItCounted) {
  ASSERT_NO_FATAL_FAILURE(RunOnce("", true));
  for (const Operation& operation : operations_) {
    const std::string faults = operation.Rule() + ":signal=SIGTERM";
    SCOPED_TRACE("TOLVEX_FAULTS=" + faults);
    RunOnce(faults);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tolvex::e2e
