/*
 * Examines the settings, arguments, files and folders a run depends on and prints one verdict line
 * per finding, then a count. CheckBoard fills a CheckState from the arguments and the environment
 * and passes it, with a CheckReport, through the functions listed in BoardCheckItems. The items
 * talk to each other only through that state: early ones store the folders, the board's
 * configuration record, the areas, the user names and the drive letters met, and later ones read
 * them, so their order matters. An item whose input was never stored returns quietly or reports it
 * as unknown. A failed item does not stop the ones after it; any FAIL line makes the result 1.
 */
#include "driver/board_check.h"

#include <algorithm>
#include <cstring>

#include "common/diagnostics.h"
#include "common/text_helpers.h"
#include "common/write_fully.h"
#include "driver/configuration.h"
#include "driver/session_request.h"
#include "bbsfiles/area_file.h"
#include "bbsfiles/file_database.h"
#include "bbsfiles/index_entry.h"
#include "bbsfiles/user_file.h"
#include "bbsfiles/user_record.h"
#include "mailer/mailer_paths.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/host_access.h"
#include "platform/whole_file.h"
#include "request/request_extraction.h"

namespace tolvex {
namespace {

// The user Debian's binkd runs as, who must read every file a reply attaches.
constexpr char kMailerUser[] = "ftn";
// An index of the largest boards is some tens of megabytes.
constexpr std::size_t kMaxReadBytes = std::size_t{1} << 30;
// A renumbering takes seconds; a semaphore older than this was left behind.
constexpr std::int64_t kStaleSemaphoreSeconds = 10 * 60;
// How many missing files a line names before it gives only their count.
constexpr std::size_t kNamesShown = 3;

// Text from settings, files and arguments goes through here before it reaches the report.
// Backslashes are kept because most of what is shown is DOS paths.
std::string Shown(std::string_view text) { return EscapeRemoteText(text, Backslashes::kKept); }

// The drive letter in upper case, or 0 when the path names none, so callers can test and use it in
// one if. "c:\files" gives 'C'; "\files" and "1:\x" give 0. The casts matter: std::isalpha and
// std::toupper are undefined for a negative char, which a byte above 127 can be.
char DriveOf(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':' && std::isalpha(static_cast<unsigned char>(dos_path[0]))) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
  }
  return 0;
}

// Where a found path is, in host terms.
struct Found {
  bool ok = false;
  std::string host;    // absolute
  std::string reason;  // why not, with the user when it is a permission
};

std::string WhyNotFound(const platform::ResolvedPath& resolved) {
  // A folder that cannot be searched hides what is below it as "not found"; say so.
  if (!resolved.host.empty()) {
    // Asks for no rights of its own (0), only for what stands in the way. An answer that does not
    // begin with "permission denied" is dropped, and the resolver's own reason is given instead.
    std::string access = platform::AccessProblem(resolved.host, platform::ThisUser(), 0);
    if (access.starts_with("permission denied")) return access;
  }
  return resolved.reason;
}

// Resolves a DOS path for the other checks. The drive letter is noted before the path is resolved,
// so a drive that is not mapped still counts as used and CheckDriveMappings can fail it. host is
// filled in on failure too, because the messages name the place that was tried.
Found FindExisting(CheckState& state, std::string_view dos_path, bool file) {
  if (char drive = DriveOf(dos_path)) state.drives_used.insert(drive);
  platform::ResolvedPath resolved = file ? platform::ResolveExistingFile(dos_path) : platform::ResolveExisting(dos_path);
  Found found;
  found.ok = resolved.ok;
  found.host = platform::AbsoluteHostPath(resolved.host);
  if (!resolved.ok) found.reason = WhyNotFound(resolved);
  return found;
}

// The DOS path with the host path in brackets after it. The brackets are left out when there is no
// host path or when it equals the text given, as for a setting that is already a host path.
std::string BothPaths(std::string_view dos_path, const std::string& host) {
  std::string text = Shown(dos_path);
  if (!host.empty() && host != dos_path) text += " (" + Shown(host) + ")";
  return text;
}

// A record file a run opens for reading and writing, at least one record long. Empty
// when it is so; else why not.
std::string RecordFileProblem(CheckState& state, std::string_view dos_path, std::size_t record_size,
                              std::string* host, std::string* bytes = nullptr) {
  // host is set before the first return that follows, so the caller can name the file whatever
  // went wrong with it.
  Found found = FindExisting(state, dos_path, true);
  *host = found.host;
  if (!found.ok) return found.reason;
  // Write permission is asked for separately, since the read below would succeed on a read-only
  // file that a run could not open for both.
  std::string access = platform::AccessProblem(found.host, platform::ThisUser(), platform::kMayRead | platform::kMayWrite);
  if (!access.empty()) return access;
  std::string read;
  if (int error = platform::ReadWholeFile(found.host, kMaxReadBytes, &read)) return std::strerror(error);
  // A record_size of 0 lets an empty file pass; callers use it where having no records is
  // acceptable, as for FILES.RA, an index or USERS.BBS.
  if (read.size() < record_size) {
    return std::to_string(read.size()) + " bytes, shorter than one record (" + std::to_string(record_size) + ")";
  }
  // The contents are handed over on success alone. Callers that want just the verdict leave bytes
  // out.
  if (bytes != nullptr) *bytes = std::move(read);
  return {};
}

