/*
 * Builds the paths of an area's three database files and opens, searches, reads and writes them as
 * records of a fixed size. A search of the index yields positions; the same position selects the
 * header record, and an offset then places the reader in the description file. The index search
 * answers either from a copy held in the run's memory or from a reading of the whole file, which
 * it then offers to that memory for later searches.
 */
#include "bbsfiles/file_database.h"

#include <algorithm>
#include <span>
#include <string>

#include "common/text_helpers.h"
#include "platform/dos_path.h"
#include "platform/run_memory.h"

namespace tolvex {
namespace {

// `kind` names both the folder and the extension, so the three public builders differ in nothing
// but that word.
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

// Find prefers a kept copy over the file, so one left from the area opened before has to go first.
platform::IoStatus IndexFile::Open(const Text255& file_base_folder, std::string_view area_text) {
  kept_.reset();
  return file_.Open(IndexFilePath(file_base_folder, area_text).View(), IndexEntry::kSize);
}

namespace {

constexpr std::string_view kKeptIndex = "index names";

}  // namespace

// A successful call leaves one of two states: kept_ set and file_ not opened by this call, or
// kept_ empty and file_ open. Find and Close both branch on which of them holds.
platform::IoStatus IndexFile::OpenForSearch(const Text255& file_base_folder, std::string_view area_text) {
  kept_.reset();
  Text255 path = IndexFilePath(file_base_folder, area_text);
  // Looked up for every name of a request in every area: the copy and the folders on its
  // path are proved once in the request.
  platform::RunMemory* memory = platform::ActiveMemory();
  platform::ResolvedPath resolved;
  // With no active memory the path stays unresolved; the next line then relies on a default
  // ResolvedPath not being reusable, as it uses `memory` without a test of its own.
  if (memory != nullptr && memory->On()) resolved = platform::ResolveExisting(path.View(), platform::Proof::kThisRequest);
  if (resolved.reusable) kept_ = memory->Find<IndexNames>(resolved.host, kKeptIndex, platform::Proof::kThisRequest);
  if (!kept_) return file_.Open(path.View(), IndexEntry::kSize, platform::Proof::kThisRequest);
  // Close needs both paths again to report the end of an open that never touched file_.
  kept_path_ = std::string(path.View());
  kept_host_ = resolved.host;
  platform::IoStatus opened = platform::StoodFor(true, kept_path_, kept_host_);
  // Without this, Find would still answer from the copy after the caller was told that the open
  // failed.
  if (!opened.ok()) kept_.reset();
  return opened;
}

platform::IoStatus IndexFile::Close() {
  if (kept_ && !file_.IsOpen()) return platform::StoodFor(false, kept_path_, kept_host_);  // never opened
  return file_.Close();
}

IndexFile::Matches IndexFile::Find(std::string_view wanted, SourceLocation where) {
  Matches matches;
  if (kept_) {
    std::span<const std::int32_t> found = kept_->Positions(wanted);
    matches.positions.assign(found.begin(), found.end());
    return matches;  // a kept copy is only ever of an index without a part record
  }
  platform::RunMemory* memory = file_.Reusable() ? platform::ActiveMemory() : nullptr;
  platform::RunMemory::Reading reading;
  // The reading begins before the records are read and goes to Keep after them, so what is kept is
  // tied to the file as it stood at the start.
  if (memory != nullptr) reading = memory->StartReading(file_.Descriptor(), file_.HostPath());
  std::vector<std::uint8_t> records;
  file_.ReadAllRecords(&records, &matches.part_record).OrFail(where);
  std::vector<std::string> read;
  read.reserve(records.size() / IndexEntry::kSize);
  // A full 41 bytes are copied from each offset, so the loop depends on `records` holding whole
  // records alone, with a part record told by the flag.
  for (std::size_t offset = 0; offset < records.size(); offset += IndexEntry::kSize) {
    IndexEntry entry;
    std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(offset), IndexEntry::kSize, entry.bytes.begin());
    std::string name = UpperCaseText(entry.FileName().View());
    // The comparison is exact, hence `wanted` must come in capitals. A match at offset 82 gives
    // position 82 / 41 = 2, and duplicates each add theirs.
    if (name == wanted) matches.positions.push_back(static_cast<std::int32_t>(offset / IndexEntry::kSize));
    // Names that do not match are collected too, because IndexNames takes the place in this list
    // as the entry's position.
    read.push_back(std::move(name));
  }
  // A kept copy cannot report a part record, so an index that ends in one is read from the file at
  // each search.
  if (memory != nullptr && reading.trusted && !matches.part_record) {
    auto names = std::make_shared<const IndexNames>(read);
    // Taken before the call below, where the order of evaluating arguments is unspecified and
    // `names` may already have been moved from.
    const std::size_t bytes = names->Bytes();
    memory->Keep(reading, file_.Descriptor(), kKeptIndex, std::move(names), bytes);
  }
  return matches;
}

void IndexFile::FailAtPartRecord(SourceLocation where) { ReadNext(where); }

// ---- headers ----

platform::IoStatus HeaderFile::Open(const Text255& file_base_folder, std::string_view area_text) {
  return file_.Open(HeaderFilePath(file_base_folder, area_text).View(), HeaderEntry::kSize,
                    platform::Proof::kThisRequest);
}

HeaderEntry HeaderFile::ReadAt(std::int32_t index_position, SourceLocation where) {
  HeaderEntry entry;
  file_.Seek(index_position).OrFail(where);
  file_.Read(entry.bytes).OrFail(where);
  return entry;
}

platform::IoStatus HeaderFile::WriteAt(std::int32_t index_position, const HeaderEntry& entry,
                                       platform::RecordFile::Durable durable, SourceLocation where) {
  // A read of the same record leaves the file behind it, so the position is set again before
  // writing.
  file_.Seek(index_position).OrFail(where);
  return file_.Write(entry.bytes, durable);
}

platform::IoStatus HeaderFile::Lock(std::int32_t index_position, std::chrono::milliseconds wait,
                                    platform::RecordLock* lock) {
  // The lock counts in bytes while Seek counts in records: position 3 locks 194 bytes from 3 * 194
  // = 582.
  return lock->Take(file_, static_cast<std::int64_t>(index_position) * HeaderEntry::kSize, HeaderEntry::kSize, wait);
}

platform::IoStatus HeaderFile::Close() { return file_.Close(); }

// ---- descriptions ----

platform::IoStatus OpenDescriptionFile(const Text255& file_base_folder,
                                       std::string_view area_text,
                                       std::int32_t description_offset,
                                       platform::RecordFile* file,
                                       SourceLocation where) {
  platform::IoStatus status =
      file->Open(DescriptionFilePath(file_base_folder, area_text).View(), 1, platform::Proof::kThisRequest);
  if (!status.ok()) return status;
  // Records are one byte long here, so the seek counts bytes: offset 500 goes to byte 500, and -1
  // goes to the file's size, where nothing is left to read.
  std::int64_t position = description_offset >= 0 ? description_offset : file->SizeInBytes();
  file->Seek(position).OrFail(where);
  return status;
}

}  // namespace tolvex
