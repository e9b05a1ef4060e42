// Tolvex beside the programs it shares a board with, all at once: a tosser that keeps
// storing netmail (requests among it, some written in place slowly), a BBS that changes the
// user and file header records, runs started alone, two and three together, and runs
// killed outright at random moments followed by the next run. Afterwards: every message
// the tosser stored is there byte for byte or was a request that was answered; every
// request got each of its answers once (twice where a killed run left it held, as the
// put-back rule allows); every reply has its counts; no change of the BBS was lost other
// than one that fell between the program's re-read and write of that record.
//
// TOLVEX_PEER_ROUNDS sets the size (16 rounds by default, each of 8 runs), TOLVEX_PEER_SEED
// repeats a run; the figures are printed as one line starting "peer runs:".

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "e2e/peer_processes.h"
#include "e2e/record_history.h"
#include "e2e/request_fixture.h"
#include "support/host_layouts.h"

namespace tolvex::e2e {
namespace {

namespace layout = testing::layout;
using board::BoardLayout;
using Clock = std::chrono::steady_clock;

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The replies a request gets, in the order of its lines: the password after a "!" holds
// for the lines after it; TETRIS.ZIP (area 3) and MEMBERS.ZIP (area 2, level 100) have
// none, VAULT.ARJ (area 3) has "open"; PRIVATE.ZIP is above every requester's level.
std::vector<std::string> ExpectedReplies(const board::Board& board, const peers::TossedMessage& request) {
  const int level = request.sender.matched ? 100 : 10;
  std::vector<std::string> replies;
  std::string password;
  for (const std::string& line : request.lines) {
    std::string name = line;
    if (std::size_t bang = line.substr(0, 13).find('!'); bang != std::string::npos) {
      password = line.substr(bang + 1);
      name = line.substr(0, bang);
    }
    const std::string wanted = Upper(name), given = Upper(password);
    int area = 0;
    std::size_t file = 0;
    if (wanted == "TETRIS.ZIP" && given.empty()) {
      area = 3;
    } else if (wanted == "VAULT.ARJ" && given == "OPEN") {
      area = 3;
      file = 1;
    } else if (wanted == "MEMBERS.ZIP" && given.empty() && level >= 100) {
      area = 2;
    }
    if (area == 0) {
      replies.push_back(FailureReplyBytes(request.header, name));
      continue;
    }
    const board::BoardArea& where = board.areas[static_cast<std::size_t>(area - 1)];
    replies.push_back(AttachReplyBytes(request.header, where.path + "\\" + name, where.files[file].description));
  }
  return replies;
}

std::string TextAt(const std::string& bytes, std::size_t offset, std::size_t width) {
  std::string text = bytes.substr(offset, width);
  return text.substr(0, text.find('\0'));
}
std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// The records both sides change: every account, and the header record of every file.
std::vector<peers::WatchedRecord> WatchedRecords(const RequestWorld& world, const board::Board& board) {
  std::vector<peers::WatchedRecord> records;
  const std::string users = testing::ReadFileBytes(world.Drive(BoardLayout::kUsers));
  for (std::size_t i = 0; i < board.users.size(); ++i) {
    peers::WatchedRecord record;
    record.label = "USERS.BBS record " + std::to_string(i) + " (" + board.users[i].name + ")";
    record.host_path = world.Drive(BoardLayout::kUsers);
    record.offset = static_cast<std::int64_t>(i * layout::users_bbs::kSize);
    record.size = layout::users_bbs::kSize;
    record.program_writes = i == 1;  // the one account that requests come from
    record.initial = users.substr(static_cast<std::size_t>(record.offset), record.size);
    records.push_back(record);
  }
  for (std::size_t a = 0; a < board.areas.size(); ++a) {
    const int area = static_cast<int>(a + 1);
    const std::string headers = testing::ReadFileBytes(world.Drive(BoardLayout::Header(area)));
    for (std::size_t f = 0; f < board.areas[a].files.size(); ++f) {
      peers::WatchedRecord record;
      record.label = "FDB" + std::to_string(area) + ".HDR record " + std::to_string(f) + " (" +
                     board.areas[a].files[f].name + ")";
      record.host_path = world.Drive(BoardLayout::Header(area));
      record.offset = static_cast<std::int64_t>(f * layout::fdb_hdr::kSize);
      record.size = layout::fdb_hdr::kSize;
      record.is_header = true;
      record.kilobytes = static_cast<std::uint32_t>(board.areas[a].files[f].size / 1024);
      record.program_writes = true;
      record.initial = headers.substr(static_cast<std::size_t>(record.offset), record.size);
      records.push_back(record);
    }
  }
  return records;
}

// What the suite saw of the runs, for its checks and its figures.
struct Tally {
  int runs = 0, turned_away = 0, killed = 0;
  std::map<int, int> held_by_killed;  // request id -> times a killed run left it held
  int temporaries_left = 0;
  std::vector<std::string> problems;
  void Problem(std::string text) {
    if (problems.size() < 40) problems.push_back(std::move(text));
  }
};

bool AllowedWarning(const std::string& line) {
  const char* kAllowed[] = {
      "is still being written (its body has no final NUL): left for the next run",
      "changed while it was read (the mailer renumbering?): left for the next run",
      "was replaced while it was read (the mailer renumbering?): the scan ends here",
      "; it kept no journal, so its lines may be answered twice",
      ") is answered from where that run stopped",
  };
  if (!line.starts_with("tolvex: ")) return false;
  for (const char* allowed : kAllowed) {
    if (line.ends_with(allowed)) return true;
  }
  return false;
}

void TakeResult(Tally& tally, const testing::ProgramResult& result, bool may_be_killed) {
  ++tally.runs;

  if (result.signal == SIGKILL && may_be_killed) {
    ++tally.killed;
    return;
  }
  if (result.exit_status == 75) {
    ++tally.turned_away;
    if (result.err.find("is in use by another run") == std::string::npos) tally.Problem("75 with: " + result.err);
    return;
  }
  if (result.exit_status != 0 || result.out.find("Runtime error") != std::string::npos) {
    tally.Problem("a run ended with status " + std::to_string(result.exit_status) + ", signal " +
                  std::to_string(result.signal) + ": " + result.err);
    return;
  }
  for (const std::string& line : LogLines(result.err)) {
    if (!AllowedWarning(line)) tally.Problem("stderr: " + line);
  }
}

// After a killed run: the requests it left held, by their senders' nodes.
void NoteWhatAKilledRunLeft(Tally& tally, const RequestWorld& world) {
  for (const std::string& name : testing::ListFolder(world.Netmail())) {
    if (name.starts_with(".tolvex-")) continue;
    if (!Upper(name).ends_with(".MSG.HELD")) continue;
    std::string bytes = testing::ReadFileBytes(world.Netmail(name));
    if (bytes.size() < layout::msg::kHeaderSize) continue;
    ++tally.held_by_killed[peers::RequestIdOfNode(WordAt(bytes, layout::msg::kOrigNode))];
  }
}

bool IsReply(const std::string& bytes) {
  return bytes.size() >= layout::msg::kHeaderSize && TextAt(bytes, layout::msg::kFromUserName, 36) == "Tolvex 2.21" &&
         peers::RequestIdOfNode(WordAt(bytes, layout::msg::kDestNode)) >= 0;
}

// The bytes of tosser message `id`, as stored.
std::string TossedBytes(std::uint32_t seed, int id) {
  peers::TossedMessage tossed = peers::TossedMessageFor(seed, id);
  board::FileBytes bytes = board::MessageFileBytes(tossed.header, tossed.body);
  return std::string(bytes.begin(), bytes.end());
}

// Between runs the mailer sends the replies and deletes them, and the sysop reads the
// tosser's other messages and deletes them once they are seen whole and unchanged: the
// folder stays small, and message numbers are taken again. A name whose latest message in
// the tosser's log is no request is that message (nobody else takes such a file out).
struct Mailbox {
  std::vector<std::string> sent;  // the replies
  std::set<int> read;             // the tosser's messages seen and deleted
};

void Collect(const RequestWorld& world, std::uint32_t seed, const std::string& tosser_log, Mailbox& mail,
             Tally& tally, bool all) {
  std::map<std::string, int> latest;
  for (const peers::StoredMessage& stored : peers::ReadTosserLog(tosser_log)) latest[stored.name] = stored.id;
  for (const auto& [name, bytes] : FolderFiles(world.Netmail())) {
    // A run killed between storing a reply and removing its temporary name leaves the
    // reply under both; the mailer sends messages only.
    if (name.starts_with(".tolvex-")) continue;
    if (IsReply(bytes)) {
      mail.sent.push_back(bytes);
      if (!all) std::remove(world.Netmail(name).c_str());
      continue;
    }
    auto found = latest.find(name);
    // A request, or a message already read: what stands under the name now is newer.
    if (found == latest.end() || peers::TossedMessageFor(seed, found->second).IsRequest() ||
        mail.read.count(found->second)) {
      continue;
    }
    if (bytes != TossedBytes(seed, found->second)) tally.Problem(name + ", a message of the tosser, changed");
    mail.read.insert(found->second);
    if (!all) std::remove(world.Netmail(name).c_str());
  }
}

class PeersTest : public RequestRunTest {
 protected:
  RunOptions Options(const std::string& task = "") const {
    RunOptions options;
    options.args = {peers::kDefaultLevel, task.empty() ? "N" : "Y"};
    if (!task.empty()) options.env["TASK"] = task;
    options.env["TOLVEX_TRACE_RECORDS"] = trace_;
    options.test_build = true;
    return options;
  }
  std::vector<testing::ProgramResult> Together(const RequestWorld& world, int count) const {
    std::latch ready(count);
    std::vector<testing::ProgramResult> results(static_cast<std::size_t>(count));
    std::vector<std::thread> runs;
    for (int i = 0; i < count; ++i) {
      runs.emplace_back([&, i] {
        RunOptions options = Options(i == 0 ? "" : std::to_string(i + 1));
        ready.arrive_and_wait();
        results[static_cast<std::size_t>(i)] = world.Run(options);
      });
    }
    for (std::thread& run : runs) run.join();
    return results;
  }

