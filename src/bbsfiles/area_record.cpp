/*
 * Each getter decodes straight from the record's byte array and each setter encodes into it, so
 * nothing is cached and a copy of the bytes carries every change.
 */
#include "bbsfiles/area_record.h"

#include "bbsfiles/record_fields.h"

namespace tolvex {
namespace {

// A length byte claiming more than a text's room is cut to the room.
constexpr std::size_t kAreaNameOffset = 4;
// A length byte comes before the text's room: 4 + 1 + 41 = 46, where the path starts, and 46 + 1 +
// 81 = 128, where the security level starts.
constexpr std::size_t kAreaNameRoom = 41;
constexpr std::size_t kAreaPathOffset = 46;
constexpr std::size_t kAreaPathRoom = 81;
constexpr std::size_t kDownloadSecurityOffset = 128;

}  // namespace

BoundedText<41> AreaRecord::AreaName() const {
  return BoundedText<41>::Cut(bbsfiles::LoadText(bytes, kAreaNameOffset, kAreaNameRoom));
}

BoundedText<81> AreaRecord::AreaPath() const {
  return BoundedText<81>::Cut(bbsfiles::LoadText(bytes, kAreaPathOffset, kAreaPathRoom));
}

std::uint16_t AreaRecord::DownloadSecurity() const {
  return bbsfiles::LoadU16(bytes, kDownloadSecurityOffset);
}

void AreaRecord::SetAreaName(std::string_view name) {
  bbsfiles::StoreText(bytes, kAreaNameOffset, kAreaNameRoom, name);
}

void AreaRecord::SetAreaPath(std::string_view path) {
  bbsfiles::StoreText(bytes, kAreaPathOffset, kAreaPathRoom, path);
}

void AreaRecord::SetDownloadSecurity(std::uint16_t level) {
  bbsfiles::StoreU16(bytes, kDownloadSecurityOffset, level);
}

}  // namespace tolvex
