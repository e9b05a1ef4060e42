#pragma once
// The failure convention: a failed operation that nothing tolerates ends the run with
// "Runtime error NNN at XXXX:XXXX." on standard output and exit status NNN, plus one
// detail line on standard error saying what failed and why.

#include <string_view>

#include "common/source_location.h"

namespace tolvex {

// The DOS error numbers the reports carry.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadPastEnd = 100,
  kWriteFault = 101,
  kFileNotOpen = 103,
  kStackOverflow = 202,
  kHeapOverflow = 203,
};

// Ends the run. detail goes to stderr after "tolvex: "; the location is derived from the
// calling site (its file and line), so each report names the place that failed.
[[noreturn]] void RuntimeError(int code, std::string_view detail,
                               SourceLocation where = SourceLocation::current());

// The "XXXX:XXXX" text for a site; exposed so tests can check its form.
void FormatErrorLocation(const SourceLocation& where, char out[10]);

// Run once, before the report is written: the console puts out its pending row and puts
// the terminal back. Must not itself end the run.
void SetRuntimeErrorHook(void (*hook)());
// Run once, after the report: what the run holds is put back (its own lines on stderr
// then follow the report's). Must not itself end the run.
void SetRuntimeErrorEndHook(void (*hook)());

// Where the report line goes: standard output, or for a run whose standard output belongs
// to the program that started it (a mailer's request processor), standard error.
void SetRuntimeErrorReportFd(int fd);

}  // namespace tolvex
