// The walk of a DOS path to the host path it names: through the folders' listings as the
// run's memory keeps them where it can, else on disk, spelling by spelling.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

#include "common/text_helpers.h"
#include "platform/dos_path.h"
#include "platform/file_operation.h"
#include "platform/name_spellings.h"
#include "platform/run_memory.h"

namespace tolvex::platform {
namespace {

bool IsFolder(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the path starts on the host: the drive's folder, "/" or "" (current folder).
bool Root(std::string_view dos_path, ResolvedPath* out, std::string_view* rest) {
  if (HasDriveLetter(dos_path)) {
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
  out->host = StartsWithSeparator(dos_path) ? "/" : "";
  return true;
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

// *one_way is cleared when a folder on the way had another spelling: only a path whose
// every folder has one spelling leads any name below it through the same folder.
KeptWalk WalkKept(RunMemory& memory, Proof proof, const std::vector<std::string>& parts, std::size_t index,
                  std::string* host, std::size_t* missing_at, bool* one_way) {
  if (index == parts.size()) return KeptWalk::kFound;
  if (parts[index] == "." || parts[index] == "..") return KeptWalk::kUnsettled;
  std::shared_ptr<const FolderListing> listing = memory.Folder(*host, proof);
  if (!listing) return KeptWalk::kUnsettled;
  const bool last = index + 1 == parts.size();
  const std::string base = *host;
  const std::vector<const ListedEntry*> spellings = listing->Spellings(parts[index]);
  if (!last && spellings.size() > 1) *one_way = false;
  if (spellings.empty()) {
    *host = JoinHostPath(base, parts[index]);
    *missing_at = index;
    return KeptWalk::kMissing;
  }
  for (const ListedEntry* entry : spellings) {
    if (entry->type == DT_LNK || entry->type == DT_UNKNOWN) {
      memory.WarnOnce("link " + base, "reuse is off below " + JoinHostPath(base, entry->name) +
                                          ": a symbolic link (or a name whose kind the folder does not tell); " +
                                          "what lies through it is looked up afresh at every step");
      return KeptWalk::kUnsettled;
    }
    *host = JoinHostPath(base, entry->name);
    if (last) return KeptWalk::kFound;
    if (entry->type != DT_DIR) continue;
    const KeptWalk below = WalkKept(memory, proof, parts, index + 1, host, missing_at, one_way);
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
  RunMemory* memory = ActiveMemory();
  std::vector<std::string> parts = PathComponents(rest);
  if (memory != nullptr && memory->On() && !parts.empty()) {
    std::string host = out.host;
    std::size_t missing_at = 0;
    // The folder is looked up once in the request (many files of one folder are opened in
    // a request), where each folder on its way has one spelling; by the drive's folder too,
    // as a drive may be mapped elsewhere later.
    std::string folder_key;
    std::size_t from = 0;
    if (proof == Proof::kThisRequest && parts.size() > 1) {
      folder_key = out.host;
      for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder_key += '\0' + parts[i];
      if (const std::string* folder = memory->RequestPath(folder_key)) {
        host = *folder;
        from = parts.size() - 1;
      }
    }
    bool one_way = true;
    const KeptWalk walked = WalkKept(*memory, proof, parts, from, &host, &missing_at, &one_way);
    if (walked == KeptWalk::kFound) {
      if (!folder_key.empty() && from == 0 && one_way) memory->KeepRequestPath(folder_key, SplitHostPath(host).folder);
      out.reusable = true;
      return Found(std::move(out), std::move(host));
    }
    if (walked == KeptWalk::kMissing && !for_create) {  // as the walk on disk reports it
      out.host = host;
      out.dos_error = missing_at + 1 == parts.size() ? 2 : 3;
      out.reason = std::strerror(ENOENT);
      return out;
    }
    // A new name in a folder reached by one spelling of each folder: spelled as asked,
    // where the walk on disk puts it too.
    if (walked == KeptWalk::kMissing && missing_at + 1 == parts.size()) return Found(std::move(out), std::move(host));
  }
  if (!parts.empty()) {
    std::string exact = out.host;
    for (const std::string& part : parts) exact = JoinHostPath(exact, part);
    // Spelled as it stands on disk, the path is what the walk would find, for one lstat.
    if (EntryExists(exact)) return Found(std::move(out), std::move(exact));
  }
  FailedWalks failed;
  bool ambiguous = false;
  if (!Walk(parts, 0, for_create, &out, &failed, &ambiguous)) return out;
  std::string host = out.host;  // taken before out is moved: argument order is unspecified
  return Found(std::move(out), std::move(host));
}

}  // namespace

ResolvedPath ResolveExisting(std::string_view dos_path) { return Resolve(dos_path, false); }

ResolvedPath ResolveExisting(std::string_view dos_path, Proof proof) { return Resolve(dos_path, false, proof); }

ResolvedPath ResolveExistingFile(std::string_view dos_path, Proof proof) {
  ResolvedPath out = Resolve(dos_path, false, proof);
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

}  // namespace tolvex::platform
