#include "platform/reuse.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string_view>

#include "common/text_helpers.h"

namespace tolvex::platform {
namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

ContentStamp FromStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_ctim), Nanoseconds(st.st_mtim)};
}

bool KnownToKeepTimes(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;  // NFS, SMB/CIFS, FUSE and anything unknown
  }
}

bool KeepsTimes(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && KnownToKeepTimes(fs);
}

// An unnamed file on the file system (O_TMPFILE: no folder changes), whose change time a
// touch sets to the file system's now. -1 where none can be had or times cannot be trusted.
int OpenProbe(const std::string& folder, std::uint64_t device) {
  for (const std::string& where : {folder, std::string(".")}) {
    int fd = ::open(where.empty() ? "." : where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device && KeepsTimes(fd)) return fd;
    ::close(fd);
  }
  return -1;
}

// The folder a probe for host_path is made in: the one that holds it (for a folder, its
// parent, which is on the same file system unless it is a mount point).
std::string FolderOf(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// The file system's time now, as the change time of its probe just touched.
bool FileSystemNow(const std::string& host_path, std::uint64_t device, std::int64_t* now) {
  static std::map<std::uint64_t, int> probes;
  auto found = probes.find(device);
  if (found == probes.end()) found = probes.emplace(device, OpenProbe(FolderOf(host_path), device)).first;
  int fd = found->second;
  if (fd < 0 || ::futimens(fd, nullptr) != 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *now = Nanoseconds(st.st_ctim);
  return true;
}

}  // namespace

ContentStamp StampOfStat(const struct stat& st) { return FromStat(st); }

bool WritableFileSystemKeepsTimes(const std::string& host_path) {
  struct statfs fs;
  return ::statfs(host_path.empty() ? "." : host_path.c_str(), &fs) == 0 && KnownToKeepTimes(fs) &&
         (fs.f_flags & ST_RDONLY) == 0;
}

bool StampOfPath(const std::string& host_path, ContentStamp* stamp) {
  struct stat st;
  if (::stat(host_path.empty() ? "." : host_path.c_str(), &st) != 0) return false;
  *stamp = FromStat(st);
  return true;
}

bool StampOfDescriptor(int fd, ContentStamp* stamp) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *stamp = FromStat(st);
  return true;
}

bool ReuseSwitchedOn() {
  static const bool on = [] {
    const char* off = std::getenv("TOLVEX_NO_REUSE");
    return off == nullptr || *off == '\0' || std::string_view(off) == "0";
  }();
  return on;
}

std::size_t ReuseBudgetBytes() {
  static const std::size_t budget = [] {
    const char* text = std::getenv("TOLVEX_REUSE_MB");
    ParsedNumber mb = ParseNumber(text ? text : "");
    return static_cast<std::size_t>(mb.ok && mb.value >= 0 ? mb.value : 64) * 1024 * 1024;
  }();
  return budget;
}

KeptStamp StampForKeeping(const std::string& host_path, const ContentStamp& before) {
  KeptStamp kept;
  kept.stamp = before;
  if (!ReuseSwitchedOn() || ReuseBudgetBytes() == 0) return kept;
  std::int64_t now = 0;
  if (!FileSystemNow(host_path, before.device, &now)) return kept;
  // A change in the same tick as this read could leave every time as recorded.
  kept.trusted = before.change_ns < now;
  return kept;
}

bool StillValid(const KeptStamp& kept, const ContentStamp& now) { return kept.trusted && kept.stamp == now; }

}  // namespace tolvex::platform
