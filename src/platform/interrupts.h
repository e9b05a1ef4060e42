#pragma once
// Ctrl-C, and the SIGTERM or SIGHUP a mailer event or cron sends, end the run at once with
// status 255. The handler puts the terminal back and removes the temporary file that is
// being written, so nothing half written is left behind.

#include <string>

namespace tolvex::platform {

// restore runs inside the signal handler: it must be async-signal-safe.
void InstallInterruptHandlers(void (*restore)());

// The temporary file being written now, removed if the run is interrupted.
void SetTemporaryFile(const std::string& host_path);
void ClearTemporaryFile();

// Holds SIGINT, SIGTERM and SIGHUP off while it lives, so that steps which belong together
// are done together or not at all; a signal that came meanwhile takes effect when the
// outermost hold ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

}  // namespace tolvex::platform
