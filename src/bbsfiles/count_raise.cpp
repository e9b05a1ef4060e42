#include "bbsfiles/count_raise.h"

namespace tolvex {
namespace {

// A write made in full whose sync failed stored the raise, though not durably: the caller
// learns of the failure and that every byte was written.
platform::IoStatus SyncAfter(platform::IoStatus written, platform::IoStatus synced, std::size_t size) {
  if (!written.ok() || synced.ok()) return written;
  platform::IoFailure failure = synced.failure();
  failure.bytes_written = size;
  return platform::IoStatus(failure);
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
  if (unless_from && raise.read.TimesDownloaded() == static_cast<std::uint16_t>(*unless_from + 1)) return raise;
  raise.written.RaiseTimesDownloaded();
  platform::IoStatus written = headers.WriteAt(index_position, raise.written);
  const bool synced_here = written.ok() && sync == RaiseSync::kSynced;
  raise.status = SyncAfter(written, synced_here ? headers.Sync() : platform::IoStatus(), HeaderEntry::kSize);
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
    UserCounts after{unless_from->count + 1, unless_from->kb_a + kilobytes, unless_from->kb_b + kilobytes};
    if (CountsOf(raise.read) == after) return raise;
  }
  raise.written.RaiseDownloadCounters(kilobytes);
  platform::IoStatus written = users.WriteAt(user_index, raise.written);
  const bool synced_here = written.ok() && sync == RaiseSync::kSynced;
  raise.status = SyncAfter(written, synced_here ? users.Sync() : platform::IoStatus(), UserRecord::kSize);
  raise.raised = true;
  return raise;
}

}  // namespace tolvex
