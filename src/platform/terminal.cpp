/*
 * Answers questions about terminals from the descriptors alone, keeping no state.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex::platform {

TerminalInfo QueryTerminal(int fd) {
  TerminalInfo info;
  // Not a terminal: the defaults go back, with both sizes 0.
  if (::isatty(fd) != 1) return info;
  info.is_terminal = true;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0) {
    info.columns = size.ws_col;
    info.rows = size.ws_row;
  }
  return info;
}

bool SameTerminal(int fd_a, int fd_b) {
  struct stat a, b;
  if (::isatty(fd_a) != 1 || ::isatty(fd_b) != 1) return false;
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  // st_rdev identifies the terminal device itself, so descriptors opened separately on it still
  // match.
  return a.st_rdev == b.st_rdev;
}

}  // namespace tolvex::platform
