#include "common/diagnostics.h"

#include <unistd.h>

#include "common/cp437.h"
#include "common/request_log_file.h"
#include "common/write_fully.h"

namespace tolvex {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool g_holding = false;
char g_held[16384];
std::size_t g_held_size = 0;
unsigned long g_dropped = 0;

void HoldOrWrite(const std::string& line) {
  if (!g_holding) {
    WriteFully(STDERR_FILENO, line.data(), line.size());
  } else if (line.size() <= sizeof g_held - g_held_size) {
    // A line is held whole or not at all; after a long one is dropped, a shorter one may still
    // fit.
    for (char c : line) g_held[g_held_size++] = c;
  } else {
    ++g_dropped;
  }
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

void ReportLine(char log_flag, std::string_view text) {
  std::string line = "tolvex: ";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      AppendHexEscape(line, byte);
    } else {
      line += c;
    }
  }
  line.push_back('\n');
  HoldOrWrite(line);
  // The log gets the unescaped text, because its own formatter writes control bytes as \xNN.
  LogLine(log_flag, text);
}

void HoldStderrLines() { g_holding = true; }

void ReleaseStderrLines() {
  g_holding = false;
  WriteFully(STDERR_FILENO, g_held, g_held_size);
  g_held_size = 0;
  if (g_dropped == 0) return;
  char note[96];
  std::size_t size = 0;
  for (char c : std::string_view("tolvex: ")) note[size++] = c;
  char digits[24];
  int count = 0;
  // Digits come out lowest first, so 120 is stored as 0, 2, 1 and read back from the end. Even
  // with 20 digits the note takes 81 of its 96 bytes.
  for (unsigned long n = g_dropped; count == 0 || n > 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
  while (count > 0) note[size++] = digits[--count];
  for (char c : std::string_view(" more lines not shown here; the request log has them\n")) note[size++] = c;
  g_dropped = 0;
  WriteFully(STDERR_FILENO, note, size);
}

void WarnLine(std::string_view text) { ReportLine(kLogWarning, text); }

std::string EscapeRemoteText(std::string_view text, Backslashes backslashes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      AppendHexEscape(out, byte);
    } else if (byte >= 0x80) {
      out += Cp437Glyph(byte);
    } else if (c == '\\' && backslashes == Backslashes::kDoubled) {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tolvex
