/*
 * Pins the byte layout shared by EncodeMsgHeader and DecodeMsgHeader: text fields ending in a NUL
 * fill bytes 0 to 163, then 16-bit words, low byte first, run to byte 189. Two tables, one for
 * words and one for texts, pair a field with its expected offset, and the tests loop over them so
 * that a failure names the field. Several tests change one field of an otherwise zero header,
 * which makes a byte landing in the wrong place visible; others start from seeded noise.
 */
#include <gtest/gtest.h>

#include <string>

#include "msgstore/msg_header.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

using Bytes = std::array<std::uint8_t, kMsgHeaderSize>;

std::string TextAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset), width);
}

// The array has no initial values, so the copy must cover it whole; that holds as long as Noise
// returns the kMsgHeaderSize bytes asked for.
Bytes NoiseHeader(std::uint32_t seed) {
  std::vector<std::uint8_t> noise = testing::Noise(kMsgHeaderSize, seed);
  Bytes bytes;
  std::copy(noise.begin(), noise.end(), bytes.begin());
  return bytes;
}

struct WordCase {
  const char* name;
  // A pointer to member lets one loop set and read whichever word the row names.
  std::uint16_t MsgHeader::*field;
  std::size_t offset;
};

// The offsets rise by two without a gap, from 164, right after the last text, to 188, whose high
// byte is at 189.
const WordCase kWords[] = {
    {"TimesRead", &MsgHeader::TimesRead, 164}, {"DestNode", &MsgHeader::DestNode, 166},
    {"OrigNode", &MsgHeader::OrigNode, 168},   {"Cost", &MsgHeader::Cost, 170},
    {"OrigNet", &MsgHeader::OrigNet, 172},     {"DestNet", &MsgHeader::DestNet, 174},
    {"DestZone", &MsgHeader::DestZone, 176},   {"OrigZone", &MsgHeader::OrigZone, 178},
    {"DestPoint", &MsgHeader::DestPoint, 180}, {"OrigPoint", &MsgHeader::OrigPoint, 182},
    {"ReplyTo", &MsgHeader::ReplyTo, 184},     {"Attribute", &MsgHeader::Attribute, 186},
    {"NextReply", &MsgHeader::NextReply, 188},
};

// The tests that set a single field and expect zeros elsewhere depend on this default.
TEST(MsgHeaderTest, ANewHeaderEncodesAsZeroBytes) {
  Bytes bytes = EncodeMsgHeader(MsgHeader());
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "offset " << i;
}

TEST(MsgHeaderTest, EachWordSitsAtItsOffsetLowByteFirst) {
  for (const WordCase& word : kWords) {
    MsgHeader header;
    // The two bytes differ and neither is zero, so a swapped or shifted word shows: Cost must put
    // 0xB2 at 170 and 0xA1 at 171.
    header.*word.field = 0xA1B2;
    Bytes bytes = EncodeMsgHeader(header);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::uint8_t expected = i == word.offset ? 0xB2 : i == word.offset + 1 ? 0xA1 : 0;
      ASSERT_EQ(bytes[i], expected) << word.name << " offset " << i;
    }
    EXPECT_EQ(DecodeMsgHeader(bytes).*word.field, 0xA1B2) << word.name;
  }
}

struct TextCase {
  const char* name;
  // Lambdas without captures convert to these pointers, so a row reaches its field without
  // spelling out the field's type.
  void (*set)(MsgHeader&, std::string_view);
  std::string (*get)(const MsgHeader&);
  std::size_t offset;
  std::size_t width;
};

const TextCase kTexts[] = {
    {"FromUserName", [](MsgHeader& h, std::string_view t) { h.FromUserName.Assign(t); },
     [](const MsgHeader& h) { return h.FromUserName.Str(); }, 0, 36},
    {"ToUserName", [](MsgHeader& h, std::string_view t) { h.ToUserName.Assign(t); },
     [](const MsgHeader& h) { return h.ToUserName.Str(); }, 36, 36},
    {"Subject", [](MsgHeader& h, std::string_view t) { h.Subject.Assign(t); },
     [](const MsgHeader& h) { return h.Subject.Str(); }, 72, 72},
    {"DateTime", [](MsgHeader& h, std::string_view t) { h.DateTime.Assign(t); },
     [](const MsgHeader& h) { return h.DateTime.Str(); }, 144, 20},
};

