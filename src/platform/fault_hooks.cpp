#include "platform/fault_hooks.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/interrupts.h"

namespace tolvex::platform {

namespace {

std::uint64_t g_operations = 0;

// Reads, closes and syncs change no path and no content: they do not count.
void CountOperation(FaultOp op) {
  if (op != FaultOp::kRead && op != FaultOp::kClose && op != FaultOp::kSync && op != FaultOp::kSyncFolder) {
    ++g_operations;
  }
}

}  // namespace

std::uint64_t FileOperationCount() { return g_operations; }

void CountWaitAsOperation() { ++g_operations; }

namespace {

// The write's fault hook, then the one write loop; a short decision stores half, unsynced.
WriteFullyResult HookedWrite(std::string_view host_path, int fd, const void* data, std::size_t size,
                             std::int64_t offset, bool synced) {
  FaultDecision decision = CheckFault(FaultOp::kWrite, host_path);
  if (decision.error != 0) return {0, decision.error};
  if (DiskFullFor(fd, offset, size)) return {0, ENOSPC};
  if (decision.short_io) return WriteFully(fd, data, size / 2, offset);
  return synced ? WriteFullySynced(fd, data, size, offset) : WriteFully(fd, data, size, offset);
}

}  // namespace

WriteFullyResult WriteWithFaultHook(std::string_view host_path, int fd, const void* data,
                               std::size_t size, std::int64_t offset) {
  return HookedWrite(host_path, fd, data, size, offset, false);
}

WriteFullyResult WriteSyncedWithFaultHook(std::string_view host_path, int fd, const void* data,
                                     std::size_t size, std::int64_t offset) {
  return HookedWrite(host_path, fd, data, size, offset, true);
}

#ifndef TOLVEX_FAULT_HOOKS

FaultDecision CheckFault(FaultOp op, std::string_view) {
  CountOperation(op);
  ExitIfInterrupted();
  return {};
}
FaultDecision CheckUncountedFault(FaultOp, std::string_view, bool check_signal) {
  if (check_signal) ExitIfInterrupted();
  return {};
}
void CheckFolderSync(std::string_view) {}
bool FaultHooksAvailable() { return false; }
void NoteFileSynced(int) {}
void NoteFolderSynced(const std::string&) {}
bool DiskFullFor(int, std::int64_t, std::size_t) { return false; }
void RecordFaultChecks(std::string) {}
void AddFaultRule(FaultRule) {}
void ClearFaultRules() {}
bool ParseFaultRules(std::string_view, std::string* problem) {
  if (problem) *problem = "this build has no fault hooks";
  return false;
}

#else

namespace {

// The count belongs to the table entry, not the rule, so a newly added rule starts at 0.
struct ActiveRule {
  FaultRule rule;
  int seen = 0;
};

// A function-local static is built on first use, which lets the initialiser below add rules before
// main() without depending on initialisation order.
std::vector<ActiveRule>& Rules() {
  static std::vector<ActiveRule> rules;
  return rules;
}

std::string& RecordPath() {
  static std::string path;
  return path;
}

std::string BaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct OpName {
  const char* name;
  FaultOp op;
};
constexpr OpName kOpNames[] = {{"open", FaultOp::kOpen},   {"create", FaultOp::kCreate},
                               {"read", FaultOp::kRead},   {"write", FaultOp::kWrite},
                               {"close", FaultOp::kClose}, {"link", FaultOp::kLink},
                               {"rename", FaultOp::kRename}, {"delete", FaultOp::kDelete},
                               {"sync", FaultOp::kSync}, {"syncdir", FaultOp::kSyncFolder}};

struct ErrnoName {
  const char* name;
  int value;
};
constexpr ErrnoName kErrnoNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES},
                                     {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"EPERM", EPERM},
                                     {"EEXIST", EEXIST}, {"EROFS", EROFS},   {"EXDEV", EXDEV},
                                     {"EINVAL", EINVAL}, {"ENOTDIR", ENOTDIR}};

void TakeCrashImage();
[[noreturn]] void CrashNow();
bool& DiskFull();

constexpr ErrnoName kSignalNames[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                                      {"SIGKILL", SIGKILL}};

