/*
 * Raises the download counts of one header or user record: lock it, read it, write back a raised
 * copy while the lock object is in scope. Given the counts a raise started from, it writes nothing
 * if the record already shows them raised once. A failed lock returns before any read.
 */
#include "bbsfiles/count_raise.h"

namespace tolvex {
namespace {

// A raise made durable here is written and synced in one (a sync that fails fails the
// write with every byte stored).
platform::RecordFile::Durable Durability(RaiseSync sync) {
  return sync == RaiseSync::kSynced ? platform::RecordFile::Durable::kNow : platform::RecordFile::Durable::kLater;
}

}  // namespace

UserCounts CountsOf(const UserRecord& record) {
  return {record.DownloadCount(), record.DownloadKbA(), record.DownloadKbB()};
}

HeaderRaise RaiseHeaderCount(HeaderFile& headers, std::int32_t index_position,
                             std::optional<std::uint16_t> unless_from, std::chrono::milliseconds wait,
                             RaiseSync sync) {
  HeaderRaise raise;
  platform::RecordLock lock;
  raise.status = headers.Lock(index_position, wait, &lock);
  if (!raise.status.ok()) return raise;
  raise.read = headers.ReadAt(index_position);
  raise.written = raise.read;
  // The cast matters at the wrap: 65535 + 1 is the int 65536, which no 16-bit count equals; cast,
  // it is 0.
  if (unless_from && raise.read.TimesDownloaded() == static_cast<std::uint16_t>(*unless_from + 1)) return raise;
  raise.written.RaiseTimesDownloaded();
  raise.status = headers.WriteAt(index_position, raise.written, Durability(sync));
  // Set even when the write failed, so callers must check status too.
  raise.raised = true;
  return raise;
}

UserRaise RaiseUserCounts(UserFile& users, std::int32_t user_index, std::uint32_t kilobytes,
                          std::optional<UserCounts> unless_from, std::chrono::milliseconds wait,
                          RaiseSync sync) {
  UserRaise raise;
  platform::RecordLock lock;
  raise.status = users.Lock(user_index, wait, &lock);
  if (!raise.status.ok()) return raise;
  raise.read = users.ReadAt(user_index);
  raise.written = raise.read;
  if (unless_from) {
    // From {10, 500, 800} with 25 kilobytes this is {11, 525, 825}; a record holding exactly that
    // counts as already raised.
    UserCounts after{unless_from->count + 1, unless_from->kb_a + kilobytes, unless_from->kb_b + kilobytes};
    if (CountsOf(raise.read) == after) return raise;
  }
  raise.written.RaiseDownloadCounters(kilobytes);
  raise.status = users.WriteAt(user_index, raise.written, Durability(sync));
  raise.raised = true;
  return raise;
}

}  // namespace tolvex
