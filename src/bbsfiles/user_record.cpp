#include "bbsfiles/user_record.h"

#include "bbsfiles/record_fields.h"

namespace tolvex {
namespace {

constexpr std::size_t kUserNameOffset = 0;
// Any length byte lies inside the record, so the name takes all it claims.
constexpr std::size_t kUserNameRoom = 255;
constexpr std::size_t kPasswordCrcOffset = 383;
constexpr std::size_t kSecurityOffset = 450;
constexpr std::size_t kDownloadCountOffset = 464;
constexpr std::size_t kDownloadKbAOffset = 472;
constexpr std::size_t kDownloadKbBOffset = 476;

}  // namespace

std::string_view UserRecord::UserName() const {
  return bbsfiles::LoadText(bytes, kUserNameOffset, kUserNameRoom);
}

std::uint32_t UserRecord::PasswordCrc() const {
  return bbsfiles::LoadU32(bytes, kPasswordCrcOffset);
}

std::uint16_t UserRecord::Security() const { return bbsfiles::LoadU16(bytes, kSecurityOffset); }

std::uint32_t UserRecord::DownloadCount() const {
  return bbsfiles::LoadU32(bytes, kDownloadCountOffset);
}

std::uint32_t UserRecord::DownloadKbA() const {
  return bbsfiles::LoadU32(bytes, kDownloadKbAOffset);
}

std::uint32_t UserRecord::DownloadKbB() const {
  return bbsfiles::LoadU32(bytes, kDownloadKbBOffset);
}

void UserRecord::SetUserName(std::string_view name) {
  bbsfiles::StoreText(bytes, kUserNameOffset, kUserNameRoom, name);
}

void UserRecord::SetPasswordCrc(std::uint32_t crc) {
  bbsfiles::StoreU32(bytes, kPasswordCrcOffset, crc);
}

void UserRecord::SetSecurity(std::uint16_t level) {
  bbsfiles::StoreU16(bytes, kSecurityOffset, level);
}

void UserRecord::SetDownloadCount(std::uint32_t count) {
  bbsfiles::StoreU32(bytes, kDownloadCountOffset, count);
}

void UserRecord::SetDownloadKbA(std::uint32_t kilobytes) {
  bbsfiles::StoreU32(bytes, kDownloadKbAOffset, kilobytes);
}

void UserRecord::SetDownloadKbB(std::uint32_t kilobytes) {
  bbsfiles::StoreU32(bytes, kDownloadKbBOffset, kilobytes);
}

void UserRecord::RaiseDownloadCounters(std::uint32_t kilobytes) {
  SetDownloadCount(DownloadCount() + 1u);
  SetDownloadKbA(DownloadKbA() + kilobytes);
  SetDownloadKbB(DownloadKbB() + kilobytes);
}

}  // namespace tolvex
