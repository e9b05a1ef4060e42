#pragma once
// A program that runs beside the test, such as a server: started in a process group of its
// own with its output in a file, and ended by the test through that group's ID (the
// program's PID), so that what it forked ends with it.

#include <chrono>
#include <string>
#include <vector>

namespace tolvex::testing {

class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  ~BackgroundProgram() { Stop(); }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Starts program with args, stdin from /dev/null, stdout and stderr to output_file.
  // False when it could not be started.
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& output_file);
  // True while it runs; once it has ended, its status is kept.
  bool Running();
  int pid() const { return pid_; }
  // SIGTERM to the group, then SIGKILL when it has not ended within `grace`. Returns the
  // exit status, or -1 when it ended by a signal (or was never started).
  int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  int pid_ = -1;
  int status_ = -1;
};

// A port on 127.0.0.1 that was free a moment ago, for a server the test starts.
int FreeLoopbackPort();
// True when something listens on 127.0.0.1:port (a bind to it is refused).
bool LoopbackPortInUse(int port);

}  // namespace tolvex::testing