  testing::TempDir logs_;
  std::string trace_ = logs_.Path("trace");
};

TEST_F(PeersTest, NothingOfThePeersIsLostAndEveryRequestIsAnsweredOnce) {
  const char* seed_text = std::getenv("TOLVEX_PEER_SEED");
  const std::uint32_t seed = seed_text && *seed_text ? static_cast<std::uint32_t>(std::strtoul(seed_text, nullptr, 10))
                                                     : std::random_device()();
  const int rounds = std::max(1, EnvNumber("TOLVEX_PEER_ROUNDS", 16));
  SCOPED_TRACE("seed " + std::to_string(seed) + ": TOLVEX_PEER_SEED=" + std::to_string(seed) + " repeats it");
  const board::Board board = StandardBoard();
  RequestWorld world(board);
  const std::string tosser_log = logs_.Path("tosser"), bbs_log = logs_.Path("bbs");
  const std::vector<peers::WatchedRecord> watched = WatchedRecords(world, board);
  std::vector<peers::BbsRecord> targets;
  for (const peers::WatchedRecord& record : watched) {
    targets.push_back({record.host_path, record.offset, record.size, record.is_header});
  }
  peers::PeerLimits limits;
  limits.messages = 30 * rounds;
  limits.bbs_changes = 1500 * rounds;
  limits.time = std::chrono::seconds(60 + 10 * rounds);
  const std::int64_t suite_start = peers::MonotonicNanoseconds();

  // The peers are forked before any thread of the test exists.
  peers::Peers peers(world.Netmail(), targets, seed, limits, tosser_log, bbs_log);
  Tally tally;
  Mailbox mail;
  std::mt19937 random(seed);
  Clock::duration typical = std::chrono::milliseconds(20);
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    TakeResult(tally, world.Run(Options()), false);
    typical = std::max<Clock::duration>(Clock::now() - start, std::chrono::milliseconds(2));
    for (int together : {2, 3}) {
      for (const testing::ProgramResult& result : Together(world, together)) TakeResult(tally, result, false);
    }
    RunOptions killed = Options();
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(typical * 3 / 2).count();
    killed.kill_after = std::chrono::microseconds(100 + random() % static_cast<std::uint32_t>(span));
    TakeResult(tally, world.Run(killed), true);
    NoteWhatAKilledRunLeft(tally, world);
    TakeResult(tally, world.Run(Options()), false);
    Collect(world, seed, tosser_log, mail, tally, false);
  }
  std::string peer_problem;
  EXPECT_TRUE(peers.Stop(&peer_problem)) << peer_problem;
  // The last run, with the peers done: whatever was still being written is whole now.
  TakeResult(tally, world.Run(Options()), false);
  const std::int64_t suite_end = peers::MonotonicNanoseconds();

