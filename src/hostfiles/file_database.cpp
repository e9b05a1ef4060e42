#include "hostfiles/file_database.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>

#include "common/text_helpers.h"
#include "platform/kept_copies.h"

namespace tolvex {
namespace {

// The kind serves as both folder and extension: folder "C:\FDB", kind "IDX" and area "12" give
// "C:\FDB\IDX\FDB12.IDX".
Text255 DatabasePath(const Text255& file_base_folder, std::string_view kind,
                     std::string_view area_text) {
  Text255 path = file_base_folder;
  path.Append("\\");
  path.Append(kind);
  path.Append("\\FDB");
  path.Append(area_text);
  path.Append(".");
  path.Append(kind);
  return path;
}

}  // namespace

Text255 IndexFilePath(const Text255& file_base_folder, std::string_view area_text) {
  return DatabasePath(file_base_folder, "IDX", area_text);
}

Text255 HeaderFilePath(const Text255& file_base_folder, std::string_view area_text) {
  return DatabasePath(file_base_folder, "HDR", area_text);
}

Text255 DescriptionFilePath(const Text255& file_base_folder, std::string_view area_text) {
  return DatabasePath(file_base_folder, "TXT", area_text);
}

// ---- index ----

bool IndexFile::AtEnd() { return file_.AtEnd(); }

IndexEntry IndexFile::ReadNext(SourceLocation where) {
  IndexEntry entry;
  file_.Read(entry.bytes).OrFail(where);
  return entry;
}

platform::IoStatus IndexFile::Close() { return file_.Close(); }

namespace {

platform::KeptCopies<IndexFile::KeptNames>& KeptIndexes() {
  static platform::KeptCopies<IndexFile::KeptNames> kept;
  return kept;
}

// What the last search open of each index found, so that the next open of the same index,
// one for every requested name, stands on the looks it was found under. Bounded: past the
// limit the hints are found afresh.
struct PathHash {
  using is_transparent = void;
  // Together with is_transparent and std::equal_to<>, this lets find take a string_view without
  // building a string for each lookup.
  std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

// The reference survives later insertions but not the clear below, so use it for one open and do
// not store it.
platform::OpenHint& SearchOpenHint(std::string_view dos_path) {
  static std::unordered_map<std::string, platform::OpenHint, PathHash, std::equal_to<>> hints;
  constexpr std::size_t kMostHints = 4096;
  auto found = hints.find(dos_path);
  if (found != hints.end()) return found->second;
  // Reached only for a path not yet known: with 4096 hints held, the next new path empties the map
  // and starts it again with one.
  if (hints.size() >= kMostHints) hints.clear();
  return hints[std::string(dos_path)];
}

}  // namespace

platform::IoStatus IndexFile::Open(const Text255& file_base_folder, std::string_view area_text) {
  kept_.reset();
  return file_.Open(IndexFilePath(file_base_folder, area_text).View(), IndexEntry::kSize);
}

platform::IoStatus IndexFile::OpenForSearch(const Text255& file_base_folder, std::string_view area_text) {
  // Names from an earlier open must go first, or Find would answer for the wrong index.
  kept_.reset();
  Text255 path = IndexFilePath(file_base_folder, area_text);
  if (!platform::ReuseSwitchedOn()) return file_.Open(path.View(), IndexEntry::kSize);
  // While the kept copy provably stands for the file, one poll stands for the open.
  return file_.OpenUnlessKept(
      path.View(), IndexEntry::kSize,
      [this](const std::string& host_path, const platform::ContentStamp& now) {
        // On a hit the names are taken into kept_, and the true returned lets the open be skipped.
        // kept_ shares ownership, so they stay valid even if the process-wide store lets go of
        // them.
        const KeptNames* names = KeptIndexes().Find(host_path, now);
        if (names != nullptr) kept_ = *names;
        return names != nullptr;
      },
      &SearchOpenHint(path.View()));
}

// wanted must already be in capitals, since the names are upper-cased before an exact comparison.
// Positions count from 0, and a name that occurs twice yields both, in file order.
IndexFile::Matches IndexFile::Find(std::string_view wanted, SourceLocation where) {
  Matches matches;
  KeptNames names = kept_;
  if (!names && !file_.Vouched()) {
    platform::ContentStamp before;
    if (file_.Stamp(&before)) {
      if (const KeptNames* kept = KeptIndexes().Find(file_.HostPath(), before)) names = *kept;
    }
  }
  // Names found at the open or by the stamp just above answer without reading the file.
  if (names) {
    std::span<const std::int32_t> found = names->Positions(wanted);
    matches.positions.assign(found.begin(), found.end());
    return matches;  // a kept copy is only ever of an index without a part record
  }
  platform::ContentStamp before;
  // Without a stamp the search still works, but its result cannot be kept.
  bool stamped = file_.Stamp(&before);
  platform::KeptStamp kept;
  if (stamped) kept = platform::StampForKeeping(file_.HostPath(), before);
  std::vector<std::uint8_t> records;
  file_.ReadAllRecords(&records, &matches.part_record).OrFail(where);
  std::vector<std::string> read;
  read.reserve(records.size() / IndexEntry::kSize);
  for (std::size_t offset = 0; offset < records.size(); offset += IndexEntry::kSize) {
    IndexEntry entry;
    std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(offset), IndexEntry::kSize, entry.bytes.begin());
    std::string name = UpperCaseText(entry.FileName().View());
    // The byte offset becomes a record number: the third record starts at 2 * kSize and gives
    // position 2.
    if (name == wanted) matches.positions.push_back(static_cast<std::int32_t>(offset / IndexEntry::kSize));
    read.push_back(std::move(name));
  }
  platform::ContentStamp after;
  // A part record, or a stamp that changed during the read, bars keeping: later searches would
  // otherwise trust names that may not match the file.
  if (stamped && !matches.part_record && file_.Stamp(&after) && after == before) {
    auto names_read = std::make_shared<const IndexNames>(read);
    // Measured before the call, because names_read is moved from in the same argument list.
    const std::size_t bytes = names_read->Bytes();
    KeptIndexes().Keep(file_.HostPath(), kept, std::move(names_read), bytes);
  }
  return matches;
}

// Called for its failure alone: reading the part record fails, and OrFail ends the run naming the
// caller's site. The entry is of no use.
void IndexFile::FailAtPartRecord(SourceLocation where) { ReadNext(where); }

// ---- headers ----

platform::IoStatus HeaderFile::Open(const Text255& file_base_folder, std::string_view area_text) {
  return file_.Open(HeaderFilePath(file_base_folder, area_text).View(), HeaderEntry::kSize);
}

// The headers run parallel to the index, so a position from Find is used unchanged as the record
// number here.
HeaderEntry HeaderFile::ReadAt(std::int32_t index_position, SourceLocation where) {
  HeaderEntry entry;
  file_.Seek(index_position).OrFail(where);
  file_.Read(entry.bytes).OrFail(where);
  return entry;
}

// A failed seek ends the run, but a failed write goes back to the caller, who must check the
// status.
platform::IoStatus HeaderFile::WriteAt(std::int32_t index_position, const HeaderEntry& entry,
                                       SourceLocation where) {
  file_.Seek(index_position).OrFail(where);
  return file_.Write(entry.bytes);
}

platform::IoStatus HeaderFile::Lock(std::int32_t index_position, std::chrono::milliseconds wait,
                                    platform::RecordLock* lock) {
  return lock->Take(file_, static_cast<std::int64_t>(index_position) * HeaderEntry::kSize, HeaderEntry::kSize, wait);
}

platform::IoStatus HeaderFile::Close() { return file_.Close(); }

// ---- descriptions ----

platform::IoStatus OpenDescriptionFile(const Text255& file_base_folder,
                                       std::string_view area_text,
                                       std::int32_t description_offset,
                                       platform::RecordFile* file,
                                       SourceLocation where) {
  // With a record size of 1, seek positions count bytes, as description offsets do.
  platform::IoStatus status =
      file->Open(DescriptionFilePath(file_base_folder, area_text).View(), 1);
  if (!status.ok()) return status;
  // Offset 0 is a real position, the first text; a negative one means the end of the file. With
  // 1200 bytes in it, -1 seeks to 1200, ready to append.
  std::int64_t position = description_offset >= 0 ? description_offset : file->SizeInBytes();
  file->Seek(position).OrFail(where);
  return status;
}

}  // namespace tolvex
