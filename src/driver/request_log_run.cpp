#include "driver/request_log_run.h"

#include <cstdlib>
#include <cstring>

#include "common/diagnostics.h"
#include "common/program_version.h"
#include "common/request_log_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"

namespace tolvex {
namespace {

// A run that leaves through exit() (the normal end, or a request list that cannot be
// opened) ends its log too; the failure report and the signal path write their own end.
void EndLogAtExit() { LogRunEnd({}); }

}  // namespace

void StartRequestLog(const std::vector<std::string>& args) {
  std::string named = platform::EnvironmentValue("TOLVEX_LOG");
  if (named.empty()) return;
  platform::ResolvedPath resolved = platform::ResolveForCreate(named);
  std::string shown = EscapeRemoteText(named, Backslashes::kKept);
  if (!resolved.ok) {
    WarnLine("request log TOLVEX_LOG=" + shown + " not opened: " + resolved.reason +
             "; the run goes on without it");
    return;
  }
  if (int error = OpenRequestLog(resolved.host.c_str())) {
    WarnLine("request log TOLVEX_LOG=" + shown + " (" +
             EscapeRemoteText(platform::AbsoluteHostPath(resolved.host), Backslashes::kKept) +
             ") not opened: " + std::strerror(error) + "; the run goes on without it");
    return;
  }
  std::atexit(EndLogAtExit);
  std::string line = "start: tolvex";
  for (std::size_t i = 0; i < args.size() && i < 3; ++i) {
    line += " " + EscapeRemoteText(args[i], Backslashes::kKept);
  }
  line += " (" + std::string(kProgramTitle) + ")";
  LogLine(kLogRun, line);
}

}  // namespace tolvex
