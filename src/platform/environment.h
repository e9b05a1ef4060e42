#pragma once
// What the process is given: environment variables by name (an unset one reads as
// empty) and its process ID.

#include <string>

namespace tolvex::platform {

std::string EnvironmentValue(const char* name);
// Gives the variable the value when it is unset or empty (a value the configuration file
// supplies); false when the environment already had one, which then stands.
bool SetEnvironmentValueIfUnset(const char* name, const std::string& value);
int ProcessId();

}  // namespace tolvex::platform
