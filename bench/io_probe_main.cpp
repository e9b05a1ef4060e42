// tolvex-bench-probe: runs a program and saves its /proc/<pid>/io as it was when the
// program ended, so the bytes it read (rchar) are known exactly.
//   tolvex-bench-probe IOFILE PROGRAM [ARG...]
// The counters are read while the child is a zombie (waitid with WNOWAIT): it has done
// all its reads, and its entry in /proc is still there; the counters of the processes it
// waited for are in them (the kernel adds them when it reaps). IOFILE starts with a line
// "pid: N", the child's pid. Exits with the child's status.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tolvex-bench-probe IOFILE PROGRAM [ARG...]\n");
    return 2;
  }
  pid_t child = ::fork();
  if (child < 0) {
    std::perror("tolvex-bench-probe: fork");
    return 2;
  }
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "tolvex-bench-probe: %s: %s\n", argv[2], std::strerror(errno));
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
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "pid: %d\n%s", static_cast<int>(child), io.c_str());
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
