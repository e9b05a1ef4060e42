#pragma once
// What the process is given: environment variables by name (an unset one reads as
// empty) and its process ID.

#include <string>

namespace tolvex::platform {

std::string EnvironmentValue(const char* name);
int ProcessId();

}  // namespace tolvex::platform
