#pragma once
// The check value the BBS keeps of every password: the reflected CRC-32 step with the
// polynomial 0xEDB88320 and no final inversion. Started from 0xFFFFFFFF it gives the
// complement of the usual CRC-32 of the same bytes.

#include <cstdint>
#include <string_view>

namespace tolvex {

std::uint32_t Crc32Update(std::uint32_t value, const std::uint8_t* bytes, std::uint16_t count);
std::uint32_t Crc32Update(std::uint32_t value, std::string_view bytes);

}  // namespace tolvex
