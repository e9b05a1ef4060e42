#include "request/session_search.h"

#include <algorithm>
#include <ctime>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "hostfiles/file_database.h"
#include "mailer/renumber_semaphore.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "request/delivery_log.h"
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

// FNV-1a, for telling names apart before they are compared.
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t hash = 0x811C9DC5u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
  return hash;
}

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

// The description bytes from offset up to the next NUL, at most a screenful, its lines
// kept apart.
std::vector<std::string> DescriptionLines(const std::string& all, std::int32_t offset) {
  constexpr std::size_t kMostBytes = 2048;
  std::vector<std::string> lines;
  if (offset < 0 || static_cast<std::size_t>(offset) >= all.size()) return lines;
  std::string_view rest(all);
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

std::string ReadWholeDescriptionFile(const Text255& file_base_folder, std::string_view area_text) {
  platform::RecordFile file;
  std::string all;
  if (!OpenDescriptionFile(file_base_folder, area_text, 0, &file).ok()) return all;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    std::size_t count = 0;
    file.ReadSome(buffer, &count).OrFail();
    if (count == 0) break;
    all.append(reinterpret_cast<const char*>(buffer.data()), count);
  }
  file.Close().Ignore();
  return all;
}

}  // namespace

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

SessionSearch::Area& SessionSearch::Loaded(std::size_t number) {
  Area& area = areas_[number];
  if (area.loaded) return area;
  area.loaded = true;
  const Text255 area_text = Text255::Cut(DecimalText(static_cast<std::int64_t>(number) + 1));
  platform::RecordFile index;
  platform::IoStatus opened = index.Open(IndexFilePath(file_base_folder_, area_text.View()).View(), IndexEntry::kSize);
  if (!opened.ok()) {
    WarnAreaPassedOver(area_text, area_records_[number], opened.failure());
    return area;
  }
  area.indexed = true;
  // The whole index in one read, its names kept side by side rather than one string each.
  std::vector<std::uint8_t>& records = records_;
  bool part_record = false;
  index.ReadAllRecords(&records, &part_record).OrFail();
  index.Close().Ignore();
  const std::size_t count = records.size() / IndexEntry::kSize;
  area.starts.reserve(count + 1);
  area.names.reserve(count * 12);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* record = records.data() + k * IndexEntry::kSize;
    const std::size_t length = std::min<std::size_t>(record[0], IndexEntry::kSize - 1);
    area.names.append(reinterpret_cast<const char*>(record + 1), length);
    area.starts.push_back(static_cast<std::uint32_t>(area.names.size()));
  }
  area.upper = area.names;
  for (char& c : area.upper) c = UpperAscii(c);
  area.hashes.reserve(count);
  for (std::size_t k = 0; k < count; ++k) area.hashes.push_back(NameHash(area.Upper(k)));
  if (part_record) {
    WarnLine("area " + area_text.Str() + " (" + FromBbs(area_records_[number].AreaName().View()) +
             "): its index ends in a part record, which is passed over");
  }
  return area;
}

SessionSearch::Area& SessionSearch::Listed(std::size_t number) {
  Area& area = Loaded(number);
  if (area.folder_listed) return area;
  area.folder_listed = true;
  platform::ResolvedPath folder = platform::ResolveExisting(area_records_[number].AreaPath().View());
  if (!folder.ok) {
    WarnLine("area " + DecimalText(static_cast<std::int64_t>(number) + 1) + " (" +
             FromBbs(area_records_[number].AreaName().View()) + "): its folder " +
             FromBbs(area_records_[number].AreaPath().View()) + " is not on disk (" + folder.reason +
             "): none of its files can be sent");
    return area;
  }
  area.host_folder = platform::AbsoluteHostPath(folder.host);
  platform::DirectorySearch search;
  if (search.BeginInHostFolder(area.host_folder, "*", platform::EntryKinds::kRegularFiles)) {
    while (std::optional<platform::DirEntry> entry = search.Next()) {
      // The first spelling in listing order stands, as a case-blind open would find one.
      area.folder_files.emplace(UpperCaseText(entry->name), entry->name);
    }
  }
  return area;
}

