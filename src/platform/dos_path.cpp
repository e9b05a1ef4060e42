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
#include "platform/change_watch.h"
#include "platform/kept_copies.h"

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

// The names of a folder by their capitals, kept while the folder provably has not changed,
// so that a lookup in a large folder costs a stat rather than a listing. A copy read or
// updated in the very tick the folder last changed, which the times cannot vouch for, is
// kept only while the change watch keeps the folder's look it stands on.
using NameMap = std::multimap<std::string, std::string>;
struct KeptNames {
  std::shared_ptr<NameMap> names;
  std::uint64_t look = 0;  // 0: vouched for by the times
};

KeptCopies<KeptNames>& KeptFolderNames() {
  static KeptCopies<KeptNames> kept;
  return kept;
}

// What a copy of `count` names costs the budget.
std::size_t NamesBytes(std::size_t count) { return 64 + count * 160; }

std::string Capitals(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// The kept names of folder as stamped now; `caught_up` when the caller has just caught up
// with the change watch.
const KeptNames* UsableKeptNames(const std::string& folder, const ContentStamp& now, bool caught_up) {
  const KeptNames* kept = KeptFolderNames().Find(folder, now);
  if (kept == nullptr || kept->look == 0) return kept;
  if ((caught_up ? KeptLookNumber(folder) : KeptLookNumberNow(folder)) == kept->look) return kept;
  KeptFolderNames().Drop(folder);
  return nullptr;
}

// `stamped_now`, when given, is the folder's stamp as the caller just took it.
std::shared_ptr<const NameMap> ListFolderNames(const std::string& folder, const ContentStamp* stamped_now) {
  auto names = std::make_shared<NameMap>();
  ContentStamp before;
  bool stamped = stamped_now != nullptr ? (before = *stamped_now, true) : StampOfPath(folder, &before);
  if (stamped) {
    if (const KeptNames* kept = UsableKeptNames(folder, before, stamped_now != nullptr)) return kept->names;
  }
  KeptStamp kept;
  std::uint64_t look = 0;
  if (stamped) {
    kept = StampForKeeping(folder, before);
    if (!kept.trusted && (look = KeptLookNumberNow(folder)) != 0) kept = KeptStamp{before, true};
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names->emplace(Capitals(name), std::string(name));
  }
  ::closedir(dir);
  ContentStamp after;
  if (stamped && StampOfPath(folder, &after) && after == before && (look == 0 || KeptLookNumberNow(folder) == look)) {
    KeptFolderNames().Keep(folder, kept, KeptNames{names, look}, NamesBytes(names->size()));
  }
  return names;
}

// A folder whose short names are looked up one spelling at a time is listed once those
// lookups have cost about what a listing costs; the listing is then kept where it can be.
struct OneByOne {
  std::size_t lookups = 0;
  std::size_t listed = 0;  // the names the last listing found
};
constexpr std::size_t kFewestLookupsBeforeListing = 64;
constexpr std::size_t kMostFoldersCounted = 4096;

std::shared_ptr<const NameMap> ListedWhenDue(const std::string& folder, const ContentStamp& stamp) {
  static std::unordered_map<std::string, OneByOne> counts;
  if (counts.size() >= kMostFoldersCounted) counts.clear();
  OneByOne& count = counts[folder];
  if (ReuseBudgetBytes() < NamesBytes(count.listed)) return nullptr;  // it could not be kept
  if (++count.lookups < std::max(kFewestLookupsBeforeListing, count.listed / 16)) return nullptr;
  count.lookups = 0;
  std::shared_ptr<const NameMap> names = ListFolderNames(folder, &stamp);
  count.listed = names->size();
  return names;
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

// The entries of host_folder that spell `name` in any letter case: the exact spelling
// first, then the others in name order. `folder_stamp`, when given, is the folder's stamp
// as the caller just took it, by a stat that caught up with the change watch.
std::vector<std::string> Spellings(const std::string& host_folder, std::string_view name,
                                   const ContentStamp* folder_stamp = nullptr) {
  std::vector<std::string> found;
  std::string folder = host_folder.empty() ? "." : host_folder;
  std::vector<std::string> others;
  const bool dots = name == "." || name == "..";
  const bool one_by_one = !dots && TriedOneByOne(name);
  // The folder's names, kept or listed now, hold the exact spelling too. A short name is
  // looked up one spelling at a time unless a kept listing stands for the folder as stamped.
  std::shared_ptr<const NameMap> names;
  if (!dots && ReuseSwitchedOn()) {
    if (folder_stamp != nullptr) {
      if (const KeptNames* kept = UsableKeptNames(folder, *folder_stamp, true)) names = kept->names;
    }
    if (!names && !one_by_one) names = ListFolderNames(folder, folder_stamp);
    if (!names && folder_stamp != nullptr) names = ListedWhenDue(folder, *folder_stamp);
  }
  if (names) {
    auto [first, last] = names->equal_range(Capitals(name));
    for (auto it = first; it != last; ++it) {
      if (it->second == name) {
        found.emplace_back(name);
      } else {
        others.push_back(it->second);
      }
    }
    std::sort(others.begin(), others.end());
    found.insert(found.end(), others.begin(), others.end());
    return found;
  }
  if (Exists(JoinHostPath(folder, std::string(name)))) found.emplace_back(name);
  if (dots) return found;
  if (one_by_one) {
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

std::string FolderOfHost(const std::string& host) {
  std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// The folders this run has resolved, by the path that led to them: rechecked with one
// stat rather than walked and listed again.
std::unordered_map<std::string, std::string>& KnownFolders() {
  static std::unordered_map<std::string, std::string> folders;
  return folders;
}

// The last component in a folder resolved before (only ever one its walk found in a single
// spelling), as the walk would take it there; none when the folder is gone or the name is
// not in it, and the walk then looks further.
std::optional<std::string> InKnownFolder(const std::string& key, const std::string& name) {
  auto known = KnownFolders().find(key);
  if (known == KnownFolders().end()) return std::nullopt;
  struct stat st;
  if (!WatchedStat(known->second, &st) || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  const ContentStamp stamp = StampOfStat(st);  // one stat checks the folder and its names
  std::vector<std::string> spellings = Spellings(known->second, name, &stamp);
  if (!spellings.empty()) return JoinHostPath(known->second, spellings.front());
  return std::nullopt;  // a new name: where it goes is the walk's to say
}

// The paths found in a known folder whose look the change watch keeps, by DOS path: while
// that very look stands, neither the folder's path nor its names have changed, so the path
// resolves as it did. A look taken afresh later, after a change, vouches for nothing found
// before it. Bounded: past the limit the paths are found afresh.
struct LookedPath {
  std::string host;
  std::uint64_t look = 0;  // the folder's look the path was found under
};
constexpr std::size_t kMostLookedPaths = 4096;

std::unordered_map<std::string, LookedPath>& LookedPaths() {
  static std::unordered_map<std::string, LookedPath> paths;
  return paths;
}

void KeepLookedPath(const std::string& key, const std::string& host, std::uint64_t look) {
  if (look == 0) return;
  if (LookedPaths().size() >= kMostLookedPaths) LookedPaths().clear();
  LookedPaths()[key] = LookedPath{host, look};
}

ResolvedPath Resolve(std::string_view dos_path, bool for_create, ResolveHint* hint = nullptr) {
  // DOS ends a path at its first NUL; a host path holding one would name one file to the
  // walk and another to the system, which reads it only up to the NUL.
  dos_path = dos_path.substr(0, dos_path.find('\0'));
  ResolvedPath out;
  std::string_view rest;
  if (!Root(dos_path, &out, &rest)) return out;
  if (hint != nullptr && hint->look != 0 && hint->dos_path == dos_path && hint->drive_folder == out.host) {
    if (LookStandsNow(hint->look)) return Found(std::move(out), hint->host);
    hint->look = 0;
  }
  auto remember = [&](const std::string& host, std::uint64_t look) {
    if (hint != nullptr) *hint = ResolveHint{std::string(dos_path), out.host, host, look};
  };
  // By the drive's folder too: a drive may be mapped elsewhere later.
  const std::string looked_key = ReuseSwitchedOn() ? out.host + '\0' + std::string(dos_path) : std::string();
  // A path found under its folder's look: kept by DOS path, and in the caller's hint.
  auto keep_found = [&](const std::string& host, std::uint64_t look) {
    KeepLookedPath(looked_key, host, look);
    remember(host, look);
  };
  if (!looked_key.empty()) {
    auto looked = LookedPaths().find(looked_key);
    if (looked != LookedPaths().end()) {
      if (LookStandsNow(looked->second.look)) {
        remember(looked->second.host, looked->second.look);
        return Found(std::move(out), looked->second.host);
      }
      LookedPaths().erase(looked);
    }
  }
  std::vector<std::string> parts = Components(rest);
  // A folder resolved before is rechecked first: its stat and kept names say whether the
  // name is there, exact spelling first, with no lookup of a spelling that is not on disk.
  std::string key;
  if (parts.size() >= 2) {
    key = out.host;
    // Parts are joined by a NUL, which ends a DOS path and so is in no part: two paths never
    // share a key (a part may hold a line feed).
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) key += '\0' + parts[i];
    if (std::optional<std::string> found = ReuseSwitchedOn() ? InKnownFolder(key, parts.back())
                                                              : std::nullopt) {
      // The folder's look was taken or checked just before the name was looked up in it.
      keep_found(*found, KeptLookNumber(KnownFolders()[key]));
      return Found(std::move(out), std::move(*found));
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
  // A folder in two spellings is walked afresh each time: which one holds a name
  // depends on the name.
  if (!key.empty() && !ambiguous && ReuseSwitchedOn()) KnownFolders()[key] = FolderOfHost(out.host);
  if (!for_create && !ambiguous && !looked_key.empty()) {
    // Found again by a look at the folder that holds it (a drive's root for "C:\FD"): one
    // that stood before the walk and still stands, so that no change since is untold.
    const std::string folder = FolderOfHost(out.host);
    struct stat st;
    const std::uint64_t look = folder.empty() ? 0 : KeptLookNumber(folder);
    if (!folder.empty() && WatchedStat(folder, &st) && KeptLookNumber(folder) == look) keep_found(out.host, look);
  }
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
  // A folder whose look the change watch keeps is stamped for no system call, and names
  // kept of it under that stamp answer for every spelling at once.
  struct stat st;
  const std::string folder = host_folder.empty() ? "." : host_folder;
  if (ReuseSwitchedOn() && WatchedStat(folder, &st) && S_ISDIR(st.st_mode)) {
    const ContentStamp stamp = StampOfStat(st);
    std::vector<std::string> spellings = Spellings(host_folder, name, &stamp);
    return spellings.empty() ? std::string() : spellings.front();
  }
  std::vector<std::string> spellings = Spellings(host_folder, name);
  return spellings.empty() ? std::string() : spellings.front();
}

bool OtherSpellingExists(const std::string& host_folder, std::string_view name) {
  for (const std::string& spelling : Spellings(host_folder, name)) {
    if (spelling != name) return true;
  }
  return false;
}

void TakeInOwnNameChange(const std::string& host_folder, const ContentStamp& before, std::uint64_t look_before,
                         const ContentStamp& after, std::uint64_t look_after, const std::vector<std::string>& added,
                         const std::vector<std::string>& removed) {
  const std::string folder = host_folder.empty() ? "." : host_folder;
  const KeptNames* kept = KeptFolderNames().Find(folder, before);
  if (kept == nullptr || (kept->look != 0 && kept->look != look_before) || look_after == 0 || !ReuseSwitchedOn()) {
    return KeptFolderNames().Drop(folder);
  }
  KeptNames updated = *kept;
  KeptFolderNames().Drop(folder);  // so that, held nowhere else, the names change in place
  if (updated.names.use_count() != 1) updated.names = std::make_shared<NameMap>(*updated.names);
  // A name to remove that the copy lacks, or one to add that it has, says the copy missed
  // a change: it goes.
  auto spelled = [&](const std::string& name) {
    auto [first, last] = updated.names->equal_range(Capitals(name));
    for (auto it = first; it != last; ++it) {
      if (it->second == name) return it;
    }
    return updated.names->end();
  };
  for (const std::string& name : removed) {
    auto it = spelled(name);
    if (it == updated.names->end()) return;
    updated.names->erase(it);
  }
  for (const std::string& name : added) {
    if (spelled(name) != updated.names->end()) return;
    updated.names->emplace(Capitals(name), name);
  }
  // Stamped in the tick of the change, the copy stands only on the look taken after it.
  updated.look = look_after;
  KeptFolderNames().Keep(folder, KeptStamp{after, true}, updated, NamesBytes(updated.names->size()));
}

ResolvedPath ResolveExisting(std::string_view dos_path) { return Resolve(dos_path, false); }

ResolvedPath ResolveExisting(std::string_view dos_path, ResolveHint* hint) { return Resolve(dos_path, false, hint); }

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
