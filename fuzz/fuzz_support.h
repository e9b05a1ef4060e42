#pragma once
// What every fuzz target shares: a private temporary tree that the inputs' files live in,
// drive letters mapped into it and nowhere else, and checks that abort so libFuzzer
// keeps the input that broke them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"

namespace tolvex::fuzz {

using Bytes = std::vector<std::uint8_t>;

// The input as bytes and as text.
inline Bytes ToBytes(const std::uint8_t* data, std::size_t size) { return Bytes(data, data + size); }
inline std::string_view ToView(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}
inline Text255 ToText(std::string_view text) {
  Text255 out;
  out.Assign(text);
  return out;
}

// Makes a fresh folder under $TMPDIR (or /tmp), removed when the process ends normally.
// Every TOLVEX_DRIVE_* of the environment is dropped first, so no drive leads outside;
// a run-time error of the program aborts instead of exiting, so libFuzzer reports it.
// Returns the folder's absolute path.
std::string MakeFuzzRoot(const char* target_name);

// Drive letter -> host folder (created).
void MapDrive(char letter, const std::string& host_folder);

void WriteHostFile(const std::string& path, std::span<const std::uint8_t> bytes);
Bytes ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);
void MakeHostFolder(const std::string& path);
void RemoveHostFile(const std::string& path);

// Prints what failed and aborts.
[[noreturn]] void Fail(std::string_view what);
inline void Check(bool condition, std::string_view what) {
  if (!condition) Fail(what);
}

// Little-endian words read straight from bytes at a literal offset, for the checks.
inline std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
inline std::uint32_t Dword(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

}  // namespace tolvex::fuzz
