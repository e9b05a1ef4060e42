#include "platform/change_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/reuse.h"

namespace tolvex::platform {
namespace {

// A folder's own changes and the changes of its names. IN_ONLYDIR and IN_DONT_FOLLOW make
// the watch fail on a link, so a watched path holds none.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                        IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// A file's content, its mode, owner and links, and its name. A close after writing is not
// asked for: the run's own read-write opens close without a change.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
// The name events of a folder: they matter for a name a watched path goes through, and for
// every name of a folder whose own stat is kept (its times move with them).
constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

struct Watch {
  std::set<std::string> through;  // the names below it that watched paths go through
  bool looked_at = false;         // a folder whose own stat is kept
  std::set<std::string> looks;    // the kept stats that stand on it
};

// The names on host_path, in order; false for a path a look cannot cover ("." or "..").
bool PathNames(const std::string& host_path, std::vector<std::string>* names) {
  for (std::size_t start = 0; start <= host_path.size();) {
    std::size_t slash = host_path.find('/', start);
    if (slash == std::string::npos) slash = host_path.size();
    std::string name = host_path.substr(start, slash - start);
    if (name == "." || name == "..") return false;
    if (!name.empty()) names->push_back(std::move(name));
    start = slash + 1;
  }
  return true;
}

// What the kernel told of one folder's names while the program changed them itself.
struct Noting {
  bool active = false;
  int folder_wd = -1;
  std::map<int, std::string> path_steps;  // the watches on its path, with the name it goes through
  std::vector<std::string> names;
  bool broken = false;  // something else of the folder or its path was told, or could not be
};

struct Watcher {
  int inotify = -1;
  int mounts = -1;
  // Both of the above, so that a catch-up that finds nothing told costs one epoll_wait: it
  // looks only at a ready list, where poll would ask each file afresh.
  int ready = -1;
  std::map<int, Watch> watches;
  struct Kept {
    struct stat st;           // what the stat found
    std::uint64_t look = 0;   // which look this is: a look taken afresh gets a new number
  };
  std::unordered_map<std::string, Kept> looks;  // by host path
  std::uint64_t looks_taken = 0;
  std::vector<bool> standing;  // by look number: whether that look is still kept
  std::unordered_map<std::string, std::vector<int>> looks_watches;
  std::uint64_t catch_ups = 0;
  Noting noting;

  Watcher() {
    if (!ReuseSwitchedOn()) return;
    inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    ready = ::epoll_create1(EPOLL_CLOEXEC);
    if (inotify < 0 || mounts < 0 || ready < 0 || !Register(inotify, EPOLLIN) || !Register(mounts, EPOLLPRI)) {
      Disable();
    }
  }

  bool Register(int fd, std::uint32_t events) {
    struct epoll_event event = {};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(ready, EPOLL_CTL_ADD, fd, &event) == 0;
  }
  ~Watcher() { Disable(); }

  void Disable() {
    for (int fd : {inotify, mounts, ready}) {
      if (fd >= 0) ::close(fd);
    }
    inotify = mounts = ready = -1;
    ForgetAll();
  }

  void Forget(const std::string& path) {
    auto wds = looks_watches.find(path);
    if (wds != looks_watches.end()) {
      for (int wd : wds->second) {
        auto watch = watches.find(wd);
        if (watch != watches.end()) watch->second.looks.erase(path);
      }
      looks_watches.erase(wds);
    }
    auto kept = looks.find(path);
    if (kept == looks.end()) return;
    standing[kept->second.look] = false;
    looks.erase(kept);
  }

  void ForgetAll() {
    noting.broken = true;
    standing.assign(standing.size(), false);
    looks.clear();
    looks_watches.clear();
    for (auto& [wd, watch] : watches) watch.looks.clear();
  }

  void Changed(int wd) {
    auto watch = watches.find(wd);
    if (watch == watches.end()) return;
    std::set<std::string> standing = watch->second.looks;
    for (const std::string& path : standing) Forget(path);
  }

