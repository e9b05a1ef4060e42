#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tolvex::platform {

int ReadWholeFile(const std::string& host_path, std::size_t max_bytes, std::string* bytes) {
  bytes->clear();
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
    if (bytes->size() > max_bytes) {
      error = EFBIG;
      break;
    }
  }
  ::close(fd);
  return error;
}

}  // namespace tolvex::platform
