#pragma once
// The run's one console: the screen model and the state of its renderer. It lives in
// static storage so the signal handler can put it out without allocating.

#include "console/screen_model.h"
#include "console/status_console.h"
#include "console/terminal_renderer.h"

namespace tolvex {

struct StatusConsoleState {
  ScreenModel screen;
  ConsoleMode mode = ConsoleMode::kSilent;
  int out_fd = -1;
  TerminalRenderState terminal;
  bool finished = false;  // the end of the run was rendered, and nothing came after it
};

extern StatusConsoleState g_status_console;

}  // namespace tolvex
