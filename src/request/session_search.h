#pragma once
// The search for the names a calling system asks for in its session: each name looked up
// in the file areas its level permits, as a netmail request's names are, plus wildcards,
// update requests by a file's time on disk, and limits per session. The search only
// reads: it says which files to send, and the caller lists and counts them.

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/bounded_text.h"
#include "bbsfiles/area_record.h"
#include "bbsfiles/file_database.h"
#include "platform/record_file.h"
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

// The first two letters that names may begin with, given in capitals and held in either
// case: an index name whose beginning is not among them needs no further look.
class NameLeads {
 public:
  void AddName(std::string_view upper);      // a whole name
  void AddPrefix(std::string_view prefix);   // any name that begins so
  // A name as the index has it, in any case.
  bool Holds(const char* name, std::size_t length) const {
    if (length == 0) return false;
    const std::size_t key = Key(name[0], length > 1 ? name[1] : '\0');
    return (words_[key / 64] >> (key % 64) & 1) != 0;
  }
  NameLeads& operator|=(const NameLeads& other) {
    for (std::size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
    return *this;
  }

 private:
  void Set(char first, char second);  // in capitals
  static std::size_t Key(char first, char second) {
    return static_cast<std::size_t>(static_cast<unsigned char>(first)) << 8 | static_cast<unsigned char>(second);
  }
  std::array<std::uint64_t, 65536 / 64> words_{};  // one bit a key, tested once for every index name
};

class SessionSearch {
 public:
  SessionSearch(const Text255& file_base_folder, std::vector<AreaRecord> areas, SessionLimits limits);

  // Reads every index the level permits once, noting where each of the request's names
  // and patterns is found (and, with `list_files`, which index names are on disk), so
  // that no index is read again and no name of it is kept. Names equal to `files_magic`
  // are left to ListEveryFile. The deadline ends the reading; names it left unanswered
  // are then "not answered in time".
  void Prepare(const std::vector<SessionRequestLine>& lines, std::string_view files_magic);

  // One request line, of those prepared. A file already going in this session is not
  // listed again.
  SessionAnswer Answer(const SessionRequestLine& line);

  // Every file the level lets any caller have (no password, not blocked, on disk), area
  // by area: name, size, date and description, as CR LF lines. False when the deadline
  // came first.
  bool ListEveryFile(std::string* text);

  bool PastDeadline() const;
  // Closes the header files the answers read; before the files chosen are listed.
  void CloseHeaderFiles();
  std::int32_t FilesChosen() const { return files_chosen_; }
  std::int64_t BytesChosen() const { return bytes_chosen_; }

 private:
  // An index name that a wanted name or pattern matched.
  struct Hit {
    std::size_t area = 0;
    std::int32_t position = 0;
    std::string name;   // as the index has it
    std::string upper;  // in capitals
  };
  struct Wanted {
    std::string upper;   // the name or pattern in capitals
    std::string prefix;  // a pattern's letters before its first wildcard
    bool pattern = false;
    std::vector<Hit> hits;  // in area order, then index order; a pattern's only when on disk
  };
  struct Area {
    bool passed = false;   // its index was read by Prepare
    bool indexed = false;  // its index could be opened
    std::size_t count = 0;  // the index's names
    bool folder_listed = false;
    std::string host_folder;  // absolute; empty when not found
    std::map<std::string, std::string, std::less<>> folder_files;  // name in capitals -> name on disk
    std::unique_ptr<NameLeads> disk_leads;  // how folder_files' names begin; none when it has none
    // With the list of files: the index names on disk, in index order (position, the
    // index's spelling, the name on disk).
    struct OnDisk {
      std::size_t position = 0;
      std::string name;
      const std::string* disk_name = nullptr;
    };
    std::vector<OnDisk> on_disk;
  };
  struct Candidate;

  bool Permitted(std::size_t area) const;
  void PassIndex(std::size_t area);
  void LookThrough(std::size_t area, std::size_t first, std::size_t count, const NameLeads& leads, bool disk_names);
  void LookAt(std::size_t area, std::size_t position, const std::uint8_t* record, bool disk_names);
  Area& Listed(std::size_t area);
  // Reads the header of a match after the renumbering wait; false when the deadline came.
  bool ReadCandidate(std::size_t area, std::int32_t position, Candidate* out);
  SessionAnswer AnswerExact(const SessionRequestLine& line, const Wanted& wanted);
  SessionAnswer AnswerPattern(const SessionRequestLine& line, const Wanted& wanted);

  Text255 file_base_folder_;
  std::vector<AreaRecord> area_records_;
  std::vector<Area> areas_;
  SessionLimits limits_;
  std::vector<Wanted> wanted_;
  std::unordered_map<std::string, std::size_t> exact_;  // an exact name in capitals -> its wanted_
  std::vector<std::size_t> patterns_;                   // the wanted_ that are patterns
  std::unordered_map<std::string, std::size_t> pattern_of_text_;  // a pattern in capitals -> its wanted_
  // Whether some exact name has this length and first letter: most index names are told
  // apart from every wanted one without a lookup.
  std::vector<std::bitset<256>> exact_starts_;
  std::bitset<256> pattern_starts_;  // the first letters of the patterns (all, for one that starts with a wildcard)
  NameLeads wanted_leads_;  // what a name must begin with for a wanted name or pattern to match it
  bool list_files_ = false;
  std::size_t pattern_hits_ = 0;  // kept for all patterns
  bool passed_all_ = false;  // Prepare read every permitted index before the deadline
  static constexpr std::size_t kMostOpenHeaderFiles = 64;  // well within the descriptors a process has
  std::map<std::size_t, HeaderFile> header_files_;  // by area, open for the answers' reads
  std::set<std::string> chosen_paths_;
  std::int32_t files_chosen_ = 0;
  std::int64_t bytes_chosen_ = 0;
  // A chunk of an index's or a header file's records, and an area's description file read
  // whole: buffers every area shares, their bytes never set before a read fills them.
  std::vector<std::uint8_t, platform::UnsetAllocator<std::uint8_t>> chunk_;
  std::vector<std::uint8_t, platform::UnsetAllocator<std::uint8_t>> descriptions_;
};

}  // namespace tolvex