// Copies record number index, counted from 0, out of a file's bytes. Nothing is checked here: the
// caller must make sure that (index + 1) * Record::kSize bytes are there. The loops do so by
// stopping at size / kSize, and CheckBbsFiles by demanding one whole record before it takes record
// 0.
template <class Record>
Record RecordAt(const std::string& bytes, std::size_t index) {
  Record record;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(index * Record::kSize), Record::kSize, record.bytes.begin());
  return record;
}

// Must not be called for SettingSource::kNone: anything but the environment is taken to come from
// the file, and both from_file and the loaded configuration are then dereferenced. CheckSettings
// skips kNone first.
std::string SourceText(const SettingOrigin& origin) {
  if (origin.source == SettingSource::kEnvironment) return "from the environment";
  const ConfigSetting* file = origin.from_file;
  return "from " + Shown(LoadedConfiguration()->path) + ":" + std::to_string(file->place.line) + " (" + file->key + ")";
}

// ---- the items, in the order a run meets them

void CheckConfigurationFile(CheckState&, CheckReport& report) {
  // Running without a configuration file is an ok, not a warning. A file with a fault in it does
  // not get this far, because CheckBoard ends early on config_fault.
  const std::optional<Configuration>& config = LoadedConfiguration();
  if (!config) {
    report.Ok("configuration", "no configuration file (--config FILE or TOLVEX_CONFIG); the environment alone");
    return;
  }
  report.Ok("configuration", Shown(config->path) + " (named by " + config->origin + "), " +
                                 std::to_string(config->settings.size()) + " settings read");
}

// One line for each variable that has a value, with the place it came from; variables set nowhere
// are passed over. The list is fixed here, so a new setting shows up in the report only when its
// variable is added to it.
void CheckSettings(CheckState&, CheckReport& report) {
  std::vector<std::string> variables = {"FD", "RA", "TASK"};
  for (char drive = 'A'; drive <= 'Z'; ++drive) variables.push_back(std::string("TOLVEX_DRIVE_") + drive);
  for (const char* name : {"TOLVEX_LOG", "TOLVEX_MAX_NAMES", "TOLVEX_WAIT_NOTICE_SECONDS", "TOLVEX_NO_REUSE",
                           "TOLVEX_REUSE_MB", "TOLVEX_LINUX_MAILER"}) {
    variables.push_back(name);
  }
  for (const std::string& variable : variables) {
    SettingOrigin origin = OriginOf(variable);
    if (origin.source == SettingSource::kNone) continue;
    std::string text = Shown(origin.value) + ", " + SourceText(origin);
    // Warns only when the environment hides a different value in the file. If both hold the same
    // value, the line is an ok that names the environment as the source.
    if (origin.source == SettingSource::kEnvironment && origin.from_file != nullptr &&
        origin.from_file->value != origin.value) {
      report.Warn("setting " + variable, text + "; the environment wins over the configuration file's " +
                                             origin.from_file->key + " (" + Shown(origin.from_file->value) +
                                             "): unset " + variable + " to use the file's");
      continue;
    }
    report.Ok("setting " + variable, text);
  }
}

void CheckArguments(CheckState& state, CheckReport& report) {
  const std::vector<std::string>& args = state.args;
  // Agrees with CheckBoard, which leaves state.commercial false when there is no second argument.
  if (args.empty()) {
    report.Ok("arguments", "none given: checked as \"tolvex 0 N\"");
    return;
  }
  // A run takes these as it always has (level 0, not the commercial edition) and warns; a
  // check fails them, since they are never what was meant.
  ParsedNumber level = ParseNumber(Text255::Cut(args[0]));
  if (!level.ok) {
    report.Fail("argument 1", "\"" + Shown(args[0]) + "\" is not a number: callers who are not identified would get "
                                                      "level 0; give the level first (tolvex 10 N)");
  } else {
    report.Ok("argument 1", "callers who are not identified get level " + std::to_string(level.value));
  }
  // With a level alone there is no args[1] to look at, so this return also guards the access
  // below.
  if (args.size() < 2) {
    report.Fail("argument 2", "missing: a run needs Y or N after the level, and shows only the usage screen");
    return;
  }
  // The same upper-case comparison as in CheckBoard, where state.commercial is set, so "y" counts
  // as Y in both. The two must stay alike, or the line printed here would contradict what the
  // later items assume.
  std::string upper = UpperCaseText(Text255::Cut(args[1])).Str();
  if (upper != "Y" && upper != "N") {
    report.Fail("argument 2", "\"" + Shown(args[1]) + "\" is neither Y nor N: a run takes it as N (not FD's commercial "
                                                      "edition); give Y or N");
  } else {
    report.Ok("argument 2", state.commercial ? "Y: FD's commercial edition" : "N: not FD's commercial edition");
  }
}

