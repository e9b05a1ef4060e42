#include "platform/environment.h"

#include <cstdlib>

namespace tolvex::platform {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace tolvex::platform
