#include "bbsfiles/index_entry.h"

#include "bbsfiles/record_fields.h"

namespace tolvex {
namespace {

// The name fills the record; a length byte claiming more is cut to the room.
constexpr std::size_t kFileNameOffset = 0;
constexpr std::size_t kFileNameRoom = 40;

}  // namespace

BoundedText<40> IndexEntry::FileName() const {
  return BoundedText<40>::Cut(bbsfiles::LoadText(bytes, kFileNameOffset, kFileNameRoom));
}

void IndexEntry::SetFileName(std::string_view name) {
  bbsfiles::StoreText(bytes, kFileNameOffset, kFileNameRoom, name);
}

}  // namespace tolvex
