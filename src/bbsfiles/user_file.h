#pragma once
// USERS.BBS, the BBS's accounts, one record per user in file order. It is read to
// identify a requester and written back to count what was delivered to them.

#include <chrono>
#include <cstdint>
#include <memory>

#include "common/bounded_text.h"
#include "common/source_location.h"
#include "bbsfiles/user_accounts.h"
#include "bbsfiles/user_record.h"
#include "platform/dos_file.h"
#include "platform/io_status.h"
#include "platform/record_lock.h"
#include "platform/run_memory.h"

namespace tolvex {

// user_file_folder + "\USERS.BBS"
Text255 UserFilePath(const Text255& user_file_folder);

// Opening, writing and closing report to the caller; every other failure ends the run,
// and the report names the caller's site (each call takes its source location).
class UserFile {
 public:
  platform::IoStatus Open(const Text255& user_file_folder);

  // A walk of the accounts from the first, as identifying a requester makes it. The
  // accounts the run has walked before come from the copy it keeps of them while the file
  // provably has not changed (the run's own count writes taken in); the rest are read.
  void Rewind(SourceLocation where = SourceLocation::current());
  // A part record at the end is not yet the end; reading it ends the run with 100.
  bool AtEnd();
  // Whether the next account comes from the kept copy: no read, nothing that can fail.
  bool NextAccountKept() const { return kept_ && next_ < kept_->Count(); }
  // The account's name is a view that stands until the next read or the close.
  UserAccount ReadNextAccount(SourceLocation where = SourceLocation::current());

  UserRecord ReadNext(SourceLocation where = SourceLocation::current());
  UserRecord ReadAt(std::int32_t user_index, SourceLocation where = SourceLocation::current());
  // A write that fails tells how much of the record it stored (IoFailure::bytes_written).
  platform::IoStatus WriteAt(std::int32_t user_index, const UserRecord& record,
                             platform::RecordFile::Durable durable = platform::RecordFile::Durable::kLater,
                             SourceLocation where = SourceLocation::current());
  // Counts one delivered file of `kilobytes` in the account at user_index. The record is
  // read afresh first, so a change the BBS made to the account meanwhile survives.
  // Returns the record as written; a failed write ends the run.
  UserRecord RaiseDownloadCounters(std::int32_t user_index, std::uint32_t kilobytes,
                                   SourceLocation where = SourceLocation::current());
  // The record's bytes locked for a count (count_raise.h), and what was written made durable.
  platform::IoStatus Lock(std::int32_t user_index, std::chrono::milliseconds wait, platform::RecordLock* lock);
  platform::IoStatus Sync() { return file_.Sync(); }
  platform::IoStatus Close();

 private:
  void EndWalk();

  platform::RecordFile file_;
  // The walk since the last rewind: the kept accounts it goes through first, then those it
  // reads after them, kept with those when it ends while the file is still as stamped.
  platform::RunMemory* memory_ = nullptr;
  bool walking_ = false;  // and a copy may be kept
  std::shared_ptr<const UserAccounts> kept_;
  std::shared_ptr<UserAccounts> walked_;
  platform::RunMemory::Reading reading_;
  std::size_t next_ = 0;
  UserRecord current_;
};

}  // namespace tolvex
