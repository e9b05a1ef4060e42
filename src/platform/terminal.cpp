#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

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

void WriteBytes(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace tolvex::platform
