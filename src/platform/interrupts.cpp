#include "platform/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "common/diagnostics.h"
#include "common/request_log_file.h"

namespace tolvex::platform {
namespace {

void (*g_restore)() = nullptr;
void (*g_at_end)() = nullptr;
volatile sig_atomic_t g_pending = 0;  // the signal that came, 0 for none
int g_hold_depth = 0;
bool g_exiting = false;
char g_temporary[PATH_MAX];
volatile sig_atomic_t g_temporary_set = 0;

void OnInterrupt(int signal_number) {
  if (g_pending == 0) g_pending = signal_number;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace

void InstallInterruptHandlers(void (*restore)()) {
  g_restore = restore;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);
  // File operations carry on where the signal caught them; waits see it at once.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
  // A log reader that went away (tolvex ... | head) must not end the run half done: the
  // console drops what it cannot write.
  ::signal(SIGPIPE, SIG_IGN);
}

void SetInterruptEndHook(void (*at_end)()) { g_at_end = at_end; }

bool InterruptPending() { return g_pending != 0; }

void ExitIfInterrupted() {
  if (g_pending == 0 || g_hold_depth > 0 || g_exiting) return;
  g_exiting = true;  // what the end does touches files too, and must not come back here
  if (g_restore) g_restore();
  if (g_temporary_set) ::unlink(g_temporary);
  g_temporary_set = 0;
  std::string ended = std::string("ended by ") + SignalName(g_pending);
  WarnLine(ended);
  if (g_at_end) g_at_end();
  LogRunEnd(ended);  // _exit skips the end line exit() would write
  ::_exit(255);
}

void SetTemporaryFile(const std::string& host_path) {
  g_temporary_set = 0;
  std::size_t n = host_path.size() < sizeof g_temporary - 1 ? host_path.size() : sizeof g_temporary - 1;
  std::memcpy(g_temporary, host_path.data(), n);
  g_temporary[n] = '\0';
  g_temporary_set = 1;
}

void ClearTemporaryFile() { g_temporary_set = 0; }

SignalHold::SignalHold() { ++g_hold_depth; }

SignalHold::~SignalHold() {
  if (--g_hold_depth == 0) ExitIfInterrupted();
}

}  // namespace tolvex::platform
