#pragma once
// The console as a plain log, for output that is not a live screen (a pipe, a file, a cron
// job, a small terminal): UTF-8 lines ending in "\n", no control sequences. A row goes to
// the log when it is finished with, so a value rewritten in place on the status line
// before then is transient and leaves no line.

#include "console/console_output.h"
#include "console/screen_model.h"

namespace tolvex {

// Puts the row in the log, trailing blanks trimmed; it no longer counts as touched. A line
// end does this, so empty lines come out too.
void LogScreenRow(ScreenModel& screen, int row, ConsoleOutput& out);

// The same, only for a row touched since it was last logged that is not blank: the cursor
// leaving the row, the row being cleared from column 1, the end of the run.
void LogScreenRowIfPending(ScreenModel& screen, int row, ConsoleOutput& out);

}  // namespace tolvex
