#pragma once
// The request log of a run: opened from TOLVEX_LOG when the run starts, and closed by
// its end line however the run ends.

#include <string>
#include <vector>

namespace tolvex {

// Opens the log TOLVEX_LOG names (a host path, or a DOS path with a drive), writes the
// start line with the arguments, and makes every exit through exit() write the end line.
// A log that cannot be opened is a warning; the run goes on without one. Unset or empty:
// no log.
void StartRequestLog(const std::vector<std::string>& args);

}  // namespace tolvex
