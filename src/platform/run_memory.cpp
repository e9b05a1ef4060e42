#include "platform/run_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "common/diagnostics.h"
#include "common/text_helpers.h"
#include "platform/fault_hooks.h"
#include "platform/file_operation.h"

namespace tolvex::platform {
namespace {

RunMemory* g_active = nullptr;

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

ContentStamp FromStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_ctim), Nanoseconds(st.st_mtim),
          static_cast<std::uint64_t>(st.st_nlink)};
}

// ext2 and ext3 share ext4's; not NFS, SMB/CIFS, FUSE or anything unknown.
constexpr unsigned long kKeepTimes[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC};

bool KeepsTimes(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && std::ranges::count(kKeepTimes, static_cast<unsigned long>(fs.f_type)) > 0;
}

std::string Key(const std::string& host) { return host.empty() ? "." : host; }

// Whether the path names the file (or folder) the stamp is of.
bool PathNames(const std::string& host, const ContentStamp& stamp) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && FromStat(st).inode == stamp.inode && FromStat(st).device == stamp.device;
}

std::size_t HeldFromLimit() {
  struct rlimit limit;
  std::size_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<std::size_t>(limit.rlim_cur) : 1024;
  return std::clamp<std::size_t>(soft / 2, 16, 1024);  // half the descriptors stay the work's
}

bool StampOfDescriptor(int fd, ContentStamp* stamp) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *stamp = FromStat(st);
  return true;
}

}  // namespace

// ---- a folder's listing ----

FolderListing::FolderListing(std::vector<ListedEntry> listed) : entries(std::move(listed)) {
  for (std::size_t i = 0; i < entries.size(); ++i) by_capitals.emplace(UpperCaseText(entries[i].name), i);
}

FolderListing::Capitals::const_iterator FolderListing::Find(std::string_view name) const {
  auto [first, last] = by_capitals.equal_range(UpperCaseText(name));
  auto found = std::find_if(first, last, [&](const auto& at) { return entries[at.second].name == name; });
  return found == last ? by_capitals.end() : found;
}

const ListedEntry* FolderListing::Exact(std::string_view name) const {
  auto found = Find(name);
  return found == by_capitals.end() ? nullptr : &entries[found->second];
}

std::vector<const ListedEntry*> FolderListing::Spellings(std::string_view name) const {
  std::vector<const ListedEntry*> found;
  auto [first, last] = by_capitals.equal_range(UpperCaseText(name));
  for (auto it = first; it != last; ++it) found.push_back(&entries[it->second]);
  std::sort(found.begin(), found.end(), [](const ListedEntry* a, const ListedEntry* b) { return a->name < b->name; });
  std::stable_partition(found.begin(), found.end(), [name](const ListedEntry* entry) { return entry->name == name; });
  return found;
}

bool FolderListing::Add(const std::string& name) {
  if (Exact(name) != nullptr) return false;
  by_capitals.emplace(UpperCaseText(name), entries.size());
  entries.push_back(ListedEntry{name, DT_REG, 0});
  return true;
}

bool FolderListing::Remove(std::string_view name) {
  auto found = Find(name);
  if (found == by_capitals.end()) return false;
  entries[found->second].type = kGone;
  by_capitals.erase(found);
  return true;
}

// ---- the memory ----

RunMemory::Settings RunMemory::SettingsFromEnvironment() {
  Settings settings;
  const char* off = std::getenv("TOLVEX_NO_REUSE");
  settings.on = off == nullptr || *off == '\0' || std::string_view(off) == "0";
  const char* mb = std::getenv("TOLVEX_REUSE_MB");
  ParsedNumber parsed = ParseNumber(mb ? mb : "");
  if (parsed.ok && parsed.value >= 0) settings.budget_bytes = static_cast<std::size_t>(parsed.value) * 1024 * 1024;
  return settings;
}

RunMemory::RunMemory(Settings settings)
    : on_(settings.on && settings.budget_bytes > 0),
      budget_(settings.budget_bytes),
      most_held_(settings.most_held != 0 ? settings.most_held : HeldFromLimit()),
      before_(g_active) {
  g_active = this;
}

RunMemory::~RunMemory() {
  g_active = before_;
  DropAll();
  for (auto& [device, probe] : probes_) {
    if (probe.fd >= 0) ::close(probe.fd);
  }
}

