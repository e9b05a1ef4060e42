// The checker of the peers suite on small histories of one header record: a slow BBS
// change that two quick runs fall inside, the second of which overwrote it, is a change
// lost in the program's window, not one lost outside every window; a loss no window
// explains is still reported.

#include <gtest/gtest.h>

#include "e2e/record_history.h"
#include "support/host_layouts.h"
#include "support/temp_dir.h"

namespace tolvex::e2e::peers {
namespace {

namespace fdb_hdr = testing::layout::fdb_hdr;

std::string Raised(std::string bytes) {
  auto times = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[fdb_hdr::kTimesDownloaded]) |
                                          static_cast<unsigned char>(bytes[fdb_hdr::kTimesDownloaded + 1]) << 8);
  ++times;
  bytes[fdb_hdr::kTimesDownloaded] = static_cast<char>(times & 0xFF);
  bytes[fdb_hdr::kTimesDownloaded + 1] = static_cast<char>(times >> 8);
  return bytes;
}

// One run's re-read, write and its end, as the program's trace has them.
// A run killed in its write has no "wrote".
void AddRun(std::vector<TraceEvent>& trace, const std::string& run, const std::string& path, const std::string& base,
            std::int64_t read_at, std::int64_t write_at, bool killed_in_write = false) {
  const auto length = static_cast<std::int64_t>(fdb_hdr::kSize);
  trace.push_back({read_at, read_at + 1, run, "read", 0, length, ToHex(base), path});
  trace.push_back({write_at, write_at + 1, run, "write", 0, length, ToHex(Raised(base)), path});
  if (!killed_in_write) trace.push_back({write_at, write_at + 5, run, "wrote", 0, length, "-", path});
}

WatchedRecord HeaderRecord(const std::string& path, const std::string& initial) {
  WatchedRecord record;
  record.label = "FDB3.HDR record 0";
  record.host_path = path;
  record.size = fdb_hdr::kSize;
  record.is_header = true;
  record.program_writes = true;
  record.initial = initial;
  return record;
}

TEST(RecordHistoryTest, ALostChangeIsBlamedOnTheWriteThatOverwroteIt) {
  struct Case {
    const char* what;
    std::int64_t second_read;  // the second run's re-read; the BBS writes at 400..410
    std::int64_t second_write;
    bool explained;
  };
  const Case cases[] = {
      {"the second run re-read before the BBS wrote, and wrote after it", 300, 500, true},
      {"the second run re-read after the BBS wrote, and yet its change stands", 450, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string initial(fdb_hdr::kSize, '\0');
    const std::string first = Raised(initial), second = Raised(first);
    const std::string path = dir.Write("FDB3.HDR", second);
    const WatchedRecord record = HeaderRecord(path, initial);

    // A slow BBS change, read at 100 and written at 400; the first run inside it entirely.
    std::string stamped = initial;
    stamped[0] = 1;
    BbsChange bbs{100, 101, 400, 410, 0, initial, stamped, path};
    std::vector<TraceEvent> trace;
    AddRun(trace, "11.100", path, initial, 200, 210);
    AddRun(trace, "12.150", path, first, c.second_read, c.second_write);

    RecordHistory history = CheckRecordHistory({record}, trace, {bbs}, 0, 1000);

    if (c.explained) {
      EXPECT_TRUE(history.problems.empty()) << ::testing::PrintToString(history.problems);
      EXPECT_EQ(history.bbs_changes_lost_in_window, 1);
    } else {
      ASSERT_EQ(history.problems.size(), 1u);
      EXPECT_NE(history.problems[0].find("BBS change 1 to FDB3.HDR record 0"), std::string::npos)
          << history.problems[0];
      EXPECT_NE(history.problems[0].find("was lost to pid 12.150"), std::string::npos) << history.problems[0];
    }
    EXPECT_EQ(history.program_changes_lost_to_bbs, 0);
  }
}

// A run killed in its write, and a later run that the system gave the same pid: two runs,
// not one whose write never ended while it went on. The later run's write stands.
TEST(RecordHistoryTest, APidGivenAgainNamesAnotherRun) {
  testing::TempDir dir;
  const std::string initial(fdb_hdr::kSize, '\0');
  const std::string first = Raised(initial), second = Raised(first);
  const std::string path = dir.Write("FDB3.HDR", second);
  std::vector<TraceEvent> trace;
  AddRun(trace, "77.100", path, initial, 200, 210, /*killed_in_write=*/true);
  AddRun(trace, "77.500", path, first, 600, 610);

  RecordHistory history = CheckRecordHistory({HeaderRecord(path, initial)}, trace, {}, 0, 1000);

  EXPECT_TRUE(history.problems.empty()) << ::testing::PrintToString(history.problems);
  EXPECT_EQ(history.writes_done["FDB3.HDR record 0"], 1);
  EXPECT_EQ(history.writes_unsure["FDB3.HDR record 0"], 1);
}

}  // namespace
}  // namespace tolvex::e2e::peers
