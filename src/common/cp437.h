#pragma once
// Code page 437, the character set of the DOS screen, shown as UTF-8. Control bytes have
// glyphs of their own on that screen (0x01 is a smiling face, 0x07 a bullet), and those
// glyphs are what we show: a byte from a remote system never reaches the terminal raw.

#include <string>
#include <string_view>

namespace tolvex {

// The UTF-8 of one character as the DOS screen draws it. Points into a static table, so it
// is safe in a signal handler.
std::string_view Cp437Glyph(unsigned char ch);

std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace tolvex
