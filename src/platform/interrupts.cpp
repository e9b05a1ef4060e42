#include "platform/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace tolvex::platform {
namespace {

void (*g_restore)() = nullptr;
int g_hold_depth = 0;
sigset_t g_held_before;
char g_temporary[PATH_MAX];
volatile sig_atomic_t g_temporary_set = 0;

void OnInterrupt(int) {
  if (g_restore) g_restore();
  if (g_temporary_set) ::unlink(g_temporary);
  ::_exit(255);
}

}  // namespace

void InstallInterruptHandlers(void (*restore)()) {
  g_restore = restore;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);  // one handler at a time: a second signal waits
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
  // A log reader that went away (tolvex ... | head) must not end the run half done: the
  // console drops what it cannot write.
  ::signal(SIGPIPE, SIG_IGN);
}

void SetTemporaryFile(const std::string& host_path) {
  g_temporary_set = 0;
  std::size_t n = host_path.size() < sizeof g_temporary - 1 ? host_path.size() : sizeof g_temporary - 1;
  std::memcpy(g_temporary, host_path.data(), n);
  g_temporary[n] = '\0';
  g_temporary_set = 1;
}

void ClearTemporaryFile() { g_temporary_set = 0; }

SignalHold::SignalHold() {
  if (g_hold_depth++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
  ::sigprocmask(SIG_BLOCK, &held, &g_held_before);
}

SignalHold::~SignalHold() {
  if (--g_hold_depth > 0) return;
  ::sigprocmask(SIG_SETMASK, &g_held_before, nullptr);
}

}  // namespace tolvex::platform
