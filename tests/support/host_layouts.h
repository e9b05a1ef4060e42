#pragma once
// The host systems' file layouts as the tests know them: sizes and offsets written out as
// numbers, never taken from the program or from the board writer, so that a wrong one in
// either fails against fixtures that do not share the mistake. Texts of the BBS files are
// a length byte then the characters; those of SETUP.FD and the message header end in NUL.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::testing::layout {

namespace setup_fd {  // the mailer's set-up, one record
inline constexpr std::size_t kSize = 14699;
inline constexpr std::size_t kNetmailPath = 9477;
inline constexpr std::size_t kSemaphorePath = 9619;
inline constexpr std::size_t kPathWidth = 71;
}  // namespace setup_fd

namespace config_ra {  // the BBS's configuration, one record
inline constexpr std::size_t kSize = 6331;
inline constexpr std::size_t kUserFileFolder = 995;
inline constexpr std::size_t kFileBaseFolder = 3089;
}  // namespace config_ra

namespace files_ra {  // one file area
inline constexpr std::size_t kSize = 168;
inline constexpr std::size_t kAreaName = 4;
inline constexpr std::size_t kAreaPath = 46;
inline constexpr std::size_t kDownloadSecurity = 128;  // 16 bits
}  // namespace files_ra

namespace users_bbs {  // one account
inline constexpr std::size_t kSize = 1016;
inline constexpr std::size_t kUserName = 0;
inline constexpr std::size_t kPasswordCrc = 383;     // 32 bits
inline constexpr std::size_t kSecurity = 450;        // 16 bits
inline constexpr std::size_t kDownloadCount = 464;   // 32 bits
inline constexpr std::size_t kDownloadKbA = 472;     // 32 bits
inline constexpr std::size_t kDownloadKbB = 476;     // 32 bits
}  // namespace users_bbs

namespace fdb_idx {  // one name of an area's index
inline constexpr std::size_t kSize = 41;
inline constexpr std::size_t kFileName = 0;
}  // namespace fdb_idx

namespace fdb_hdr {  // one header record of an area's header file
inline constexpr std::size_t kSize = 194;
inline constexpr std::size_t kFileSize = 13;           // signed 32 bits
inline constexpr std::size_t kTimesDownloaded = 69;    // 16 bits
inline constexpr std::size_t kFileFlags = 71;          // 8 bits
inline constexpr std::size_t kFilePassword = 72;
inline constexpr std::size_t kDescriptionOffset = 170;  // signed 32 bits
}  // namespace fdb_hdr

namespace msg {  // a stored message's header; the body follows it
inline constexpr std::size_t kHeaderSize = 190;
inline constexpr std::size_t kFromUserName = 0, kFromUserNameWidth = 36;
inline constexpr std::size_t kToUserName = 36, kToUserNameWidth = 36;
inline constexpr std::size_t kSubject = 72, kSubjectWidth = 72;
inline constexpr std::size_t kDateTime = 144, kDateTimeWidth = 20;
// 16-bit words
inline constexpr std::size_t kTimesRead = 164, kDestNode = 166, kOrigNode = 168, kCost = 170;
inline constexpr std::size_t kOrigNet = 172, kDestNet = 174, kDestZone = 176, kOrigZone = 178;
inline constexpr std::size_t kDestPoint = 180, kOrigPoint = 182, kReplyTo = 184;
inline constexpr std::size_t kAttribute = 186, kNextReply = 188;
}  // namespace msg

using Bytes = std::vector<std::uint8_t>;

// Field writers and readers by offset, little-endian, for fixtures laid out by the table.
inline void PutU8(Bytes& record, std::size_t offset, std::uint8_t value) { record.at(offset) = value; }
inline void PutU16(Bytes& record, std::size_t offset, std::uint16_t value) {
  for (std::size_t i = 0; i < 2; ++i) record.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void PutU32(Bytes& record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void PutI32(Bytes& record, std::size_t offset, std::int32_t value) {
  PutU32(record, offset, static_cast<std::uint32_t>(value));
}
inline std::uint32_t GetU32(const Bytes& record, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(record.at(offset + i)) << (8 * i);
  return value;
}
// A length byte, then the characters; the bytes behind them are left as they are.
inline void PutLengthText(Bytes& record, std::size_t offset, std::string_view text) {
  record.at(offset) = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) record.at(offset + 1 + i) = static_cast<std::uint8_t>(text[i]);
}
// The characters, then one NUL when the field has room for it.
inline void PutNulText(Bytes& record, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && i < width; ++i) record.at(offset + i) = static_cast<std::uint8_t>(text[i]);
  if (text.size() < width) record.at(offset + text.size()) = 0;
}

// `size` bytes of `bytes` from `offset`, or fewer at its end.
inline Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
  if (offset >= bytes.size()) return {};
  std::size_t end = offset + size < bytes.size() ? offset + size : bytes.size();
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}
inline Bytes Slice(const std::string& bytes, std::size_t offset, std::size_t size) {
  return Slice(Bytes(bytes.begin(), bytes.end()), offset, size);
}

}  // namespace tolvex::testing::layout
