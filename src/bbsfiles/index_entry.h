#pragma once
// One file name of an area's index file; its position names the header record beside it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"

namespace tolvex {

class IndexEntry {
 public:
  static constexpr std::size_t kSize = 41;
  std::array<std::uint8_t, kSize> bytes{};

  BoundedText<40> FileName() const;
  void SetFileName(std::string_view name);
};

}  // namespace tolvex
