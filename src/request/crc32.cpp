/*
 * Folds bytes into a running CRC-32 one at a time through a lookup table, so a long input may be
 * fed in pieces, each call starting from the last result.
 */
#include "request/crc32.h"

#include <array>

namespace tolvex {
namespace {

// Each entry is its index after eight shift steps: 128 becomes 1 after seven, and the eighth gives
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int step = 0; step < 8; ++step) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

// Built by the compiler: the table is a constant of the program, as the BBS's is.
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

}  // namespace

std::uint32_t Crc32Update(std::uint32_t value, const std::uint8_t* bytes, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) value = (value >> 8) ^ kTable[(value ^ bytes[i]) & 0xFF];
  return value;
}

std::uint32_t Crc32Update(std::uint32_t value, std::string_view bytes) {
  return Crc32Update(value, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                     static_cast<std::uint16_t>(bytes.size()));
}

}  // namespace tolvex
