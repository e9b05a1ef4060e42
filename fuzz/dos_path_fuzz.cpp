// The DOS-path layer on arbitrary paths, over the sample board on drive C:, a drive D:
// holding one folder in two letter cases, and a work folder as the current folder.
// Paths that would climb out of that tree (a host root, more ".." than folders) are
// split and matched but not resolved, so no input looks outside it.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/run_memory.h"
#include "tools/sample_board.h"

namespace tolvex::fuzz {
namespace {

std::string g_root;  // real path of the tree

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':' && IsLetter(path[0]); }
std::string Cased(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Whether resolving stays inside the tree: a drive's folder lies one below the root and
// the current folder too, so the walk may climb one level at most.
bool StaysInside(std::string_view path) {
  path = path.substr(0, path.find('\0'));  // the layer reads a path up to its first NUL
  if (HasDrive(path)) {
    path.remove_prefix(2);
  } else if (!path.empty() && IsSeparator(path[0])) {
    return false;  // a host path from the root
  }
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    std::string_view part = path.substr(start, i - start);
    start = i + 1;
    if (part == "..") {
      if (--depth < -1) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

bool Inside(const std::string& host) {
  char real[PATH_MAX];
  if (::realpath(host.c_str(), real) == nullptr) return true;  // nothing there to be outside
  std::string_view found(real);
  return found == g_root || (found.starts_with(g_root) && found[g_root.size()] == '/');
}

bool Exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CheckMatch(std::string_view pattern, std::string_view name) {
  bool match = platform::MatchesDosPattern(pattern, name);
  Check(platform::MatchesDosPattern(Cased(pattern, true), Cased(name, false)) == match,
        "a pattern matches regardless of letter case");
  Check(platform::MatchesDosPattern(name, name), "a name matches itself as a pattern");
}

void CheckResolve(std::string_view path) {
  platform::ResolvedPath existing = platform::ResolveExisting(path);
  platform::ResolvedPath create = platform::ResolveForCreate(path);
  for (const platform::ResolvedPath* resolved : {&existing, &create}) {
    Check(resolved->ok == (resolved->dos_error == 0), "a failure carries error 2 or 3, success none");
    Check(resolved->ok || resolved->dos_error == 2 || resolved->dos_error == 3, "only errors 2 and 3");
    Check(resolved->host.find('\0') == std::string::npos,
          "a host path holds no NUL, which would end it early for the system");
  }
  if (existing.ok) {
    Check(Exists(existing.host), "an existing path names an existing entry");
    Check(Inside(existing.host), "a resolved path stays inside the tree");
    Check(create.ok && create.host == existing.host, "an existing file is the one a create names");
  }
  if (create.ok) {
    std::string parent = create.host.substr(0, create.host.find_last_of('/') + 1);
    Check(parent.empty() || IsFolder(parent), "a file to create lies in an existing folder");
    Check(Inside(parent.empty() ? "." : parent), "a file to create lies inside the tree");
  }
  // Through a run's memory, listed afresh and then from its kept listings, the path comes
  // out as the walk on disk found it, and so does a failure.
  platform::RunMemory memory(platform::RunMemory::Settings{});
  for (int again = 0; again < 2; ++again) {
    platform::ResolvedPath kept = platform::ResolveExisting(path);
    Check(kept.ok == existing.ok && kept.host == existing.host && kept.dos_error == existing.dos_error,
          "a path resolves through the run's memory as on disk");
    platform::ResolvedPath kept_create = platform::ResolveForCreate(path);
    Check(kept_create.ok == create.ok && kept_create.host == create.host,
          "a file to create resolves through the run's memory as on disk");
  }
}

void CheckListing(std::string_view pattern) {
  platform::SplitPath split = platform::SplitDosPath(pattern);
  platform::DirectorySearch search;
  if (!search.Begin(pattern, platform::EntryKinds::kAnyEntry)) return;
  for (int count = 0; count < 200; ++count) {
    std::optional<platform::DirEntry> entry = search.Next();
    if (!entry) break;
    Check(platform::MatchesDosPattern(split.name, entry->name), "a listing gives only matching names");
  }
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = MakeFuzzRoot("dos-path");
  std::string problem;
  if (!tolvex::board::WriteSampleBoard(root, &problem)) Fail(problem);
  MakeHostFolder(root + "/d/RA/UPPER");
  MakeHostFolder(root + "/d/ra/lower");
  WriteHostFile(root + "/d/ra/lower/FILE.TXT", Bytes{'x'});
  MapDrive('C', root + "/" + tolvex::board::kSampleDriveFolder);
  MapDrive('D', root + "/d");
  if (::chdir((root + "/" + tolvex::board::kSampleWorkFolder).c_str()) != 0) Fail("cannot enter the work folder");
  char real[PATH_MAX];
  if (::realpath(root.c_str(), real) == nullptr) Fail("no real path for the tree");
  g_root = real;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = ToView(data, size);
  // A NUL splits the input into a pattern and a name to match; otherwise it is a path.
  if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
    CheckMatch(input.substr(0, nul), input.substr(nul + 1));
  }
  tolvex::platform::SplitPath split = tolvex::platform::SplitDosPath(input);
  Check(split.folder + split.name == input, "a path splits into its folder and its name");
  Check(split.name.find_first_of("\\/") == std::string::npos, "the name part holds no separator");
  Check(!HasDrive(input) || split.folder.size() >= 2, "the drive stays with the folder");
  CheckMatch(split.name, split.name);
  if (StaysInside(input)) {
    CheckResolve(input);
    CheckListing(input);
  }
  return 0;
}