  // Every message of the tosser: seen whole and unchanged, or a request, answered.
  Collect(world, seed, tosser_log, mail, tally, true);
  const std::vector<peers::StoredMessage> stored = peers::ReadTosserLog(tosser_log);
  std::map<int, peers::TossedMessage> requests;
  std::set<std::string> known = {".", ".."};
  for (const board::BoardMessage& message : board.messages) {
    board::FileBytes bytes = board::MessageFileBytes(message.header, message.body);
    if (testing::ReadFileBytes(world.Netmail(message.file_name)) != std::string(bytes.begin(), bytes.end())) {
      tally.Problem(message.file_name + " changed");
    }
    known.insert(message.file_name);
  }
  for (const peers::StoredMessage& message : stored) {
    peers::TossedMessage tossed = peers::TossedMessageFor(seed, message.id);
    if (tossed.IsRequest()) {
      requests[message.id] = tossed;
    } else if (!mail.read.count(message.id)) {
      tally.Problem(message.name + ", message " + std::to_string(message.id) + " of the tosser, is gone");
    } else {
      known.insert(message.name);
    }
  }
  std::map<int, std::map<std::string, int>> replies;  // request id -> reply bytes -> how many
  int attach_replies_to_account = 0;
  std::map<std::string, int> attach_replies;  // by header record label
  for (const auto& [name, bytes] : FolderFiles(world.Netmail())) {
    if (name.starts_with(".tolvex-") && name.ends_with(".tmp")) {
      ++tally.temporaries_left;  // only a run killed outright leaves one
    } else if (!known.count(name) && !IsReply(bytes)) {
      tally.Problem(name + " is neither the tosser's nor a reply (a request left?)");
    }
  }
  for (const std::string& bytes : mail.sent) {
    const int id = peers::RequestIdOfNode(WordAt(bytes, layout::msg::kDestNode));
    replies[id][bytes] += 1;
    if (WordAt(bytes, layout::msg::kAttribute) == 0x0310 && requests.count(id)) {
      const std::string subject = Upper(TextAt(bytes, layout::msg::kSubject, 72));
      const std::string label = subject.ends_with("TETRIS.ZIP")  ? "FDB3.HDR record 0 (TETRIS.ZIP)"
                                : subject.ends_with("VAULT.ARJ") ? "FDB3.HDR record 1 (VAULT.ARJ)"
                                                                 : "FDB2.HDR record 0 (MEMBERS.ZIP)";
      attach_replies[label] += 1;
      if (requests[id].sender.matched) ++attach_replies_to_account;
    }
  }