// Finds the netmail and semaphore folders for the items that follow. SETUP.FD decides when it can
// be read; otherwise argument 3 stands in for it. With neither, netmail_known is not set, and
// CheckNetmailFolder reports that while CheckSemaphoreFolder stays silent.
void CheckSetupFd(CheckState& state, CheckReport& report) {
  const Text255 fd_folder = StripTrailingBackslash(Text255::Cut(platform::EnvironmentValue("FD")));
  Text255 setup_path = fd_folder;
  setup_path.Append("\\SETUP.FD");
  // With FD unset the path tried is "\SETUP.FD", so the message says "FD is unset" to explain
  // where that came from.
  const std::string fd_text = fd_folder.Empty() ? std::string("FD is unset") : "FD is " + CheckPathText(state, fd_folder.View());
  std::string host, bytes;
  std::string problem = RecordFileProblem(state, setup_path.View(), kFdSetupSize, &host, &bytes);
  if (!problem.empty()) {
    std::string text = fd_text + "; SETUP.FD " + BothPaths(setup_path.View(), host) + " not opened: " + problem;
    if (!state.netmail_argument.Empty()) {
      report.Warn("SETUP.FD", text + "; the netmail folder of argument 3 is used");
      state.netmail_folder = StripTrailingBackslash(StripTrailingBackslash(state.netmail_argument));
      state.semaphore_folder = StripTrailingBackslash(state.netmail_argument);
      state.netmail_known = true;
    } else {
      report.Fail("SETUP.FD", text + "; set fd (or FD) to FD's folder, or give the netmail folder as argument 3");
    }
    return;
  }
  // RecordFileProblem has made sure of at least kFdSetupSize bytes, so the span stays inside the
  // string; whatever a longer file holds after that is not looked at. The span points into bytes,
  // which must stay unchanged while it is in use.
  std::span<const std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(bytes.data()), kFdSetupSize);
  state.setup_read = true;
  state.netmail_known = true;
  state.netmail_folder = StripTrailingBackslash(SetupPathField(record, kNetmailPathOffset));
  // The commercial edition takes the semaphore folder from its own field of SETUP.FD; otherwise it
  // is FD's folder itself.
  state.semaphore_folder = state.commercial ? StripTrailingBackslash(SetupPathField(record, kSemaphorePathOffset))
                                            : StripTrailingBackslash(fd_folder);
  report.Ok("SETUP.FD", BothPaths(setup_path.View(), host) + " read: the netmail folder is " +
                            Shown(state.netmail_folder.View()));
  if (!state.netmail_argument.Empty()) {
    // The same folder given twice is harmless; another one means the sysop expects a folder
    // the run never scans.
    const bool same = UpperCaseText(StripTrailingBackslash(StripTrailingBackslash(state.netmail_argument)).View()) ==
                      UpperCaseText(state.netmail_folder.View());
    // Compared without regard to letter case or trailing backslashes, as DOS would see the
    // folders. The same folder gives a warning, a different one a FAIL; either way the folder from
    // SETUP.FD stays in the state and is the one checked next.
    report.Add(same ? CheckVerdict::kWarn : CheckVerdict::kFail, "argument 3",
               Shown(state.netmail_argument.View()) + " is not used: SETUP.FD names the netmail folder, " +
                   Shown(state.netmail_folder.View()) + (same ? "; leave it out" : ", which a run scans instead; leave "
                                                                                    "argument 3 out, or fix SETUP.FD"));
  }
}

// A folder that a run lists, and for the netmail folder writes into.
void CheckFolder(CheckState& state, CheckReport& report, const std::string& item, const Text255& folder,
                 bool write, bool missing_fails) {
  // An empty folder is looked up as "." but shown as "the current folder", so the reader does not
  // see a bare dot or nothing at all.
  const std::string dos = folder.Empty() ? std::string(".") : folder.Str();
  Found found = FindExisting(state, dos, false);
  const std::string where = BothPaths(folder.Empty() ? "the current folder" : folder.View(), found.host);
  // Gives a fault the weight the caller chose with missing_fails. Each early exit returns the
  // call's void result, so the ok line at the end is reached only when no fault was found.
  auto fault = [&](const std::string& text) {
    if (missing_fails) {
      report.Fail(item, text);
    } else {
      report.Warn(item, text);
    }
  };
  if (!found.ok) return fault(where + " not found: " + found.reason);
  std::optional<platform::HostFileFacts> facts = platform::FactsOf(found.host);
  if (!facts || !facts->folder) return fault(where + " is not a folder");
  // On a folder the read right gives the names in it, and the search right is what lets a file
  // inside be opened. Listing alone would not be enough for a run.
  int wanted = platform::kMayRead | platform::kMaySearch | (write ? platform::kMayWrite : 0);
  std::string access = platform::AccessProblem(found.host, platform::ThisUser(), wanted);
  if (!access.empty()) return fault(where + ": " + access);
  report.Ok(item, where + (write ? " can be listed and written" : " can be listed"));
}

