/*
 * Finds the entries of a folder that match a name in any letter case. Spellings does the work, and
 * the two functions after it reduce its list to a first match or to a yes or no. A listing from
 * the run's memory answers when there is one; otherwise the disk is asked, by a few lstat calls
 * for a name with few letters or by reading the whole folder.
 */
#include "platform/name_spellings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/text_helpers.h"
#include "platform/dos_path.h"

namespace tolvex::platform {

bool EntryExists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

namespace {

// Every spelling of name that differs only in the case of its letters; few enough to try
// one by one where the name has three letters or fewer (a message's "12.MSG").
constexpr int kMostLettersTriedOneByOne = 3;

// UpperAscii changes only lower-case letters, so capitals need the range test.
bool IsLetter(char c) { return UpperAscii(c) != c || (c >= 'A' && c <= 'Z'); }

// The limit keeps the lookups to 8 at most, 2 for each of three letters.
bool TriedOneByOne(std::string_view name) {
  return std::count_if(name.begin(), name.end(), IsLetter) <= kMostLettersTriedOneByOne;
}

bool CaseVariants(std::string_view name, std::vector<std::string>* variants) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() > kMostLettersTriedOneByOne) return false;
  // Each bit of mask sets the case of one letter, 0 for upper: for "12.MSG" mask 0 gives "12.MSG",
  // mask 1 "12.mSG" and mask 7 "12.msg".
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

}  // namespace

std::vector<std::string> Spellings(const std::string& host_folder, std::string_view name, Proof proof) {
  std::vector<std::string> found;
  std::string folder = host_folder.empty() ? "." : host_folder;
  const bool dots = name == "." || name == "..";
  RunMemory* memory = ActiveMemory();
  if (!dots && memory != nullptr && memory->On()) {
    if (std::shared_ptr<const FolderListing> listing = memory->Folder(folder, proof)) {
      for (const ListedEntry* entry : listing->Spellings(name)) found.push_back(entry->name);
      return found;
    }
  }
  std::vector<std::string> others;
  // The exact spelling is looked up by itself and skipped in both searches below, so it stays in
  // front and is not listed twice.
  if (EntryExists(JoinHostPath(folder, std::string(name)))) found.emplace_back(name);
  if (dots) return found;
  if (TriedOneByOne(name)) {
    std::vector<std::string> variants;
    CaseVariants(name, &variants);
    for (const std::string& variant : variants) {
      if (variant != name && EntryExists(JoinHostPath(folder, variant))) others.push_back(variant);
    }
  } else if (DIR* dir = ::opendir(folder.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string_view candidate(entry->d_name);
      if (candidate != name && SameNameIgnoringCase(candidate, name)) others.emplace_back(candidate);
    }
    ::closedir(dir);
  }
  // Folder reads come in no fixed order; sorting makes the result repeatable.
  std::sort(others.begin(), others.end());
  found.insert(found.end(), others.begin(), others.end());
  return found;
}

std::string FindEntryIgnoringCase(const std::string& host_folder, std::string_view name) {
  std::vector<std::string> spellings = Spellings(host_folder, name);
  return spellings.empty() ? std::string() : spellings.front();
}

// PublishNewFile asks this after placing its file: true means another case variant appeared
// meanwhile, and it withdraws its own.
bool OtherSpellingExists(const std::string& host_folder, std::string_view name) {
  for (const std::string& spelling : Spellings(host_folder, name)) {
    if (spelling != name) return true;
  }
  return false;
}

}  // namespace tolvex::platform
