#include "e2e/record_history.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "support/host_layouts.h"

namespace tolvex::e2e::peers {
namespace {

// Stands for the end of a write that was never seen to finish. Being the largest time, it makes
// such a write count as still under way in the overlap tests.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// Works on the text alone, so "a/./b" and "a//b" both become "a/b", but links are not followed.
std::string Normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// Both logs and the watched list meet under this key, so each lookup must build it here or one
// record would be split in two.
std::string Key(const std::string& path, std::int64_t offset) { return Normal(path) + "@" + std::to_string(offset); }

// Low byte first: 0x34 0x12 gives 0x1234. The width must not exceed 4, and at() throws if the
// bytes are too short.
std::uint32_t Get(const std::string& bytes, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
  }
  return value;
}
void Put(std::string& bytes, std::size_t offset, std::size_t width, std::uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

// A write of either side: the state it read and the state it left.
struct Write {
  bool by_program = false;
  std::string who;
  std::string base, value;
  std::int64_t read_start = 0, write_start = 0, write_end = kNever;
  bool done = true;  // false: a run killed in it; it may or may not have happened
};

// What the program writes back, from the bytes it re-read: the download count of a header
// up by one; the requester's count up by one and both kilobyte counters by the file's.
std::string ProgramRaise(const WatchedRecord& record, const std::string& base, std::uint32_t kilobytes) {
  std::string raised = base;
  if (record.is_header) {
    const std::size_t times = testing::layout::fdb_hdr::kTimesDownloaded;
    // The count is a 16-bit word, so 65535 goes round to 0 here.
    Put(raised, times, 2, (Get(base, times, 2) + 1) & 0xFFFF);
  } else {
    namespace users = testing::layout::users_bbs;
    Put(raised, users::kDownloadCount, 4, Get(base, users::kDownloadCount, 4) + 1);
    Put(raised, users::kDownloadKbA, 4, Get(base, users::kDownloadKbA, 4) + kilobytes);
    Put(raised, users::kDownloadKbB, 4, Get(base, users::kDownloadKbB, 4) + kilobytes);
  }
  return raised;
}

std::string ReadRecordBytes(const WatchedRecord& record) {
  std::ifstream in(record.host_path, std::ios::binary);
  in.seekg(record.offset);
  std::string bytes(record.size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A short read gives an empty string, which matches no full-sized state, so CheckRecord reports
  // a truncated file as ending with unknown bytes.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return "";
  return bytes;
}

// A read that overlapped a write sees some bytes of each: every byte is that of one of two
// states the record had.
bool MixOfTwo(const std::string& bytes, const std::set<std::string>& states) {
  // Tries every pair of states, in whatever order they arose. With states "AA" and "BB", "AB" is a
  // mix, while "AC" is not.
  for (const std::string& a : states) {
    for (const std::string& b : states) {
      if (&a == &b || a.size() != bytes.size() || b.size() != bytes.size()) continue;
      bool mix = true;
      for (std::size_t i = 0; i < bytes.size() && mix; ++i) mix = bytes[i] == a[i] || bytes[i] == b[i];
      if (mix) return true;
    }
  }
  return false;
}

std::string Times(const Write& w) {
  return "read from " + std::to_string(w.read_start) + ", write " + std::to_string(w.write_start) + ".." +
         (w.write_end == kNever ? std::string("?") : std::to_string(w.write_end));
}

class Checker {
 public:
  Checker(const std::vector<WatchedRecord>& records, RecordHistory* out) : out_(out) {
    for (const WatchedRecord& record : records) records_[Key(record.host_path, record.offset)] = &record;
  }

  void TakeTrace(const std::vector<TraceEvent>& trace, std::int64_t from, std::int64_t to) {
    std::map<std::string, std::vector<const TraceEvent*>> by_run;
    for (const TraceEvent& event : trace) {
      by_run[event.run].push_back(&event);
      if (event.start != -1 && (event.start < from || event.start > to)) {
        Problem("trace time " + std::to_string(event.start) + " of pid " + event.run +
                " is outside the suite's: not the system's monotonic clock");
        return;
      }
    }
    for (const auto& [run, events] : by_run) TakeRun(run, events);
  }

  void TakeBbs(const std::vector<BbsChange>& changes) {
    int number = 0;
    for (const BbsChange& change : changes) {
      // Counted before the lookup, so the number in a message is the change's place in the list
      // even when earlier ones were not watched.
      ++number;
      auto found = records_.find(Key(change.host_path, change.offset));
      if (found == records_.end()) {
        Problem("BBS change " + std::to_string(number) + " is to a record not watched: " + change.host_path);
        continue;
      }
      Write write;
      write.who = "BBS change " + std::to_string(number);
      write.base = change.old_bytes;
      write.value = change.new_bytes;
      write.read_start = change.read_start;
      write.write_start = change.write_start;
      write.write_end = change.write_end;
      writes_[found->first].push_back(write);
      ++out_->bbs_changes;
    }
  }

  void CheckEveryRecord() {
    // A record nobody wrote gets an empty list here, and must then still hold its initial bytes.
    for (const auto& [key, record] : records_) CheckRecord(*record, writes_[key]);
  }

 private:
  void Problem(std::string text) {
    // Problems after the fortieth are dropped, so one cause that upsets every record cannot flood
    // the report.
    if (out_->problems.size() < 40) out_->problems.push_back(std::move(text));
  }

  // One run's events in the order it made them: every record write must come right after
  // the read of the same record (the re-read), and raise exactly what a delivery raises.
  void TakeRun(const std::string& run, const std::vector<const TraceEvent*>& events) {
    std::uint32_t last_kilobytes = 0;
    bool delivered = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const TraceEvent& event = *events[i];
      if (event.event != "write") continue;
      const std::string who = "pid " + run + " write " + std::to_string(i);
      auto found = records_.find(Key(event.host_path, event.offset));
      if (found == records_.end() || !found->second->program_writes ||
          event.length != static_cast<std::int64_t>(found->second->size)) {
        Problem(who + " is to " + event.host_path + " at " + std::to_string(event.offset) +
                ", a record the program never changes");
        continue;
      }
      const WatchedRecord& record = *found->second;
      const TraceEvent* read = i > 0 ? events[i - 1] : nullptr;
      if (read == nullptr || read->event != "read" || Key(read->host_path, read->offset) != found->first ||
          read->length != event.length) {
        Problem(who + " of " + record.label + " does not come right after its re-read (before it: " +
                (read ? read->event + " " + read->host_path : std::string("nothing")) + ")");
        continue;
      }
      Write write;
      write.by_program = true;
      write.who = who + " of " + record.label;
      write.base = FromHex(read->bytes);
      write.value = FromHex(event.bytes);
      write.read_start = read->start;
      write.write_start = event.start;
      if (i + 1 < events.size() && events[i + 1]->event == "wrote") {
        write.write_end = events[i + 1]->end;
      } else if (i + 1 == events.size()) {
        write.done = false;  // the run was killed in it
      } else {
        Problem(write.who + " never completed, and the run went on");
      }
      bool resumed = false;
      if (record.is_header) {
        last_kilobytes = record.kilobytes;
        delivered = true;
      } else if (!delivered) {
        // A run that finishes a delivery a killed run began (the held request's journal
        // says its header count is raised) raises the account alone, by that file's size.
        for (const auto& [key, other] : records_) {
          if (other->is_header && write.value == ProgramRaise(record, write.base, other->kilobytes)) resumed = true;
        }
        if (!resumed) Problem(write.who + " raises an account with no file delivered before it");
      }
      if (!resumed && write.value != ProgramRaise(record, write.base, last_kilobytes)) {
        Problem(write.who + " writes more than the raise of its counters");
      }
      (write.done ? out_->writes_done : out_->writes_unsure)[record.label] += 1;
      ++out_->program_writes;
      writes_[found->first].push_back(write);
    }
  }

  void CheckRecord(const WatchedRecord& record, const std::vector<Write>& writes) {
    // Several writes can leave the same bytes, for instance two raises from the same base, so each
    // state keeps a list.
    std::map<std::string, std::vector<const Write*>> producers;
    std::set<std::string> states = {record.initial};
    for (const Write& w : writes) {
      producers[w.value].push_back(&w);
      states.insert(w.value);
    }
    auto known = [&](const std::string& state) { return states.count(state) > 0; };
    for (const Write& w : writes) {
      if (known(w.base)) continue;
      if (MixOfTwo(w.base, states)) {
        ++out_->torn_reads;
        continue;
      }
      Problem(w.who + " read bytes of " + record.label + " that no write made");
    }
    const std::string final_bytes = ReadRecordBytes(record);
    if (!known(final_bytes)) {
      Problem(record.label + " ends with bytes that no write made");
      return;
    }
    // The surviving chain, from the final state back to the first.
    std::set<std::string> chain;
    std::map<std::string, const Write*> child_on_chain;  // state -> the chain's write based on it
    std::string state = final_bytes;
    for (std::size_t steps = 0; state != record.initial; ++steps) {
      // Each step uses one write, so more steps than writes means the states go round in a circle.
      if (steps > writes.size() || !producers.count(state)) {
        Problem(record.label + ": the chain of its writes does not lead back to its first bytes");
        return;
      }
      chain.insert(state);
      // Falls back on a killed run's write when no completed one made this state; the state being
      // on the chain shows that the write did happen.
      const Write* made = producers[state].front();
      for (const Write* w : producers[state]) {
        if (w->done) made = w;
      }
      child_on_chain[made->base] = made;
      state = made->base;
    }
    // The walk stops before adding the first bytes, yet a lost write may be based directly on
    // them.
    chain.insert(record.initial);
    for (const Write& lost : writes) {
      // A write is lost when its bytes are not on the chain. Unfinished ones are passed over,
      // since they may never have happened.
      if (!lost.done || chain.count(lost.value)) continue;
      // Where its branch left the chain, and the chain's write that overwrote it.
      std::string branch = lost.base;
      // A lost write may rest on another lost one: if B came from A and C from B, and neither is
      // on the chain, C is followed back through B to A.
      for (std::size_t steps = 0; !chain.count(branch) && steps <= writes.size(); ++steps) {
        if (!producers.count(branch)) break;
        branch = producers[branch].front()->base;
      }
      auto over = child_on_chain.find(branch);
      // A branch at the final state has no chain write after it, so nothing can explain the loss.
      if (!chain.count(branch) || over == child_on_chain.end()) {
        Problem(lost.who + " to " + record.label + " is lost, and no write is seen to overwrite it");
        continue;
      }
      // The write that overwrote it is the chain's first from the branch on that wrote after
      // it began: writes of the chain done before it (a quick run inside a slow BBS change's
      // read and write) only moved the chain along.
      while (over->second->write_end < lost.write_start) {
        auto next = child_on_chain.find(over->second->value);
        if (next == child_on_chain.end()) break;
        over = next;
      }
      const Write& winner = *over->second;
      // The lost write must touch the span from the winner's read to the end of its write. With a
      // read at 29 and a write ending at 33, a write at 30..31 does; one that ended at 28 should
      // have been seen by that read.
      const bool overlapped = lost.write_end >= winner.read_start && lost.write_start <= winner.write_end;
      // Only a race between the two sides is excused; a program write lost to another program
      // write, or a BBS change lost to another, is a problem even when they overlap.
      if (lost.by_program == winner.by_program || !overlapped) {
        Problem(lost.who + " to " + record.label + " (" + Times(lost) + ") was lost to " + winner.who + " (" +
                Times(winner) + "), outside its read and write");
      } else if (winner.by_program) {
        ++out_->bbs_changes_lost_in_window;
      } else {
        ++out_->program_changes_lost_to_bbs;
      }
    }
  }

  RecordHistory* out_;
  std::map<std::string, const WatchedRecord*> records_;
  std::map<std::string, std::vector<Write>> writes_;
};

}  // namespace

std::vector<TraceEvent> ReadTrace(const std::string& path) {
  std::vector<TraceEvent> events;
  std::ifstream in(path);
  std::string line;
  auto number = [](const std::string& text) -> std::int64_t { return text == "-" ? -1 : std::stoll(text); };
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string start, end, offset, length;
    TraceEvent event;
    fields >> start >> end >> event.run >> event.event >> offset >> length >> event.bytes;
    std::getline(fields >> std::ws, event.host_path);
    event.start = number(start);
    event.end = number(end);
    event.offset = number(offset);
    event.length = number(length);
    events.push_back(event);
  }
  return events;
}

RecordHistory CheckRecordHistory(const std::vector<WatchedRecord>& records, const std::vector<TraceEvent>& trace,
                                 const std::vector<BbsChange>& bbs, std::int64_t times_from,
                                 std::int64_t times_to) {
  RecordHistory history;
  Checker checker(records, &history);
  checker.TakeTrace(trace, times_from, times_to);
  checker.TakeBbs(bbs);
  // Has to come last: a write not yet taken in would make its bytes look like ones nobody wrote.
  checker.CheckEveryRecord();
  return history;
}

}  // namespace tolvex::e2e::peers
