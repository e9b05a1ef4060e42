#include "platform/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/runtime_error.h"
#include "platform/dos_path.h"
#include "platform/fault_hooks.h"
#include "platform/file_operation.h"
#include "platform/host_files.h"
#include "platform/record_trace.h"
#include "platform/run_memory.h"
#include "platform/temporary_file.h"

namespace tolvex::platform {

// ---- deletion ----

IoStatus DeleteFile(std::string_view dos_path) {
  ResolvedPath resolved = ResolveExisting(dos_path);
  if (!resolved.ok) return IoStatus(FromResolve("delete", dos_path, resolved));
  std::string reason;
  if (int error = ReadOnlyError(resolved.host, &reason)) {
    return IoStatus(MakeFailure("delete", dos_path, resolved.host, error, reason));
  }
  if (Faulted(FaultOp::kDelete, resolved.host)) {
    return IoStatus(MakeFailure("delete", dos_path, resolved.host, DosErrorForErrno(errno), std::strerror(errno)));
  }
  if (!RemoveHostFile(resolved.host)) {
    return IoStatus(MakeFailure("delete", dos_path, resolved.host, DosErrorForErrno(errno), std::strerror(errno)));
  }
  return {};
}

bool RemoveHostFile(const std::string& host_path) {
  const SplitHost where = SplitHostPath(host_path);
  OwnChange change(where.folder);
  const bool removed = ::unlink(host_path.c_str()) == 0;
  const int error = errno;
  change.End(removed, {}, {where.name});
  errno = error;
  return removed;
}

IoStatus TruncateFile(std::string_view dos_path, std::int64_t length) {
  ResolvedPath resolved = ResolveExisting(dos_path);
  if (!resolved.ok) return IoStatus(FromResolve("truncate", dos_path, resolved));
  int fd = -1;
  if (Faulted(FaultOp::kWrite, resolved.host) || (fd = ::open(resolved.host.c_str(), O_WRONLY | O_CLOEXEC)) < 0 ||
      ::ftruncate(fd, length) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return IoStatus(MakeFailure("truncate", dos_path, resolved.host, DosErrorForErrno(error), std::strerror(error)));
  }
  NoteFileSynced(fd);
  ::close(fd);
  return {};
}

// ---- publishing a new file ----

namespace {

std::atomic<unsigned> g_temporary_counter{0};

// The process's own, asked once (and again in a forked child, whose names are its own).
pid_t g_pid = 0;

std::string TemporaryPrefix() {
  static const bool reset_in_child = ::pthread_atfork(nullptr, nullptr, [] { g_pid = 0; }) == 0;
  (void)reset_in_child;
  if (g_pid == 0) g_pid = ::getpid();
  return ".tolvex-" + std::to_string(g_pid) + "-";
}

std::string TemporaryName(const std::string& folder) {
  std::string name = TemporaryPrefix() + std::to_string(g_temporary_counter.fetch_add(1)) + ".tmp";
  return JoinHostPath(folder, name);
}

// Writes the file whole and syncs it. A failure removes it and ends the run, or comes
// back in *failure.
bool WriteWhole(TemporaryFile& file, std::string_view dos_path, const std::string& final_host,
                std::span<const std::uint8_t> bytes, WriteFailure on_failure, IoFailure* failure) {
  std::string reason = file.WriteSynced(bytes, final_host);
  if (reason.empty()) return true;
  file.Remove();
  *failure = MakeFailure("write", dos_path, final_host, kWriteFault, reason);
  if (on_failure == WriteFailure::kEndsRun) FailIo(*failure);
  return false;
}

enum class PlaceResult { kPlaced, kTaken, kUnsupported, kFailed, kWriteFailed };

// What a link that failed with `error` says of the name and the file system.
PlaceResult LinkFailure(int error) {
  if (error == EEXIST) return PlaceResult::kTaken;
  // File systems without hard links (FAT, some network shares) say so in several ways.
  if (error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == ENOSYS || error == EMLINK) {
    return PlaceResult::kUnsupported;
  }
  return PlaceResult::kFailed;
}

PlaceResult LinkInPlace(const std::string& temporary, const std::string& final_host, int* error) {
  bool linked = false;
  if (Faulted(FaultOp::kLink, final_host)) {
    *error = errno;
  } else {
    OwnChange change(SplitHostPath(final_host).folder);
    linked = ::link(temporary.c_str(), final_host.c_str()) == 0;
    *error = errno;
    change.End(linked, {SplitHostPath(final_host).name}, {});
  }
  return linked ? PlaceResult::kPlaced : LinkFailure(*error);
}

PlaceResult RenameInPlace(const std::string& temporary, const std::string& final_host, int* error) {
  bool renamed = false;
  if (Faulted(FaultOp::kRename, final_host)) {
    *error = errno;
  } else {
    OwnChange change(SplitHostPath(final_host).folder);
    renamed = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_host.c_str(), RENAME_NOREPLACE) == 0;
    *error = errno;
    change.End(renamed, {SplitHostPath(final_host).name}, {SplitHostPath(temporary).name});
  }
  if (renamed) return PlaceResult::kPlaced;
  if (*error == EEXIST) return PlaceResult::kTaken;
  if (*error == EINVAL || *error == ENOSYS || *error == EOPNOTSUPP) return PlaceResult::kUnsupported;
  return PlaceResult::kFailed;
}

// The last resort: an exclusive create under the name itself, written in place.
PlaceResult CreateInPlace(std::string_view dos_path, const std::string& final_host,
                          std::span<const std::uint8_t> bytes, WriteFailure on_failure,
                          int* error, IoFailure* failure) {
  TemporaryFile file(final_host, TemporaryFile::Name::kFinalName);
  OwnChange change(SplitHostPath(final_host).folder);
  *error = file.Create();
  change.End(*error == 0, {SplitHostPath(final_host).name}, {});
  if (*error != 0) return *error == EEXIST ? PlaceResult::kTaken : PlaceResult::kFailed;
  if (!WriteWhole(file, dos_path, final_host, bytes, on_failure, failure)) return PlaceResult::kWriteFailed;
  file.Published();
  return PlaceResult::kPlaced;
}

// Gives the unnamed file its final name, as LinkInPlace gives a named one; where no link
// of an unnamed file can be made (no /proc), kUnsupported.
PlaceResult LinkUnnamedInPlace(TemporaryFile& unnamed, const std::string& final_host, int* error) {
  if (Faulted(FaultOp::kLink, final_host)) {
    *error = errno;
  } else {
    OwnChange change(SplitHostPath(final_host).folder);
    *error = unnamed.LinkAs(final_host);
    change.End(*error == 0, {SplitHostPath(final_host).name}, {});
    if (*error == 0) {
      unnamed.Published();
      return PlaceResult::kPlaced;
    }
    if (*error == ENOENT) return PlaceResult::kUnsupported;
  }
  return LinkFailure(*error);
}

// Stores the bytes under final_host: written into an unnamed file that is linked into
// place; where the file system has no unnamed files, through a temporary file that is
// linked (or renamed) into place; where neither is possible, written in place.
PlaceResult PlaceNewFile(std::string_view dos_path, const std::string& folder,
                         const std::string& final_host, std::span<const std::uint8_t> bytes,
                         WriteFailure on_failure, int* error, IoFailure* failure) {
  {
    TemporaryFile unnamed(folder, TemporaryFile::Name::kUnnamed);
    if (unnamed.Create() == 0) {
      if (!WriteWhole(unnamed, dos_path, final_host, bytes, on_failure, failure)) {
        return PlaceResult::kWriteFailed;
      }
      PlaceResult placed = LinkUnnamedInPlace(unnamed, final_host, error);
      if (placed != PlaceResult::kUnsupported) return placed;
    }
  }
  PlaceResult placed;
  {
    TemporaryFile temporary(TemporaryName(folder), TemporaryFile::Name::kOwnName);
    const std::string temporary_name = SplitHostPath(temporary.HostPath()).name;
    OwnChange created(folder);
    *error = temporary.Create();
    created.End(*error == 0, {temporary_name}, {});
    if (*error != 0) return PlaceResult::kFailed;
    if (!WriteWhole(temporary, dos_path, final_host, bytes, on_failure, failure)) {
      return PlaceResult::kWriteFailed;
    }
    placed = LinkInPlace(temporary.HostPath(), final_host, error);
    bool moved = false;
    if (placed == PlaceResult::kUnsupported) {
      placed = RenameInPlace(temporary.HostPath(), final_host, error);
      moved = placed == PlaceResult::kPlaced;
      if (moved) temporary.Published();  // its name moved
    }
    if (!moved) {  // the temporary name goes, after a link, a failure or a refusal
      OwnChange removed(folder);
      temporary.Remove();
      removed.End(true, {}, {temporary_name});
    }
  }
  if (placed == PlaceResult::kUnsupported) {
    placed = CreateInPlace(dos_path, final_host, bytes, on_failure, error, failure);
  }
  return placed;
}

}  // namespace

