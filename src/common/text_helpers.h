#pragma once
// The small text and number helpers every subsystem shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bounded_text.h"

namespace tolvex {

// The decimal text of n, with a "0" in front when it has one digit.
Text255 TwoDigitText(std::uint16_t n);

// a..z become A..Z; every other byte, code page 437 letters included, stays.
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperCaseText(std::string_view text);
template <std::size_t N>
BoundedText<N> UpperCaseText(const BoundedText<N>& text) {
  return BoundedText<N>::Cut(UpperCaseText(text.View()));
}

// Without its last character when that is a backslash; one at most per call.
std::string_view StripTrailingBackslash(std::string_view text);
template <std::size_t N>
BoundedText<N> StripTrailingBackslash(const BoundedText<N>& text) {
  return BoundedText<N>::Cut(StripTrailingBackslash(text.View()));
}

struct ParsedNumber {
  std::int32_t value = 0;
  bool ok = false;
};

// Leading blanks, an optional sign, then decimal digits or "$" and hex digits, and
// nothing after them. Decimal must fit 32 signed bits; hex takes at most 32 bits and is
// read as two's complement. A failure gives value 0.
ParsedNumber ParseNumber(std::string_view text);

// The decimal text of a signed number: a minus sign when negative, no leading zeros.
std::string DecimalText(std::int64_t n);

}  // namespace tolvex