// Both early returns are needed before CheckFolder, which takes an empty folder to be the current
// one and could then report ok for a folder nobody meant.
void CheckNetmailFolder(CheckState& state, CheckReport& report) {
  if (!state.netmail_known) {
    report.Fail("netmail folder", "unknown (no SETUP.FD, no argument 3): a run would scan the current folder");
    return;
  }
  if (state.netmail_folder.Empty()) {
    report.Fail("netmail folder", "empty in SETUP.FD or argument 3: a run would scan the current folder");
    return;
  }
  CheckFolder(state, report, "netmail folder", state.netmail_folder, true, true);
}

// Warns but does not fail, since a semaphore only delays a run. An unknown netmail folder gives no
// line here, because CheckNetmailFolder has reported it already.
void CheckSemaphoreFolder(CheckState& state, CheckReport& report) {
  if (!state.netmail_known) return;
  CheckFolder(state, report, "semaphore folder", state.semaphore_folder, false, false);
  Text255 pattern = state.semaphore_folder;
  pattern.Append("\\FDRENUM.*");
  platform::DirectorySearch search;
  // Takes a search that cannot begin as no semaphore there; a folder that cannot be read has had
  // its own line from CheckFolder.
  if (!search.Begin(pattern.View(), platform::EntryKinds::kAnyEntry)) return;
  while (std::optional<platform::DirEntry> entry = search.Next()) {
    std::string dos = state.semaphore_folder.Str() + "\\" + entry->name;
    Found found = FindExisting(state, dos, false);
    std::optional<platform::HostFileFacts> facts = platform::FactsOf(found.host);
    // A time stamp in the future counts as age 0 and not as a negative age. An entry whose facts
    // cannot be read also gets 0, which leads to the milder of the two warnings.
    std::int64_t age = facts ? std::max<std::int64_t>(0, platform::CurrentUnixSeconds() - facts->modified_seconds) : 0;
    std::string text = BothPaths(dos, found.host) + " is there (" + std::to_string(age / 60) + " minutes old): a run waits";
    // The limit is 600 seconds: at 599 the text says 9 minutes and expects FD to finish, at 600 it
    // says 10 minutes and suggests deleting the file.
    if (age >= kStaleSemaphoreSeconds) {
      report.Warn("renumbering semaphore", text + " while it is there; FD does not renumber that long: if FD is "
                                                  "not running, delete it");
    } else {
      report.Warn("renumbering semaphore", text + " until FD has renumbered the netmail folder");
    }
  }
}

// Stores the BBS folder, the CONFIG.RA record and the areas. Without the RA folder there is
// nothing further to look for, so the first two faults return; a bad CONFIG.RA does not, so that
// trouble with FILES.RA shows in the same report.
void CheckBbsFiles(CheckState& state, CheckReport& report) {
  state.ra_folder = StripTrailingBackslash(Text255::Cut(platform::EnvironmentValue("RA")));
  if (state.ra_folder.Empty()) {
    report.Fail("RA", "unset: CONFIG.RA and FILES.RA would be looked for in the root folder; set ra (or RA) to "
                      "the BBS's folder");
    return;
  }
  const Found ra = FindExisting(state, state.ra_folder.View(), false);
  if (!ra.ok) {
    report.Fail("RA", BothPaths(state.ra_folder.View(), ra.host) + " not found: " + ra.reason +
                          "; set ra (or RA) to the BBS's folder");
    return;
  }
  report.Ok("RA", BothPaths(state.ra_folder.View(), ra.host));
  std::string host, bytes;
  const Text255 config_path = ConfigFilePath(state.ra_folder);
  std::string problem = RecordFileProblem(state, config_path.View(), ConfigRecord::kSize, &host, &bytes);
  if (!problem.empty()) {
    report.Fail("CONFIG.RA", BothPaths(config_path.View(), host) + ": " + problem + "; a run ends at the first request");
  } else {
    // Set only after a successful read. CheckAreas and CheckUserFile take an empty config as the
    // sign that the folders they need are unknown, and skip their work.
    state.config = RecordAt<ConfigRecord>(bytes, 0);
    report.Ok("CONFIG.RA", BothPaths(config_path.View(), host) + " read: the file database is in " +
                               Shown(state.config->FileBaseFolder().View()) + ", USERS.BBS in " +
                               Shown(state.config->UserFileFolder().View()));
  }
  const Text255 areas_path = AreaFilePath(state.ra_folder);
  problem = RecordFileProblem(state, areas_path.View(), 0, &host, &bytes);
  if (!problem.empty()) {
    report.Fail("FILES.RA", BothPaths(areas_path.View(), host) + ": " + problem + "; a run ends at the first request");
    return;
  }
  // The division drops a part record at the end, so each copy is a whole one. The whole areas are
  // stored even when the part record is then reported as a FAIL, and CheckAreas still looks at
  // them.
  for (std::size_t i = 0; i < bytes.size() / AreaRecord::kSize; ++i) state.areas.push_back(RecordAt<AreaRecord>(bytes, i));
  std::string text = BothPaths(areas_path.View(), host) + " read: " + std::to_string(state.areas.size()) + " areas";
  if (bytes.size() % AreaRecord::kSize != 0) {
    report.Fail("FILES.RA", text + " and a part record at its end: a run ends with error 100 when it reaches it; "
                                   "repair FILES.RA with the BBS's own tools");
  } else if (state.areas.empty()) {
    report.Warn("FILES.RA", text + ": every request is answered as not found");
  } else {
    report.Ok("FILES.RA", text);
  }
}

