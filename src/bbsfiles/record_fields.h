#pragma once
// Reading and writing the fields of the BBS's on-disk records by byte offset: numbers
// little-endian, texts as a length byte followed by that many characters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/little_endian.h"

namespace tolvex::bbsfiles {

using ::tolvex::LoadI32;
using ::tolvex::LoadU16;
using ::tolvex::LoadU32;
using ::tolvex::LoadU8;
using ::tolvex::StoreI32;
using ::tolvex::StoreU16;
using ::tolvex::StoreU32;
using ::tolvex::StoreU8;

// The characters of the text at offset. The BBS never writes a length byte larger than
// the field's room, but a damaged record may: at most `room` characters are taken, so a
// field never reads into the fields behind it.
std::string_view LoadText(std::span<const std::uint8_t> record, std::size_t offset,
                          std::size_t room);

// Stores the length byte and the first `room` characters of text; the bytes behind them
// up to the end of the field keep what they held.
void StoreText(std::span<std::uint8_t> record, std::size_t offset, std::size_t room,
               std::string_view text);

}  // namespace tolvex::bbsfiles