bool IsOwnTemporaryName(std::string_view name) {
  return name.starts_with(TemporaryPrefix()) && name.ends_with(".tmp");
}

PublishOutcome PublishNewFile(std::string_view dos_path, std::span<const std::uint8_t> bytes,
                              WriteFailure on_failure) {
  PublishOutcome outcome;
  SplitPath split = SplitDosPath(dos_path);
  ResolvedPath folder = ResolveExisting(split.folder);
  if (!folder.ok) {
    outcome.failure = FromResolve("create", dos_path, folder);
    if (outcome.failure.dos_error == kFileNotFound) outcome.failure.dos_error = kPathNotFound;
    return outcome;
  }
  std::string final_host = JoinHostPath(folder.host, split.name);
  if (!FindEntryIgnoringCase(folder.host, split.name).empty()) {
    outcome.result = PublishResult::kNameTaken;
    return outcome;
  }
  if (Faulted(FaultOp::kCreate, final_host)) {
    outcome.failure = MakeFailure("create", dos_path, final_host, DosErrorForErrno(errno), std::strerror(errno));
    return outcome;
  }
  int error = 0;
  PlaceResult placed =
      PlaceNewFile(dos_path, folder.host, final_host, bytes, on_failure, &error, &outcome.failure);
  // The name was free in every spelling before, but another program may have stored the
  // same name in another letter case meanwhile: then that message is the one meant.
  if (placed == PlaceResult::kPlaced && OtherSpellingExists(folder.host, split.name)) {
    ::unlink(final_host.c_str());
    placed = PlaceResult::kTaken;
  }
  switch (placed) {
    case PlaceResult::kPlaced:
      SyncHostFolder(folder.host);
      outcome.result = PublishResult::kStored;
      break;
    case PlaceResult::kTaken:
      outcome.result = PublishResult::kNameTaken;
      break;
    case PlaceResult::kWriteFailed:
      break;  // the failure is filled in
    default:
      outcome.failure = MakeFailure("create", dos_path, final_host, DosErrorForErrno(error), std::strerror(error));
      break;
  }
  return outcome;
}

int RenameWithoutReplacing(const std::string& from_host, const std::string& to_host) {
  if (Faulted(FaultOp::kRename, to_host)) return errno;
  const SplitHost from = SplitHostPath(from_host), to = SplitHostPath(to_host);
  if (from.folder == to.folder) {
    OwnChange change(from.folder);
    const bool renamed = ::renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), RENAME_NOREPLACE) == 0;
    const int error = errno;
    change.End(renamed, {to.name}, {from.name});
    if (renamed) return 0;
    errno = error;
  } else if (::renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the no-replace rename: a link, which refuses a taken name, then
  // the old name goes.
  if (::link(from_host.c_str(), to_host.c_str()) != 0) return errno;
  ::unlink(from_host.c_str());
  return 0;
}

}  // namespace tolvex::platform
