#pragma once
// Numbers in the DOS programs' on-disk records: little-endian, read and written by byte
// offset, never by casting a structure over the bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvex {

std::uint8_t LoadU8(std::span<const std::uint8_t> record, std::size_t offset);
std::uint16_t LoadU16(std::span<const std::uint8_t> record, std::size_t offset);
std::uint32_t LoadU32(std::span<const std::uint8_t> record, std::size_t offset);
std::int32_t LoadI32(std::span<const std::uint8_t> record, std::size_t offset);

void StoreU8(std::span<std::uint8_t> record, std::size_t offset, std::uint8_t value);
void StoreU16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value);
void StoreU32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value);
void StoreI32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value);

}  // namespace tolvex
