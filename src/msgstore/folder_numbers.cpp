#include "msgstore/folder_numbers.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "common/text_helpers.h"
#include "msgstore/msg_listing.h"
#include "msgstore/msg_path.h"
#include "platform/change_watch.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/kept_copies.h"

namespace tolvex {
namespace {

// Held by the kept copies as changeable: a copy that nothing else holds takes the run's own
// change in place, rather than being copied whole for every reply.
using Numbers = std::shared_ptr<FolderNumbers>;

platform::KeptCopies<Numbers>& KeptFolders() {
  static platform::KeptCopies<Numbers> kept;
  return kept;
}

// The folder the listing of "*.MSG" runs in, on the host, and the name pattern in it
// (the store's own join: "C:12.MSG" has no separator, a short relative folder none either).
struct Where {
  bool ok = false;
  std::string host_folder;
  std::string pattern;
  std::string key;
};

Where Locate(const Text255& folder) {
  Text255 pattern = MsgFolderPrefix(folder);
  pattern.Append("*.MSG");
  platform::SplitPath split = platform::SplitDosPath(pattern.View());
  // Located at every step of the scan and for every reply: its last finding stands while
  // the look it was found under does.
  static platform::ResolveHint hint;
  platform::ResolvedPath resolved = platform::ResolveExisting(split.folder, &hint);
  Where where;
  if (!resolved.ok) return where;
  where.ok = true;
  where.host_folder = resolved.host;
  where.pattern = split.name;
  where.key = resolved.host + '\n' + split.name;
  return where;
}

bool EndsInLowerCaseExtension(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".msg";
}

std::shared_ptr<FolderNumbers> List(const Where& where) {
  auto numbers = std::make_shared<FolderNumbers>();
  platform::DirectorySearch search;
  if (!search.BeginInHostFolder(where.host_folder, where.pattern, platform::EntryKinds::kAnyEntry)) {
    return numbers;
  }
  bool lowest_settled = false;
  while (std::optional<platform::DirEntry> entry = search.Next()) {
    numbers->any_link = numbers->any_link || entry->maybe_link;
    if (!entry->regular) continue;
    std::optional<MsgNumber> n = MsgNumberOfName(entry->name);
    if (!n) continue;
    if (!lowest_settled && (numbers->lowest == kNoMsgNumber || *n < numbers->lowest)) numbers->lowest = *n;
    lowest_settled = lowest_settled || numbers->lowest == 1;
    numbers->numbers.push_back(*n);
    if (*n > numbers->highest) {
      numbers->highest = *n;
      numbers->highest_lower = EndsInLowerCaseExtension(entry->name);
    } else if (*n == numbers->highest) {
      numbers->highest_lower = numbers->highest_lower || EndsInLowerCaseExtension(entry->name);
    }
  }
  std::sort(numbers->numbers.begin(), numbers->numbers.end());
  auto unique_end = std::unique(numbers->numbers.begin(), numbers->numbers.end());
  numbers->shared_number = unique_end != numbers->numbers.end();
  numbers->numbers.erase(unique_end, numbers->numbers.end());
  return numbers;
}

std::size_t Bytes(const FolderNumbers& numbers) { return 64 + numbers.numbers.size() * sizeof(MsgNumber); }

}  // namespace

bool FolderNumbers::Has(MsgNumber number) const {
  return std::binary_search(numbers.begin(), numbers.end(), number);
}

MsgNumber FolderNumbers::Above(MsgNumber n) const {
  auto found = std::upper_bound(numbers.begin(), numbers.end(), n);
  return found == numbers.end() ? kNoMsgNumber : *found;
}

std::shared_ptr<const FolderNumbers> CurrentFolderNumbers(const Text255& folder) {
  const std::uint64_t catch_up_before = platform::LatestCatchUp();
  Where where = Locate(folder);
  if (!where.ok) return std::make_shared<FolderNumbers>();
  // The folder's path was looked at just now: that look, while it stands, is the stat.
  const std::uint64_t shared_catch_up = platform::CatchUpSince(catch_up_before);
  platform::ContentStamp before;
  struct stat st;
  bool stamped = platform::WatchedStat(where.host_folder, &st, shared_catch_up);
  if (stamped) before = platform::StampOfStat(st);
  if (stamped) {
    if (const Numbers* kept = KeptFolders().Find(where.key, before)) return *kept;
  }
  platform::KeptStamp kept;
  if (stamped) kept = platform::StampForKeeping(where.host_folder, before);
  Numbers numbers = List(where);
  platform::ContentStamp after;
  if (stamped && platform::StampOfPath(where.host_folder, &after) && after == before) {
    KeptFolders().Keep(where.key, kept, numbers, Bytes(*numbers));
  }
  return numbers;
}

FolderState FolderStateNow(const Text255& folder) {
  FolderState state;
  Where where = Locate(folder);
  if (!where.ok) return state;
  state.key = where.key;
  state.host_folder = where.host_folder;
  // The noting starts before the stamp: a change after the stamp is told.
  state.look = platform::BeginOwnNameChange(where.host_folder);
  state.stamped = platform::StampOfPath(where.host_folder, &state.stamp);
  return state;
}

namespace {

// The kept copy as it stood at `before`, for the program's own change to update; none when
// another program changed the folder too, which then is listed afresh.
const Numbers* KeptAt(const FolderState& before) {
  if (!before.stamped) return nullptr;
  return KeptFolders().Find(before.key, before.stamp);
}

bool Among(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Ends the noting FolderStateNow began, once the program's own change (these names added
// and removed) is made: whether the kept copies may take it in, and the folder's stamp
// now. The folder's kept names take it in where the change watch told of no other change;
// where it could tell nothing, the times alone stand, as for any kept copy.
bool OnlyOwnChange(const FolderState& before, const std::vector<std::string>& added,
                   const std::vector<std::string>& removed, platform::ContentStamp* after) {
  // Stamped first: a change after the stamp is one the catch-up that ends the noting tells.
  const bool stamped = before.stamped && platform::StampOfPath(before.host_folder, after);
  const platform::OwnNameChangeTold told = platform::EndOwnNameChange([&](std::string_view name) {
    return Among(added, name) || Among(removed, name) || platform::IsOwnTemporaryName(name);
  });
  if (!stamped || told == platform::OwnNameChangeTold::kOthers) return false;
  if (told == platform::OwnNameChangeTold::kOnlyOwn) {
    struct stat st;
    const std::uint64_t look = platform::WatchedStat(before.host_folder, &st) ? platform::KeptLookNumber(before.host_folder) : 0;
    platform::TakeInOwnNameChange(before.host_folder, before.stamp, before.look, *after, look, added, removed);
  }
  return true;
}

// The kept numbers as they stood at `before`, once the program's own change is made: none
// where there were none, or (dropped then) where another program changed the folder too.
const Numbers* KeptThroughOwnChange(const FolderState& before, const std::vector<std::string>& added,
                                    const std::vector<std::string>& removed, platform::ContentStamp* after) {
  const bool only_own = OnlyOwnChange(before, added, removed, after);
  const Numbers* kept = KeptAt(before);
  if (kept != nullptr && !only_own) {
    KeptFolders().Drop(before.key);
    return nullptr;
  }
  return kept;
}

// The kept copy, out of the kept copies, to change: itself where nothing else holds it.
Numbers Unshared(const FolderState& before, Numbers kept) {
  KeptFolders().Drop(before.key);
  if (kept.use_count() == 1) return kept;
  return std::make_shared<FolderNumbers>(*kept);
}

// Keeps `updated` under the folder's times after the program's own change.
void KeepAfterOwnChange(const FolderState& before, const platform::ContentStamp& after, Numbers updated) {
  platform::KeptStamp now;
  now.stamp = after;
  now.trusted = true;  // as trusted as the copy it updates
  KeptFolders().Keep(before.key, now, updated, Bytes(*updated));
}

}  // namespace

void NoteOwnMessage(const FolderState& before, MsgNumber number, bool lower) {
  platform::ContentStamp after;
  const std::string name = DecimalText(number) + (lower ? ".msg" : ".MSG");
  const Numbers* kept = KeptThroughOwnChange(before, {name}, {}, &after);
  if (kept == nullptr) return;
  Numbers updated = Unshared(before, *kept);
  // Our numbers are 2 or more, so the listing's order cannot make one the lowest seen
  // after a 1; where it is the highest, its name's case is the highest's.
  if (updated->lowest != 1 && (updated->lowest == kNoMsgNumber || number < updated->lowest)) updated->lowest = number;
  if (updated->Has(number)) {
    updated->shared_number = true;  // under another spelling
  } else {
    updated->numbers.insert(std::upper_bound(updated->numbers.begin(), updated->numbers.end(), number), number);
  }
  if (number > updated->highest) {
    updated->highest = number;
    updated->highest_lower = lower;
  }
  KeepAfterOwnChange(before, after, updated);
}

void NoteOwnRemoval(const FolderState& before, MsgNumber number, const std::vector<std::string>& removed,
                    const std::vector<std::string>& added) {
  platform::ContentStamp after;
  const Numbers* kept = KeptThroughOwnChange(before, added, removed, &after);
  if (kept == nullptr) return;
  const FolderNumbers& was = **kept;
  // The lowest and the highest's letter case depend on the listing's order and names, and a
  // number may have another name: where the removal could touch them, the folder is listed
  // afresh.
  // Removing another number leaves the lowest: the walk's stop at a 1 stays where it was.
  if (number <= 1 || number == was.lowest || number == was.highest || was.shared_number) {
    return KeptFolders().Drop(before.key);
  }
  Numbers updated = Unshared(before, *kept);
  auto at = std::lower_bound(updated->numbers.begin(), updated->numbers.end(), number);
  if (at != updated->numbers.end() && *at == number) updated->numbers.erase(at);
  KeepAfterOwnChange(before, after, updated);
}

void NoteOwnOtherChange(const FolderState& before, const std::vector<std::string>& removed,
                        const std::vector<std::string>& added) {
  platform::ContentStamp after;
  const Numbers* kept = KeptThroughOwnChange(before, added, removed, &after);
  if (kept != nullptr) KeepAfterOwnChange(before, after, *kept);
}

}  // namespace tolvex
