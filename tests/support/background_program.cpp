#include "support/background_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <thread>

namespace tolvex::testing {

bool BackgroundProgram::Start(const std::string& program, const std::vector<std::string>& args,
                              const std::string& output_file) {
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::setpgid(0, 0);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also from here, so the group exists before any signal is sent
  pid_ = pid;
  status_ = -1;
  return true;
}

bool BackgroundProgram::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  status_ = (done == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

int BackgroundProgram::Stop(std::chrono::milliseconds grace) {
  if (pid_ < 0) return status_;
  const pid_t group = pid_;
  ::kill(-group, SIGTERM);
  // Waited for without reaping: while the leader is unreaped its ID cannot be reused, so
  // the group signals below reach only what it started.
  auto ended = [group](int options) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(group), &info, WEXITED | WNOWAIT | options) == 0 && info.si_pid == group;
  };
  const auto deadline = std::chrono::steady_clock::now() + grace;
  bool done = ended(WNOHANG);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    done = ended(WNOHANG);
  }
  if (!done) {
    ::kill(-group, SIGKILL);
    ended(0);
  }
  ::kill(-group, SIGKILL);  // whatever it forked and left behind
  int status = 0;
  ::waitpid(group, &status, 0);
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The lowest port the system hands out for outgoing connections (32768 by default).
int LowestEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  return range >> low && low > 2048 ? low : 32768;
}

}  // namespace

// Below the ephemeral range: a port the system itself hands out could go to any process's
// outgoing connection between this pick and the server's bind (binkd once lost its port so,
// with the suite running in parallel). Random, so that tests picking at once rarely meet.
int FreeLoopbackPort() {
  const int high = LowestEphemeralPort() - 1;
  const int low = high - 10000 > 1024 ? high - 10000 : 1025;
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> port_in(low, high);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = port_in(pick);
    if (!LoopbackPortInUse(port)) return port;
  }
  return -1;
}

bool LoopbackPortInUse(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = Loopback(port);
  bool in_use = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return in_use;
}

}  // namespace tolvex::testing