// count is the full number of missing files, while names holds no more than the first kNamesShown
// of them. Five missing files give three names and ", ..."; exactly three give the names alone.
std::string ShownNames(const std::vector<std::string>& names, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i ? ", " : "") + Shown(names[i]);
  if (count > kNamesShown) text += ", ...";
  return text;
}

// Checks one area's index, its header and description files, its folder and each indexed file.
// number counts from 1 and is part of the file names under the file database's folder.
// state.config is dereferenced without a test, so the caller must have made sure it is set.
void CheckArea(CheckState& state, CheckReport& report, std::size_t number, const AreaRecord& area) {
  const std::string area_text = std::to_string(number);
  const std::string item = "area " + area_text + " (" + Shown(area.AreaName().View()) + ")";
  const Text255 base = state.config->FileBaseFolder();
  // The index: missing or read-only, the area is passed over by a run.
  const Text255 index_path = IndexFilePath(base, area_text);
  std::string host, index;
  std::string problem = RecordFileProblem(state, index_path.View(), 0, &host, &index);
  if (!problem.empty()) {
    report.Warn(item, "index " + BothPaths(index_path.View(), host) + ": " + problem + "; a run passes the area over");
    return;
  }
  // Whole entries only; bytes left over at the end of the index are not counted.
  const std::size_t entries = index.size() / IndexEntry::kSize;
  std::vector<std::string> faults;
  for (const Text255& path : {HeaderFilePath(base, area_text), DescriptionFilePath(base, area_text)}) {
    std::string file_host;
    std::string file_problem = RecordFileProblem(state, path.View(), 0, &file_host);
    // An area with no indexed files can do without these two files, since no request leads to
    // them; the same holds for its folder further down.
    if (!file_problem.empty() && entries > 0) faults.push_back(BothPaths(path.View(), file_host) + ": " + file_problem);
  }
  const Found folder = FindExisting(state, area.AreaPath().View(), false);
  std::string where = "folder " + BothPaths(area.AreaPath().View(), folder.host);
  if (!folder.ok) {
    if (entries > 0) faults.push_back(where + " not found: " + folder.reason);
  } else {
    // Kept for CheckMailer, which tests the mailer user's access to each of these folders. It
    // happens before the faults are reported, so a folder that exists is kept even if the area
    // fails for another reason.
    state.area_host_folders.push_back(folder.host);
  }
  if (!faults.empty()) {
    std::string text;
    // All faults of the area go on one line, joined by "; ", so that one check shows everything to
    // repair.
    for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
    report.Fail(item, text + "; a request for one of its " + std::to_string(entries) +
                          " files ends the run or is answered as not found");
    return;
  }
  std::vector<std::string> missing;
  std::size_t missing_count = 0;
  // A folder that was not found gets here only with no entries, since otherwise its fault has
  // already ended the function.
  if (folder.ok) {
    for (std::size_t i = 0; i < entries; ++i) {
      Text255 name = Text255::Cut(RecordAt<IndexEntry>(index, i).FileName().View());
      Text255 path = area.AreaPath();
      path.Append('\\');
      path.Append(name);
      // Resolved directly and not through FindExisting, as the drive was noted when the area's
      // folder was looked up. An index can hold very many entries, so this loop does no more than
      // it must for each.
      if (platform::ResolveExistingFile(path.View()).ok) continue;
      ++missing_count;
      // The count goes on after the list of names is full, so the report gives the true total
      // while holding only a few names.
      if (missing.size() < kNamesShown) missing.push_back(name.Str());
    }
  }
  where += ", " + std::to_string(entries) + (entries == 1 ? " indexed file" : " indexed files");
  if (missing_count > 0) {
    report.Fail(item, where + ", " + std::to_string(missing_count) + " not on disk (" +
                          ShownNames(missing, missing_count) +
                          "): requests for them are answered as not found; put the files back or remove them from "
                          "the file database");
  } else {
    report.Ok(item, where + ", all on disk");
  }
}

void CheckAreas(CheckState& state, CheckReport& report) {
  if (!state.config) return;
  // The first record of FILES.RA is area 1, hence i + 1. CheckBbsFiles has reported why config is
  // empty when the test above returns.
  for (std::size_t i = 0; i < state.areas.size(); ++i) CheckArea(state, report, i + 1, state.areas[i]);
}

