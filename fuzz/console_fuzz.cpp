// The console on arbitrary remote text, drawn by the terminal renderer and by the log
// renderer into a memory file: the text comes out as its code page 437 glyphs, and no
// control byte reaches the output but those of the console's own sequences and line
// ends. Input: an options byte, the column, row and colour to write at, then the text.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "console/status_console.h"
#include "fuzz_support.h"

namespace tolvex::fuzz {
namespace {

int g_out = -1;

std::string Output() {
  std::string bytes;
  char chunk[4096];
  off_t at = 0;
  ssize_t n;
  while ((n = ::pread(g_out, chunk, sizeof chunk, at)) > 0) {
    bytes.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string Glyphs(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += Cp437Glyph(static_cast<unsigned char>(c));
  return out;
}

// The output with the console's own sequences taken out: ESC [ parameters letter,
// ESC D, "\n" and "\r\n". Any other control byte fails the check.
std::string WithoutConsoleSequences(std::string_view out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B && i + 1 < out.size() && out[i + 1] == 'D') {
      ++i;
    } else if (c == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      bool letter = end < out.size() && ((out[end] >= 'A' && out[end] <= 'Z') || (out[end] >= 'a' && out[end] <= 'z'));
      Check(letter, "an escape sequence of the console ends in a letter");
      i = end;
    } else if (c == '\n') {
    } else if (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
      ++i;
    } else {
      Check(!IsControl(c), "no raw control byte in the console's output");
      text += static_cast<char>(c);
    }
  }
  return text;
}

// The log of text written from (column, row) on a cleared screen: each row it fills, in
// order, its trailing blanks trimmed, blank rows left out.
std::string ExpectedLog(std::string_view text, int column) {
  std::string log;
  std::string row(static_cast<std::size_t>(column - 1), ' ');
  auto finish_row = [&] {
    std::size_t length = row.find_last_not_of(' ');
    if (length != std::string::npos) log += Glyphs(std::string_view(row).substr(0, length + 1)) + "\n";
    row.clear();
  };
  for (char c : text) {
    row += c;
    if (row.size() == 80) finish_row();
  }
  finish_row();
  return log;
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_out = ::memfd_create("tolvex-console", 0);
  if (g_out < 0) Fail("no memory file for the console");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const bool log = (data[0] & 1) != 0;
  const bool addressed = log || (data[0] & 2) != 0;  // a terminal run that never addresses flows
  const int column = data[1] % 80 + 1, row = data[2] % 25 + 1, colour = data[3] % 16;
  std::string_view text = ToView(data + 4, size - 4);
  if (::ftruncate(g_out, 0) != 0 || ::lseek(g_out, 0, SEEK_SET) != 0) Fail("cannot empty the memory file");

  tolvex::StartConsole(log ? tolvex::ConsoleMode::kLog : tolvex::ConsoleMode::kTerminal, g_out);
  if (addressed) {
    tolvex::ClearScreen();
    tolvex::MoveCursor(column, row);
  }
  tolvex::SetForeground(colour);
  std::size_t before = Output().size();
  tolvex::WriteText(text);
  std::size_t after = Output().size();
  tolvex::FinishConsole();
  std::string out = Output();
  tolvex::ResetConsoleForTest();

  WithoutConsoleSequences(out);  // the whole run's output, set-up and end included
  if (log) {
    Check(out == ExpectedLog(text, column), "the log holds the text's rows as glyphs");
  } else {
    Check(WithoutConsoleSequences(std::string_view(out).substr(before, after - before)) == Glyphs(text),
          "the terminal gets the text as its glyphs");
  }
  return 0;
}
