#pragma once
// Runs a built program as a child with a chosen folder, environment and arguments, and
// captures what it writes and how it ended.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::testing {

struct ProgramRun {
  std::string program;                       // host path of the executable
  std::vector<std::string> args;             // without argv[0]
  std::string cwd;                           // empty: the test's own
  std::map<std::string, std::string> env;    // added to (or replacing in) the test's own
  std::vector<std::string> unset;            // removed from the environment
  std::vector<std::string> prefix;           // e.g. {"faketime", "-f", "..."}
  std::chrono::milliseconds timeout{60000};
  // Above zero: SIGKILL to the program's process group once this long has passed since it
  // was started, a run killed outright at a moment the test chose.
  std::chrono::microseconds kill_after{0};
};

struct ProgramResult {
  int exit_status = -1;   // -1 when killed by a signal or timed out
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs to the end (or the timeout, when it is killed). while_running, when given, is
// called every 50 ms with the child's pid until it returns false.
ProgramResult RunProgram(const ProgramRun& run,
                         const std::function<bool(int pid)>& while_running = nullptr);

}  // namespace tolvex::testing
