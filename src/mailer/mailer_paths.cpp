#include "mailer/mailer_paths.h"

#include <vector>

#include "common/diagnostics.h"
#include "common/text_helpers.h"
#include "console/status_console.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/host_access.h"

namespace tolvex {
namespace {

MailerPaths g_paths;

Text255 SetupFilePath(const Text255& fd_folder) {
  Text255 path = fd_folder;
  path.Append("\\SETUP.FD");
  return path;
}

// Reads the first record of an opened SETUP.FD and closes it; a short file ends the run.
std::vector<std::uint8_t> ReadSetupRecord(platform::RecordFile& file) {
  std::vector<std::uint8_t> record(kFdSetupSize);
  file.Read(record).OrFail();
  file.Close().OrFail();
  return record;
}

std::string Shown(std::string_view path) { return EscapeRemoteText(path, Backslashes::kKept); }

std::string FdText() {
  std::string fd = platform::EnvironmentValue("FD");
  return fd.empty() ? "FD is unset" : "FD is " + Shown(fd);
}

// The fallback to argument 3 is the documented set-up without SETUP.FD; said only when
// argument 3 is missing too (the current folder is then scanned), or when SETUP.FD is
// there and could not be opened (read-only, permissions), which looks like a quiet run.
void WarnSetupNotOpened(const Text255& setup_path, const platform::IoFailure& why,
                        const Text255& netmail_argument) {
  bool present = platform::ResolveExisting(setup_path.View()).ok;
  std::string reason = FdText() + ": " + why.Detail();  // Detail() escapes what it quotes
  if (netmail_argument.Empty()) {
    WarnLine("SETUP.FD not opened (" + reason + ") and no netmail folder given as argument 3: "
             "the current folder (" + Shown(platform::AbsoluteHostPath(".")) +
             ") is scanned as the netmail folder");
  } else if (present) {
    WarnLine("SETUP.FD is there but was not opened (" + reason +
             "): using the netmail folder of argument 3, " + Shown(netmail_argument.View()));
  }
}

// A folder that does not exist gives a scan that finds nothing, as if all were well.
void WarnIfNetmailFolderMissing(const Text255& folder, bool from_setup) {
  if (folder.Empty()) return;  // the current folder; said above
  platform::ResolvedPath resolved = platform::ResolveExisting(folder.View());
  std::string where = Shown(folder.View());
  std::string host = platform::AbsoluteHostPath(resolved.host);
  if (!host.empty() && host != folder.View()) where += " (" + Shown(host) + ")";
  std::string reason = resolved.reason;
  if (resolved.ok) {
    Text255 pattern = folder;
    pattern.Append("\\*");
    platform::DirectorySearch search;
    if (search.Begin(pattern.View(), platform::EntryKinds::kAnyEntry)) return;
    reason = "not a folder that can be listed";
  }
  // A folder above that this user may not search hides the folder as if it were missing.
  if (!resolved.host.empty()) {
    std::string access = platform::AccessProblem(
        resolved.ok ? resolved.host : platform::AbsoluteHostPath(resolved.host), platform::ThisUser(),
        resolved.ok ? platform::kMayRead | platform::kMaySearch : 0);
    if (access.starts_with("permission denied")) reason = access;
  }
  WarnLine("netmail folder " + where + (from_setup ? ", from SETUP.FD," : ", from argument 3,") +
           " not found: " + reason + "; no request can be seen");
}

}  // namespace

const MailerPaths& Paths() { return g_paths; }
void SetPathsForTest(const MailerPaths& paths) { g_paths = paths; }

Text255 SetupPathField(std::span<const std::uint8_t> record, std::size_t offset) {
  Text255 text;
  for (std::size_t i = 0; i < kSetupPathWidth && record[offset + i] != 0; ++i) {
    text.Append(static_cast<char>(record[offset + i]));
  }
  return text;
}

void ResolveMailerPaths(bool commercial_mailer, const Text255& netmail_argument) {
  MailerPaths paths;
  paths.FdFolder = StripTrailingBackslash(Text255::Cut(platform::EnvironmentValue("FD")));
  Text255 setup_path = SetupFilePath(paths.FdFolder);
  platform::RecordFile setup;
  platform::IoStatus opened = setup.Open(setup_path, kFdSetupSize);
  if (!opened.ok()) {
    // Not an error: a set-up without SETUP.FD names its netmail folder on the command line.
    WriteStepLine("SETUP.FD not found ... using netmail path given");
    WarnSetupNotOpened(setup_path, opened.failure(), netmail_argument);
    paths.SemaphoreFolder = StripTrailingBackslash(netmail_argument);
    paths.NetmailFolder = StripTrailingBackslash(netmail_argument);
  } else {
    std::vector<std::uint8_t> record = ReadSetupRecord(setup);
    WriteStepLine("SETUP.FD read correctly");
    if (!commercial_mailer) {
      paths.SemaphoreFolder = StripTrailingBackslash(paths.FdFolder);
    } else {
      platform::RecordFile again;
      again.Open(setup_path, kFdSetupSize).OrFail();
      std::vector<std::uint8_t> second = ReadSetupRecord(again);
      paths.SemaphoreFolder = StripTrailingBackslash(SetupPathField(second, kSemaphorePathOffset));
    }
    paths.NetmailFolder = SetupPathField(record, kNetmailPathOffset);
    if (!netmail_argument.Empty()) {
      WarnLine("argument 3, " + Shown(netmail_argument.View()) + ", is not used: SETUP.FD (" +
               Shown(setup_path.View()) + ") names the netmail folder, " +
               Shown(StripTrailingBackslash(paths.NetmailFolder).View()));
    }
  }
  paths.NetmailFolder = StripTrailingBackslash(paths.NetmailFolder);
  WarnIfNetmailFolderMissing(paths.NetmailFolder, opened.ok());
  g_paths = paths;
}

}  // namespace tolvex
