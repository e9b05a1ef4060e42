#pragma once
// A new file this run writes before it gives the file its name: the signal path knows it
// before it exists, it is created exclusively, and it is removed exactly once, unless it
// was published under its final name.

#include <cstdint>
#include <span>
#include <string>

namespace tolvex::platform {

class TemporaryFile {
 public:
  // kOwnName: a name no other program uses (ours alone), registered with the signal path
  // before the create, so an interrupt at any moment leaves nothing behind.
  // kFinalName: the final name itself, where the file system can neither link nor rename
  // without replacing; signals wait while it is created and registered, so an interrupt
  // never removes a file that another program made under that name.
  enum class Name { kOwnName, kFinalName };

  TemporaryFile(std::string host_path, Name kind);
  ~TemporaryFile() { Remove(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& HostPath() const { return host_path_; }

  // Creates the file; 0, or the errno of the create (EEXIST: the name is taken).
  int Create();
  // Writes every byte (the fault hooks see fault_host), syncs and closes. Empty when all
  // went well, else the reason.
  std::string WriteSynced(std::span<const std::uint8_t> bytes, const std::string& fault_host);
  // The file now stands under its final name: it stays and is no longer ours to remove.
  void Published();
  // Removes the file now, once; later calls do nothing.
  void Remove();

 private:
  std::string host_path_;
  Name kind_;
  int fd_ = -1;
  bool created_ = false;
  bool done_ = false;  // removed or published
};

}  // namespace tolvex::platform
