#include "request/session_search.h"

#include <algorithm>
#include <ctime>
#include <span>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "bbsfiles/file_database.h"
#include "mailer/renumber_semaphore.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "request/request_log_lines.h"
#include "request/file_search.h"

namespace tolvex {

struct SessionSearch::Candidate {
  HeaderEntry header;
};

namespace {

std::string FromBbs(std::string_view text) { return EscapeRemoteText(text, Backslashes::kKept); }

// binkd cuts a response line at its first blank, and a control byte would end or split it.
bool MailerCanCarry(std::string_view host_path) {
  for (char c : host_path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool Blocked(const HeaderEntry& header) { return (header.FileFlags() & (kFlagBlockedA | kFlagBlockedB)) != 0; }

bool PasswordMatches(const HeaderEntry& header, std::string_view password) {
  return UpperCaseText(password) == UpperCaseText(header.FilePassword().View());
}

// Within the line's time: "+T" wants files modified after T, "-T" up to and including T.
bool WithinTime(const SessionRequestLine& line, std::int64_t modified_s) {
  switch (line.Time) {
    case TimeCondition::kAny:
      return true;
    case TimeCondition::kNewerThan:
      return modified_s > line.Since;
    case TimeCondition::kUpTo:
      return modified_s <= line.Since;
  }
  return true;
}

// The matches on disk kept of one pattern, and of all the request's patterns: far more
// than a pattern sends (max_matches), for the matches it passes over.
constexpr std::size_t kMostHitsOfAPattern = 10000;
constexpr std::size_t kMostPatternHits = 100000;

std::string DateText(std::int64_t unix_seconds) {
  std::time_t when = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return "----------";
  return DecimalText(local.tm_year + 1900) + "-" + TwoDigitText(static_cast<std::uint16_t>(local.tm_mon + 1)).Str() +
         "-" + TwoDigitText(static_cast<std::uint16_t>(local.tm_mday)).Str();
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The bytes a file is read through a chunk at a time: few reads, and what stays in the
// processor's second-level cache while its records are looked at.
constexpr std::size_t kChunkBytes = 256 * 1024;
std::size_t ChunkFor(std::size_t record_size) { return (kChunkBytes + record_size - 1) / record_size * record_size; }

// The description bytes from offset up to the next NUL, at most a screenful, its lines
// kept apart.
std::vector<std::string> DescriptionLines(std::span<const std::uint8_t> all, std::int32_t offset) {
  constexpr std::size_t kMostBytes = 2048;
  std::vector<std::string> lines;
  if (offset < 0 || static_cast<std::size_t>(offset) >= all.size()) return lines;
  std::string_view rest(reinterpret_cast<const char*>(all.data()), all.size());
  rest.remove_prefix(static_cast<std::size_t>(offset));
  rest = rest.substr(0, std::min(rest.find('\0'), kMostBytes));
  std::string line;
  for (char c : rest) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The area's descriptions whole, into a buffer every area shares; empty when the file
// cannot be opened.
void ReadWholeDescriptionFile(const Text255& file_base_folder, std::string_view area_text,
                              std::vector<std::uint8_t, platform::UnsetAllocator<std::uint8_t>>* all) {
  all->clear();
  platform::RecordFile file;
  if (!OpenDescriptionFile(file_base_folder, area_text, 0, &file).ok()) return;
  bool part_record = false;  // single bytes: never
  file.ReadAllRecords(all, &part_record).OrFail();
  file.Close().Ignore();
}

}  // namespace

// Both spellings of a capital letter are held, so that an index name is looked at as it
// stands, with no change of case.
void NameLeads::Set(char first, char second) {
  const char firsts[2] = {first, static_cast<char>(first >= 'A' && first <= 'Z' ? first - 'A' + 'a' : first)};
  const char seconds[2] = {second, static_cast<char>(second >= 'A' && second <= 'Z' ? second - 'A' + 'a' : second)};
  for (char a : firsts) {
    for (char b : seconds) words_[Key(a, b) / 64] |= std::uint64_t{1} << (Key(a, b) % 64);
  }
}

void NameLeads::AddName(std::string_view upper) {
  if (!upper.empty()) Set(upper[0], upper.size() > 1 ? upper[1] : '\0');
}

void NameLeads::AddPrefix(std::string_view prefix) {
  if (prefix.empty()) {
    words_.fill(~std::uint64_t{0});
  } else if (prefix.size() == 1) {
    for (int second = 0; second < 256; ++second) Set(prefix[0], static_cast<char>(second));
  } else {
    AddName(prefix);
  }
}

const char* OutcomeText(SessionOutcome outcome) {
  switch (outcome) {
    case SessionOutcome::kSent:
      return "sent";
    case SessionOutcome::kUpToDate:
      return "up to date";
    case SessionOutcome::kNotFound:
      return "not found";
    case SessionOutcome::kNotAvailable:
      return "not available";
    case SessionOutcome::kLimitReached:
      return "limit reached";
    case SessionOutcome::kNotInTime:
      return "not answered in time";
    case SessionOutcome::kRefused:
      return "not a plain file name";
  }
  return "";
}

SessionSearch::SessionSearch(const Text255& file_base_folder, std::vector<AreaRecord> areas, SessionLimits limits)
    : file_base_folder_(file_base_folder),
      area_records_(std::move(areas)),
      areas_(area_records_.size()),
      limits_(std::move(limits)) {}

bool SessionSearch::PastDeadline() const { return platform::MonotonicMilliseconds() >= limits_.DeadlineMs; }

bool SessionSearch::Permitted(std::size_t area) const {
  return limits_.Level >= static_cast<std::int32_t>(area_records_[area].DownloadSecurity());
}

void SessionSearch::Prepare(const std::vector<SessionRequestLine>& lines, std::string_view files_magic) {
  const std::string magic = UpperCaseText(files_magic);
  exact_starts_.assign(IndexEntry::kSize, {});
  for (const SessionRequestLine& line : lines) {
    std::string upper = UpperCaseText(line.Name);
    if (!magic.empty() && upper == magic) {
      list_files_ = true;
      continue;
    }
    if (!IsPlainFileName(line.Name)) continue;
    const bool pattern = HasWildcard(upper);
    if (!pattern && upper.size() >= IndexEntry::kSize) continue;  // longer than any index name
    if (!pattern && exact_.count(upper)) continue;
    if (pattern && pattern_of_text_.count(upper)) continue;
    Wanted wanted;
    wanted.pattern = pattern;
    wanted.upper = upper;
    if (pattern) {
      wanted.prefix = upper.substr(0, upper.find_first_of("*?"));
      wanted_leads_.AddPrefix(wanted.prefix);
      if (wanted.prefix.empty()) {
        pattern_starts_.set();
      } else {
        pattern_starts_.set(static_cast<unsigned char>(wanted.prefix[0]));
      }
      pattern_of_text_.emplace(upper, wanted_.size());
      patterns_.push_back(wanted_.size());
    } else {
      exact_starts_[upper.size()].set(static_cast<unsigned char>(upper[0]));
      wanted_leads_.AddName(upper);
      exact_.emplace(upper, wanted_.size());
    }
    wanted_.push_back(std::move(wanted));
  }
  if (wanted_.empty() && !list_files_) {
    passed_all_ = true;
    return;
  }
  for (std::size_t number = 0; number < areas_.size(); ++number) {
    if (!Permitted(number)) continue;
    if (PastDeadline()) return;
    PassIndex(number);
  }
  passed_all_ = true;
}

// One area's index in one pass, a chunk at a time into the buffer every area shares: each
// name in capitals is looked for among the wanted ones and kept only where one matches.
void SessionSearch::PassIndex(std::size_t number) {
  Area& area = areas_[number];
  area.passed = true;
  const Text255 area_text = Text255::Cut(DecimalText(static_cast<std::int64_t>(number) + 1));
  platform::RecordFile index;
  platform::IoStatus opened = index.Open(IndexFilePath(file_base_folder_, area_text.View()).View(), IndexEntry::kSize,
                                         platform::Proof::kThisRequest);
  if (!opened.ok()) {
    WarnAreaPassedOver(area_text, area_records_[number], opened.failure());
    return;
  }
  area.indexed = true;
  if (list_files_) Listed(number);
  const bool disk_names = list_files_ && !area.folder_files.empty();
  // Most names are passed over on their first two letters alone.
  const NameLeads* leads = &wanted_leads_;
  NameLeads both;
  if (disk_names) {
    both = wanted_leads_;
    both |= *area.disk_leads;
    leads = &both;
  }
  chunk_.resize(ChunkFor(IndexEntry::kSize));
  bool part_record = false;
  std::size_t count = 0;  // bytes of the chunk, whole records
  for (std::size_t first = 0;; first += count / IndexEntry::kSize) {
    index.ReadOnward(chunk_, &count, &part_record).OrFail();
    LookThrough(number, first, count / IndexEntry::kSize, *leads, disk_names);
    if (count < chunk_.size()) {
      area.count = first + count / IndexEntry::kSize;
      break;
    }
  }
  index.Close().Ignore();
  if (part_record) {
    WarnLine("area " + area_text.Str() + " (" + FromBbs(area_records_[number].AreaName().View()) +
             "): its index ends in a part record, which is passed over");
  }
}

// The `count` index records in the chunk, the first at position `first`. This loop meets
// every name of every index: the few that begin as a wanted one are looked at apart.
void SessionSearch::LookThrough(std::size_t number, std::size_t first, std::size_t count, const NameLeads& leads,
                                bool disk_names) {
  const std::uint8_t* record = chunk_.data();
  for (std::size_t c = 0; c < count; ++c, record += IndexEntry::kSize) {
    if (leads.Holds(reinterpret_cast<const char*>(record + 1), record[0])) LookAt(number, first + c, record, disk_names);
  }
}

// One index name whose beginning a wanted name or pattern (or a file on disk) shares.
[[gnu::noinline]] void SessionSearch::LookAt(std::size_t number, std::size_t k, const std::uint8_t* record,
                                             bool disk_names) {
  Area& area = areas_[number];
  const std::size_t length = std::min<std::size_t>(record[0], IndexEntry::kSize - 1);
  const char* name = reinterpret_cast<const char*>(record + 1);
  // Most names that pass the leads have another length, or begin as another wanted name
  // does: told by the first letter and the length alone.
  const auto first = static_cast<unsigned char>(UpperAscii(name[0]));
  const bool maybe_exact = exact_starts_[length].test(first);
  const bool maybe_pattern = pattern_starts_.test(first);
  const bool maybe_on_disk = disk_names && area.disk_leads->Holds(name, length);
  if (!maybe_exact && !maybe_pattern && !maybe_on_disk) return;
  char upper[IndexEntry::kSize];
  for (std::size_t i = 0; i < length; ++i) upper[i] = UpperAscii(name[i]);
  const std::string_view capitals(upper, length);
  auto hit = [&](Wanted& wanted) {
    wanted.hits.push_back({number, static_cast<std::int32_t>(k), std::string(name, length), std::string(capitals)});
  };
  if (maybe_exact) {
    auto found = exact_.find(std::string(capitals));
    if (found != exact_.end()) hit(wanted_[found->second]);
  }
  for (std::size_t i = 0, patterns = maybe_pattern ? patterns_.size() : 0; i < patterns; ++i) {
    Wanted& wanted = wanted_[patterns_[i]];
    // The first letter tells most names apart from a pattern before any longer compare.
    if (!wanted.prefix.empty() && wanted.prefix[0] != upper[0]) continue;
    if (!capitals.starts_with(wanted.prefix) || !MatchesPattern(wanted.upper, capitals)) continue;
    // Only a match on disk can be sent; the disk is asked first, as it costs no read.
    // The matches kept are bounded, so that no request of patterns fills the memory.
    if (wanted.hits.size() >= kMostHitsOfAPattern || pattern_hits_ >= kMostPatternHits) continue;
    const Area& listed = Listed(number);
    if (listed.folder_files.find(capitals) != listed.folder_files.end()) {
      hit(wanted);
      ++pattern_hits_;
    }
  }
  if (maybe_on_disk) {
    auto found = area.folder_files.find(capitals);
    if (found != area.folder_files.end()) area.on_disk.push_back({k, std::string(name, length), &found->second});
  }
}

SessionSearch::Area& SessionSearch::Listed(std::size_t number) {
  Area& area = areas_[number];
  if (area.folder_listed) return area;
  area.folder_listed = true;
  platform::ResolvedPath folder =
      platform::ResolveExisting(area_records_[number].AreaPath().View(), platform::Proof::kThisRequest);
  if (!folder.ok) {
    WarnLine("area " + DecimalText(static_cast<std::int64_t>(number) + 1) + " (" +
             FromBbs(area_records_[number].AreaName().View()) + "): its folder " +
             FromBbs(area_records_[number].AreaPath().View()) + " is not on disk (" + folder.reason +
             "): none of its files can be sent");
    return area;
  }
  area.host_folder = platform::AbsoluteHostPath(folder.host);
  platform::DirectorySearch search;
  // Listed once in the session: the run's memory need not keep it.
  if (search.BeginInHostFolder(area.host_folder, "*", platform::EntryKinds::kRegularFiles, platform::Listing::kOnce)) {
    while (std::optional<platform::DirEntry> entry = search.Next()) {
      // The first spelling in listing order stands, as a case-blind open would find one.
      const auto placed = area.folder_files.emplace(UpperCaseText(entry->name), entry->name);
      if (!area.disk_leads) area.disk_leads = std::make_unique<NameLeads>();
      area.disk_leads->AddName(placed.first->first);
    }
  }
  return area;
}

// The header file stays open for the area's next match: a request's matches fall in a few
// areas. Each read is made afresh at its position.
bool SessionSearch::ReadCandidate(std::size_t area, std::int32_t position, Candidate* out) {
  if (!WaitWhileRenumberingUntil(limits_.SemaphoreFolder, limits_.DeadlineMs)) return false;
  auto open = header_files_.find(area);
  if (open == header_files_.end()) {
    if (header_files_.size() >= kMostOpenHeaderFiles) CloseHeaderFiles();
    const Text255 area_text = Text255::Cut(DecimalText(static_cast<std::int64_t>(area) + 1));
    HeaderFile headers;
    headers.Open(file_base_folder_, area_text.View()).OrFail();
    open = header_files_.emplace(area, std::move(headers)).first;
  }
  out->header = open->second.ReadAt(position);
  return true;
}

void SessionSearch::CloseHeaderFiles() {
  std::map<std::size_t, HeaderFile> closing = std::move(header_files_);
  header_files_.clear();
  for (auto& [area, headers] : closing) headers.Close().OrFail();
}

SessionAnswer SessionSearch::AnswerExact(const SessionRequestLine& line, const Wanted& wanted) {
  SessionAnswer answer;
  answer.Why = "not found in any area open to level " + DecimalText(limits_.Level);
  bool answered = false;  // a file of this area passed: later areas are not searched
  std::size_t answered_area = 0;
  bool up_to_date = false;
  int worst = 0;
  for (const Hit& hit : wanted.hits) {
    if (answered && hit.area != answered_area) break;
    const std::size_t number = hit.area;
    {
      if (PastDeadline()) {
        if (answer.Files.empty()) answer.Outcome = SessionOutcome::kNotInTime;
        return answer;
      }
      Candidate candidate;
      const std::int32_t position = hit.position;
      if (!ReadCandidate(number, position, &candidate)) {
        if (answer.Files.empty()) answer.Outcome = SessionOutcome::kNotInTime;
        return answer;
      }
      const HeaderEntry& header = candidate.header;
      // What a match that did not pass says, the worst one met standing for the name.
      int rank = 0;
      std::string why;
      if (Blocked(header)) {
        rank = 2;
        why = "found, but marked as not available";
      } else if (!PasswordMatches(header, line.Password)) {
        rank = 1;
        why = "found, but the password did not match";
      } else {
        Area& listed = Listed(number);
        auto on_disk = listed.folder_files.find(hit.upper);
        const std::string host =
            on_disk == listed.folder_files.end() ? std::string() : listed.host_folder + "/" + on_disk->second;
        platform::FileIdentity identity;
        if (host.empty() || !platform::HostFileIdentity(host, &identity)) {
          rank = 2;
          why = "found, but not on disk";
          WarnLine("\"" + FromBbs(hit.name) + "\" of area " + DecimalText(static_cast<std::int64_t>(number) + 1) +
                   " is not on disk in " +
                   FromBbs(listed.host_folder.empty() ? area_records_[number].AreaPath().Str() : listed.host_folder) +
                   ": not sent");
        } else if (!MailerCanCarry(host)) {
          rank = 2;
          why = "found, but its path holds a blank or a control byte, which the mailer cannot list";
          WarnLine("\"" + FromBbs(hit.name) + "\": its path " + FromBbs(host) +
                   " holds a blank or a control byte, which binkd cannot list: not sent");
        } else {
          answered = true;
          answered_area = number;
          if (!WithinTime(line, identity.modified_ns / 1000000000LL)) {
            up_to_date = true;
            continue;
          }
          if (chosen_paths_.count(host)) continue;  // each file goes once a session
          if (files_chosen_ >= limits_.MaxFiles || bytes_chosen_ + identity.size > limits_.MaxBytes) {
            if (answer.Files.empty()) {
              answer.Outcome = SessionOutcome::kLimitReached;
              answer.Why = "limit reached (" + DecimalText(limits_.MaxFiles) + " files, " +
                           DecimalText(limits_.MaxBytes) + " bytes a session)";
            }
            return answer;
          }
          chosen_paths_.insert(host);
          ++files_chosen_;
          bytes_chosen_ += identity.size;
          answer.Files.push_back({host, hit.name, static_cast<std::int32_t>(number) + 1, position, identity.size,
                                  header.FileSize()});
          continue;
        }
      }
      if (rank > worst) {
        worst = rank;
        answer.Outcome = rank == 2 ? SessionOutcome::kNotAvailable : SessionOutcome::kNotFound;
        answer.Why = why;
      }
    }
  }
  if (!answer.Files.empty()) {
    answer.Outcome = SessionOutcome::kSent;
  } else if (up_to_date) {
    answer.Outcome = SessionOutcome::kUpToDate;
    answer.Why = "up to date";
  } else if (answered) {
    answer.Outcome = SessionOutcome::kSent;  // already going in this session
    answer.Why = "already listed in this session";
  } else if (!passed_all_) {  // the areas not read could hold it
    answer.Outcome = SessionOutcome::kNotInTime;
    answer.Why = "not answered in time";
  }
  return answer;
}

SessionAnswer SessionSearch::AnswerPattern(const SessionRequestLine& line, const Wanted& wanted) {
  SessionAnswer answer;
  answer.Why = "no match in any area open to level " + DecimalText(limits_.Level);
  std::set<std::string, std::less<>> taken;  // names in capitals this line has sent: the first area wins
  bool up_to_date = false, limited = false;
  // Prepare kept only the matches on disk. One that needs a password the line does not
  // give, or is blocked, is passed over.
  for (const Hit& hit : wanted.hits) {
    const std::size_t number = hit.area;
    {
      if (taken.count(hit.upper)) continue;
      if (static_cast<std::int32_t>(answer.Files.size()) >= limits_.MaxMatches) break;
      Area& listed = Listed(number);
      auto on_disk = listed.folder_files.find(hit.upper);
      if (on_disk == listed.folder_files.end()) continue;
      Candidate candidate;
      const std::int32_t position = hit.position;
      if (PastDeadline() || !ReadCandidate(number, position, &candidate)) {
        answer.Outcome = answer.Files.empty() ? SessionOutcome::kNotInTime : SessionOutcome::kSent;
        return answer;
      }
      const HeaderEntry& header = candidate.header;
      if (Blocked(header) || !PasswordMatches(header, line.Password)) continue;
      const std::string host = listed.host_folder + "/" + on_disk->second;
      platform::FileIdentity identity;
      if (!MailerCanCarry(host) || !platform::HostFileIdentity(host, &identity)) continue;
      taken.emplace(hit.upper);
      if (!WithinTime(line, identity.modified_ns / 1000000000LL)) {
        up_to_date = true;
        continue;
      }
      if (chosen_paths_.count(host)) continue;
      if (files_chosen_ >= limits_.MaxFiles || bytes_chosen_ + identity.size > limits_.MaxBytes) {
        limited = true;
        break;
      }
      chosen_paths_.insert(host);
      ++files_chosen_;
      bytes_chosen_ += identity.size;
      answer.Files.push_back({host, hit.name, static_cast<std::int32_t>(number) + 1, position, identity.size,
                              header.FileSize()});
    }
    if (limited) break;
  }
  if (!passed_all_ && !limited && static_cast<std::int32_t>(answer.Files.size()) < limits_.MaxMatches) {
    // The areas not read could hold more matches.
    if (answer.Files.empty()) {
      answer.Outcome = SessionOutcome::kNotInTime;
      answer.Why = "not answered in time";
      return answer;
    }
  }
  if (!answer.Files.empty()) {
    answer.Outcome = SessionOutcome::kSent;
  } else if (limited) {
    answer.Outcome = SessionOutcome::kLimitReached;
    answer.Why = "limit reached (" + DecimalText(limits_.MaxFiles) + " files, " + DecimalText(limits_.MaxBytes) +
                 " bytes a session)";
  } else if (up_to_date) {
    answer.Outcome = SessionOutcome::kUpToDate;
    answer.Why = "up to date";
  } else if (!taken.empty()) {
    answer.Outcome = SessionOutcome::kSent;
    answer.Why = "already listed in this session";
  }
  return answer;
}

SessionAnswer SessionSearch::Answer(const SessionRequestLine& line) {
  if (!IsPlainFileName(line.Name)) {
    SessionAnswer answer;
    answer.Outcome = SessionOutcome::kRefused;
    answer.Why = "not a plain file name (a path, a drive, \"..\" or a control byte)";
    return answer;
  }
  if (PastDeadline()) {
    SessionAnswer answer;
    answer.Outcome = SessionOutcome::kNotInTime;
    answer.Why = "not answered in time";
    return answer;
  }
  const std::string upper = UpperCaseText(line.Name);
  static const Wanted kNone;  // a name longer than any index holds
  const Wanted* wanted = &kNone;
  if (HasWildcard(upper)) {
    if (auto found = pattern_of_text_.find(upper); found != pattern_of_text_.end()) wanted = &wanted_[found->second];
    return AnswerPattern(line, *wanted);
  }
  if (auto found = exact_.find(upper); found != exact_.end()) wanted = &wanted_[found->second];
  return AnswerExact(line, *wanted);
}

bool SessionSearch::ListEveryFile(std::string* text) {
  text->clear();
  for (std::size_t number = 0; number < areas_.size(); ++number) {
    if (!Permitted(number)) continue;
    Area& area = Listed(number);
    if (!area.passed) return false;  // the deadline ended Prepare's reading before it
    if (!area.indexed) continue;
    if (PastDeadline()) return false;
    const Text255 area_text = Text255::Cut(DecimalText(static_cast<std::int64_t>(number) + 1));
    // Only a file on disk can be listed: an area with none of its files there needs no
    // more reading, nor the renumbering wait that comes before a header file is read.
    if (area.on_disk.empty()) continue;
    if (!WaitWhileRenumberingUntil(limits_.SemaphoreFolder, limits_.DeadlineMs)) return false;
    // The whole header file in one pass, a chunk at a time into the buffer every area
    // shares; its records of files on disk are taken as they pass. A file of fewer records
    // than the index has names ends the run, as a read of the missing record would.
    platform::RecordFile headers;
    headers.Open(HeaderFilePath(file_base_folder_, area_text.View()).View(), HeaderEntry::kSize,
                 platform::Proof::kThisRequest)
        .OrFail();
    auto too_few = [&](std::size_t record_count) {
      RuntimeError(kReadPastEnd, "header file " + FromBbs(headers.DosPath()) + " has " +
                                     DecimalText(static_cast<std::int64_t>(record_count)) + " records for the " +
                                     DecimalText(static_cast<std::int64_t>(area.count)) + " names of its index");
    };
    if (const std::int64_t size = headers.IdentityAtOpen().size;
        static_cast<std::size_t>(size) / HeaderEntry::kSize < area.count) {
      too_few(static_cast<std::size_t>(size) / HeaderEntry::kSize);
    }
    chunk_.resize(ChunkFor(HeaderEntry::kSize));
    std::vector<HeaderEntry> on_disk_headers(area.on_disk.size());
    std::size_t taken = 0;  // of area.on_disk, in index order
    std::size_t count = 0;
    bool part_record = false;
    for (std::size_t first = 0;; first += count / HeaderEntry::kSize) {
      headers.ReadOnward(chunk_, &count, &part_record).OrFail();
      const std::size_t end = first + count / HeaderEntry::kSize;
      for (; taken < area.on_disk.size() && area.on_disk[taken].position < end; ++taken) {
        std::copy_n(chunk_.begin() + static_cast<std::ptrdiff_t>((area.on_disk[taken].position - first) * HeaderEntry::kSize),
                    HeaderEntry::kSize, on_disk_headers[taken].bytes.begin());
      }
      if (count < chunk_.size()) {
        if (end < area.count) too_few(end);
        break;
      }
    }
    headers.Close().OrFail();
    bool descriptions_read = false;
    std::string lines;
    for (std::size_t f = 0; f < area.on_disk.size(); ++f) {
      const Area::OnDisk& file = area.on_disk[f];
      const HeaderEntry& header = on_disk_headers[f];
      if (Blocked(header) || !header.FilePassword().Empty()) continue;
      platform::FileIdentity identity;
      if (!platform::HostFileIdentity(area.host_folder + "/" + *file.disk_name, &identity)) continue;
      if (!descriptions_read) {
        ReadWholeDescriptionFile(file_base_folder_, area_text.View(), &descriptions_);
        descriptions_read = true;
      }
      std::vector<std::string> description = DescriptionLines(descriptions_, header.DescriptionOffset());
      std::string entry = Padded(file.name, 13) + " " +
                          Padded(std::string(10 - std::min<std::size_t>(10, DecimalText(identity.size).size()), ' ') +
                                     DecimalText(identity.size), 10) +
                          "  " + DateText(identity.modified_ns / 1000000000LL);
      for (std::size_t d = 0; d < description.size(); ++d) {
        entry += (d == 0 ? "  " : "\r\n" + std::string(38, ' ')) + description[d];
      }
      lines += entry + "\r\n";
    }
    if (lines.empty()) continue;
    const std::string title = "Area " + area_text.Str() + ": " + area_records_[number].AreaName().Str();
    *text += title + "\r\n" + std::string(title.size(), '-') + "\r\n" + lines + "\r\n";
  }
  return true;
}

}  // namespace tolvex
