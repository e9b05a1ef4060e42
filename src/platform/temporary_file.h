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
  // kUnnamed: a file with no name at all in the folder (O_TMPFILE) that is given its final
  // name by a link; nothing is left behind by an interrupt or a crash, and the folder's
  // names change only at the link. The host path is the folder's.
  // kOwnName: a name no other program uses (ours alone), registered with the signal path
  // before the create, so an interrupt at any moment leaves nothing behind.
  // kFinalName: the final name itself, where the file system can neither link nor rename
  // without replacing; signals wait while it is created and registered, so an interrupt
  // never removes a file that another program made under that name.
  enum class Name { kUnnamed, kOwnName, kFinalName };

  TemporaryFile(std::string host_path, Name kind);
  ~TemporaryFile() { Remove(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& HostPath() const { return host_path_; }

  // Creates the file; 0, or the errno of the create (EEXIST: the name is taken; for an
  // unnamed file, any errno says the file system has none to give).
  int Create();
  // Writes every byte durably (the fault hooks see fault_host) and closes, as the fault
  // hooks see it; an unnamed file stays open for its link. Empty when all went well, else
  // the reason.
  std::string WriteSynced(std::span<const std::uint8_t> bytes, const std::string& fault_host);
  // Gives an unnamed file its name: 0 or the errno of the link.
  int LinkAs(const std::string& final_host);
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
