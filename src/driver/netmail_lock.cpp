#include "driver/netmail_lock.h"

#include "common/diagnostics.h"
#include "msgstore/msg_path.h"
#include "platform/dos_path.h"
#include "platform/folder_lock.h"

namespace tolvex {
namespace {

platform::FolderLock g_lock;  // held until the process ends

// The folder as the scan's listing resolves it: the store joins a folder by its own rule,
// so a short relative name such as "MAI" stands for MAI*.MSG in the current folder.
std::string ListedDosFolder(const Text255& netmail_folder) {
  Text255 pattern = MsgFolderPrefix(netmail_folder);
  pattern.Append("*.MSG");
  return platform::SplitDosPath(pattern.View()).folder;
}

// "C:\FD\MAIL (/srv/bbs/c/fd/mail)"; an empty folder (the current one) by its host path only.
std::string Named(std::string_view dos_folder, std::string_view host_folder) {
  std::string host = "(" + EscapeRemoteText(host_folder, Backslashes::kKept) + ")";
  if (dos_folder.empty()) return host;
  return EscapeRemoteText(dos_folder, Backslashes::kKept) + " " + host;
}

}  // namespace

std::string FolderInUseText(std::string_view dos_folder, std::string_view host_folder, int holder_pid) {
  std::string holder = holder_pid > 0 ? "PID " + std::to_string(holder_pid) : std::string("PID not known");
  return "netmail folder " + Named(dos_folder, host_folder) + " is in use by another run (" + holder +
         "): nothing done, try again later";
}

std::optional<std::string> LockNetmailFolder(const Text255& netmail_folder) {
  platform::ResolvedPath resolved = platform::ResolveExisting(ListedDosFolder(netmail_folder));
  if (!resolved.ok) return std::nullopt;
  std::optional<platform::FolderIdentity> identity = platform::IdentifyFolder(resolved.host);
  if (!identity) return std::nullopt;  // gone since: as good as missing
  platform::FolderLockAttempt attempt = platform::TakeFolderLock(*identity, kNetmailLockPurpose);
  switch (attempt.outcome) {
    case platform::FolderLockAttempt::Outcome::kTaken:
      g_lock = std::move(attempt.lock);
      return std::nullopt;
    case platform::FolderLockAttempt::Outcome::kInUse:
      return FolderInUseText(netmail_folder.View(), resolved.host, attempt.holder_pid);
    case platform::FolderLockAttempt::Outcome::kFailed:
      break;
  }
  // Running unlocked could answer requests twice; the next run may have better luck.
  return "cannot lock netmail folder " + Named(netmail_folder.View(), resolved.host) + ": " + attempt.reason +
         ": nothing done, try again later";
}

void ReleaseNetmailFolderLockForTest() { g_lock.Release(); }

}  // namespace tolvex
