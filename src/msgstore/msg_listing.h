#pragma once
// One listing of the message files of a folder, as the numbering walks it. The real one
// is a directory search; tests feed listings of their own, since a real folder's order
// cannot be chosen and the early stops depend on it.

#include <optional>
#include <string>
#include <string_view>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "platform/dir_search.h"

namespace tolvex {

// The bare names of one listing, in the order listed; none at its end.
class MsgListing {
 public:
  virtual ~MsgListing() = default;
  virtual std::optional<std::string> NextName() = 0;
};

// The regular files of the folder that match "*.MSG" in any letter case. A folder that
// cannot be listed at all (missing, bad path) lists nothing. Folders are not messages,
// whatever their names.
class FolderMsgListing final : public MsgListing {
 public:
  explicit FolderMsgListing(const Text255& folder);
  std::optional<std::string> NextName() override;

 private:
  platform::DirectorySearch search_;
  bool listing_ = false;
};

// The number a listed name stands for: the name without its last four characters (the
// dot and extension) read by ParseNumber. Values outside 0..32767, negative ones or ones
// beyond 16 bits, are no message number this system writes or can walk to, so such names
// are passed over like names that do not convert.
std::optional<MsgNumber> MsgNumberOfName(std::string_view name);

}  // namespace tolvex
