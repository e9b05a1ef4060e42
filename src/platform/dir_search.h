#pragma once
// Directory search by a DOS wildcard pattern ("C:\FD\MAIL\*.MSG"), one entry at a time,
// giving bare names. The folder part resolves case-blind like any path; the name part
// matches case-blind, "*" and "?" as DOS reads them ("FDRENUM.*" also finds a bare
// FDRENUM). This system has no hidden or system attribute: every regular file is an
// ordinary file, and the caller picks the entry kinds it lists.

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/run_memory.h"
#include <string>
#include <string_view>

namespace tolvex::platform {

enum class EntryKinds { kRegularFiles, kAnyEntry };

// Whether the run's memory keeps the folder's listing for later searches, or the folder is
// listed once in the run and the listing would only be kept for nothing.
enum class Listing { kKept, kOnce };

struct DirEntry {
  std::string name;
  bool regular = false;
  bool maybe_link = false;  // a symbolic link, or a file system that did not say
};

class DirectorySearch {
 public:
  DirectorySearch() = default;
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Abandons any listing under way. False when the folder cannot be listed at all.
  bool Begin(std::string_view dos_pattern, EntryKinds kinds);
  // The same in a host folder already resolved, for a name pattern.
  bool BeginInHostFolder(const std::string& host_folder, std::string_view name_pattern, EntryKinds kinds,
                         Listing listing = Listing::kKept);
  // The next matching entry, or none at the end of the listing.
  std::optional<DirEntry> Next();

 private:
  std::optional<DirEntry> Take(std::string_view name, unsigned char type);
  void End();
  DIR* dir_ = nullptr;
  std::shared_ptr<const FolderListing> kept_;  // the kept listing this search goes through, if any
  std::size_t kept_next_ = 0;
  std::string folder_;
  std::string pattern_;
  EntryKinds kinds_ = EntryKinds::kRegularFiles;
};

// DOS wildcard match of a bare name, case-blind; base and extension are matched apart.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace tolvex::platform
