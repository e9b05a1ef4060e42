#pragma once
// The file database: for every area an index of file names, a header record beside each
// name, and a run of descriptions, in the IDX, HDR and TXT folders under the database's
// folder. Files are named FDB + the area's number ("C:\RA\FDB\IDX\FDB12.IDX").

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "common/source_location.h"
#include "bbsfiles/header_entry.h"
#include "bbsfiles/index_entry.h"
#include "bbsfiles/index_names.h"
#include "platform/dos_file.h"
#include "platform/io_status.h"
#include "platform/record_lock.h"

namespace tolvex {

// file_base_folder + "\IDX\FDB" + area_text + ".IDX", likewise HDR and TXT.
Text255 IndexFilePath(const Text255& file_base_folder, std::string_view area_text);
Text255 HeaderFilePath(const Text255& file_base_folder, std::string_view area_text);
Text255 DescriptionFilePath(const Text255& file_base_folder, std::string_view area_text);

// Read from its first entry; IndexPosition is the count of entries read before.
// Opening and closing report to the caller (an area whose index cannot be opened is
// passed over); a failed end test or read ends the run, the report naming the caller's
// site.
class IndexFile {
 public:
  platform::IoStatus Open(const Text255& file_base_folder, std::string_view area_text);
  // The same for Find alone: where the run's memory keeps a copy of the index that its held
  // descriptor proves, the copy stands for the open.
  platform::IoStatus OpenForSearch(const Text255& file_base_folder, std::string_view area_text);
  // A part record at the end is not yet the end; reading it ends the run with 100.
  bool AtEnd();
  IndexEntry ReadNext(SourceLocation where = SourceLocation::current());
  platform::IoStatus Close();

  // The positions, in file order, of the entries whose name in capitals is `wanted` (in
  // capitals), from a reading of the whole index, or from the copy kept of it while the
  // file provably has not changed. A part record at the end is read after them, so that
  // the caller, having handled them, ends the run there as a reading entry by entry would.
  struct Matches {
    std::vector<std::int32_t> positions;
    bool part_record = false;
  };
  Matches Find(std::string_view wanted, SourceLocation where = SourceLocation::current());
  // Reads the part record at the end: ends the run with 100.
  void FailAtPartRecord(SourceLocation where = SourceLocation::current());

  // What the run keeps of an index: for each name in capitals, its positions in order.
  using KeptNames = std::shared_ptr<const IndexNames>;

 private:
  platform::RecordFile file_;
  KeptNames kept_;  // the copy that stands for the file, not opened then
  std::string kept_path_;
  std::string kept_host_;
};

// The header record at position k belongs to index entry k. Opening, writing and closing
// report to the caller; a failed seek or read ends the run, the report naming the
// caller's site, so a header file with no record at the position ends it with 100.
class HeaderFile {
 public:
  platform::IoStatus Open(const Text255& file_base_folder, std::string_view area_text);
  HeaderEntry ReadAt(std::int32_t index_position, SourceLocation where = SourceLocation::current());
  // A write that fails tells how much of the record it stored (IoFailure::bytes_written).
  platform::IoStatus WriteAt(std::int32_t index_position, const HeaderEntry& entry,
                             platform::RecordFile::Durable durable = platform::RecordFile::Durable::kLater,
                             SourceLocation where = SourceLocation::current());
  // The record's bytes locked for a count (count_raise.h), and what was written made durable.
  platform::IoStatus Lock(std::int32_t index_position, std::chrono::milliseconds wait, platform::RecordLock* lock);
  platform::IoStatus Sync() { return file_.Sync(); }
  platform::IoStatus Close();

 private:
  platform::RecordFile file_;
};

// Opens the area's description file into *file as single bytes, positioned at
// description_offset, for the caller to read up to a NUL. A negative offset positions
// past the end, so the description reads as empty. The open's failure comes back.
platform::IoStatus OpenDescriptionFile(const Text255& file_base_folder,
                                       std::string_view area_text,
                                       std::int32_t description_offset,
                                       platform::RecordFile* file,
                                       SourceLocation where = SourceLocation::current());

}  // namespace tolvex
