#pragma once
// One file area of FILES.RA. The whole record is kept, since the file-attach reply is
// handed a copy of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"

namespace tolvex {

class AreaRecord {
 public:
  static constexpr std::size_t kSize = 168;
  std::array<std::uint8_t, kSize> bytes{};

  BoundedText<41> AreaName() const;
  BoundedText<81> AreaPath() const;
  std::uint16_t DownloadSecurity() const;

  void SetAreaName(std::string_view name);
  void SetAreaPath(std::string_view path);
  void SetDownloadSecurity(std::uint16_t level);
};

}  // namespace tolvex
