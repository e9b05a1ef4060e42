#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/text_helpers.h"
#include "platform/run_memory.h"

namespace tolvex::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::vector<std::string> Components(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) parts.emplace_back(rest.substr(start, i - start));  // empty ones skipped
      start = i + 1;
    }
  }
  return parts;
}

bool Exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the path starts on the host: the drive's folder, "/" or "" (current folder).
bool Root(std::string_view dos_path, ResolvedPath* out, std::string_view* rest) {
  if (HasDrive(dos_path)) {
    char drive = UpperAscii(dos_path[0]);
    std::string variable = std::string("TOLVEX_DRIVE_") + drive;
    const char* mapped = std::getenv(variable.c_str());
    *rest = dos_path.substr(2);
    if (mapped == nullptr || *mapped == '\0') {
      out->dos_error = 3;
      out->reason = std::string("drive ") + drive + ": is not mapped (set " + variable +
                    " to its host folder)";
      return false;
    }
    out->host = mapped;
    if (out->host.empty()) out->host = "/";
    return true;
  }
  *rest = dos_path;
  out->host = (!dos_path.empty() && IsSeparator(dos_path[0])) ? "/" : "";
  return true;
}

// Every spelling of name that differs only in the case of its letters; few enough to try
// one by one where the name has three letters or fewer (a message's "12.MSG").
constexpr int kMostLettersTriedOneByOne = 3;

bool IsLetter(char c) { return UpperAscii(c) != c || (c >= 'A' && c <= 'Z'); }

bool TriedOneByOne(std::string_view name) {
  return std::count_if(name.begin(), name.end(), IsLetter) <= kMostLettersTriedOneByOne;
}

bool CaseVariants(std::string_view name, std::vector<std::string>* variants) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() > kMostLettersTriedOneByOne) return false;
  for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
    std::string variant(name);
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char c = UpperAscii(variant[letters[bit]]);
      variant[letters[bit]] = (mask >> bit) & 1 ? static_cast<char>(c - 'A' + 'a') : c;
    }
    variants->push_back(std::move(variant));
  }
  return true;
}

// The folder's kept names, where the run's memory keeps them.
std::shared_ptr<const FolderNames> KeptNamesOf(RunMemory& memory, const std::string& folder, Proof proof) {
  return memory.FolderViewOf<FolderNames>(folder, proof, FolderNames::kView, [](const FolderListing& listing) {
    return std::make_shared<FolderNames>(listing.entries);
  });
}

// The entries of host_folder that spell `name` in any letter case: the exact spelling
// first, then the others in name order.
std::vector<std::string> Spellings(const std::string& host_folder, std::string_view name,
                                   Proof proof = Proof::kNow) {
  std::vector<std::string> found;
  std::string folder = host_folder.empty() ? "." : host_folder;
  const bool dots = name == "." || name == "..";
  RunMemory* memory = ActiveMemory();
  if (!dots && memory != nullptr && memory->On()) {
    if (std::shared_ptr<const FolderNames> names = KeptNamesOf(*memory, folder, proof)) {
      for (const ListedEntry& entry : names->Spellings(name)) found.push_back(entry.name);
      return found;
    }
  }
  std::vector<std::string> others;
  if (Exists(JoinHostPath(folder, std::string(name)))) found.emplace_back(name);
  if (dots) return found;
  if (TriedOneByOne(name)) {
    std::vector<std::string> variants;
    CaseVariants(name, &variants);
    for (const std::string& variant : variants) {
      if (variant != name && Exists(JoinHostPath(folder, variant))) others.push_back(variant);
    }
  } else if (DIR* dir = ::opendir(folder.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string_view candidate(entry->d_name);
      if (candidate != name && SameNameIgnoringCase(candidate, name)) others.emplace_back(candidate);
    }
    ::closedir(dir);
  }
  std::sort(others.begin(), others.end());
  found.insert(found.end(), others.begin(), others.end());
  return found;
}

// The folders (by device and inode) below which the components from an index on were
// already not found. Through ".." a path comes back to a folder by another spelling, and
// walking the same rest again would double the work at every such step.
using FailedWalks = std::set<std::tuple<dev_t, ino_t, std::size_t>>;