// For Subject, 71 letters land at 72 to 142 and the NUL at 143; the inner loop then checks that no
// part of "spill" reached a neighbour.
TEST(MsgHeaderTest, AFullTextFillsItsFieldWithTheNulLast) {
  for (const TextCase& text : kTexts) {
    MsgHeader header;
    std::string full(text.width - 1, 'x');
    text.set(header, full + "spill");  // the capacity cuts it to width - 1
    Bytes bytes = EncodeMsgHeader(header);
    EXPECT_EQ(TextAt(bytes, text.offset, text.width), full + std::string(1, '\0')) << text.name;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i < text.offset || i >= text.offset + text.width) {
        ASSERT_EQ(bytes[i], 0) << text.name << " " << i;
      }
    }
  }
}

TEST(MsgHeaderTest, AShortTextIsFollowedByZerosToTheFieldsEnd) {
  MsgHeader header;
  header.Subject.Assign("FILES");
  Bytes bytes = EncodeMsgHeader(header);
  // 5 letters and 67 zeros make up the 72 bytes.
  EXPECT_EQ(TextAt(bytes, 72, 72), "FILES" + std::string(67, '\0'));
}

TEST(MsgHeaderTest, AFieldWithoutNulReadsAsWidthLessOneAndDoesNotSpill) {
  for (const TextCase& text : kTexts) {
    // DateTime gets no 'Z' after it: 144 + 20 is 164, where the words begin.
    Bytes bytes{};
    for (std::size_t i = 0; i < text.width; ++i) {
      bytes[text.offset + i] = static_cast<std::uint8_t>('A' + i % 26);
    }
    // The next field starts with a text of its own, which must not leak into this one.
    if (text.offset + text.width < 164) bytes[text.offset + text.width] = 'Z';
    MsgHeader header = DecodeMsgHeader(bytes);
    // The last byte of the field is given up where the NUL belongs: 36 letters in FromUserName
    // read as 35.
    EXPECT_EQ(text.get(header), TextAt(bytes, text.offset, text.width - 1)) << text.name;
    // The neighbour is found by its offset; no text starts at 164, so DateTime has none to check.
    for (const TextCase& other : kTexts) {
      if (other.offset == text.offset + text.width) {
        EXPECT_EQ(other.get(header), "Z") << other.name;
      }
    }
  }
}

TEST(MsgHeaderTest, BytesAfterAFieldsNulAreIgnored) {
  Bytes bytes = NoiseHeader(5);
  // Only the first three bytes of a field are set, so noise remains behind the NUL.
  for (const TextCase& text : kTexts) {
    bytes[text.offset] = 'H';
    bytes[text.offset + 1] = 'i';
    bytes[text.offset + 2] = 0;
  }
  MsgHeader header = DecodeMsgHeader(bytes);
  for (const TextCase& text : kTexts) EXPECT_EQ(text.get(header), "Hi") << text.name;
}

TEST(MsgHeaderTest, NoiseDecodesAndEncodesToTheSameMeaning) {
  // Texts keep every byte but NUL, code page 437 letters included; words are as stored.
  Bytes bytes = NoiseHeader(9);
  MsgHeader header = DecodeMsgHeader(bytes);
  const MsgHeader copy = header;
  Bytes again = EncodeMsgHeader(header);
  EXPECT_EQ(header, copy);  // encoding leaves the header alone
  // Headers are compared here, not bytes, because noise behind a NUL is dropped in decoding and
  // comes back as zeros.
  EXPECT_EQ(DecodeMsgHeader(again), header);
  for (const WordCase& word : kWords) {
    EXPECT_EQ(again[word.offset], bytes[word.offset]) << word.name;
    EXPECT_EQ(again[word.offset + 1], bytes[word.offset + 1]) << word.name;
  }
}

TEST(MsgHeaderTest, AttributeBitsHaveTheirStoredValues) {
  // The two sums differ by 0x0010, so that bit must come from kAttrFileAttached.
  EXPECT_EQ(kAttrFileAttached | kAttrLocal | kAttrHoldForPickup, 0x0310);
  EXPECT_EQ(kAttrLocal | kAttrHoldForPickup, 0x0300);
  EXPECT_EQ(kAttrReceived, 0x0004);
  EXPECT_EQ(kAttrInTransit, 0x0020);
}

}  // namespace
}  // namespace tolvex
