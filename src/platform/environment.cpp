#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace tolvex::platform {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool SetEnvironmentValueIfUnset(const char* name, const std::string& value) {
  const char* set = std::getenv(name);
  if (set != nullptr && *set != '\0') return false;
  return ::setenv(name, value.c_str(), 1) == 0;
}

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace tolvex::platform
