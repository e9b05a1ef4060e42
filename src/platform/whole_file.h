#pragma once
// A small text file of the host read whole: the program's own configuration file, which
// is named by a host path and read once before anything else.

#include <cstddef>
#include <string>

namespace tolvex::platform {

// The file's bytes into *bytes. 0 when it was read whole, else the errno of what failed
// (EFBIG for a file of more than max_bytes).
int ReadWholeFile(const std::string& host_path, std::size_t max_bytes, std::string* bytes);

}  // namespace tolvex::platform
