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

}  // namespace tolvex::platform
