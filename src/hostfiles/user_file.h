#pragma once
// USERS.BBS, the BBS's accounts, one record per user in file order. It is read to
// identify a requester and written back to count what was delivered to them.

#include <cstdint>

#include "common/bounded_text.h"
#include "common/source_location.h"
#include "hostfiles/user_record.h"
#include "platform/dos_file.h"
#include "platform/io_status.h"

namespace tolvex {

// user_file_folder + "\USERS.BBS"
Text255 UserFilePath(const Text255& user_file_folder);

// Opening, writing and closing report to the caller; every other failure ends the run,
// and the report names the caller's site (each call takes its source location).
class UserFile {
 public:
  platform::IoStatus Open(const Text255& user_file_folder);
  // A part record at the end is not yet the end; reading it ends the run with 100.
  bool AtEnd();
  UserRecord ReadNext(SourceLocation where = SourceLocation::current());
  UserRecord ReadAt(std::int32_t user_index, SourceLocation where = SourceLocation::current());
  // A write that fails tells how much of the record it stored (IoFailure::bytes_written).
  platform::IoStatus WriteAt(std::int32_t user_index, const UserRecord& record,
                             SourceLocation where = SourceLocation::current());
  // Counts one delivered file of `kilobytes` in the account at user_index. The record is
  // read afresh first, so a change the BBS made to the account meanwhile survives.
  // Returns the record as written; a failed write ends the run.
  UserRecord RaiseDownloadCounters(std::int32_t user_index, std::uint32_t kilobytes,
                                   SourceLocation where = SourceLocation::current());
  platform::IoStatus Close();

 private:
  platform::RecordFile file_;
};

}  // namespace tolvex