  bool Matters(const struct inotify_event& event) const {
    if (event.len == 0 || event.name[0] == '\0') return true;  // the watched file or folder itself
    auto watch = watches.find(event.wd);
    if (watch == watches.end()) return false;
    const bool through = watch->second.through.count(event.name) != 0;
    if ((event.mask & kNameEvents) != 0) return through || watch->second.looked_at;
    return through && (event.mask & IN_ATTRIB) != 0;  // a folder on a watched path made unsearchable
  }

  void Note(const struct inotify_event& event) {
    const bool named = event.len != 0 && event.name[0] != '\0';
    if (event.wd == noting.folder_wd) {
      if (named && (event.mask & kNameEvents) != 0) {
        noting.names.emplace_back(event.name);
      } else if (!named && (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)) != 0) {
        noting.broken = true;
      }
      return;
    }
    auto step = noting.path_steps.find(event.wd);
    if (step == noting.path_steps.end()) return;
    if (!named ? (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)) != 0 : step->second == event.name) {
      noting.broken = true;
    }
  }

  // Reads every event told so far; false when the kept stats cannot be trusted at all.
  bool Drain() {
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (int rounds = 0; rounds < 1024; ++rounds) {
      ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN;
      if (n == 0) return false;
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(at);
        at += sizeof(struct inotify_event) + event->len;
        if ((event->mask & IN_Q_OVERFLOW) != 0) return false;
        if (noting.active) Note(*event);
        if ((event->mask & IN_IGNORED) != 0) {
          Changed(event->wd);
          watches.erase(event->wd);
        } else if (Matters(*event)) {
          Changed(event->wd);
        }
      }
    }
    return false;
  }

  // Brings the kept stats up to what the kernel has told.
  void CatchUp() {
    ++catch_ups;
    struct epoll_event events[2];
    int count;
    do {
      count = ::epoll_wait(ready, events, 2, 0);
    } while (count < 0 && errno == EINTR);
    if (count == 0) return;
    if (count < 0) {
      ForgetAll();
      return;
    }
    bool told = false;
    for (int i = 0; i < count; ++i) {
      // A mount or remount anywhere: no kept look can stand for what a path now names.
      if (events[i].data.fd == mounts) ForgetAll();
      if (events[i].data.fd == inotify && (events[i].events & (EPOLLIN | EPOLLERR)) != 0) told = true;
    }
    if (told && !Drain()) ForgetAll();
  }

  int Add(const std::string& path, std::uint32_t mask) {
    return ::inotify_add_watch(inotify, path.c_str(), mask);
  }

  // Sets the watches of host_path, then stats it; false where the path cannot be covered.
  bool Look(const std::string& host_path, struct stat* st) {
    std::vector<std::string> names;
    if (!PathNames(host_path, &names)) return false;
    // A read-only mount leaves every time and mode as it was, yet no write would go: a look
    // there is not kept, so an open that must write is made for real.
    if (names.empty() || !WritableFileSystemKeepsTimes(host_path)) return false;
    std::vector<int> wds;
    std::string folder = host_path[0] == '/' ? "/" : ".";
    for (std::size_t i = 0; i < names.size(); ++i) {
      int wd = Add(folder, kFolderEvents);
      if (wd < 0) return false;
      watches[wd].through.insert(names[i]);
      wds.push_back(wd);
      folder = (folder == "." ? "" : folder == "/" ? "/" : folder + "/") + names[i];
    }
    bool is_folder = true;
    int wd = Add(host_path, kFolderEvents);
    if (wd < 0 && errno == ENOTDIR) {
      is_folder = false;
      wd = Add(host_path, kFileEvents);
    }
    if (wd < 0) return false;
    wds.push_back(wd);
    // Every watch is set: whatever this finds stays so until an event tells otherwise.
    if (::lstat(host_path.c_str(), st) != 0 || S_ISLNK(st->st_mode) || S_ISDIR(st->st_mode) != is_folder) {
      return false;
    }
    if (is_folder) watches[wd].looked_at = true;
    Forget(host_path);
    looks[host_path] = Kept{*st, ++looks_taken};
    standing.resize(looks_taken + 1);
    standing[looks_taken] = true;
    for (int each : wds) watches[each].looks.insert(host_path);
    looks_watches[host_path] = std::move(wds);
    return true;
  }
};