bool SessionSearch::ReadCandidate(std::size_t area, std::int32_t position, Candidate* out) {
  if (!WaitWhileRenumberingUntil(limits_.SemaphoreFolder, limits_.DeadlineMs)) return false;
  const Text255 area_text = Text255::Cut(DecimalText(static_cast<std::int64_t>(area) + 1));
  HeaderFile headers;
  headers.Open(file_base_folder_, area_text.View()).OrFail();
  out->header = headers.ReadAt(position);
  headers.Close().OrFail();
  return true;
}

SessionAnswer SessionSearch::AnswerExact(const SessionRequestLine& line, const std::string& wanted) {
  SessionAnswer answer;
  answer.Why = "not found in any area open to level " + DecimalText(limits_.Level);
  const std::uint32_t wanted_hash = NameHash(wanted);
  bool answered = false;  // a file of this area passed: later areas are not searched
  bool up_to_date = false;
  int worst = 0;
  for (std::size_t number = 0; number < areas_.size() && !answered; ++number) {
    if (!Permitted(number)) continue;
    Area& area = Loaded(number);
    for (std::size_t k = 0; k < area.Count(); ++k) {
      // The hash first: a name is looked for among a million.
      if (area.hashes[k] != wanted_hash || area.Upper(k) != wanted) continue;
      if (PastDeadline()) {
        if (answer.Files.empty()) answer.Outcome = SessionOutcome::kNotInTime;
        return answer;
      }
      Candidate candidate;
      const auto position = static_cast<std::int32_t>(k);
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
        auto on_disk = listed.folder_files.find(area.Upper(k));
        const std::string host =
            on_disk == listed.folder_files.end() ? std::string() : listed.host_folder + "/" + on_disk->second;
        platform::FileIdentity identity;
        if (host.empty() || !platform::HostFileIdentity(host, &identity)) {
          rank = 2;
          why = "found, but not on disk";
          WarnLine("\"" + FromBbs(area.Name(k)) + "\" of area " + DecimalText(static_cast<std::int64_t>(number) + 1) +
                   " is not on disk in " +
                   FromBbs(listed.host_folder.empty() ? area_records_[number].AreaPath().Str() : listed.host_folder) +
                   ": not sent");
        } else if (!MailerCanCarry(host)) {
          rank = 2;
          why = "found, but its path holds a blank or a control byte, which the mailer cannot list";
          WarnLine("\"" + FromBbs(area.Name(k)) + "\": its path " + FromBbs(host) +
                   " holds a blank or a control byte, which binkd cannot list: not sent");
        } else {
          answered = true;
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
          answer.Files.push_back({host, std::string(area.Name(k)), static_cast<std::int32_t>(number) + 1, position, identity.size,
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
  }
  return answer;
}

SessionAnswer SessionSearch::AnswerPattern(const SessionRequestLine& line, const std::string& pattern) {
  SessionAnswer answer;
  answer.Why = "no match in any area open to level " + DecimalText(limits_.Level);
  // The letters before the first wildcard, which every match begins with.
  const std::string_view prefix = std::string_view(pattern).substr(0, pattern.find_first_of("*?"));
  std::set<std::string, std::less<>> taken;  // names in capitals this line has sent: the first area wins
  bool up_to_date = false, limited = false;
  for (std::size_t number = 0; number < areas_.size(); ++number) {
    if (!Permitted(number)) continue;
    Area& area = Loaded(number);
    for (std::size_t k = 0; k < area.Count(); ++k) {
      const std::string_view name = area.Upper(k);
      if (!name.starts_with(prefix) || !MatchesPattern(pattern, name) || taken.count(name)) continue;
      if (static_cast<std::int32_t>(answer.Files.size()) >= limits_.MaxMatches) break;
      // A match not on disk, that needs a password the line does not give, or is blocked,
      // is passed over; the disk is asked first, as it costs no read.
      Area& listed = Listed(number);
      auto on_disk = listed.folder_files.find(area.Upper(k));
      if (on_disk == listed.folder_files.end()) continue;
      Candidate candidate;
      const auto position = static_cast<std::int32_t>(k);
      if (PastDeadline() || !ReadCandidate(number, position, &candidate)) {
        answer.Outcome = answer.Files.empty() ? SessionOutcome::kNotInTime : SessionOutcome::kSent;
        return answer;
      }
      const HeaderEntry& header = candidate.header;
      if (Blocked(header) || !PasswordMatches(header, line.Password)) continue;
      const std::string host = listed.host_folder + "/" + on_disk->second;
      platform::FileIdentity identity;
      if (!MailerCanCarry(host) || !platform::HostFileIdentity(host, &identity)) continue;
      taken.emplace(area.Upper(k));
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
      answer.Files.push_back({host, std::string(area.Name(k)), static_cast<std::int32_t>(number) + 1, position, identity.size,
                              header.FileSize()});
    }
    if (limited || static_cast<std::int32_t>(answer.Files.size()) >= limits_.MaxMatches) break;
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
  const std::string wanted = UpperCaseText(line.Name);
  return HasWildcard(wanted) ? AnswerPattern(line, wanted) : AnswerExact(line, wanted);
}

bool SessionSearch::ListEveryFile(std::string* text) {
  text->clear();
  for (std::size_t number = 0; number < areas_.size(); ++number) {
    if (!Permitted(number)) continue;
    Area& area = Listed(number);
    if (!area.indexed) continue;
    if (PastDeadline()) return false;
    const Text255 area_text = Text255::Cut(DecimalText(static_cast<std::int64_t>(number) + 1));
    if (!WaitWhileRenumberingUntil(limits_.SemaphoreFolder, limits_.DeadlineMs)) return false;
    // Only a file on disk can be listed: an area with none of its files there needs no
    // more reading.
    std::vector<std::pair<std::size_t, const std::string*>> on_disk;
    for (std::size_t k = 0; k < area.Count() && !area.folder_files.empty(); ++k) {
      auto found = area.folder_files.find(area.Upper(k));
      if (found != area.folder_files.end()) on_disk.emplace_back(k, &found->second);
    }
    if (on_disk.empty()) continue;
    // The whole header file in one pass, into the buffer every area shares.
    platform::RecordFile headers;
    headers.Open(HeaderFilePath(file_base_folder_, area_text.View()).View(), HeaderEntry::kSize).OrFail();
    bool part_record = false;
    headers.ReadAllRecords(&records_, &part_record).OrFail();
    headers.Close().OrFail();
    const std::size_t record_count = records_.size() / HeaderEntry::kSize;
    if (record_count < area.Count()) {
      RuntimeError(kReadPastEnd, "header file " + FromBbs(headers.DosPath()) + " has " +
                                     DecimalText(static_cast<std::int64_t>(record_count)) + " records for the " +
                                     DecimalText(static_cast<std::int64_t>(area.Count())) + " names of its index");
    }
    std::string descriptions;
    bool descriptions_read = false;
    std::string lines;
    for (const auto& [k, disk_name] : on_disk) {
      HeaderEntry header;
      std::copy_n(records_.begin() + static_cast<std::ptrdiff_t>(k * HeaderEntry::kSize), HeaderEntry::kSize,
                  header.bytes.begin());
      if (Blocked(header) || !header.FilePassword().Empty()) continue;
      platform::FileIdentity identity;
      if (!platform::HostFileIdentity(area.host_folder + "/" + *disk_name, &identity)) continue;
      if (!descriptions_read) {
        descriptions = ReadWholeDescriptionFile(file_base_folder_, area_text.View());
        descriptions_read = true;
      }
      std::vector<std::string> description = DescriptionLines(descriptions, header.DescriptionOffset());
      std::string entry = Padded(std::string(area.Name(k)), 13) + " " +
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