// Walks the components from `index` on. Where a folder exists in two spellings (a tree
// copied from DOS may hold both RA and ra), the other spelling is tried when the rest of
// the path is not found below the first.
bool Walk(const std::vector<std::string>& parts, std::size_t index, bool for_create,
          ResolvedPath* out, FailedWalks* failed, bool* ambiguous) {
  if (index == parts.size()) return true;
  bool last = index + 1 == parts.size();
  std::string base = out->host;
  struct stat st;
  bool known = ::stat(base.empty() ? "." : base.c_str(), &st) == 0;
  auto walk = std::make_tuple(known ? st.st_dev : 0, known ? st.st_ino : 0, index);
  if (known && failed->count(walk)) return false;
  std::vector<std::string> spellings = Spellings(base, parts[index]);
  if (!last && spellings.size() > 1) *ambiguous = true;
  for (const std::string& spelling : spellings) {
    out->host = JoinHostPath(base, spelling);
    if (last) return true;
    if (!IsFolder(out->host)) continue;
    if (Walk(parts, index + 1, for_create, out, failed, ambiguous)) return true;
  }
  if (last && for_create) {
    out->host = JoinHostPath(base, parts[index]);
    return true;
  }
  // Report the deepest failure the first spelling reached, as a DOS program would.
  if (spellings.empty() || last) {
    out->host = JoinHostPath(base, parts[index]);
    out->dos_error = last ? 2 : 3;
    out->reason = std::strerror(ENOENT);
  } else if (out->dos_error == 0) {
    out->dos_error = 3;
    out->reason = std::strerror(ENOTDIR);
  }
  if (known) failed->insert(walk);
  return false;
}

ResolvedPath Found(ResolvedPath out, std::string host) {
  out.host = host.empty() ? "." : std::move(host);
  out.dos_error = 0;
  out.reason.clear();
  out.ok = true;
  return out;
}

// The walk through the folders' kept listings, exact spelling first and the other
// spellings after it, as the walk on disk goes. kFound, or kMissing where a name is in no
// spelling of a folder reached by one spelling of each folder before it (*host then names
// it, as the walk on disk reports it); what the listings cannot settle (a link, a folder
// that cannot be listed, two spellings of a folder, "." or "..") is left to that walk.
enum class KeptWalk { kFound, kMissing, kUnsettled };

KeptWalk WalkKept(RunMemory& memory, Proof proof, const std::vector<std::string>& parts, std::size_t index,
                  std::string* host, std::size_t* missing_at) {
  if (index == parts.size()) return KeptWalk::kFound;
  if (parts[index] == "." || parts[index] == "..") return KeptWalk::kUnsettled;
  std::shared_ptr<const FolderNames> names = KeptNamesOf(memory, *host, proof);
  if (!names) return KeptWalk::kUnsettled;
  const bool last = index + 1 == parts.size();
  const std::string base = *host;
  const std::vector<ListedEntry> spellings = names->Spellings(parts[index]);
  if (spellings.empty()) {
    *host = JoinHostPath(base, parts[index]);
    *missing_at = index;
    return KeptWalk::kMissing;
  }
  for (const ListedEntry& entry : spellings) {
    if (entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
      memory.WarnOnce("link " + base, "reuse is off below " + JoinHostPath(base, entry.name) +
                                          ": a symbolic link (or a name whose kind the folder does not tell); " +
                                          "what lies through it is looked up afresh at every step");
      return KeptWalk::kUnsettled;
    }
    *host = JoinHostPath(base, entry.name);
    if (last) return KeptWalk::kFound;
    if (entry.type != DT_DIR) continue;
    const KeptWalk below = WalkKept(memory, proof, parts, index + 1, host, missing_at);
    if (below == KeptWalk::kFound || (below == KeptWalk::kMissing && spellings.size() == 1)) return below;
  }
  return KeptWalk::kUnsettled;
}

