#include "replies/file_description.h"

#include "bbsfiles/file_database.h"
#include "platform/dos_file.h"

namespace tolvex {

std::optional<Text255> ReadFileDescription(const Text255& file_base_folder,
                                           const Text255& area_text,
                                           std::int32_t description_offset,
                                           SourceLocation where) {
  platform::RecordFile file;
  OpenDescriptionFile(file_base_folder, area_text.View(), description_offset, &file, where)
      .OrFail(where);
  std::optional<Text255> description;
  Text255 text;
  while (!file.AtEnd()) {
    std::uint8_t byte = 0;
    file.ReadByte(&byte).OrFail(where);
    if (byte == 0) {
      // Set only here: text that runs into the end of the file is dropped, while a NUL as the
      // first byte gives an empty description, not none.
      description = text;
      break;
    }
    // A longer description is read on to its NUL; only the first 255 bytes are kept.
    text.Append(static_cast<char>(byte));
  }
  file.Close().OrFail(where);
  return description;
}

}  // namespace tolvex