Watcher& TheWatcher() {
  static Watcher watcher;
  return watcher;
}

}  // namespace

std::uint64_t LatestCatchUp() { return TheWatcher().catch_ups; }

bool LookStands(std::uint64_t look) {
  const Watcher& watcher = TheWatcher();
  return look != 0 && look < watcher.standing.size() && watcher.standing[look];
}

bool LookStandsNow(std::uint64_t look) {
  Watcher& watcher = TheWatcher();
  if (watcher.inotify < 0) return false;
  watcher.CatchUp();
  return LookStands(look);
}

std::uint64_t CatchUpSince(std::uint64_t before) { return LatestCatchUp() != before ? LatestCatchUp() : 0; }

bool LookStillKept(const std::string& host_path) { return KeptLookNumberNow(host_path) != 0; }

bool LookKept(const std::string& host_path) { return KeptLookNumber(host_path) != 0; }

std::uint64_t KeptLookNumberNow(const std::string& host_path) {
  Watcher& watcher = TheWatcher();
  if (watcher.inotify < 0) return 0;
  watcher.CatchUp();
  return KeptLookNumber(host_path);
}

std::uint64_t KeptLookNumber(const std::string& host_path) {
  Watcher& watcher = TheWatcher();
  if (watcher.inotify < 0) return 0;
  auto kept = watcher.looks.find(host_path);
  return kept == watcher.looks.end() ? 0 : kept->second.look;
}

std::uint64_t BeginOwnNameChange(const std::string& host_folder) {
  Watcher& watcher = TheWatcher();
  watcher.noting = Noting{};
  if (watcher.inotify < 0 || host_folder.empty()) return 0;
  struct stat st;
  if (!WatchedStat(host_folder, &st) || !S_ISDIR(st.st_mode)) return 0;
  auto wds = watcher.looks_watches.find(host_folder);
  if (wds == watcher.looks_watches.end() || wds->second.empty()) return 0;
  // The watches were set for the path's names in order, the folder's own last.
  std::vector<std::string> names;
  if (!PathNames(host_folder, &names) || names.size() + 1 != wds->second.size()) return 0;
  Noting& noting = watcher.noting;
  noting.folder_wd = wds->second.back();
  for (std::size_t i = 0; i < names.size(); ++i) noting.path_steps[wds->second[i]] = names[i];
  noting.active = true;
  return KeptLookNumber(host_folder);
}

OwnNameChangeTold EndOwnNameChange(const std::function<bool(std::string_view)>& own) {
  Watcher& watcher = TheWatcher();
  if (!watcher.noting.active) return OwnNameChangeTold::kUntold;
  watcher.CatchUp();
  Noting noting = std::move(watcher.noting);
  watcher.noting = Noting{};
  if (noting.broken) return OwnNameChangeTold::kOthers;
  for (const std::string& name : noting.names) {
    if (!own(name)) return OwnNameChangeTold::kOthers;
  }
  return OwnNameChangeTold::kOnlyOwn;
}

bool WatchedStat(const std::string& host_path, struct stat* st, std::uint64_t shared_catch_up) {
  Watcher& watcher = TheWatcher();
  if (watcher.inotify < 0 || host_path.empty()) return ::stat(host_path.empty() ? "." : host_path.c_str(), st) == 0;
  if (shared_catch_up == 0 || shared_catch_up != watcher.catch_ups) watcher.CatchUp();
  auto kept = watcher.looks.find(host_path);
  if (kept != watcher.looks.end()) {
    *st = kept->second.st;
    return true;
  }
  if (watcher.Look(host_path, st)) return true;
  return ::stat(host_path.c_str(), st) == 0;
}

}  // namespace tolvex::platform
