/*
 * Lists a folder's message files through a directory search and turns each name into its number.
 */
#include "msgstore/msg_listing.h"

#include <limits>

#include "common/text_helpers.h"
#include "msgstore/msg_path.h"

namespace tolvex {

FolderMsgListing::FolderMsgListing(const Text255& folder) {
  Text255 pattern = MsgFolderPrefix(folder);
  pattern.Append("*.MSG");
  listing_ = search_.Begin(pattern.View(), platform::EntryKinds::kRegularFiles);
}

std::optional<std::string> FolderMsgListing::NextName() {
  if (!listing_) return std::nullopt;
  std::optional<platform::DirEntry> entry = search_.Next();
  if (!entry) {
    // Clearing the flag keeps later calls from asking a finished search again.
    listing_ = false;
    return std::nullopt;
  }
  return std::move(entry->name);
}

std::optional<MsgNumber> MsgNumberOfName(std::string_view name) {
  // "12.MSG" leaves "12"; a name under four characters leaves nothing, so the subtraction cannot
  // wrap below zero.
  std::string_view base = name.substr(0, name.size() < 4 ? 0 : name.size() - 4);
  ParsedNumber parsed = ParseNumber(base);
  if (!parsed.ok || parsed.value < 0 || parsed.value > std::numeric_limits<MsgNumber>::max()) {
    return std::nullopt;
  }
  return static_cast<MsgNumber>(parsed.value);
}

}  // namespace tolvex