// Besides checking USERS.BBS, stores the user names in file order. CheckSessionRequests looks them
// up and turns their position into a record number, so none may be skipped or sorted here.
void CheckUserFile(CheckState& state, CheckReport& report) {
  if (!state.config) return;
  const Text255 path = UserFilePath(state.config->UserFileFolder());
  std::string host, bytes;
  std::string problem = RecordFileProblem(state, path.View(), 0, &host, &bytes);
  if (!problem.empty()) {
    report.Fail("USERS.BBS", BothPaths(path.View(), host) + ": " + problem + "; a run ends at the first request");
    return;
  }
  report.Ok("USERS.BBS", BothPaths(path.View(), host) + ": " + std::to_string(bytes.size() / UserRecord::kSize) +
                             " accounts");
  for (std::size_t i = 0; i < bytes.size() / UserRecord::kSize; ++i) {
    state.user_names.emplace_back(RecordAt<UserRecord>(bytes, i).UserName());
  }
}

// With --srif: the session requests' settings, their spool folder and their links.
void CheckSessionRequests(CheckState& state, CheckReport& report) {
  if (state.srif == nullptr) return;
  const SrifSettings& srif = *state.srif;
  const std::string settings =
      "levels " + std::to_string(srif.ProtectedLevel) + " (protected session) and " +
      std::to_string(srif.UnprotectedLevel) + " (unprotected), at most " + std::to_string(srif.MaxMatches) +
      " matches a name, " + std::to_string(srif.MaxFiles) + " files and " + std::to_string(srif.MaxBytes) +
      " bytes a session, deadline " + std::to_string(srif.DeadlineSeconds) + " s, the list of files as \"" +
      Shown(srif.FilesMagic) + "\"";
  // Three outcomes: notices switched off is an ok, switched on with an address that does not parse
  // is a warning, and switched on with a good one is an ok that also says whether there is a
  // netmail folder to put them in.
  if (!srif.FailureNotice) {
    report.Ok("srif", settings + "; no failure notice (failure_notice = false)");
  } else if (!ParseFtnAddress(srif.Aka)) {
    report.Warn("srif", settings + "; srif.aka \"" + Shown(srif.Aka) +
                            "\" is not our address (2:280/5): no failure notice can be stored; set it");
  } else {
    report.Ok("srif", settings + "; failure notices from " + Shown(srif.Aka) +
                          (state.netmail_known ? " in the netmail folder" : ", but no netmail folder is known"));
  }
  if (srif.Spool.empty()) {
    report.Warn("srif spool", "not set: a request for \"" + Shown(srif.FilesMagic) +
                                  "\" is answered as not available; set srif.spool to a folder of ours");
  } else {
    platform::ResolvedPath spool = platform::ResolveExisting(srif.Spool);
    const std::string where = BothPaths(srif.Spool, platform::AbsoluteHostPath(spool.host));
    // access ends up holding either the reason the folder was not found or the right that is
    // missing, so one test for empty covers both.
    std::string access = spool.ok ? platform::AccessProblem(spool.host, platform::ThisUser(),
                                                             platform::kMayRead | platform::kMayWrite | platform::kMaySearch)
                                  : WhyNotFound(spool);
    if (!access.empty()) {
      report.Fail("srif spool", where + ": " + access + "; the list of files cannot be made");
    } else {
      report.Ok("srif spool", where + " can be written");
    }
  }
  for (std::size_t i = 0; i < srif.Links.size(); ++i) {
    const SrifLink& link = srif.Links[i];
    const std::string item = "srif link " + std::to_string(i + 1);
    // An exact comparison, letter case included, as the warning tells the sysop. If a name occurs
    // twice, the first record is the one shown.
    const auto found = std::find(state.user_names.begin(), state.user_names.end(), link.User);
    if (found == state.user_names.end()) {
      report.Warn(item, Shown(link.Address) + ": the user \"" + Shown(link.User) +
                            "\" is not in USERS.BBS (names match exactly, letter case too): its sessions get the "
                            "protected level");
    } else {
      report.Ok(item, Shown(link.Address) + ": \"" + Shown(link.User) + "\", record " +
                          std::to_string(found - state.user_names.begin() + 1) + " of USERS.BBS");
    }
  }
}

void CheckRequestList(CheckState& state, CheckReport& report) {
  // TASK has a say only in the commercial edition and only when it is set; otherwise the list is
  // the one for task "0".
  const Text255 path = RequestListPath(state.commercial && !platform::EnvironmentValue("TASK").empty()
                                           ? Text255::Cut(platform::EnvironmentValue("TASK"))
                                           : Text255("0"));
  // The rights are tested on the current folder, not on the list itself, which need not exist yet.
  // Making a file in a folder takes both the write and the search right.
  std::string access = platform::AccessProblem(".", platform::ThisUser(),
                                               platform::kMayRead | platform::kMayWrite | platform::kMaySearch);
  const std::string where = Shown(path.View()) + " in the current folder (" + Shown(platform::AbsoluteHostPath(".")) + ")";
  if (!access.empty()) {
    report.Fail("request list", where + ": " + access + "; run tolvex in a folder of its own that it may write");
  } else {
    report.Ok("request list", where + " can be written");
  }
}

