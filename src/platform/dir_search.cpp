#include "platform/dir_search.h"

#include <sys/stat.h>

#include "common/text_helpers.h"
#include "platform/dos_path.h"
#include "platform/run_memory.h"

namespace tolvex::platform {
namespace {

// "*" any run of characters, "?" any one. Greedy, going back only to the last "*" seen:
// a later "*" can take whatever an earlier one could, so the match costs at most
// pattern x text steps, where trying every split for every "*" grew exponentially.
bool MatchPart(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void SplitExtension(std::string_view name, std::string_view* base, std::string_view* ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    *base = name;
    *ext = {};
  } else {
    *base = name.substr(0, dot);
    *ext = name.substr(dot + 1);
  }
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, base, ext;
  SplitExtension(pattern, &pattern_base, &pattern_ext);
  SplitExtension(name, &base, &ext);
  bool pattern_has_dot = pattern.find('.') != std::string_view::npos;
  if (!pattern_has_dot) return MatchPart(pattern, name);
  return MatchPart(pattern_base, base) && MatchPart(pattern_ext, ext);
}

DirectorySearch::~DirectorySearch() { End(); }

void DirectorySearch::End() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
  kept_.reset();
}

bool DirectorySearch::Begin(std::string_view dos_pattern, EntryKinds kinds) {
  End();
  SplitPath split = SplitDosPath(dos_pattern);
  ResolvedPath folder = ResolveExisting(split.folder);
  if (!folder.ok) return false;
  return BeginInHostFolder(folder.host, split.name, kinds);
}

bool DirectorySearch::BeginInHostFolder(const std::string& host_folder, std::string_view name_pattern,
                                        EntryKinds kinds, Listing listing) {
  End();
  folder_ = host_folder;
  pattern_ = std::string(name_pattern);
  kinds_ = kinds;
  kept_next_ = 0;
  // The folder's listing as the run's memory keeps it (the mailer's semaphore folder is
  // searched before every message).
  RunMemory* memory = ActiveMemory();
  if (memory != nullptr && memory->On() && listing == Listing::kKept) {
    kept_ = memory->Folder(folder_, Proof::kNow);
    if (kept_) return true;
  }
  dir_ = ::opendir(folder_.empty() ? "." : folder_.c_str());
  return dir_ != nullptr;
}

std::optional<DirEntry> DirectorySearch::Take(std::string_view name, unsigned char type) {
  if (name == "." || name == ".." || !MatchesDosPattern(pattern_, name)) return std::nullopt;
  // The listing says what most entries are; only a link (to be followed) or a file
  // system that does not say costs a stat.
  bool regular = type == DT_REG;
  const bool maybe_link = type == DT_LNK || type == DT_UNKNOWN;
  if (maybe_link) {
    struct stat st;
    std::string host = JoinHostPath(folder_, std::string(name));
    regular = ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  if (kinds_ == EntryKinds::kRegularFiles && !regular) return std::nullopt;
  return DirEntry{std::string(name), regular, maybe_link};
}

std::optional<DirEntry> DirectorySearch::Next() {
  while (kept_) {
    if (kept_next_ >= kept_->entries.size()) {
      End();
      break;
    }
    const ListedEntry& listed = kept_->entries[kept_next_++];
    if (listed.type == FolderListing::kGone) continue;  // removed by the run since
    if (std::optional<DirEntry> found = Take(listed.name, listed.type)) return found;
  }
  while (dir_) {
    struct dirent* entry = ::readdir(dir_);
    if (entry == nullptr) {
      End();
      break;
    }
    if (std::optional<DirEntry> found = Take(entry->d_name, entry->d_type)) return found;
  }
  return std::nullopt;
}

}  // namespace tolvex::platform