  // Every request: each answer once, or up to once more for each time a killed run left
  // it held; nothing else addressed to it.
  int answered_twice = 0, reply_count = 0;
  for (const auto& [id, request] : requests) {
    std::map<std::string, int> expected;
    for (const std::string& reply : ExpectedReplies(board, request)) expected[reply] += 1;
    const int held = tally.held_by_killed[id];
    std::map<std::string, int> got = replies[id];
    for (const auto& [reply, times] : expected) {
      const int have = got[reply];
      reply_count += have;
      if (have < times || have > times * (1 + held)) {
        tally.Problem("request " + std::to_string(id) + " got an answer " + std::to_string(have) + " times, not " +
                      std::to_string(times) + (held ? " (held by a killed run " + std::to_string(held) + " times)" : ""));
      }
      answered_twice += have - times;
      got.erase(reply);
    }
    for (const auto& [reply, times] : got) {
      if (times > 0) tally.Problem("request " + std::to_string(id) + " got a reply it should not have");
    }
    replies.erase(id);
  }
  for (const auto& [id, got] : replies) tally.Problem("replies to request " + std::to_string(id) + ", never stored");
  if (tally.temporaries_left > tally.killed) tally.Problem("temporary files left by runs that were not killed");
  for (const auto& [name, bytes] : FolderFiles(world.Work())) tally.Problem(name + " is left in the working folder");

