#pragma once
// A stored netmail message as the FD mailer keeps it: a 190-byte header of four
// NUL-ended text fields and thirteen little-endian words, then the body text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bounded_text.h"

namespace tolvex {

// Signed 16 bits, as the DOS programs count messages; -1 stands for none.
using MsgNumber = std::int16_t;
inline constexpr MsgNumber kNoMsgNumber = -1;

// The attribute bits this program tests or sets; the others are left as found.
inline constexpr std::uint16_t kAttrReceived = 0x0004;
inline constexpr std::uint16_t kAttrFileAttached = 0x0010;
inline constexpr std::uint16_t kAttrInTransit = 0x0020;
inline constexpr std::uint16_t kAttrLocal = 0x0100;
inline constexpr std::uint16_t kAttrHoldForPickup = 0x0200;

// The header in memory, field for field; a new one is all zero.
struct MsgHeader {
  BoundedText<35> FromUserName;
  BoundedText<35> ToUserName;
  BoundedText<71> Subject;
  BoundedText<19> DateTime;
  std::uint16_t TimesRead = 0;
  std::uint16_t DestNode = 0;
  std::uint16_t OrigNode = 0;
  std::uint16_t Cost = 0;
  std::uint16_t OrigNet = 0;
  std::uint16_t DestNet = 0;
  std::uint16_t DestZone = 0;
  std::uint16_t OrigZone = 0;
  std::uint16_t DestPoint = 0;
  std::uint16_t OrigPoint = 0;
  std::uint16_t ReplyTo = 0;
  std::uint16_t Attribute = 0;
  std::uint16_t NextReply = 0;

  friend bool operator==(const MsgHeader&, const MsgHeader&) = default;
};

inline constexpr std::size_t kMsgHeaderSize = 190;

// Offsets and widths of the text fields; a field of width W holds at most W - 1 characters.
inline constexpr std::size_t kFromUserNameOffset = 0, kFromUserNameWidth = 36;
inline constexpr std::size_t kToUserNameOffset = 36, kToUserNameWidth = 36;
inline constexpr std::size_t kSubjectOffset = 72, kSubjectWidth = 72;
inline constexpr std::size_t kDateTimeOffset = 144, kDateTimeWidth = 20;

// Offsets of the words, two bytes each, low byte first.
inline constexpr std::size_t kTimesReadOffset = 164;
inline constexpr std::size_t kDestNodeOffset = 166;
inline constexpr std::size_t kOrigNodeOffset = 168;
inline constexpr std::size_t kCostOffset = 170;
inline constexpr std::size_t kOrigNetOffset = 172;
inline constexpr std::size_t kDestNetOffset = 174;
inline constexpr std::size_t kDestZoneOffset = 176;
inline constexpr std::size_t kOrigZoneOffset = 178;
inline constexpr std::size_t kDestPointOffset = 180;
inline constexpr std::size_t kOrigPointOffset = 182;
inline constexpr std::size_t kReplyToOffset = 184;
inline constexpr std::size_t kAttributeOffset = 186;
inline constexpr std::size_t kNextReplyOffset = 188;

// Each text as its characters, one NUL and zeros to the field's width; each word
// little-endian.
std::array<std::uint8_t, kMsgHeaderSize> EncodeMsgHeader(const MsgHeader& header);

// Each text is the bytes before the field's first NUL, or its first W - 1 bytes when it
// has none; nothing outside a field is looked at. Words are taken as stored.
MsgHeader DecodeMsgHeader(std::span<const std::uint8_t, kMsgHeaderSize> bytes);

}  // namespace tolvex
