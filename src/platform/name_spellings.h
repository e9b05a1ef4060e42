#pragma once
// A name looked up in a folder regardless of letter case: from the folder's listing as the
// run's memory keeps it, else on disk, one spelling at a time for a short name.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_memory.h"

namespace tolvex::platform {

// Whether host names an entry (a link itself counts).
bool EntryExists(const std::string& host);

// The entries of host_folder that spell `name` in any letter case: the exact spelling
// first, then the others in name order.
std::vector<std::string> Spellings(const std::string& host_folder, std::string_view name, Proof proof = Proof::kNow);

}  // namespace tolvex::platform
