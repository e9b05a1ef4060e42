#pragma once
// Every download count the program raises goes through here, whichever mode raises it
// (a netmail request, a session request): the record's bytes are locked (fcntl, see
// platform/record_lock.h) with a bounded wait, the record is read afresh under the lock,
// raised, written back and made durable, and only then is the lock let go. So every run
// of ours, and any program that locks the same bytes the same way, takes its turn, and no
// raise of one is lost to another's write of an older copy.
//
//   HeaderRaise h = RaiseHeaderCount(headers, index_position);    // TimesDownloaded + 1
//   UserRaise u = RaiseUserCounts(users, user_index, kilobytes);  // count + 1, KB + kilobytes
//   if (!h.status.ok()) ...  // the lock not had in time, or a failed write or sync
//
// `unless_from`, for a run that finishes a raise an earlier run may have made: the value
// that run read before its raise; a record that holds the value after it is left as it is.

#include <chrono>
#include <cstdint>
#include <optional>

#include "bbsfiles/file_database.h"
#include "bbsfiles/header_entry.h"
#include "bbsfiles/user_file.h"
#include "bbsfiles/user_record.h"
#include "platform/io_status.h"

namespace tolvex {

// How long a count waits for a record another program holds; past it the count fails.
inline constexpr std::chrono::milliseconds kCountLockWait{10000};

// Whether a raise makes its record durable before its lock goes (kSynced), or leaves that
// to a caller that raises many records of one file and syncs the file once after the last
// (the lock still keeps every raise of every run: each reads the record afresh under it).
enum class RaiseSync { kSynced, kByCaller };

struct HeaderRaise {
  HeaderEntry read;     // the record as found under the lock
  HeaderEntry written;  // as written back (read, raised), or as found when it was left
  bool raised = false;  // a raise was written (status tells how much); false when left
  platform::IoStatus status;  // a failed write tells how much it stored (bytes_written)
};

struct UserCounts {
  std::uint32_t count = 0, kb_a = 0, kb_b = 0;
  bool operator==(const UserCounts&) const = default;
};
UserCounts CountsOf(const UserRecord& record);

struct UserRaise {
  UserRecord read;
  UserRecord written;
  bool raised = false;
  platform::IoStatus status;
};

HeaderRaise RaiseHeaderCount(HeaderFile& headers, std::int32_t index_position,
                             std::optional<std::uint16_t> unless_from = std::nullopt,
                             std::chrono::milliseconds wait = kCountLockWait,
                             RaiseSync sync = RaiseSync::kSynced);

UserRaise RaiseUserCounts(UserFile& users, std::int32_t user_index, std::uint32_t kilobytes,
                          std::optional<UserCounts> unless_from = std::nullopt,
                          std::chrono::milliseconds wait = kCountLockWait,
                          RaiseSync sync = RaiseSync::kSynced);

}  // namespace tolvex
