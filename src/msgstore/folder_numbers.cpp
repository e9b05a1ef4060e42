#include "msgstore/folder_numbers.h"

#include <algorithm>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>

#include "msgstore/msg_path.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/run_memory.h"

namespace tolvex {
namespace {

bool EndsInLowerCaseExtension(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".msg";
}

// The folder the listing of "*.MSG" runs in, on the host, and the name pattern in it
// (the store's own join: "C:12.MSG" has no separator, a short relative folder none either).
struct Where {
  bool ok = false;
  std::string host_folder;
  std::string pattern;
};

Where Locate(const Text255& folder) {
  Text255 pattern = MsgFolderPrefix(folder);
  pattern.Append("*.MSG");
  platform::SplitPath split = platform::SplitDosPath(pattern.View());
  platform::ResolvedPath resolved = platform::ResolveExisting(split.folder);
  Where where;
  if (!resolved.ok) return where;
  where.ok = true;
  where.host_folder = resolved.host;
  where.pattern = split.name;
  return where;
}

FolderNumbers ListNow(const Where& where) {
  FolderNumbers numbers;
  platform::DirectorySearch search;
  if (search.BeginInHostFolder(where.host_folder, where.pattern, platform::EntryKinds::kAnyEntry)) {
    while (std::optional<platform::DirEntry> entry = search.Next()) {
      numbers.any_link = numbers.any_link || entry->maybe_link;
      if (entry->regular) numbers.TakeListed(entry->name);
    }
  }
  numbers.Finish();
  return numbers;
}

// The numbers as the run's memory keeps them with the folder's listing.
class KeptNumbers final : public platform::FolderView {
 public:
  KeptNumbers(FolderNumbers numbers, std::string pattern) : numbers_(std::move(numbers)), pattern_(std::move(pattern)) {}
  const FolderNumbers& Numbers() const { return numbers_; }
  bool TakeIn(std::string_view added) override {
    return !platform::MatchesDosPattern(pattern_, added) || numbers_.TakeInOwn(added);
  }
  bool TakeOut(std::string_view removed) override {
    return !platform::MatchesDosPattern(pattern_, removed) || numbers_.TakeOutOwn(removed);
  }
  std::size_t Bytes() const override { return 64 + numbers_.numbers.size() * sizeof(MsgNumber); }

 private:
  FolderNumbers numbers_;
  std::string pattern_;
};

}  // namespace

bool FolderNumbers::Has(MsgNumber number) const {
  return std::binary_search(numbers.begin(), numbers.end(), number);
}

MsgNumber FolderNumbers::Above(MsgNumber n) const {
  auto found = std::upper_bound(numbers.begin(), numbers.end(), n);
  return found == numbers.end() ? kNoMsgNumber : *found;
}

void FolderNumbers::TakeListed(std::string_view name) {
  std::optional<MsgNumber> n = MsgNumberOfName(name);
  if (!n) return;
  if (!lowest_settled_ && (lowest == kNoMsgNumber || *n < lowest)) lowest = *n;
  lowest_settled_ = lowest_settled_ || lowest == 1;
  numbers.push_back(*n);
  if (*n > highest) {
    highest = *n;
    highest_lower = EndsInLowerCaseExtension(name);
  } else if (*n == highest) {
    highest_lower = highest_lower || EndsInLowerCaseExtension(name);
  }
}

void FolderNumbers::Finish() {
  std::sort(numbers.begin(), numbers.end());
  auto unique_end = std::unique(numbers.begin(), numbers.end());
  shared_number = shared_number || unique_end != numbers.end();
  numbers.erase(unique_end, numbers.end());
}

bool FolderNumbers::TakeInOwn(std::string_view name) {
  std::optional<MsgNumber> number = MsgNumberOfName(name);
  if (!number) return true;
  // Our numbers are 2 or more, so the listing's order cannot make one the lowest seen
  // after a 1; where it is the highest, its name's case is the highest's.
  if (*number <= 1) return false;
  if (lowest != 1 && (lowest == kNoMsgNumber || *number < lowest)) lowest = *number;
  if (Has(*number)) {
    shared_number = true;  // under another spelling
  } else {
    numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), *number), *number);
  }
  if (*number > highest) {
    highest = *number;
    highest_lower = EndsInLowerCaseExtension(name);
  }
  return true;
}

bool FolderNumbers::TakeOutOwn(std::string_view name) {
  std::optional<MsgNumber> number = MsgNumberOfName(name);
  if (!number) return true;
  // The lowest and the highest's letter case depend on the listing's order and names, and a
  // number may have another name: where the removal could touch them, the folder is listed
  // afresh. Removing another number leaves the lowest: the walk's stop at a 1 stays.
  if (*number <= 1 || *number == lowest || *number == highest || shared_number) return false;
  auto at = std::lower_bound(numbers.begin(), numbers.end(), *number);
  if (at != numbers.end() && *at == *number) numbers.erase(at);
  return true;
}

FolderNumbers FolderNumbersOf(MsgListing& listing) {
  FolderNumbers numbers;
  while (std::optional<std::string> name = listing.NextName()) numbers.TakeListed(*name);
  numbers.Finish();
  return numbers;
}

std::shared_ptr<const FolderNumbers> CurrentFolderNumbers(const Text255& folder) {
  Where where = Locate(folder);
  if (!where.ok) return std::make_shared<FolderNumbers>();
  platform::RunMemory* memory = platform::ActiveMemory();
  if (memory != nullptr && memory->On()) {
    // Not kept where an entry may be a link: its target can change with the folder as it was.
    auto kept = memory->FolderViewOf<KeptNumbers>(
        where.host_folder, platform::Proof::kNow, "numbers " + where.pattern,
        [&](const platform::FolderListing&) -> std::shared_ptr<KeptNumbers> {
          FolderNumbers numbers = ListNow(where);
          if (numbers.any_link) return nullptr;
          return std::make_shared<KeptNumbers>(std::move(numbers), where.pattern);
        });
    if (kept) return std::shared_ptr<const FolderNumbers>(kept, &kept->Numbers());
  }
  return std::make_shared<FolderNumbers>(ListNow(where));
}

}  // namespace tolvex
