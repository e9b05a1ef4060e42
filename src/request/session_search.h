#pragma once
// The search for the names a calling system asks for in its session: each name looked up
// in the file areas its level permits, as a netmail request's names are, plus wildcards,
// update requests by a file's time on disk, and limits per session. The search only
// reads: it says which files to send, and the caller lists and counts them.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "hostfiles/area_record.h"
#include "request/session_request_list.h"

namespace tolvex {

// One file to send: where it is on this system and where its counts are.
struct SessionFile {
  std::string HostPath;  // absolute
  std::string Name;      // as the area's index has it
  std::int32_t AreaNumber = 0;
  std::int32_t IndexPosition = 0;
  std::int64_t Size = 0;  // on disk
  std::int32_t HeaderSize = 0;  // FileSize of its header, for the kilobyte counters
};

enum class SessionOutcome {
  kSent,          // Files holds what goes
  kUpToDate,      // it passed, but its time on disk was left out by the request's time
  kNotFound,      // no area open to the level holds it, or its password did not match
  kNotAvailable,  // blocked by its flags, not on disk, or a path the mailer cannot carry
  kLimitReached,  // the session's most files or bytes were reached
  kNotInTime,     // the deadline came first
  kRefused,       // not a plain file name
};

struct SessionAnswer {
  SessionOutcome Outcome = SessionOutcome::kNotFound;
  std::vector<SessionFile> Files;
  std::string Why;  // for the log: what the search met
};

struct SessionLimits {
  std::int32_t Level = 0;
  std::int32_t MaxMatches = 20;
  std::int32_t MaxFiles = 50;
  std::int64_t MaxBytes = 50LL * 1024 * 1024;
  long long DeadlineMs = 0;  // on the monotonic clock
  Text255 SemaphoreFolder;   // the renumbering wait before a header is read
};

// "not answered in time", "limit reached", ...: the reason a notice gives for a name.
const char* OutcomeText(SessionOutcome outcome);

class SessionSearch {
 public:
  SessionSearch(const Text255& file_base_folder, std::vector<AreaRecord> areas, SessionLimits limits);

  // One request line. A file already going in this session is not listed again.
  SessionAnswer Answer(const SessionRequestLine& line);

  // Every file the level lets any caller have (no password, not blocked, on disk), area
  // by area: name, size, date and description, as CR LF lines. False when the deadline
  // came first.
  bool ListEveryFile(std::string* text);

  bool PastDeadline() const;
  std::int32_t FilesChosen() const { return files_chosen_; }
  std::int64_t BytesChosen() const { return bytes_chosen_; }

 private:
  struct Area {
    bool loaded = false;
    bool indexed = false;  // its index could be opened
    // The index's names as it has them and in capitals, one after another: name k is
    // [starts[k], starts[k + 1]) of both.
    std::string names, upper;
    std::vector<std::uint32_t> starts{0};
    std::vector<std::uint32_t> hashes;  // of each name in capitals, to look a name up quickly
    bool folder_listed = false;
    std::string host_folder;  // absolute; empty when not found
    std::map<std::string, std::string, std::less<>> folder_files;  // name in capitals -> name on disk

    std::size_t Count() const { return starts.size() - 1; }
    std::string_view Name(std::size_t k) const { return std::string_view(names).substr(starts[k], starts[k + 1] - starts[k]); }
    std::string_view Upper(std::size_t k) const { return std::string_view(upper).substr(starts[k], starts[k + 1] - starts[k]); }
  };
  struct Candidate;

  bool Permitted(std::size_t area) const;
  Area& Loaded(std::size_t area);
  Area& Listed(std::size_t area);
  // Reads the header of a match after the renumbering wait; false when the deadline came.
  bool ReadCandidate(std::size_t area, std::int32_t position, Candidate* out);
  SessionAnswer AnswerExact(const SessionRequestLine& line, const std::string& wanted);
  SessionAnswer AnswerPattern(const SessionRequestLine& line, const std::string& pattern);

  Text255 file_base_folder_;
  std::vector<AreaRecord> area_records_;
  std::vector<Area> areas_;
  SessionLimits limits_;
  std::set<std::string> chosen_paths_;
  std::int32_t files_chosen_ = 0;
  std::int64_t bytes_chosen_ = 0;
  std::vector<std::uint8_t> records_;  // an index's or a header file's records, read whole
};

}  // namespace tolvex
