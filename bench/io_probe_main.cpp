// tolvex-bench-probe: runs a program, times it and saves its /proc/<pid>/io as it was when
// the program ended, so the bytes it read (rchar) are known exactly.
//   tolvex-bench-probe IOFILE [-u NAME | NAME=VALUE]... PROGRAM [ARG...]
// The environment is changed as env(1) would change it, in the child, so that no second
// program is started inside the timed span. The counters are read while the child is a
// zombie (waitid with WNOWAIT): it has done all its reads, and its entry in /proc is still
// there; the counters of the processes it waited for are in them (the kernel adds them when
// it reaps). IOFILE starts with a line "pid: N", the child's pid, and ends with the times:
// "wall_s:" from just before the fork to the child's end (monotonic clock), "user_s:",
// "sys_s:" and "peak_kb:" from its rusage, to the microsecond. Exits with the child's status.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The environment changes before PROGRAM, applied in order; the index of PROGRAM.
int ApplyEnvironment(int argc, char** argv) {
  int i = 2;
  while (i < argc) {
    if (std::strcmp(argv[i], "-u") == 0 && i + 1 < argc) {
      ::unsetenv(argv[i + 1]);
      i += 2;
    } else if (std::strchr(argv[i], '=') != nullptr && argv[i][0] != '=') {
      ::putenv(argv[i]);
      ++i;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tolvex-bench-probe IOFILE [-u NAME | NAME=VALUE]... PROGRAM [ARG...]\n");
    return 2;
  }
  const double start = Now();
  pid_t child = ::fork();
  if (child < 0) {
    std::perror("tolvex-bench-probe: fork");
    return 2;
  }
  if (child == 0) {
    int program = ApplyEnvironment(argc, argv);
    if (program >= argc) {
      std::fprintf(stderr, "tolvex-bench-probe: no program to run\n");
      ::_exit(2);
    }
    ::execvp(argv[program], argv + program);
    std::fprintf(stderr, "tolvex-bench-probe: %s: %s\n", argv[program], std::strerror(errno));
    ::_exit(127);
  }
  // The child's signals are its own; the probe only has to outlive it.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      std::perror("tolvex-bench-probe: waitid");
      return 2;
    }
  }
  const double wall = Now() - start;
  std::string io;
  std::string path = "/proc/" + std::to_string(child) + "/io";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) io.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "pid: %d\n%swall_s: %.6f\nuser_s: %.6f\nsys_s: %.6f\npeak_kb: %ld\n", static_cast<int>(child),
                 io.c_str(), wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss);
    std::fclose(out);
  } else {
    std::perror("tolvex-bench-probe: IOFILE");
    return 2;
  }
  if (io.empty()) {
    std::fprintf(stderr, "tolvex-bench-probe: %s could not be read\n", path.c_str());
    return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