void CheckRequestLog(CheckState& state, CheckReport& report) {
  const std::string named = platform::EnvironmentValue("TOLVEX_LOG");
  if (named.empty()) {
    report.Ok("request log", "not kept (set log, or TOLVEX_LOG, to keep one)");
    return;
  }
  if (char drive = DriveOf(named)) state.drives_used.insert(drive);
  // Resolved for creation, because a log that does not exist yet is no fault; the folder it would
  // go into is what counts then.
  platform::ResolvedPath resolved = platform::ResolveForCreate(named);
  const std::string where = BothPaths(named, platform::AbsoluteHostPath(resolved.host));
  if (!resolved.ok) {
    report.Fail("request log", where + ": " + WhyNotFound(resolved) + "; a run goes on without it");
    return;
  }
  std::optional<platform::HostFileFacts> facts = platform::FactsOf(resolved.host);
  std::string access;
  // An existing log needs the write right on the file itself. A missing one needs write and search
  // on its folder, where it has to be made.
  if (facts) {
    access = platform::AccessProblem(resolved.host, platform::ThisUser(), platform::kMayWrite);
  } else {
    std::string folder = platform::AbsoluteHostPath(resolved.host);
    // Cuts the file name off the absolute path. "/var/log/x.log" has its last slash at 8 and gives
    // "/var/log"; "/x.log" has it at 0, where one character is kept so that the folder is "/" and
    // not an empty string.
    folder = folder.substr(0, folder.rfind('/') == 0 ? 1 : folder.rfind('/'));
    access = platform::AccessProblem(folder, platform::ThisUser(), platform::kMayWrite | platform::kMaySearch);
  }
  if (!access.empty()) {
    report.Fail("request log", where + ": " + access + "; a run goes on without it");
  } else {
    report.Ok("request log", where + (facts ? " can be written" : " can be made"));
  }
}

// Has to come after the items that add to drives_used, or a drive they need would be taken for
// unused. The use decides the weight: a bad mapping is a FAIL for a used drive and a warning for
// another.
void CheckDriveMappings(CheckState& state, CheckReport& report) {
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string variable = std::string("TOLVEX_DRIVE_") + drive;
    const std::string mapped = platform::EnvironmentValue(variable.c_str());
    const bool used = state.drives_used.count(drive) > 0;
    const std::string item = std::string("drive ") + drive;
    if (mapped.empty()) {
      // An unmapped drive that no checked path uses gives no line, which keeps the report from
      // listing most of the alphabet.
      if (used) report.Fail(item, "used, and not mapped: set [drives] " + std::string(1, drive) + " (or " + variable + ") to its host folder");
      continue;
    }
    std::optional<platform::HostFileFacts> facts = platform::FactsOf(mapped);
    if (!facts || !facts->folder) {
      std::string text = Shown(mapped) + (facts ? " is not a folder" : " does not exist");
      // The mistake of a first day: the folder is there, in another letter case.
      const std::string absolute = platform::AbsoluteHostPath(mapped);
      const std::size_t slash = absolute.find_last_of('/');
      // Looks for another spelling only when nothing exists under the name; a file in the folder's
      // place is a different mistake. The slash tests make sure there is a last name to look for:
      // "/srv/BBS" searches "/srv" for "BBS", and "/BBS" searches "/".
      if (!facts && slash != std::string::npos && slash + 1 < absolute.size()) {
        const std::string parent = slash == 0 ? "/" : absolute.substr(0, slash);
        const std::string other = platform::FindEntryIgnoringCase(parent, absolute.substr(slash + 1));
        if (!other.empty()) text += " (" + Shown(platform::JoinHostPath(parent, other)) + " does)";
      }
      report.Add(used ? CheckVerdict::kFail : CheckVerdict::kWarn, item,
                 text + "; map it to the folder that holds the drive's files (letter case counts on Linux)");
      continue;
    }
    report.Ok(item, Shown(platform::AbsoluteHostPath(mapped)) + (used ? ", used" : ", not used by any path checked"));
  }
}

