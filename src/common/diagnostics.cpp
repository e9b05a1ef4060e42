#include "common/diagnostics.h"

#include <unistd.h>

#include "common/cp437.h"
#include "common/write_fully.h"

namespace tolvex {

void WarnLine(std::string_view text) {
  std::string line = "tolvex: ";
  line.append(text);
  line.push_back('\n');
  WriteFully(STDERR_FILENO, line.data(), line.size());
}

std::string EscapeRemoteText(std::string_view text, Backslashes backslashes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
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
