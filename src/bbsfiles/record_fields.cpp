/*
 * Copies length-prefixed texts out of and into record bytes, cutting whatever would not fit.
 */
#include "bbsfiles/record_fields.h"

#include <algorithm>

namespace tolvex::bbsfiles {

std::string_view LoadText(std::span<const std::uint8_t> record, std::size_t offset,
                          std::size_t room) {
  std::size_t length = std::min<std::size_t>(record[offset], room);
  // Holds the text inside the record even if `room` is too large: 41 bytes at offset 0 allow 40
  // characters.
  length = std::min(length, record.size() - offset - 1);
  return std::string_view(reinterpret_cast<const char*>(record.data() + offset + 1), length);
}

void StoreText(std::span<std::uint8_t> record, std::size_t offset, std::size_t room,
               std::string_view text) {
  // A length byte can state no more than 255.
  std::size_t length = std::min({text.size(), room, std::size_t{255}});
  record[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace tolvex::bbsfiles
