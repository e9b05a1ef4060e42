// Preloaded into a run (LD_PRELOAD) to log which byte ranges of which regular files it
// reads, in order, so the read floor can read the same bytes of the same files again.
// The log, named by TOLVEX_BENCH_TRACE, has one line per run of consecutive bytes read
// through one open: "offset count path". Reads through read, pread and their vector forms
// are seen; reads inside the C library (stdio, the loader) and mapped files are not.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Span {
  bool seen = false;     // the fd was looked at since it was opened
  bool regular = false;  // a regular file: its reads are logged
  off_t start = 0;
  off_t end = 0;
  char path[PATH_MAX];
};

constexpr int kMaxFd = 1024;
Span spans[kMaxFd];  // zero pages until touched
int log_fd = -2;     // -2: not opened yet; -1: no log wanted
char pending[1 << 16];
std::size_t pending_length = 0;

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using ReadvFn = ssize_t (*)(int, const struct iovec*, int);
using PreadvFn = ssize_t (*)(int, const struct iovec*, int, off_t);

void FlushPending() {
  if (log_fd < 0 || pending_length == 0) return;
  std::size_t done = 0;
  while (done < pending_length) {
    ssize_t n = ::write(log_fd, pending + done, pending_length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  pending_length = 0;
}

void Emit(Span& span) {
  if (!span.regular || span.end <= span.start) return;
  if (log_fd == -2) {
    const char* name = std::getenv("TOLVEX_BENCH_TRACE");
    log_fd = name && *name ? Real<OpenFn>("open")(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (log_fd < 0) return;
  char line[PATH_MAX + 64];
  int n = std::snprintf(line, sizeof line, "%lld %lld %s\n", static_cast<long long>(span.start),
                        static_cast<long long>(span.end - span.start), span.path);
  if (n <= 0) return;
  if (pending_length + static_cast<std::size_t>(n) > sizeof pending) FlushPending();
  std::memcpy(pending + pending_length, line, static_cast<std::size_t>(n));
  pending_length += static_cast<std::size_t>(n);
  span.start = span.end;
}

void Forget(int fd) {
  if (fd < 0 || fd >= kMaxFd) return;
  Emit(spans[fd]);
  spans[fd].seen = false;
  spans[fd].regular = false;
}

void Note(int fd, off_t at, ssize_t count) {
  if (count <= 0 || fd < 0 || fd >= kMaxFd || at < 0) return;
  Span& span = spans[fd];
  if (!span.seen) {
    span.seen = true;
    struct stat st;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = ::readlink(link, span.path, sizeof span.path - 1);
    span.regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && length > 0;
    span.path[length > 0 ? length : 0] = '\0';
    span.start = span.end = at;
  }
  if (!span.regular) return;
  if (at != span.end) {
    Emit(span);
    span.start = span.end = at;
  }
  span.end += count;
}

struct FlushAtExit {
  ~FlushAtExit() {
    for (int fd = 0; fd < kMaxFd; ++fd) Emit(spans[fd]);
    FlushPending();
  }
} flush_at_exit;

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const auto real = Real<OpenFn>("open");
  int fd = real(path, flags, mode);
  Forget(fd);
  return fd;
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const auto real = Real<OpenFn>("open64");
  int fd = real(path, flags, mode);
  Forget(fd);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static const auto real = Real<OpenatFn>("openat");
  int fd = real(dir, path, flags, mode);
  Forget(fd);
  return fd;
}

int close(int fd) {
  Forget(fd);
  static const auto real = Real<CloseFn>("close");
  return real(fd);
}

ssize_t read(int fd, void* buffer, size_t size) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  static const auto real = Real<ReadFn>("read");
  ssize_t n = real(fd, buffer, size);
  Note(fd, at, n);
  return n;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t at) {
  static const auto real = Real<PreadFn>("pread");
  ssize_t n = real(fd, buffer, size, at);
  Note(fd, at, n);
  return n;
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t at) {
  static const auto real = Real<PreadFn>("pread64");
  ssize_t n = real(fd, buffer, size, at);
  Note(fd, at, n);
  return n;
}

ssize_t readv(int fd, const struct iovec* vectors, int count) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  static const auto real = Real<ReadvFn>("readv");
  ssize_t n = real(fd, vectors, count);
  Note(fd, at, n);
  return n;
}

ssize_t preadv(int fd, const struct iovec* vectors, int count, off_t at) {
  static const auto real = Real<PreadvFn>("preadv");
  ssize_t n = real(fd, vectors, count, at);
  Note(fd, at, n);
  return n;
}

}  // extern "C"
