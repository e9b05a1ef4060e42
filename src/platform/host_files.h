#pragma once
// File operations on host paths that the program's own bookkeeping files need (a held
// request, its journal, the room reserved for its put-back), each through the fault hooks
// as every file operation of the platform layer, so that tests can fail or interrupt them:
// removing a name, looking at a name without following it, reading a symbolic link,
// reserving a file's room, appending durably, and making a folder's names durable.

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

namespace tolvex::platform {

// unlink(2); 0 or the errno. A name that is already gone is no failure (0).
int DeleteHostFile(const std::string& host_path);
// lstat(2); false when there is nothing under the name.
bool HostLinkStatus(const std::string& host_path, struct stat* status);
// readlink(2): the link's text, or empty for anything that is not a link.
std::string ReadHostLink(const std::string& host_path);
// The folder's entries made durable (fsync of the folder), so that a name just made or
// removed there survives a power loss. Failures are ignored: the names stand either way.
void SyncHostFolder(const std::string& host_folder);

// A file of ours made with room for `size` bytes allocated and made durable, so that what
// is later written into it needs no new space: created exclusively. On a failure nothing
// is left, and the step that failed is told ("create", "write" or "sync").
struct ReserveFailure {
  int error = 0;  // 0: reserved
  const char* step = "";
};
ReserveFailure ReserveHostFile(const std::string& host_path, std::int64_t size);
// Replaces the whole content of an existing file of ours with `bytes` and makes it
// durable; 0 or the errno.
int RewriteHostFile(const std::string& host_path, std::span<const std::uint8_t> bytes);

// A file written only at its end, each record made durable before the call returns.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  // Opens (creating when absent) for appending; 0 or the errno.
  int Open(const std::string& host_path, mode_t mode = 0600);
  // Appends and syncs; 0 or the errno.
  int Append(std::string_view record);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& HostPath() const { return host_path_; }

 private:
  int fd_ = -1;
  std::string host_path_;
};

}  // namespace tolvex::platform
