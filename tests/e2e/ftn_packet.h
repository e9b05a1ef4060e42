#pragma once
// A FidoNet mail packet as a tosser hands it to the mailer: a 58-byte type 2+ header, then
// packed messages (a fixed part and NUL-ended texts), ended by a zero word. Read back field
// by field so the tests can see what a tosser made of the stored messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::testing {

struct PacketHeader {
  std::uint16_t OrigNode = 0;
  std::uint16_t DestNode = 0;
  std::uint16_t OrigNet = 0;
  std::uint16_t DestNet = 0;
  std::uint16_t PacketType = 0;  // 2
  std::string Password;          // up to 8 characters
  std::uint16_t Capability = 0;  // bit 0: type 2+
  std::uint16_t OrigZone = 0;
  std::uint16_t DestZone = 0;
  std::uint16_t OrigPoint = 0;
  std::uint16_t DestPoint = 0;
};

struct PackedMessage {
  std::uint16_t OrigNode = 0;
  std::uint16_t DestNode = 0;
  std::uint16_t OrigNet = 0;
  std::uint16_t DestNet = 0;
  std::uint16_t Attribute = 0;
  std::uint16_t Cost = 0;
  std::string DateTime;      // at most 19 characters
  std::string ToUserName;    // at most 35
  std::string FromUserName;  // at most 35
  std::string Subject;       // at most 71
  std::string Text;          // without its ending NUL
};

struct FtnPacket {
  PacketHeader Header;
  std::vector<PackedMessage> Messages;
};

// The packet, or nothing with the reason in *problem when the bytes are not a whole,
// well-formed type 2 packet (short header, a text without its NUL or too long, a message
// type other than 2, no ending zero word, or bytes after it).
std::optional<FtnPacket> ReadFtnPacket(std::string_view bytes, std::string* problem);

}  // namespace tolvex::testing
