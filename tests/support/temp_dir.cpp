/*
 * Gives tests real files to work on and undoes what they change. TempDir owns a fresh folder, and
 * its methods turn relative names into host paths below it. The free functions read, list and
 * inspect host paths of any origin. ScopedEnv and ScopedCwd change state shared by the whole
 * process and restore it in their destructors, so objects that touch the same variable or the
 * current folder must be nested, the last made going first.
 */
#include "support/temp_dir.h"

#include "tools/board_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvex::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvex-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy. An empty
  // TMPDIR counts as unset.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and folders made by a test must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Path(std::string_view relative) const {
  // An empty name gives the folder itself, without a trailing slash.
  return relative.empty() ? path_ : path_ + "/" + std::string(relative);
}

std::string TempDir::MakeFolder(std::string_view relative) const {
  std::string host = Path(relative);
  std::filesystem::create_directories(host);
  return host;
}

std::string TempDir::Write(std::string_view relative, std::string_view bytes) const {
  std::string host = Path(relative);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + host);
  return host;
}

std::string TempDir::Write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const {
  // The view carries its own length, so zero bytes in the data are written like the others.
  return Write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFileBytes(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + host_path);
  std::ostringstream out;
  // An empty file makes this insertion set the fail bit on out, yet str() still returns the empty
  // string, which is the right answer.
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& host_path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(host_path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& host_path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(host_path.c_str());
  if (!dir) return names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // Byte order, not number order: "10.MSG" comes before "2.MSG".
  std::sort(names.begin(), names.end());
  return names;
}

void SetMode(const std::string& host_path, unsigned mode) { ::chmod(host_path.c_str(), mode); }

unsigned ModeOf(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return 0;
  // Drops the file type bits, so a regular file's 0100644 becomes 0644. A path that cannot be
  // examined gives 0, the same as a file with no permissions.
  return st.st_mode & 07777;
}

std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) { return board::Noise(size, seed); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    // Tells a variable that was unset from one that was set to nothing. The old text is copied
    // before setenv runs, as that call may invalidate the pointer from getenv.
    had_ = true;
    old_ = old;
  }
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedCwd::ScopedCwd(const std::string& folder) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer)) old_ = buffer;
  // When this throws, the destructor does not run, and none is needed because the folder has not
  // changed.
  if (::chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
}

ScopedCwd::~ScopedCwd() {
  if (!old_.empty() && ::chdir(old_.c_str()) != 0) {
    // Nothing sensible to do in a destructor; the next test will fail loudly.
  }
}

}  // namespace tolvex::testing