// Bytes written through a shared mapping, as a program that maps the file writes them.
void PokeThroughMapping(const std::string& path, long offset, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && offset >= 0 && offset + static_cast<long>(bytes.size()) <= st.st_size) {
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      std::memcpy(static_cast<char*>(map) + offset, bytes.data(), bytes.size());
      ::msync(map, static_cast<std::size_t>(st.st_size), MS_SYNC);
      ::munmap(map, static_cast<std::size_t>(st.st_size));
    }
  }
  ::close(fd);
}

void RemoveNewestMessage(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::string newest;
  struct timespec newest_time = {0, 0};
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() < 4 || fnmatch("*.msg", name.c_str(), FNM_CASEFOLD) != 0) continue;
    struct stat st;
    if (::stat((folder + "/" + name).c_str(), &st) != 0) continue;
    if (newest.empty() || st.st_mtim.tv_sec > newest_time.tv_sec ||
        (st.st_mtim.tv_sec == newest_time.tv_sec && st.st_mtim.tv_nsec > newest_time.tv_nsec)) {
      newest = name;
      newest_time = st.st_mtim;
    }
  }
  ::closedir(dir);
  if (!newest.empty()) ::unlink((folder + "/" + newest).c_str());
}

// What another program does at that moment, for races played out in a test run:
//   signal=SIGTERM         the signal, to the run itself
//   touch=PATH             an empty file created (a semaphore appears)
//   rename=FROM>TO         a file renamed (the mailer renumbers)
//   poke=PATH@OFFSET=HEX   bytes written into a file at an offset (the BBS changes a record)
//   mpoke=PATH@OFFSET=HEX  the same through a one-off shared mapping of the file
//   pokekeep=PATH@OFFSET=HEX  the same written, then the file's times put back as they were
//   mkdir=PATH             a folder made
//   remove=PATH            a file removed
//   remove-newest=FOLDER   the *.MSG of the folder modified last removed
bool ParseAction(const std::string& text, std::function<void()>* action) {
  std::size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  std::string verb = text.substr(0, equals), argument = text.substr(equals + 1);
  if (verb == "crash") {
    TakeCrashImage();
    *action = [] { CrashNow(); };
    return true;
  }
  if (verb == "fill") {
    *action = [] { DiskFull() = true; };
    return true;
  }
  if (verb == "signal") {
    for (const ErrnoName& s : kSignalNames) {
      if (argument == s.name) {
        int number = s.value;
        *action = [number] { ::raise(number); };
        return true;
      }
    }
    return false;
  }
  if (verb == "touch") {
    *action = [argument] {
      if (std::FILE* file = std::fopen(argument.c_str(), "a")) std::fclose(file);
    };
    return true;
  }
  if (verb == "rename") {
    std::size_t arrow = argument.find('>');
    if (arrow == std::string::npos) return false;
    std::string from = argument.substr(0, arrow), to = argument.substr(arrow + 1);
    *action = [from, to] { std::rename(from.c_str(), to.c_str()); };
    return true;
  }
  if (verb == "mkdir") {
    *action = [argument] { ::mkdir(argument.c_str(), 0755); };
    return true;
  }
  if (verb == "remove") {
    *action = [argument] { ::unlink(argument.c_str()); };
    return true;
  }
  if (verb == "remove-newest") {
    *action = [argument] { RemoveNewestMessage(argument); };
    return true;
  }
  if (verb == "poke" || verb == "mpoke" || verb == "pokekeep") {
    std::size_t at = argument.find('@'), is = argument.find('=', at == std::string::npos ? 0 : at);
    if (at == std::string::npos || is == std::string::npos) return false;
    std::string path = argument.substr(0, at);
    long offset = std::atol(argument.substr(at + 1, is - at - 1).c_str());
    std::string hex = argument.substr(is + 1), bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    if (verb == "mpoke") {
      *action = [path, offset, bytes] { PokeThroughMapping(path, offset, bytes); };
      return true;
    }
    const bool keep_times = verb == "pokekeep";
    *action = [path, offset, bytes, keep_times] {
      struct stat before;
      const bool stated = ::stat(path.c_str(), &before) == 0;
      if (std::FILE* file = std::fopen(path.c_str(), "r+b")) {
        std::fseek(file, offset, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      }
      if (keep_times && stated) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
      }
    };
    return true;
  }
  return false;
}


