#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

extern char** environ;

namespace tolvex::testing {
namespace {

std::vector<std::string> BuildEnvironment(const ProgramRun& run) {
  std::map<std::string, std::string> values;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::size_t eq = entry.find('=');
    if (eq != std::string::npos) values[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : run.unset) values.erase(name);
  // A configuration file of the machine the tests run on must not reach a run; a test
  // that wants one names it.
  values.erase("TOLVEX_CONFIG");
  for (const auto& [name, value] : run.env) values[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : values) out.push_back(name + "=" + value);
  return out;
}

// Takes one read of up to 4096 bytes and leaves the rest for the next round. End of file closes
// the stream for the caller, while EINTR and EAGAIN leave it open to be tried again.
void Drain(int fd, std::string* into, bool* open) {
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into->append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    *open = false;
  }
}

// The clock library the test runs preload keeps a shared-memory segment and a semaphore
// named by its process id, and removes them as the process exits: a run killed outright
// leaves them, and a later run given the same id then cannot start. Async-signal-safe,
// for the child between fork and exec.
void RemoveClockLeftovers(pid_t pid) {
  char digits[24];
  int count = 0;
  // The digits come out lowest first, 407 as '7', '0', '4', and are copied backwards below. The
  // count test makes zero still give one digit.
  for (unsigned long value = static_cast<unsigned long>(pid); count == 0 || value > 0; value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  for (const char* prefix : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
    char path[64];
    std::size_t at = 0;
    for (const char* c = prefix; *c; ++c) path[at++] = *c;
    for (int i = count - 1; i >= 0; --i) path[at++] = digits[i];
    path[at] = '\0';
    ::unlink(path);
  }
}

}  // namespace

ProgramResult RunProgram(const ProgramRun& run, const std::function<bool(int)>& while_running) {
  ProgramResult result;
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the new program. The copies dup2 makes on descriptors
  // 1 and 2 do not carry the flag, so they survive the exec.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argv_text = run.prefix;
  argv_text.push_back(run.program);
  argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env_text = BuildEnvironment(run);
  // These hold bare pointers into argv_text and env_text, which must not change or go away before
  // the exec. With a prefix, argv[0] is the prefix's command and the program is one of its
  // arguments.
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    // A failed chdir shows up as exit status 126 and a failed exec as 127. _exit leaves out the
    // exit handlers and the stdio flush that belong to the parent.
    if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(126);
    RemoveClockLeftovers(::getpid());  // ours now: whoever had this id before is gone
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here, so a kill that comes at once finds the group
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  bool out_open = true, err_open = true;
  const auto started = std::chrono::steady_clock::now();
  auto deadline = started + run.timeout;
  bool watching = static_cast<bool>(while_running);
  bool kill_pending = run.kill_after.count() > 0;
  const auto kill_at = started + run.kill_after;
  while (out_open || err_open) {
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::chrono::nanoseconds wait = std::chrono::milliseconds(50);
    if (kill_pending) {
      auto now = std::chrono::steady_clock::now();
      if (now >= kill_at) {
        ::kill(-pid, SIGKILL);
        kill_pending = false;
      } else {
        // Shortens the wait so the kill is not late by a whole round: with kill_after at 120 ms
        // the waits are at most 50, 50 and about 20 ms.
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::nanoseconds>(kill_at - now));
      }
    }
    struct timespec wait_spec = {static_cast<time_t>(wait.count() / 1000000000),
                                 static_cast<long>(wait.count() % 1000000000)};
    ::ppoll(fds, 2, &wait_spec, nullptr);
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) Drain(out_pipe[0], &result.out, &out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) Drain(err_pipe[0], &result.err, &err_open);
    if (watching) watching = while_running(pid);
    if (std::chrono::steady_clock::now() > deadline) {
      // The signal goes to the whole group, so a program started by a prefix command is killed
      // too. A child ended by this kill reports SIGKILL in signal and keeps exit_status at -1.
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      break;
    }
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  RemoveClockLeftovers(pid);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace tolvex::testing
