#pragma once
// The only place that asks Linux about the terminal: whether an output is one, and how
// big it is.

#include <cstddef>

namespace tolvex::platform {

inline constexpr int kStdoutFd = 1;
inline constexpr int kStderrFd = 2;

struct TerminalInfo {
  bool is_terminal = false;
  int columns = 0;  // 0 when the terminal does not tell its size
  int rows = 0;
};

TerminalInfo QueryTerminal(int fd);

// True when both descriptors are one terminal device, as stdout and stderr of a run
// started by hand are.
bool SameTerminal(int fd_a, int fd_b);

}  // namespace tolvex::platform