// Asks whether the mailer's user can reach the area folders collected by CheckArea, so it has to
// run after CheckAreas. The folders are compared only for the Linux mailer, and only when its user
// exists and is not the one running the check.
void CheckMailer(CheckState& state, CheckReport& report) {
  if (!state.linux_mailer) {
    // Shows the first area's folder as the example of a DOS path, or a made-up one when no areas
    // were read.
    report.Warn("mailer", "fd: attach subjects are DOS paths (" + Shown(state.areas.empty() ? std::string("C:\\FILES\\...")
                                                                                         : state.areas[0].AreaPath().Str() + "\\...") +
                              ") that only FD running in DOS can open; for binkd and a Linux tosser set mailer = "
                              "\"binkd\"");
    return;
  }
  std::optional<platform::HostUser> mailer = platform::UserNamed(kMailerUser);
  platform::HostUser self = platform::ThisUser();
  if (!mailer) {
    report.Warn("mailer", std::string("binkd: no user ") + kMailerUser + " on this system, so whether binkd may read the "
                          "areas' files is not checked");
    return;
  }
  // Compared by user id, not by name, since the id is what the system grants rights by.
  if (mailer->uid == self.uid) {
    report.Ok("mailer", "binkd, run as this user " + platform::UserText(self));
    return;
  }
  // Each folder that cannot be read gets its own FAIL line; the single ok line comes only when
  // there was none.
  bool all = true;
  for (const std::string& folder : state.area_host_folders) {
    std::string access = platform::AccessProblem(folder, *mailer, platform::kMayRead | platform::kMaySearch);
    if (access.empty()) continue;
    all = false;
    report.Fail("mailer", "binkd (user " + platform::UserText(*mailer) + ") cannot read " + Shown(folder) + ": " +
                              access + "; the files would never be sent: let group or others read the area folders");
  }
  if (all) report.Ok("mailer", "binkd: user " + platform::UserText(*mailer) + " may read every area folder");
}

}  // namespace

void CheckReport::Add(CheckVerdict verdict, const std::string& item, const std::string& text) {
  lines_.push_back({verdict, item, text});
}

bool CheckReport::failed() const {
  // Warnings do not count, so a report with nothing worse than a warning still lets CheckBoard
  // return 0.
  return std::any_of(lines_.begin(), lines_.end(), [](const CheckLine& l) { return l.verdict == CheckVerdict::kFail; });
}

std::string CheckReport::Text() const {
  int counts[3] = {0, 0, 0};
  std::string text;
  for (const CheckLine& line : lines_) {
    // The verdict's numeric value is the index into both counts and kMarks, so the order of
    // CheckVerdict must stay ok, warn, fail. A new verdict needs a place in both arrays and in the
    // summary line. The marks are all four characters wide to keep the items aligned.
    ++counts[static_cast<int>(line.verdict)];
    static constexpr const char* kMarks[] = {"ok  ", "warn", "FAIL"};
    text += std::string(kMarks[static_cast<int>(line.verdict)]) + " " + line.item + ": " + line.text + "\n";
  }
  text += "tolvex --check: " + std::to_string(counts[0]) + " ok, " + std::to_string(counts[1]) + " warn, " +
          std::to_string(counts[2]) + " FAIL\n";
  return text;
}

// For text that mentions a path without judging it: the drive is noted as used, but whether the
// path exists is left to the caller to find out.
std::string CheckPathText(CheckState& state, std::string_view dos_path) {
  if (char drive = DriveOf(dos_path)) state.drives_used.insert(drive);
  platform::ResolvedPath resolved = platform::ResolveExisting(dos_path);
  return BothPaths(dos_path, platform::AbsoluteHostPath(resolved.host));
}

const std::vector<CheckItem>& BoardCheckItems() {
  // The order carries the data. CheckSetupFd comes before the netmail and semaphore folders,
  // CheckBbsFiles before the areas and users, CheckAreas before CheckMailer, CheckUserFile before
  // CheckSessionRequests, and CheckDriveMappings after everything that notes a drive. The list is
  // built on the first call and lives until the program ends, so the reference stays valid.
  static const std::vector<CheckItem> items = {
      CheckConfigurationFile, CheckSettings,   CheckArguments,   CheckSetupFd,    CheckNetmailFolder,
      CheckSemaphoreFolder,   CheckBbsFiles,   CheckAreas,       CheckUserFile,   CheckRequestList,
      CheckRequestLog,        CheckDriveMappings, CheckMailer,  CheckSessionRequests,
  };
  return items;
}

// Runs the whole check and returns the exit status: 1 if anything failed, else 0. The report is
// built up in full and then written to descriptor 1 in one go. The outcome of that write is not
// looked at, so the status speaks of the board alone. srif may be null, which leaves out the
// session request checks.
int CheckBoard(const std::vector<std::string>& args, const SrifSettings* srif, const std::string& config_fault) {
  if (!config_fault.empty()) {
    // Nothing else is worth checking under settings the file was meant to give.
    CheckReport report;
    report.Fail("configuration", config_fault + "; fix the file, then check again");
    const std::string text = report.Text();
    WriteFully(1, text.data(), text.size());
    return 1;
  }
  CheckState state;
  state.srif = srif;
  state.args = args;
  // The size test comes first because args[1] exists only with two or more arguments. This must be
  // settled before the items run: CheckSetupFd and CheckRequestList choose their paths by it.
  state.commercial = args.size() > 1 && UpperCaseText(Text255::Cut(args[1])) == "Y";
  if (args.size() > 2) state.netmail_argument.Assign(args[2]);
  state.linux_mailer = platform::EnvironmentValue("TOLVEX_LINUX_MAILER") == "1";
  CheckReport report;
  for (CheckItem item : BoardCheckItems()) item(state, report);
  const std::string text = report.Text();
  WriteFully(1, text.data(), text.size());
  return report.failed() ? 1 : 0;
}

}  // namespace tolvex