// ---- the crash simulator ----
//
// What a power cut would leave, kept as the run goes: for each folder of the tree, the
// names (and the file each stands for) that its last fsync made durable, at first those
// it had when the rules were read; for each file, the bytes its last fsync made durable,
// at first those it had then. A crash puts the tree back to exactly that.

struct FileKey {
  std::uint64_t device = 0, inode = 0;
  bool operator<(const FileKey& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

struct CrashImage {
  bool taken = false;
  std::map<std::string, std::map<std::string, FileKey>> names;  // folder -> name -> file
  std::map<FileKey, std::string> bytes;                          // file -> durable bytes
};

CrashImage& Image() {
  static CrashImage image;
  return image;
}

bool& DiskFull() {
  static bool full = false;
  return full;
}

std::string ReadAllFrom(int fd) {
  std::string bytes;
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

std::string ReadAllOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes = ReadAllFrom(fd);
  ::close(fd);
  return bytes;
}

std::string RealFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  return ::realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

// The regular files of a folder by name; its subfolders into *folders.
std::map<std::string, FileKey> ListNames(const std::string& folder, std::vector<std::string>* folders) {
  std::map<std::string, FileKey> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::lstat((folder + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (folders) folders->push_back(folder + "/" + name);
    } else if (S_ISREG(st.st_mode)) {
      names[name] = FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
  }
  ::closedir(dir);
  return names;
}

void ImageFolder(const std::string& root) {
  std::vector<std::string> pending = {RealFolder(root)};
  while (!pending.empty()) {
    std::string folder = pending.back();
    pending.pop_back();
    if (Image().names.count(folder)) continue;
    std::map<std::string, FileKey> names = ListNames(folder, &pending);
    for (const auto& [name, key] : names) {
      if (!Image().bytes.count(key)) Image().bytes[key] = ReadAllOf(folder + "/" + name);
    }
    Image().names[folder] = std::move(names);
  }
}

void TakeCrashImage() {
  if (Image().taken) return;
  Image().taken = true;
  if (const char* drive = std::getenv("TOLVEX_DRIVE_C")) ImageFolder(drive);
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) ImageFolder(cwd);
}

[[noreturn]] void CrashNow() {
  for (const auto& [folder, durable] : Image().names) {
    std::map<std::string, FileKey> now = ListNames(folder, nullptr);
    for (const auto& [name, key] : now) {
      if (!durable.count(name)) ::unlink((folder + "/" + name).c_str());
    }
    for (const auto& [name, key] : durable) {
      auto known = Image().bytes.find(key);
      const std::string bytes = known == Image().bytes.end() ? std::string() : known->second;
      std::string path = folder + "/" + name;
      auto present = now.find(name);
      const bool same_file = present != now.end() && !(present->second < key) && !(key < present->second);
      if (same_file && ReadAllOf(path) == bytes) continue;
      // The name stands for that file again, with its durable bytes (its mode kept).
      struct stat st;
      mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
      if (!same_file) ::unlink(path.c_str());
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
      if (fd < 0) continue;
      WriteFully(fd, bytes.data(), bytes.size());
      ::close(fd);
    }
  }
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);
}

const char* OpText(FaultOp op) {
  for (const OpName& known : kOpNames) {
    if (known.op == op) return known.name;
  }
  return "?";
}

// One line per check, written straight to the file (not through the hooked layer), each
// line in one write to a file opened for appending, so that nothing of it is lost when the
// run ends at the next check.
void Record(FaultOp op, const std::string& base) {
  const std::string& path = RecordPath();
  if (path.empty()) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = std::string(OpText(op)) + " " + base + "\n";
  WriteFully(fd, line.data(), line.size());
  ::close(fd);
}

// Reads the rules of the test build of the program before main() runs.
[[maybe_unused]] const bool kEnvironmentRulesRead = [] {
  // The recording path and the rules are independent: either variable works alone.
  if (const char* record = std::getenv("TOLVEX_FAULTS_RECORD")) RecordPath() = record;
  if (const char* text = std::getenv("TOLVEX_FAULTS")) {
    std::string problem;
    if (!ParseFaultRules(text, &problem)) {
      std::fprintf(stderr, "tolvex: TOLVEX_FAULTS: %s\n", problem.c_str());
      std::exit(2);
    }
  }
  return true;
}();

}  // namespace

