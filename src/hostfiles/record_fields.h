#pragma once
// Reading and writing the fields of the BBS's on-disk records by byte offset: numbers
// little-endian, texts as a length byte followed by that many characters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvex::hostfiles {

std::uint8_t LoadU8(std::span<const std::uint8_t> record, std::size_t offset);
std::uint16_t LoadU16(std::span<const std::uint8_t> record, std::size_t offset);
std::uint32_t LoadU32(std::span<const std::uint8_t> record, std::size_t offset);
std::int32_t LoadI32(std::span<const std::uint8_t> record, std::size_t offset);

void StoreU8(std::span<std::uint8_t> record, std::size_t offset, std::uint8_t value);
void StoreU16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value);
void StoreU32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value);
void StoreI32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value);

// The characters of the text at offset. The BBS never writes a length byte larger than
// the field's room, but a damaged record may: at most `room` characters are taken, so a
// field never reads into the fields behind it.
std::string_view LoadText(std::span<const std::uint8_t> record, std::size_t offset,
                          std::size_t room);

// Stores the length byte and the first `room` characters of text; the bytes behind them
// up to the end of the field keep what they held.
void StoreText(std::span<std::uint8_t> record, std::size_t offset, std::size_t room,
               std::string_view text);

}  // namespace tolvex::hostfiles
