#pragma once
// Ctrl-C, and the SIGTERM or SIGHUP a mailer event or cron sends, end the run with status
// 255. The handler only notes the signal; the run ends at the next file operation or
// while it waits (ExitIfInterrupted), where it can still put back what it holds: the
// terminal, the temporary file being written, the request being answered.

#include <string>

namespace tolvex::platform {

// restore puts the console back; at_end puts back what the run holds. Either may be null.
void InstallInterruptHandlers(void (*restore)());
void SetInterruptEndHook(void (*at_end)());

// Ends the run with 255 when a signal came and no SignalHold is in force: restore, the
// temporary file removed, a line on stderr naming the signal, at_end, then exit. Called
// before every file operation of the platform layer and by every wait.
void ExitIfInterrupted();
// True when a signal came that has not yet ended the run.
bool InterruptPending();

// The temporary file being written now, removed if the run is interrupted.
void SetTemporaryFile(const std::string& host_path);
void ClearTemporaryFile();

// Keeps a signal from ending the run while it lives, so that steps which belong together
// (a reply and its counts) are done together or not at all; a signal that came meanwhile
// takes effect when the outermost hold ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

}  // namespace tolvex::platform
