/*
 * Converts a message header between its struct and its fixed-size byte record. Both directions use
 * the same offsets and widths for the text fields and one shared table for the 16-bit words, so a
 * field is read back from where it was written. Neither reports an error: whatever bytes the
 * record holds decode to some header.
 */
#include "msgstore/msg_header.h"

#include <string_view>

#include "common/little_endian.h"

namespace tolvex {
namespace {

// Each text leaves one byte of its field for the NUL. Were a capacity larger, PutText could fill
// the field to its end and leave no NUL.
static_assert(decltype(MsgHeader::FromUserName)::kCapacity == kFromUserNameWidth - 1);
static_assert(decltype(MsgHeader::ToUserName)::kCapacity == kToUserNameWidth - 1);
static_assert(decltype(MsgHeader::Subject)::kCapacity == kSubjectWidth - 1);
static_assert(decltype(MsgHeader::DateTime)::kCapacity == kDateTimeWidth - 1);
static_assert(kNextReplyOffset + 2 == kMsgHeaderSize);

using Bytes = std::array<std::uint8_t, kMsgHeaderSize>;
using ConstBytes = std::span<const std::uint8_t, kMsgHeaderSize>;

struct WordField {
  std::size_t offset;
  std::uint16_t MsgHeader::*field;
};

// A word missing here would be encoded as 0 and skipped when decoding, with no error.
constexpr WordField kWordFields[] = {
    {kTimesReadOffset, &MsgHeader::TimesRead}, {kDestNodeOffset, &MsgHeader::DestNode},
    {kOrigNodeOffset, &MsgHeader::OrigNode},   {kCostOffset, &MsgHeader::Cost},
    {kOrigNetOffset, &MsgHeader::OrigNet},     {kDestNetOffset, &MsgHeader::DestNet},
    {kDestZoneOffset, &MsgHeader::DestZone},   {kOrigZoneOffset, &MsgHeader::OrigZone},
    {kDestPointOffset, &MsgHeader::DestPoint}, {kOrigPointOffset, &MsgHeader::OrigPoint},
    {kReplyToOffset, &MsgHeader::ReplyTo},     {kAttributeOffset, &MsgHeader::Attribute},
    {kNextReplyOffset, &MsgHeader::NextReply},
};

void PutText(Bytes& bytes, std::size_t offset, std::size_t width, std::string_view text) {
  // The capacity of each text is width - 1, so its NUL always fits.
  for (std::size_t i = 0; i < width; ++i) {
    // Bytes after the text are zeroed: in a field of width 5, "Bob" becomes B, o, b, 0, 0.
    bytes[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

// Stops at the first NUL or after width - 1 characters, so a field without a NUL loses its last
// byte but still fits the struct's text. The view points into bytes and is valid only as long as
// they are.
std::string_view GetText(ConstBytes bytes, std::size_t offset, std::size_t width) {
  const char* start = reinterpret_cast<const char*>(bytes.data() + offset);
  std::size_t length = 0;
  while (length < width - 1 && start[length] != '\0') ++length;
  return std::string_view(start, length);
}

}  // namespace

Bytes EncodeMsgHeader(const MsgHeader& header) {
  // Zeroed first so that a byte no field covers has a fixed value.
  Bytes bytes{};
  PutText(bytes, kFromUserNameOffset, kFromUserNameWidth, header.FromUserName.View());
  PutText(bytes, kToUserNameOffset, kToUserNameWidth, header.ToUserName.View());
  PutText(bytes, kSubjectOffset, kSubjectWidth, header.Subject.View());
  PutText(bytes, kDateTimeOffset, kDateTimeWidth, header.DateTime.View());
  for (const WordField& word : kWordFields) StoreU16(bytes, word.offset, header.*word.field);
  return bytes;
}

MsgHeader DecodeMsgHeader(ConstBytes bytes) {
  MsgHeader header;
  header.FromUserName.Assign(GetText(bytes, kFromUserNameOffset, kFromUserNameWidth));
  header.ToUserName.Assign(GetText(bytes, kToUserNameOffset, kToUserNameWidth));
  header.Subject.Assign(GetText(bytes, kSubjectOffset, kSubjectWidth));
  header.DateTime.Assign(GetText(bytes, kDateTimeOffset, kDateTimeWidth));
  for (const WordField& word : kWordFields) header.*word.field = LoadU16(bytes, word.offset);
  return header;
}

}  // namespace tolvex
