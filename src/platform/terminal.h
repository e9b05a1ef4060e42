#pragma once
// The only place that asks Linux about the terminal: whether an output is one, how big it
// is, and writing bytes to it with write(2) alone, so nothing waits in a stdio buffer and
// the console can be put back from a signal handler.

#include <cstddef>

namespace tolvex::platform {

inline constexpr int kStdoutFd = 1;

struct TerminalInfo {
  bool is_terminal = false;
  int columns = 0;  // 0 when the terminal does not tell its size
  int rows = 0;
};

TerminalInfo QueryTerminal(int fd);

// Writes all the bytes, retrying short writes and EINTR; gives up silently on any other
// error, since nothing the console shows is worth ending the run for. Async-signal-safe.
void WriteBytes(int fd, const char* data, std::size_t size);

}  // namespace tolvex::platform
