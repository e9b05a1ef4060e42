// Code page 437 shown as UTF-8.

#include "common/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace tolvex {
namespace {

// glibc's own IBM437 table, an independent reference for the upper half.
std::string ReferenceUtf8(unsigned char byte) {
  // iconv_open gives -1 cast to iconv_t when it has no such converter. An empty result stands for
  // that and for a failed conversion alike.
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  // iconv moves both pointers on as it goes, so afterwards out_at less out is the number of UTF-8
  // bytes written.
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1, out_left = sizeof out;
  std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return "";
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

TEST(Cp437, PrintableAsciiIsItself) {
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(Cp437Glyph(static_cast<unsigned char>(byte)),
              std::string(1, static_cast<char>(byte)));
  }
}

TEST(Cp437, TheUpperHalfMatchesTheSystemsCodePageTable) {
  // One byte is tried first: without the skip, a system lacking the converter would compare every
  // glyph with an empty text and fail.
  if (ReferenceUtf8(0x80).empty()) GTEST_SKIP() << "no IBM437 converter on this system";
  // The counter is an int because an unsigned char could never exceed 0xFF and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(Cp437Glyph(static_cast<unsigned char>(byte)),
              ReferenceUtf8(static_cast<unsigned char>(byte)))
        << std::hex << byte;
  }
}

TEST(Cp437, ControlBytesShowTheScreensGlyphs) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  };
  for (Case c :
       {Case{0x00, " "}, Case{0x01, "☺"}, Case{0x02, "☻"}, Case{0x03, "♥"}, Case{0x07, "•"},
        Case{0x08, "◘"}, Case{0x09, "○"}, Case{0x0A, "◙"}, Case{0x0D, "♪"}, Case{0x10, "►"},
        Case{0x13, "‼"}, Case{0x14, "¶"}, Case{0x15, "§"}, Case{0x1A, "→"}, Case{0x1B, "←"},
        Case{0x1F, "▼"}, Case{0x7F, "⌂"}}) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
  }
}

TEST(Cp437, KeyGraphicsOfTheUpperHalf) {
  EXPECT_EQ(Cp437Glyph(0xFE), "■");  // the step marker
  // A no-break space, U+00A0, not the plain blank that 0x00 shows as.
  EXPECT_EQ(Cp437Glyph(0xFF), "\u00A0");
  EXPECT_EQ(Cp437Glyph(0xC4), "─");
  EXPECT_EQ(Cp437Glyph(0xDB), "█");
  EXPECT_EQ(Cp437Glyph(0x81), "ü");
}

// Whatever a remote system puts in a name, the output holds no control byte and is valid
// UTF-8 whose every character is one cell.
TEST(Cp437, NoByteGivesAControlCharacterOrBrokenUtf8) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    ASSERT_GE(glyph.size(), 1u) << byte;
    ASSERT_LE(glyph.size(), 3u) << byte;
    auto lead = static_cast<unsigned char>(glyph[0]);
    EXPECT_TRUE(lead >= 0x20 && lead != 0x7F) << byte;
    // The lead byte tells the length: ■ is E2 96 A0, so 0xE2 asks for 3 bytes, and ü is C3 BC, so
    // 0xC3 asks for 2.
    std::size_t expected_size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(glyph.size(), expected_size) << byte;
    if (lead >= 0x80) {
      EXPECT_GE(lead, 0xC2) << byte;  // no overlong form
    }
    for (std::size_t i = 1; i < glyph.size(); ++i) {
      // A continuation byte has 10 as its top two bits: 0x96 & 0xC0 is 0x80.
      EXPECT_EQ(static_cast<unsigned char>(glyph[i]) & 0xC0, 0x80) << byte;
    }
  }
}

TEST(Cp437, TextsConvertCharacterByCharacter) {
  // The length 9 is given because the text holds a NUL, where a plain literal would end; it comes
  // out as a blank.
  EXPECT_EQ(Cp437ToUtf8(std::string(" \xFE Caf\x82\x00!", 9)), " ■ Café !");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace tolvex