  // Every record: no change lost but where the read-modify-writes overlapped; each attach
  // reply with its counts, except the one a killed run may have stored before them.
  peers::RecordHistory history = peers::CheckRecordHistory(watched, peers::ReadTrace(trace_),
                                                           peers::ReadBbsLog(bbs_log), suite_start, suite_end);
  for (const std::string& problem : history.problems) tally.Problem(problem);
  int missing_counts = 0, made_again = 0;
  for (const peers::WatchedRecord& record : watched) {
    if (!record.is_header) continue;
    const int done = history.writes_done[record.label], unsure = history.writes_unsure[record.label];
    const int sent = attach_replies[record.label];
    // A raise made again: a run killed between a count's write and its journal's note of
    // it, the counter changed meanwhile by the BBS (which takes no lock), so that the next
    // run could not tell the raise was made. At most one per killed run.
    if (done > sent) made_again += done - sent;
    if (done > sent + tally.killed) tally.Problem(record.label + " raised " + std::to_string(done) + " times for " +
                                                  std::to_string(sent) + " replies");
    missing_counts += std::max(0, sent - done - unsure);
  }
  const std::string account = watched[1].label;
  const int raised = history.writes_done[account], raised_unsure = history.writes_unsure[account];
  // As for a header: at most one raise made again per killed run (see above).
  if (raised > attach_replies_to_account) made_again += raised - attach_replies_to_account;
  if (raised > attach_replies_to_account + tally.killed) {
    tally.Problem("the account raised more often than it was sent files");
  }
  missing_counts += std::max(0, attach_replies_to_account - raised - raised_unsure);
  if (missing_counts > tally.killed) {
    tally.Problem(std::to_string(missing_counts) + " replies without their counts, " + std::to_string(tally.killed) +
                  " runs killed");
  }

  for (const std::string& problem : tally.problems) ADD_FAILURE() << problem;
  int slow = 0;
  for (const auto& [id, request] : requests) slow += request.kind == peers::TossedMessage::Kind::kSlowRequest;
  std::printf("peer runs: %d, messages stored: %zu, BBS changes: %d, %s\n", tally.runs, stored.size(),
              history.bbs_changes, tally.problems.empty() && peer_problem.empty() ? "all held" : "NOT all held");
  std::printf("  seed %u, rounds %d: %d runs turned away (75), %d killed; %zu requests (%d written slowly), %d "
              "replies, %d answers again after a kill; %d record writes by the program; BBS changes lost between "
              "the program's re-read and write: %d; program raises lost inside the BBS's own read and write: %d; "
              "torn reads: %d; temporary files left by killed runs: %d; raises made again after a kill: %d\n",
              seed, rounds, tally.turned_away, tally.killed, requests.size(), slow, reply_count, answered_twice,
              history.program_writes, history.bbs_changes_lost_in_window, history.program_changes_lost_to_bbs,
              history.torn_reads, tally.temporaries_left, made_again);
}

}  // namespace
}  // namespace tolvex::e2e
