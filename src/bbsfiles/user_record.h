#pragma once
// One account of USERS.BBS. The whole record is kept, since it is written back with only
// its download counters changed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvex {

class UserRecord {
 public:
  static constexpr std::size_t kSize = 1016;
  std::array<std::uint8_t, kSize> bytes{};

  // All the characters its length byte claims, up to 255. Not cut to a name field's
  // room: a stored name longer than any sender name must never compare equal to one.
  std::string_view UserName() const;
  std::uint32_t PasswordCrc() const;
  std::uint16_t Security() const;
  std::uint32_t DownloadCount() const;
  std::uint32_t DownloadKbA() const;
  std::uint32_t DownloadKbB() const;

  void SetUserName(std::string_view name);
  void SetPasswordCrc(std::uint32_t crc);
  void SetSecurity(std::uint16_t level);
  void SetDownloadCount(std::uint32_t count);
  void SetDownloadKbA(std::uint32_t kilobytes);
  void SetDownloadKbB(std::uint32_t kilobytes);

  // One more file of `kilobytes`: the count by 1, both kilobyte counters by kilobytes,
  // every addition wrapping at 32 bits.
  void RaiseDownloadCounters(std::uint32_t kilobytes);
};

}  // namespace tolvex
