/*
 * Turns numbers into text and back and adjusts ASCII text, holding no state of its own;
 * ParseNumber reports bad input through ok instead of ending the run.
 */
#include "common/text_helpers.h"

namespace tolvex {

Text255 TwoDigitText(std::uint16_t n) {
  std::string text = std::to_string(n);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return Text255::Cut(text);
}

std::string UpperCaseText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string_view StripTrailingBackslash(std::string_view text) {
  if (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  return text;
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ParsedNumber ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return {};
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0) return {};
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiply and
      // cannot overflow 64 bits however many digits follow.
      if (value > 0xFFFFFFFFull) return {};
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Negated modulo 2^32: -$1 becomes 0xFFFFFFFF and reads as -1, just as $FFFFFFFF without a
    // sign does.
    if (negative) bits = 0u - bits;
    return {static_cast<std::int32_t>(bits), true};
  }
  if (i == text.size()) return {};
  std::int64_t value = 0;
  // The negative side reaches one further, so -2147483648 passes while 2147483648 fails.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
    if (value > limit) return {};
  }
  return {static_cast<std::int32_t>(negative ? -value : value), true};
}

std::string DecimalText(std::int64_t n) { return std::to_string(n); }

}  // namespace tolvex
