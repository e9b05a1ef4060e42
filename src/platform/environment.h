#pragma once
// Environment variables by name; an unset one reads as empty.

#include <string>

namespace tolvex::platform {

std::string EnvironmentValue(const char* name);

}  // namespace tolvex::platform