void RunMemory::DropAll() {
  for (auto& [host, held] : held_) ::close(held.fd);
  held_.clear();
  uses_.clear();
  bytes_ = 0;
}

void RunMemory::WarnOnce(const std::string& key, const std::string& text) {
  if (warned_.insert(key).second) WarnLine(text);
}

void RunMemory::Forget(const std::string& host) {
  auto found = held_.find(Key(host));
  if (found == held_.end()) return;
  ::close(found->second.fd);
  bytes_ -= found->second.bytes;
  uses_.erase(found->second.use);
  held_.erase(found);
}

// A new descriptor to hold, with room made for it: the least recently used goes, unless it
// too was used in this request (a walk over more files than can be held would then close
// each just before its next use: the new one is not held instead).
RunMemory::Held* RunMemory::Hold(const std::string& host, int fd, const ContentStamp& stamp, std::size_t bytes) {
  Forget(host);
  while (!uses_.empty() && (held_.size() >= most_held_ || bytes_ + bytes > budget_)) {
    const std::string& oldest = uses_.back();
    if (held_.size() >= most_held_ && held_.at(oldest).used_in == turn_) break;
    Forget(std::string(oldest));
  }
  if (held_.size() >= most_held_ || bytes_ + bytes > budget_) {
    ::close(fd);
    return nullptr;
  }
  uses_.push_front(host);
  Held& held = held_[host];
  held.fd = fd;
  held.stamp = stamp;
  held.proved_in = turn_;
  held.proved_at = FileOperationCount();
  held.used_in = turn_;
  held.use = uses_.begin();
  held.bytes = bytes;
  bytes_ += bytes;
  return &held;
}

