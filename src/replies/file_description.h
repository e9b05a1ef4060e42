#pragma once
// A file's description as the file-attach reply quotes it: the bytes of the area's TXT
// file from the file's offset up to the next NUL.

#include <cstdint>
#include <optional>

#include "common/bounded_text.h"
#include "common/source_location.h"

namespace tolvex {

// The bytes from description_offset up to the first NUL, the first 255 of them kept.
// None when the file ends before a NUL, or the offset is negative or at or past the end.
// A TXT file that cannot be opened or read ends the run; the report names the caller's
// site.
std::optional<Text255> ReadFileDescription(const Text255& file_base_folder,
                                           const Text255& area_text,
                                           std::int32_t description_offset,
                                           SourceLocation where = SourceLocation::current());

}  // namespace tolvex
