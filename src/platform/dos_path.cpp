#include "platform/dos_path.h"

#include <unistd.h>

#include <cstdlib>

#include "common/text_helpers.h"

namespace tolvex::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool StartsWithSeparator(std::string_view path) { return !path.empty() && IsSeparator(path[0]); }

std::vector<std::string> PathComponents(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) parts.emplace_back(rest.substr(start, i - start));  // empty ones skipped
      start = i + 1;
    }
  }
  return parts;
}

std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string AbsoluteHostPath(const std::string& host_path) {
  if (host_path.empty() || host_path[0] == '/') return host_path;
  char* folder = ::getcwd(nullptr, 0);
  if (folder == nullptr) return host_path;
  std::string absolute = folder;
  std::free(folder);
  std::string_view rest = host_path;
  if (rest == ".") return absolute;
  if (rest.starts_with("./")) rest.remove_prefix(2);
  return JoinHostPath(absolute, std::string(rest));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

SplitPath SplitDosPath(std::string_view dos_path) {
  std::size_t cut = 0;
  if (HasDriveLetter(dos_path)) cut = 2;
  for (std::size_t i = cut; i < dos_path.size(); ++i) {
    if (IsSeparator(dos_path[i])) cut = i + 1;
  }
  return {std::string(dos_path.substr(0, cut)), std::string(dos_path.substr(cut))};
}
}  // namespace tolvex::platform
