/*
 * Gives typed access to the fields of a header record kept as raw bytes. Getters decode from the
 * byte array and setters encode straight into it, so bytes that belong to no named field survive a
 * read, change and write back.
 */
#include "bbsfiles/header_entry.h"

#include "bbsfiles/record_fields.h"

namespace tolvex {
namespace {

// Byte offsets into the 194-byte record; they fix the layout on disk, so changing one misreads
// existing files.
constexpr std::size_t kFileSizeOffset = 13;
constexpr std::size_t kTimesDownloadedOffset = 69;
constexpr std::size_t kFileFlagsOffset = 71;
// The length byte sits at 72 and the characters at 73 to 169, which gives 170 - 72 - 1 = 97.
constexpr std::size_t kFilePasswordOffset = 72;
constexpr std::size_t kDescriptionOffsetOffset = 170;
// A password length byte claiming more is cut here, short of DescriptionOffset.
constexpr std::size_t kFilePasswordRoom = kDescriptionOffsetOffset - kFilePasswordOffset - 1;

}  // namespace

std::int32_t HeaderEntry::FileSize() const { return bbsfiles::LoadI32(bytes, kFileSizeOffset); }

std::uint16_t HeaderEntry::TimesDownloaded() const {
  return bbsfiles::LoadU16(bytes, kTimesDownloadedOffset);
}

std::uint8_t HeaderEntry::FileFlags() const { return bbsfiles::LoadU8(bytes, kFileFlagsOffset); }

Text255 HeaderEntry::FilePassword() const {
  return Text255::Cut(bbsfiles::LoadText(bytes, kFilePasswordOffset, kFilePasswordRoom));
}

std::int32_t HeaderEntry::DescriptionOffset() const {
  return bbsfiles::LoadI32(bytes, kDescriptionOffsetOffset);
}

void HeaderEntry::SetFileSize(std::int32_t size) {
  bbsfiles::StoreI32(bytes, kFileSizeOffset, size);
}

void HeaderEntry::SetTimesDownloaded(std::uint16_t times) {
  bbsfiles::StoreU16(bytes, kTimesDownloadedOffset, times);
}

void HeaderEntry::SetFileFlags(std::uint8_t flags) {
  bbsfiles::StoreU8(bytes, kFileFlagsOffset, flags);
}

void HeaderEntry::SetFilePassword(std::string_view password) {
  bbsfiles::StoreText(bytes, kFilePasswordOffset, kFilePasswordRoom, password);
}

void HeaderEntry::SetDescriptionOffset(std::int32_t offset) {
  bbsfiles::StoreI32(bytes, kDescriptionOffsetOffset, offset);
}

void HeaderEntry::RaiseTimesDownloaded() {
  // The sum is an int, so 65535 gives 65536, and the cast cuts it to 0.
  SetTimesDownloaded(static_cast<std::uint16_t>(TimesDownloaded() + 1));
}

}  // namespace tolvex
