#pragma once
// CONFIG.RA, the BBS's configuration: one record, of which only the folders of the user
// file and of the file database are read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "platform/io_status.h"

namespace tolvex {

class ConfigRecord {
 public:
  static constexpr std::size_t kSize = 6331;
  std::array<std::uint8_t, kSize> bytes{};

  // Taken as stored: the caller appends "\USERS.BBS" or "\IDX\..." directly.
  Text255 UserFileFolder() const;
  Text255 FileBaseFolder() const;
  void SetUserFileFolder(std::string_view folder);
  void SetFileBaseFolder(std::string_view folder);
};

// ra_folder + "\CONFIG.RA"
Text255 ConfigFilePath(const Text255& ra_folder);

// Opens CONFIG.RA, reads its first record into *out and closes it. The first failure of
// the three comes back; the caller decides when the run ends for it.
platform::IoStatus ReadConfigRecord(const Text255& ra_folder, ConfigRecord* out);

}  // namespace tolvex