// The probe of a file system: an unnamed file there (no folder changes) whose change time a
// touch sets to the file system's now; none where times cannot be trusted.
RunMemory::Probe& RunMemory::ProbeOf(int fd, std::uint64_t device, const std::string& host) {
  auto found = probes_.find(device);
  if (found != probes_.end()) return found->second;
  Probe probe;
  if (!KeepsTimes(fd)) {
    WarnOnce("fs" + std::to_string(device),
             "reuse is off for " + host + ": its file system is not one known to keep exact times (ext4, XFS, " +
                 "Btrfs, tmpfs); every file on it is read afresh at every step, up to 80 times slower");
    return probes_.emplace(device, probe).first->second;
  }
  // In the folder itself (a mount point's parent lies elsewhere), or in the file's.
  const std::string folder = SplitHostPath(host).folder;
  for (const std::string& where : {host, folder}) {
    probe.fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    struct stat st;
    if (probe.fd >= 0 && (::fstat(probe.fd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != device)) {
      ::close(probe.fd);
      probe.fd = -1;
    }
    if (probe.fd >= 0) break;
  }
  if (probe.fd < 0) {
    WarnOnce("probe" + std::to_string(device),
             "reuse is off for " + host + ": no probe file can be made in " + folder +
                 " (not writable); every file on its file system is read afresh at every step, up to 80 times " +
                 "slower");
    return probes_.emplace(device, probe).first->second;
  }
  // A file system whose change times are fine-grained once looked at (the kernel's
  // multigrain times) gives every change after a stat a later time: touched thrice in a
  // row, the probe's times all differ. Then every stamp taken by a stat stands on its own.
  std::int64_t times[3] = {0, 0, 0};
  probe.fine = true;
  for (std::int64_t& time : times) probe.fine = probe.fine && ProbeTime(probe.fd, &time);
  probe.fine = probe.fine && times[0] < times[1] && times[1] < times[2];
  return probes_.emplace(device, probe).first->second;
}

bool RunMemory::ProbeTime(int probe, std::int64_t* now) {
  struct stat st;
  if (::futimens(probe, nullptr) != 0 || ::fstat(probe, &st) != 0) return false;
  *now = Nanoseconds(st.st_ctim);
  return true;
}

// git's racy rule: a stamp whose change time is the file system's present tick could stay
// as it is through a change made in that same tick; not so where times are fine-grained.
bool RunMemory::Trusted(int fd, const ContentStamp& stamp, const std::string& host) {
  const Probe& probe = ProbeOf(fd, stamp.device, host);
  if (probe.fd < 0) return false;
  std::int64_t now = 0;
  if (!probe.fine && !(ProbeTime(probe.fd, &now) && stamp.change_ns < now)) return false;
  return FileSystemWritable(fd, stamp);
}

// A read-only remount leaves every time as it was; the run's opens for writing would fail.
bool RunMemory::FileSystemWritable(int fd, const ContentStamp& stamp) {
  auto& [asked_in, writable] = writable_[stamp.device];
  if (asked_in != turn_) {
    struct statvfs fs;
    writable = ::fstatvfs(fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) == 0;
    asked_in = turn_;
  }
  return writable;
}

bool RunMemory::Proved(const std::string& host, Held& held, Proof proof) {
  if (proof == Proof::kThisRequest && held.proved_in == turn_) return true;
  // "Now" is since the run's last file operation: nothing of the run's own, and no hook
  // that plays another program's part, came between.
  if (held.proved_in == turn_ && held.proved_at == FileOperationCount()) return true;
  ContentStamp now;
  if (held.proved_in != turn_) {
    if (!FileSystemWritable(held.fd, held.stamp)) return false;
    // Once per request the path is looked up again, unless its folder's listing, proved in
    // this request, already says the name is the same file (by the inode it listed).
    const SplitHost where = SplitHostPath(host);
    auto folder = held_.find(where.folder);
    const ListedEntry* listed = nullptr;
    if (folder != held_.end() && folder->second.folder && folder->second.proved_in == turn_) {
      listed = folder->second.listing->Exact(where.name);
    }
    // "." is the process's own folder, whatever its name now.
    if (host != "." && (listed == nullptr || listed->inode != held.stamp.inode) && !PathNames(host, held.stamp)) {
      return false;
    }
  }
  if (!StampOfDescriptor(held.fd, &now) || !(now == held.stamp)) return false;
  held.proved_in = turn_;
  held.proved_at = FileOperationCount();
  return true;
}

RunMemory::Held* RunMemory::Standing(const std::string& host, Proof proof) {
  if (!on_) return nullptr;
  auto found = held_.find(host);
  if (found == held_.end()) return nullptr;
  Held& held = found->second;
  if (!Proved(host, held, proof)) {
    Forget(host);
    return nullptr;
  }
  held.used_in = turn_;
  uses_.splice(uses_.begin(), uses_, held.use);
  return &held;
}

std::shared_ptr<const void> RunMemory::FindFile(const std::string& host, std::string_view kind, Proof proof) {
  Held* held = Standing(Key(host), proof);
  if (held == nullptr || held->folder || held->kind != kind) return nullptr;
  return held->copy;
}

RunMemory::Reading RunMemory::StartReading(int fd, const std::string& host) {
  Reading reading;
  reading.host = Key(host);
  if (on_ && StampOfDescriptor(fd, &reading.before)) reading.trusted = Trusted(fd, reading.before, reading.host);
  return reading;
}

// Whether a read that began with `reading` read the file as stamped then, a stamp trusted.
bool RunMemory::Settled(const Reading& reading, int fd, ContentStamp* after) const {
  return on_ && reading.trusted && StampOfDescriptor(fd, after) && *after == reading.before;
}

void RunMemory::Keep(const Reading& reading, int fd, std::string_view kind, std::shared_ptr<const void> copy,
                     std::size_t bytes) {
  ContentStamp after;
  // Only a copy of the file the path names now: not one read through a descriptor opened
  // before the file was replaced or removed.
  if (!Settled(reading, fd, &after) || !PathNames(reading.host, after)) return;
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  if (Held* held = Hold(reading.host, own, after, bytes)) {
    held->kind = std::string(kind);
    held->copy = std::move(copy);
  }
}

std::shared_ptr<const FolderListing> RunMemory::Folder(const std::string& host_folder, Proof proof) {
  const std::string host = Key(host_folder);
  if (Held* held = Standing(host, proof); held != nullptr && held->folder) return held->listing;
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  Reading reading = StartReading(fd, host);
  // Read straight from the descriptor the copy will be proved by (a DIR stream would stat
  // and duplicate it first).
  std::vector<ListedEntry> entries;
  alignas(8) char buffer[32768];
  for (;;) {
    long count = ::syscall(SYS_getdents64, fd, buffer, sizeof(buffer));
    if (count < 0) {
      ::close(fd);
      return nullptr;
    }
    if (count == 0) break;
    for (long at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      entries.push_back(ListedEntry{std::string(name), entry->d_type, entry->d_ino});
    }
  }
  auto listing = std::make_shared<FolderListing>(std::move(entries));
  ContentStamp after;
  if (!Settled(reading, fd, &after)) {
    ::close(fd);
  } else if (Held* held = Hold(host, fd, after, listing->Bytes())) {  // else Hold closed it
    held->folder = true;
    held->listing = listing;
  }
  return listing;
}

std::shared_ptr<FolderView> RunMemory::ViewOf(const std::string& host, std::string_view name,
                                              const std::function<std::shared_ptr<FolderView>()>& make) {
  auto held = held_.find(Key(host));
  const bool kept = held != held_.end() && held->second.folder;
  if (kept) {
    if (auto view = held->second.views.find(name); view != held->second.views.end()) return view->second;
  }
  std::shared_ptr<FolderView> made = make();
  if (made && kept && bytes_ + made->Bytes() <= budget_) {
    held->second.bytes += made->Bytes();
    bytes_ += made->Bytes();
    held->second.views.emplace(std::string(name), made);
  }
  return made;
}

// ---- paths ----

const std::string* RunMemory::RequestPath(const std::string& key) const {
  auto found = request_paths_.find(key);
  return found == request_paths_.end() ? nullptr : &found->second;
}

void RunMemory::KeepRequestPath(const std::string& key, const std::string& host) { request_paths_[key] = host; }

// ---- the run's own changes ----

void RunMemory::BeginOwnChange(const std::string& host_path) {
  const std::string host = Key(host_path);
  auto found = held_.find(host);
  if (found != held_.end() && !Proved(host, found->second, Proof::kNow)) Forget(host);  // changed by another first
}

void RunMemory::EndOwnChange(const std::string& host_path, bool done, const std::vector<std::string>& added,
                             const std::vector<std::string>& removed) {
  const std::string host = Key(host_path);
  auto found = held_.find(host);
  if (found == held_.end()) return;
  Held& held = found->second;
  ContentStamp after;
  // Taken in only over the stamp Begin proved, with no file operation since.
  if (held.proved_in != turn_ || held.proved_at != FileOperationCount() || !StampOfDescriptor(held.fd, &after)) {
    return Forget(host);
  }
  // A change not made leaves the copies as they were, where nothing else moved: before each
  // hold, the names an earlier run may have left in the netmail folder are removed so.
  if (!done) {
    if (!(after == held.stamp)) Forget(host);
    return;
  }
  // A change that moved no time of it went elsewhere: its path names another file now.
  if (after == held.stamp || !Trusted(held.fd, after, host)) return Forget(host);
  held.stamp = after;
  held.proved_in = turn_;
  held.proved_at = FileOperationCount();
  if (!held.folder) return;  // a file's copy the caller has let stand (or forgotten) itself
  if (held.listing.use_count() > 1) held.listing = std::make_shared<FolderListing>(*held.listing);
  for (const std::string& name : removed) {
    if (!held.listing->Remove(name)) return Forget(host);  // the copy missed a change
  }
  for (const std::string& name : added) {
    if (!held.listing->Add(name)) return Forget(host);
  }
  // A view someone still holds is not changed under them: it is made afresh when next asked.
  for (auto view = held.views.begin(); view != held.views.end();) {
    bool stands = view->second.use_count() == 1;
    for (const std::string& name : removed) stands = stands && view->second->TakeOut(name);
    for (const std::string& name : added) stands = stands && view->second->TakeIn(name);
    view = stands ? std::next(view) : held.views.erase(view);
  }
}

int RunMemory::FolderProvedNow(const std::string& host_folder) const {
  auto held = held_.find(Key(host_folder));
  if (!on_ || held == held_.end() || !held->second.folder || held->second.proved_in != turn_ ||
      held->second.proved_at != FileOperationCount()) {
    return -1;
  }
  return held->second.fd;
}

// ---- the memory in use ----

OwnChange::OwnChange(std::string host) : host_(std::move(host)), memory_(ActiveMemory()) {
  if (memory_ != nullptr) memory_->BeginOwnChange(host_);
}

void OwnChange::End(bool done, const std::vector<std::string>& added, const std::vector<std::string>& removed) {
  if (memory_ != nullptr) memory_->EndOwnChange(host_, done, added, removed);
  memory_ = nullptr;
}

RunMemory* ActiveMemory() { return g_active; }

}  // namespace tolvex::platform