ResolvedPath Resolve(std::string_view dos_path, bool for_create, Proof proof = Proof::kNow) {
  // DOS ends a path at its first NUL; a host path holding one would name one file to the
  // walk and another to the system, which reads it only up to the NUL.
  dos_path = dos_path.substr(0, dos_path.find('\0'));
  ResolvedPath out;
  std::string_view rest;
  if (!Root(dos_path, &out, &rest)) return out;
  std::vector<std::string> parts = Components(rest);
  RunMemory* memory = ActiveMemory();
  if (memory != nullptr && memory->On() && !parts.empty()) {
    std::string host = out.host;
    std::size_t missing_at = 0;
    const KeptWalk walked = WalkKept(*memory, proof, parts, 0, &host, &missing_at);
    if (walked == KeptWalk::kFound) {
      out.reusable = true;
      return Found(std::move(out), std::move(host));
    }
    if (walked == KeptWalk::kMissing && !for_create) {  // as the walk on disk reports it
      out.host = host;
      out.dos_error = missing_at + 1 == parts.size() ? 2 : 3;
      out.reason = std::strerror(ENOENT);
      return out;
    }
  }
  if (!parts.empty()) {
    std::string exact = out.host;
    for (const std::string& part : parts) exact = JoinHostPath(exact, part);
    // Spelled as it stands on disk, the path is what the walk would find, for one lstat.
    if (Exists(exact)) return Found(std::move(out), std::move(exact));
  }
  FailedWalks failed;
  bool ambiguous = false;
  if (!Walk(parts, 0, for_create, &out, &failed, &ambiguous)) return out;
  std::string host = out.host;  // taken before out is moved: argument order is unspecified
  return Found(std::move(out), std::move(host));
}

}  // namespace

std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string AbsoluteHostPath(const std::string& host_path) {
  if (host_path.empty() || host_path[0] == '/') return host_path;
  char* folder = ::getcwd(nullptr, 0);
  if (folder == nullptr) return host_path;
  std::string absolute = folder;
  std::free(folder);
  std::string_view rest = host_path;
  if (rest == ".") return absolute;
  if (rest.starts_with("./")) rest.remove_prefix(2);
  return JoinHostPath(absolute, std::string(rest));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string FindEntryIgnoringCase(const std::string& host_folder, std::string_view name) {
  std::vector<std::string> spellings = Spellings(host_folder, name);
  return spellings.empty() ? std::string() : spellings.front();
}

bool OtherSpellingExists(const std::string& host_folder, std::string_view name) {
  for (const std::string& spelling : Spellings(host_folder, name)) {
    if (spelling != name) return true;
  }
  return false;
}

ResolvedPath ResolveExisting(std::string_view dos_path) { return Resolve(dos_path, false); }

ResolvedPath ResolveExisting(std::string_view dos_path, Proof proof) { return Resolve(dos_path, false, proof); }

ResolvedPath ResolveExistingFile(std::string_view dos_path) {
  ResolvedPath out = Resolve(dos_path, false);
  if (!out.ok) return out;
  struct stat st;
  if (::stat(out.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    out.ok = false;
    out.dos_error = 2;
    out.reason = "not a regular file";
    return out;
  }
  if (out.host[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
      out.ok = false;
      out.dos_error = 3;
      out.reason = std::strerror(errno);
      return out;
    }
    std::string absolute = JoinHostPath(cwd, out.host.substr(0, 2) == "./" ? out.host.substr(2) : out.host);
    std::free(cwd);
    out.host = absolute;
  }
  return out;
}

ResolvedPath ResolveForCreate(std::string_view dos_path) {
  // A file the path already names, through any spelling of its folders, is the one meant;
  // the walk for a new name stops in the first spelling whose folders exist.
  ResolvedPath existing = Resolve(dos_path, false);
  return existing.ok ? existing : Resolve(dos_path, true);
}

SplitPath SplitDosPath(std::string_view dos_path) {
  std::size_t cut = 0;
  if (HasDrive(dos_path)) cut = 2;
  for (std::size_t i = cut; i < dos_path.size(); ++i) {
    if (IsSeparator(dos_path[i])) cut = i + 1;
  }
  return {std::string(dos_path.substr(0, cut)), std::string(dos_path.substr(cut))};
}

}  // namespace tolvex::platform
