/*
 * Mixes start time and process ID into a first serial and prints serials in fixed width.
 */
#include "replies/msgid_serial.h"

namespace tolvex {

std::uint32_t MsgIdSeed(std::int64_t start_seconds, int process_id) {
  const std::uint32_t time_part = static_cast<std::uint32_t>(static_cast<std::uint64_t>(start_seconds));
  const std::uint32_t pid_part = static_cast<std::uint32_t>(process_id) & 0xFFFFu;
  return time_part ^ (pid_part << 16);
}

std::string SerialText(std::uint32_t serial) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Filled from the right, lowest four bits first: 0x1A2B becomes "00001a2b", its leading zeros
  // kept.
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[serial & 0xF];
    serial >>= 4;
  }
  return text;
}

}  // namespace tolvex
