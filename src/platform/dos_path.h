#pragma once
// DOS paths as the program and the BBS's files spell them ("C:\RA\FILES.RA"), turned into
// host paths. "\" and "/" both separate; a drive "X:" maps to the folder named by
// TOLVEX_DRIVE_X; a path without a drive is a host path (absolute after a leading
// separator, else relative to the current folder). DOS is case-blind and Linux is not,
// so every component that does not exist as spelled is looked up regardless of case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_memory.h"

namespace tolvex::platform {

struct ResolvedPath {
  bool ok = false;
  std::string host;    // the host path; on failure as far as it could be resolved
  int dos_error = 0;   // 2 (file not found) or 3 (path not found) on failure
  std::string reason;  // the reason, for the detail line of a report
  bool reusable = false;  // found through kept listings alone: a copy of it may be kept
};

// An existing file or folder: every component must exist.
ResolvedPath ResolveExisting(std::string_view dos_path);

// As ResolveExisting, with folders' kept listings proved as `proof` asks (the BBS's files,
// looked up for every name of a request, once in the request).
ResolvedPath ResolveExisting(std::string_view dos_path, Proof proof);

// An existing regular file (a link to one counts), found as ResolveExisting finds it, as
// an absolute host path: the name another program, run from anywhere, can open. A folder
// or device there fails with 2.
ResolvedPath ResolveExistingFile(std::string_view dos_path, Proof proof = Proof::kNow);

// A file about to be created: its folders must exist; the name is kept as spelled unless
// a file of the same name in another letter case exists, which is then the one meant.
ResolvedPath ResolveForCreate(std::string_view dos_path);

// The folder part and the last component of a DOS path ("C:\FD\*.MSG" gives "C:\FD\" and
// "*.MSG"; "C:12.MSG" gives "C:" and "12.MSG"; "ABC*.MSG" gives "" and "ABC*.MSG").
struct SplitPath {
  std::string folder;
  std::string name;
};
SplitPath SplitDosPath(std::string_view dos_path);

// Whether a DOS path starts with a drive ("C:"), or with a separator.
bool HasDriveLetter(std::string_view path);
bool StartsWithSeparator(std::string_view path);

// The names of a path's rest between its separators, empty ones skipped.
std::vector<std::string> PathComponents(std::string_view rest);

// A host folder and a name joined by "/"; the current folder ("" or ".") adds nothing.
std::string JoinHostPath(const std::string& folder, const std::string& name);

// A host path as an absolute one: a relative path is put after the current folder, so a
// message about it says where it lies. An absolute path, or an empty one, is unchanged.
std::string AbsoluteHostPath(const std::string& host_path);

// Case-blind equality of two names, as DOS compares them (ASCII letters only).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The entry of host_folder whose name is `name` exactly or, failing that, regardless of
// case (the first such in name order). Empty when there is none.
std::string FindEntryIgnoringCase(const std::string& host_folder, std::string_view name);

// True when host_folder holds an entry that spells `name` in another letter case.
bool OtherSpellingExists(const std::string& host_folder, std::string_view name);

}  // namespace tolvex::platform
