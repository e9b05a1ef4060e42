#include "common/diagnostics.h"

#include <unistd.h>

#include "common/cp437.h"
#include "common/request_log.h"
#include "common/write_fully.h"

namespace tolvex {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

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
  WriteFully(STDERR_FILENO, line.data(), line.size());
  LogLine(log_flag, text);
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
