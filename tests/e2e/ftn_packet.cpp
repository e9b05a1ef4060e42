/*
 * Decodes a packet in one strict forward pass: the header at fixed offsets, then message after
 * message until a zero word, which must be the packet's last two bytes. One cursor carries the
 * position from the message loop through each message's fixed part and its four texts. The first
 * step that fails writes its reason to *problem and ends the read, so the caller gets the whole
 * packet or nothing. The word and fixed-field helpers check no bounds, so the size tests have to
 * come before them.
 */
#include "e2e/ftn_packet.h"

namespace tolvex::testing {
namespace {

// The packet header, type 2+.
constexpr std::size_t kPacketHeaderSize = 58;
// Offsets count from the packet's first byte. The fields are not contiguous: bytes 4 to 17, for
// one, are never read.
constexpr std::size_t kOrigNodeOffset = 0;
constexpr std::size_t kDestNodeOffset = 2;
constexpr std::size_t kPacketTypeOffset = 18;
constexpr std::size_t kOrigNetOffset = 20;
constexpr std::size_t kDestNetOffset = 22;
constexpr std::size_t kPasswordOffset = 26, kPasswordWidth = 8;
constexpr std::size_t kCapabilityOffset = 44;
constexpr std::size_t kOrigZoneOffset = 46;
constexpr std::size_t kDestZoneOffset = 48;
constexpr std::size_t kOrigPointOffset = 50;
constexpr std::size_t kDestPointOffset = 52;

// The fixed part of a packed message, from its type word; the texts follow it.
constexpr std::size_t kPackedFixedSize = 34;
// These count from the message's type word. The date closes the fixed part: 14 + 20 = 34, so the
// first text starts right after it.
constexpr std::size_t kPackedTypeOffset = 0;
constexpr std::size_t kPackedOrigNodeOffset = 2;
constexpr std::size_t kPackedDestNodeOffset = 4;
constexpr std::size_t kPackedOrigNetOffset = 6;
constexpr std::size_t kPackedDestNetOffset = 8;
constexpr std::size_t kPackedAttributeOffset = 10;
constexpr std::size_t kPackedCostOffset = 12;
constexpr std::size_t kPackedDateTimeOffset = 14, kPackedDateTimeWidth = 20;

// Widths with their NUL; the text field has none.
constexpr std::size_t kToUserNameWidth = 36;
constexpr std::size_t kFromUserNameWidth = 36;
constexpr std::size_t kSubjectWidth = 72;
constexpr std::size_t kUnbounded = std::string_view::npos;

constexpr std::uint16_t kMessageType = 2;

// Low byte first: 0x18 0x01 gives 0x0118, or 280. The casts to uint8_t keep a byte of 0x80 or more
// from being sign-extended over the other half. Both bytes must lie inside the view.
std::uint16_t Word(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

// The characters before the first NUL of a fixed field of the given width.
std::string FixedText(std::string_view bytes, std::size_t offset, std::size_t width) {
  // A field with no NUL is kept whole, so a password may fill all 8 bytes.
  std::string_view field = bytes.substr(offset, width);
  return std::string(field.substr(0, field.find('\0')));
}

// Reads one NUL-ended text of at most width bytes (its NUL counted) at *at.
bool ReadText(std::string_view bytes, std::size_t* at, std::size_t width, const char* name,
              std::string* text, std::string* problem) {
  // The search runs past width to the packet's end, so an overlong text and an unended one get
  // different reasons.
  std::size_t end = bytes.find('\0', *at);
  if (end == std::string_view::npos) {
    *problem = std::string(name) + " has no NUL before the end of the packet";
    return false;
  }
  // With width 36, 35 characters and their NUL pass; 36 characters make 37 bytes and fail.
  if (width != kUnbounded && end - *at + 1 > width) {
    *problem = std::string(name) + " is longer than " + std::to_string(width - 1) + " characters";
    return false;
  }
  *text = std::string(bytes.substr(*at, end - *at));
  *at = end + 1;
  return true;
}

PacketHeader ReadHeader(std::string_view bytes) {
  PacketHeader header;
  header.OrigNode = Word(bytes, kOrigNodeOffset);
  header.DestNode = Word(bytes, kDestNodeOffset);
  header.PacketType = Word(bytes, kPacketTypeOffset);
  header.OrigNet = Word(bytes, kOrigNetOffset);
  header.DestNet = Word(bytes, kDestNetOffset);
  header.Password = FixedText(bytes, kPasswordOffset, kPasswordWidth);
  header.Capability = Word(bytes, kCapabilityOffset);
  header.OrigZone = Word(bytes, kOrigZoneOffset);
  header.DestZone = Word(bytes, kDestZoneOffset);
  header.OrigPoint = Word(bytes, kOrigPointOffset);
  header.DestPoint = Word(bytes, kDestPointOffset);
  return header;
}

// *at must stand on a type word. On success it stands after the text's NUL, on the next type word
// or the ending zero word; on failure *message may be half filled.
bool ReadMessage(std::string_view bytes, std::size_t* at, PackedMessage* message, std::string* problem) {
  if (bytes.size() - *at < kPackedFixedSize) {
    *problem = "a packed message is cut short at byte " + std::to_string(*at);
    return false;
  }
  std::string_view fixed = bytes.substr(*at, kPackedFixedSize);
  if (Word(fixed, kPackedTypeOffset) != kMessageType) {
    *problem = "message type " + std::to_string(Word(fixed, kPackedTypeOffset)) + " at byte " +
               std::to_string(*at);
    return false;
  }
  message->OrigNode = Word(fixed, kPackedOrigNodeOffset);
  message->DestNode = Word(fixed, kPackedDestNodeOffset);
  message->OrigNet = Word(fixed, kPackedOrigNetOffset);
  message->DestNet = Word(fixed, kPackedDestNetOffset);
  message->Attribute = Word(fixed, kPackedAttributeOffset);
  message->Cost = Word(fixed, kPackedCostOffset);
  std::string_view date = fixed.substr(kPackedDateTimeOffset, kPackedDateTimeWidth);
  // Checked here because FixedText would accept a full field without a NUL.
  if (date.find('\0') == std::string_view::npos) {
    *problem = "a date field without its NUL at byte " + std::to_string(*at + kPackedDateTimeOffset);
    return false;
  }
  message->DateTime = FixedText(fixed, kPackedDateTimeOffset, kPackedDateTimeWidth);
  *at += kPackedFixedSize;
  // The texts follow each other in this order, each starting where the last ended; && stops at the
  // first failure and so keeps its reason.
  return ReadText(bytes, at, kToUserNameWidth, "the addressee's name", &message->ToUserName, problem) &&
         ReadText(bytes, at, kFromUserNameWidth, "the sender's name", &message->FromUserName, problem) &&
         ReadText(bytes, at, kSubjectWidth, "the subject", &message->Subject, problem) &&
         ReadText(bytes, at, kUnbounded, "the message text", &message->Text, problem);
}

}  // namespace

std::optional<FtnPacket> ReadFtnPacket(std::string_view bytes, std::string* problem) {
  if (bytes.size() < kPacketHeaderSize) {
    *problem = "a packet of " + std::to_string(bytes.size()) + " bytes has no whole header";
    return std::nullopt;
  }
  FtnPacket packet;
  packet.Header = ReadHeader(bytes);
  std::size_t at = kPacketHeaderSize;
  for (;;) {
    // The cursor never passes the end, since each text ends at a NUL found inside the packet, so
    // this subtraction cannot wrap.
    if (bytes.size() - at < 2) {
      *problem = "the packet has no ending zero word";
      return std::nullopt;
    }
    // A zero word right after the header is a valid packet with no messages.
    if (Word(bytes, at) == 0) break;
    PackedMessage message;
    if (!ReadMessage(bytes, &at, &message, problem)) return std::nullopt;
    packet.Messages.push_back(std::move(message));
  }
  at += 2;
  if (at != bytes.size()) {
    *problem = std::to_string(bytes.size() - at) + " bytes follow the ending zero word";
    return std::nullopt;
  }
  return packet;
}

}  // namespace tolvex::testing
