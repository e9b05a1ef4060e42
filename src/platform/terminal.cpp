#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tolvex::platform {

TerminalInfo QueryTerminal(int fd) {
  TerminalInfo info;
  if (::isatty(fd) != 1) return info;
  info.is_terminal = true;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0) {
    info.columns = size.ws_col;
    info.rows = size.ws_row;
  }
  return info;
}

}  // namespace tolvex::platform
