#pragma once
// Runs the status console into a temporary file in place of stdout, so a test can read
// back exactly the bytes a renderer put out. The console is silent again afterwards, for
// the tests that follow.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/status_console.h"

namespace tolvex::testing {

class ConsoleCapture {
 public:
  explicit ConsoleCapture(ConsoleMode mode) : file_(std::tmpfile()) {
    StartConsole(mode, file_ ? fileno(file_) : -1);
  }
  ~ConsoleCapture() {
    ResetConsoleForTest();
    if (file_) std::fclose(file_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Everything put out since the start, or since the last Take.
  std::string Take() {
    std::string all = ReadAll();
    std::string fresh = all.substr(taken_);
    taken_ = all.size();
    return fresh;
  }
  std::string All() const { return ReadAll(); }

 private:
  std::string ReadAll() const {
    std::string bytes;
    if (!file_) return bytes;
    char chunk[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = ::pread(fileno(file_), chunk, sizeof chunk, at)) > 0) {
      bytes.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
    return bytes;
  }

  std::FILE* file_;
  std::size_t taken_ = 0;
};

inline std::string Step(const std::string& text) { return std::string(kStepMarker) + text; }

// The console operations of a run that answers one request (12.MSG from Ann Smith, whose
// password matches, for README.TXT found in the area Utilities), start-up to the end of
// the scan, FinishConsole not included.
inline void PlayOneRequestRun() {
  ClearScreen();
  SetForeground(11);
  WriteText("Tolvex v2.21");
  EndLine();
  EndLine();
  SetForeground(7);
  WriteText(Step("SETUP.FD read correctly"));
  EndLine();
  MoveCursor(1, 23);
  WriteText("Current Message: ");
  // The scan reaches 12.MSG.
  MoveCursor(18, 23);
  SetForeground(14);
  WriteText("12");
  WriteText(".MSG");
  // The request.
  SetForeground(7);
  MoveCursor(1, 5);
  WriteText(Step("Request Message Parsed correctly"));
  EndLine();
  WriteText(Step("CONFIG.RA and FILES.RA read successfully"));
  EndLine();
  MoveCursor(1, 23);
  ClearToEndOfLine();
  WriteText("Current User: ");
  MoveCursor(15, 23);
  ClearToEndOfLine();
  SetForeground(14);
  WriteText("Ann Smith");
  MoveCursor(1, 23);
  ClearToEndOfLine();
  SetForeground(7);
  WriteText(Step("Password match for "));
  WriteText("Ann Smith");
  WriteText(" using Security ");
  WriteNumber(100);
  // The file search.
  MoveCursor(1, 7);
  EndLine();
  WriteText(" Current File: ");
  EndLine();
  MoveCursor(21, 8);
  ClearToEndOfLine();
  SetForeground(14);
  WriteText("README.TXT");
  SetForeground(7);
  MoveCursor(2, 9);
  WriteText("Current File Area: ");
  ClearToEndOfLine();
  SetForeground(14);
  WriteText("Utilities");
  SetForeground(7);
  // The reply.
  MoveCursor(1, 23);
  ClearToEndOfLine();
  SetForeground(12);
  WriteText(Step("Writing FileAttach Message to "));
  WriteText("Ann Smith");
  WriteText(" ... ");
  WriteText("Done!");
  // Back to the scan.
  MoveCursor(1, 23);
  ClearToEndOfLine();
  SetForeground(7);
  WriteText("Current Message: ");
}

}  // namespace tolvex::testing