namespace {

FaultDecision DecideFault(FaultOp op, std::string_view host_path) {
  std::string base = BaseName(host_path);
  Record(op, base);
  for (ActiveRule& active : Rules()) {
    const FaultRule& rule = active.rule;
    if ((!rule.any_op && rule.op != op) || fnmatch(rule.name.c_str(), base.c_str(), FNM_CASEFOLD) != 0) continue;
    ++active.seen;
    if (rule.nth != 0 && active.seen != rule.nth) continue;
    if (rule.action) {
      rule.action();
      ++g_operations;  // another program's part, played here: what was proved is proved again
    }
    if (rule.error != 0 || rule.short_io) return {rule.error, rule.short_io};
  }
  // A full disk has no room for a new name (a write is decided by what it needs).
  if (DiskFull() && (op == FaultOp::kCreate || op == FaultOp::kLink)) return {ENOSPC, false};
  return {};
}

}  // namespace

FaultDecision CheckFault(FaultOp op, std::string_view host_path) {
  CountOperation(op);
  ExitIfInterrupted();
  return DecideFault(op, host_path);
}

FaultDecision CheckUncountedFault(FaultOp op, std::string_view host_path, bool check_signal) {
  if (check_signal) ExitIfInterrupted();
  return DecideFault(op, host_path);
}

void CheckFolderSync(std::string_view host_folder) {
  static_cast<void>(DecideFault(FaultOp::kSyncFolder, host_folder));
}

bool DiskFullFor(int fd, std::int64_t offset, std::size_t size) {
  if (!DiskFull() || size == 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) return true;
  std::int64_t at = offset >= 0 ? offset : static_cast<std::int64_t>(st.st_size);
  return at + static_cast<std::int64_t>(size) > static_cast<std::int64_t>(st.st_blocks) * 512;
}

void NoteFileSynced(int fd) {
  if (!Image().taken) return;
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  FileKey key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // The descriptor may be open for writing only: the bytes are read through another.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  Image().bytes[key] = ReadAllOf(path);
}

void NoteFolderSynced(const std::string& host_folder) {
  if (!Image().taken) return;
  std::string folder = RealFolder(host_folder);
  std::map<std::string, FileKey> names = ListNames(folder, nullptr);
  // A file first made durable by its folder's sync alone (never synced itself) holds
  // nothing that survives but its name: what it held when it was made, nothing.
  for (const auto& [name, key] : names) Image().bytes.try_emplace(key, std::string());
  Image().names[folder] = std::move(names);
}

bool FaultHooksAvailable() { return true; }
void RecordFaultChecks(std::string host_path) { RecordPath() = std::move(host_path); }
void AddFaultRule(FaultRule rule) { Rules().push_back({std::move(rule), 0}); }
void ClearFaultRules() { Rules().clear(); }

bool ParseFaultRules(std::string_view text, std::string* problem) {
  while (!text.empty()) {
    std::size_t end = text.find(';');
    std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (item.empty()) continue;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= item.size(); ++i) {
      if (i == item.size() || item[i] == ':') {
        parts.emplace_back(item.substr(start, i - start));
        start = i + 1;
      }
    }
    if (parts.size() != 4) {
      if (problem) *problem = "rule '" + std::string(item) + "' is not op:name:nth:error";
      return false;
    }
    FaultRule rule;
    bool op_known = parts[0] == "any";
    rule.any_op = op_known;
    for (const OpName& op : kOpNames) {
      if (parts[0] == op.name) {
        rule.op = op.op;
        op_known = true;
      }
    }
    rule.name = parts[1];
    rule.nth = std::atoi(parts[2].c_str());
    if (parts[3] == "short") {
      rule.short_io = true;
    } else if (!ParseAction(parts[3], &rule.action)) {
      for (const ErrnoName& e : kErrnoNames) {
        if (parts[3] == e.name) rule.error = e.value;
      }
    }
    if (!op_known || (rule.error == 0 && !rule.short_io && !rule.action)) {
      if (problem) *problem = "rule '" + std::string(item) + "' names an unknown op or error";
      return false;
    }
    AddFaultRule(std::move(rule));
  }
  return true;
}

#endif

}  // namespace tolvex::platform
