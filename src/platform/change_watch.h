#pragma once
// A stat the run made of a file or folder, taken again without a look at the disk while the
// kernel has told of no change that could alter it: inotify watches the file or folder and
// every folder on its path (a watch is set before the stat it stands for, so a change made
// after that stat is always told), and /proc/self/mountinfo tells of any mount or remount.
// A poll then stands for the stat and its walk of the path. Only for file systems known to
// keep times, and only where reuse is on; a path the watches cannot cover (a link on it, a
// "." or ".." in it, no watch to be had, the kernel's queue overflowing) is looked at with
// a stat each time, as without the watch.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvex::platform {

// The number of the latest look at what the kernel has told; 0 before the first.
std::uint64_t LatestCatchUp();

// Whether a look at host_path is kept, as of now (a catch-up first) or as of the latest
// catch-up: while it is, nothing on its path, its names included, has changed since.
bool LookStillKept(const std::string& host_path);
bool LookKept(const std::string& host_path);
// The number of the look kept of host_path as of the latest catch-up, 0 for none. What was
// read of it after that look was taken stands while the number stays the same.
std::uint64_t KeptLookNumber(const std::string& host_path);
std::uint64_t KeptLookNumberNow(const std::string& host_path);  // after a catch-up

// Whether the look numbered `look` (a KeptLookNumber) is still kept as of the latest
// catch-up: what a lookup of its path by number would say, without the lookup.
bool LookStands(std::uint64_t look);
bool LookStandsNow(std::uint64_t look);  // after a catch-up

// The latest catch-up when one came after `before` (LatestCatchUp() as an operation began),
// else 0: the shared_catch_up an operation's later look may pass to WatchedStat.
std::uint64_t CatchUpSince(std::uint64_t before);

// As ::stat(host_path, st) == 0, links followed. The looks of one operation (an open: its
// folder, then its file) may share one moment: shared_catch_up, when it is the latest
// catch-up and one of this operation's, stands for this look's own.
bool WatchedStat(const std::string& host_path, struct stat* st, std::uint64_t shared_catch_up = 0);

// A change the program makes to a folder's names itself, told apart from any other: between
// the two calls, what the kernel tells of the folder's names is noted. Begin catches up and
// gives the folder's look as of then (0 where its names cannot be followed); End catches
// up and says whether every name told meanwhile is one `own` accepts, with nothing else of
// the folder or its path told.
enum class OwnNameChangeTold { kOnlyOwn, kOthers, kUntold };
std::uint64_t BeginOwnNameChange(const std::string& host_folder);
OwnNameChangeTold EndOwnNameChange(const std::function<bool(std::string_view)>& own);

}  // namespace tolvex::platform
