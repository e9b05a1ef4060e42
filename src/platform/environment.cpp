/*
 * Copies the variable's value into a string, with a null check because building a std::string from
 * null is undefined.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace tolvex::platform {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace tolvex::platform
