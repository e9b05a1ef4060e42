#pragma once
// A scoped temporary folder on the real disk, removed with everything in it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Path(std::string_view relative) const;
  // Creates the folders of relative (and relative itself).
  std::string MakeFolder(std::string_view relative) const;
  // Writes a file, creating its folders.
  std::string Write(std::string_view relative, std::string_view bytes) const;
  std::string Write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& host_path);
bool FileExists(const std::string& host_path);
// Names in a host folder, sorted; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& host_path);
void SetMode(const std::string& host_path, unsigned mode);
unsigned ModeOf(const std::string& host_path);

// Deterministic noise for the bytes a record layout leaves alone.
std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed);

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value nullptr unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Changes the current folder for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& folder);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

}  // namespace tolvex::testing
