/*
 * Reads and writes three fields in place within the raw bytes of an area record. Nothing is
 * decoded ahead or cached, so a setter shows in the next getter and the bytes no setter touches
 * stay as they were read.
 */
#include "hostfiles/area_record.h"

#include "hostfiles/record_fields.h"

namespace tolvex {
namespace {

// A length byte claiming more than a text's room is cut to the room.
constexpr std::size_t kAreaNameOffset = 4;
constexpr std::size_t kAreaNameRoom = 41;
// The name's length byte and its room of 41 fill offsets 4 to 45, so a larger room would run into
// the path here.
constexpr std::size_t kAreaPathOffset = 46;
constexpr std::size_t kAreaPathRoom = 81;
// Likewise 46 + 1 + 81 = 128: the path's room ends right before this field.
constexpr std::size_t kDownloadSecurityOffset = 128;

}  // namespace

BoundedText<41> AreaRecord::AreaName() const {
  return BoundedText<41>::Cut(hostfiles::LoadText(bytes, kAreaNameOffset, kAreaNameRoom));
}

BoundedText<81> AreaRecord::AreaPath() const {
  return BoundedText<81>::Cut(hostfiles::LoadText(bytes, kAreaPathOffset, kAreaPathRoom));
}

std::uint16_t AreaRecord::DownloadSecurity() const {
  return hostfiles::LoadU16(bytes, kDownloadSecurityOffset);
}

void AreaRecord::SetAreaName(std::string_view name) {
  hostfiles::StoreText(bytes, kAreaNameOffset, kAreaNameRoom, name);
}

void AreaRecord::SetAreaPath(std::string_view path) {
  hostfiles::StoreText(bytes, kAreaPathOffset, kAreaPathRoom, path);
}

void AreaRecord::SetDownloadSecurity(std::uint16_t level) {
  hostfiles::StoreU16(bytes, kDownloadSecurityOffset, level);
}

}  // namespace tolvex
