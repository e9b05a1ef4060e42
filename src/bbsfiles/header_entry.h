#pragma once
// One file's header record in an area's header file: its size, download count, flags,
// password and where its description starts. Written back whole after a delivery.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"

namespace tolvex {

class HeaderEntry {
 public:
  static constexpr std::size_t kSize = 194;
  std::array<std::uint8_t, kSize> bytes{};

  std::int32_t FileSize() const;
  std::uint16_t TimesDownloaded() const;
  std::uint8_t FileFlags() const;
  // At most 97 characters, the room up to DescriptionOffset.
  Text255 FilePassword() const;
  std::int32_t DescriptionOffset() const;

  void SetFileSize(std::int32_t size);
  void SetTimesDownloaded(std::uint16_t times);
  void SetFileFlags(std::uint8_t flags);
  void SetFilePassword(std::string_view password);
  void SetDescriptionOffset(std::int32_t offset);

  // One more delivery; 65535 wraps to 0.
  void RaiseTimesDownloaded();
};

}  // namespace tolvex
