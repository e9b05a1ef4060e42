#include "platform/dir_search.h"

#include <sys/stat.h>

#include <unordered_map>

#include "common/text_helpers.h"
#include "platform/change_watch.h"
#include "platform/dos_path.h"
#include "platform/reuse.h"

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

// A small folder's listing (the mailer's semaphore folder, looked at before every message),
// kept while the change watch keeps the look at the folder it was read under.
constexpr std::size_t kMostKeptEntries = 256;

struct KeptListing {
  std::uint64_t look = 0;
  std::shared_ptr<const std::vector<DirectorySearch::Listed>> listing;
};

std::unordered_map<std::string, KeptListing>& KeptListings() {
  static std::unordered_map<std::string, KeptListing> listings;
  return listings;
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
  read_.clear();
}

bool DirectorySearch::Begin(std::string_view dos_pattern, EntryKinds kinds) {
  End();
  SplitPath split = SplitDosPath(dos_pattern);
  const std::uint64_t catch_up_before = LatestCatchUp();
  // The semaphore folder is searched before every message: its last finding stands while
  // the look it was found under does.
  static ResolveHint hint;
  ResolvedPath folder = ResolveExisting(split.folder, &hint);
  if (!folder.ok) return false;
  // The folder's path was looked at just now, for this search: that look stands for the
  // folder's own.
  const std::uint64_t shared_catch_up = CatchUpSince(catch_up_before);
  return BeginInHostFolder(folder.host, split.name, kinds, shared_catch_up);
}

bool DirectorySearch::BeginInHostFolder(const std::string& host_folder, std::string_view name_pattern,
                                        EntryKinds kinds) {
  return BeginInHostFolder(host_folder, name_pattern, kinds, 0);
}

bool DirectorySearch::BeginInHostFolder(const std::string& host_folder, std::string_view name_pattern,
                                        EntryKinds kinds, std::uint64_t shared_catch_up) {
  End();
  folder_ = host_folder;
  pattern_ = std::string(name_pattern);
  kinds_ = kinds;
  look_ = 0;
  too_long_ = false;
  kept_next_ = 0;
  if (ReuseSwitchedOn()) {
    struct stat st;
    if (WatchedStat(folder_, &st, shared_catch_up) && S_ISDIR(st.st_mode)) look_ = KeptLookNumber(folder_);
    auto kept = KeptListings().find(folder_);
    if (look_ != 0 && kept != KeptListings().end() && kept->second.look == look_) {
      kept_ = kept->second.listing;  // the folder's names as read since its look was taken
      return true;
    }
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
    if (kept_next_ >= kept_->size()) {
      End();
      break;
    }
    const Listed& listed = (*kept_)[kept_next_++];
    if (std::optional<DirEntry> found = Take(listed.name, listed.type)) return found;
  }
  while (dir_) {
    struct dirent* entry = ::readdir(dir_);
    if (entry == nullptr) {
      KeepListing();
      End();
      break;
    }
    std::string_view name(entry->d_name);
    if (look_ != 0 && !too_long_) {
      too_long_ = read_.size() >= kMostKeptEntries;
      if (!too_long_) read_.push_back(Listed{std::string(name), entry->d_type});
    }
    if (std::optional<DirEntry> found = Take(name, entry->d_type)) return found;
  }
  return std::nullopt;
}

void DirectorySearch::KeepListing() {
  // Kept only when no change was told between the folder's look and the listing's end.
  if (look_ == 0 || too_long_ || KeptLookNumberNow(folder_) != look_) return;
  KeptListings()[folder_] = KeptListing{look_, std::make_shared<const std::vector<Listed>>(std::move(read_))};
}

}  // namespace tolvex::platform
