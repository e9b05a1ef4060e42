#include "mailer/mailer_paths.h"

#include <vector>

#include "common/text_helpers.h"
#include "console/status_console.h"
#include "platform/dos_file.h"
#include "platform/environment.h"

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
  if (!setup.Open(setup_path, kFdSetupSize).ok()) {
    // Not an error: a set-up without SETUP.FD names its netmail folder on the command line.
    WriteStepLine("SETUP.FD not found ... using netmail path given");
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
  }
  paths.NetmailFolder = StripTrailingBackslash(paths.NetmailFolder);
  g_paths = paths;
}

}  // namespace tolvex
