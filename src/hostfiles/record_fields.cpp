#include "hostfiles/record_fields.h"

#include <algorithm>

namespace tolvex::hostfiles {

std::uint8_t LoadU8(std::span<const std::uint8_t> record, std::size_t offset) {
  return record[offset];
}

std::uint16_t LoadU16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

std::uint32_t LoadU32(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::uint32_t>(record[offset]) |
         (static_cast<std::uint32_t>(record[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(record[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(record[offset + 3]) << 24);
}

std::int32_t LoadI32(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int32_t>(LoadU32(record, offset));
}

void StoreU8(std::span<std::uint8_t> record, std::size_t offset, std::uint8_t value) {
  record[offset] = value;
}

void StoreU16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void StoreU32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void StoreI32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  StoreU32(record, offset, static_cast<std::uint32_t>(value));
}

std::string_view LoadText(std::span<const std::uint8_t> record, std::size_t offset,
                          std::size_t room) {
  std::size_t length = std::min<std::size_t>(record[offset], room);
  // The record's end is a second bound: in 41 bytes with offset 0, at most 40 characters follow
  // the length byte.
  length = std::min(length, record.size() - offset - 1);
  return std::string_view(reinterpret_cast<const char*>(record.data() + offset + 1), length);
}

void StoreText(std::span<std::uint8_t> record, std::size_t offset, std::size_t room,
               std::string_view text) {
  std::size_t length = std::min({text.size(), room, std::size_t{255}});
  record[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace tolvex::hostfiles
