/*
 * Assembles and splits integers byte by byte with shifts, so the result depends neither on the
 * host's byte order nor on alignment. Offsets are not checked: the caller keeps offset plus width
 * within the record.
 */
#include "common/little_endian.h"

namespace tolvex {

std::uint8_t LoadU8(std::span<const std::uint8_t> record, std::size_t offset) {
  return record[offset];
}

std::uint16_t LoadU16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

std::uint32_t LoadU32(std::span<const std::uint8_t> record, std::size_t offset) {
  // Widened before the shift: a plain byte promotes to signed int, and 0x80 shifted by 24 would
  // reach its sign bit.
  return static_cast<std::uint32_t>(record[offset]) |
         (static_cast<std::uint32_t>(record[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(record[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(record[offset + 3]) << 24);
}

std::int32_t LoadI32(std::span<const std::uint8_t> record, std::size_t offset) {
  // The same 32 bits reread as signed: FF FF FF FF gives -1.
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

}  // namespace tolvex
