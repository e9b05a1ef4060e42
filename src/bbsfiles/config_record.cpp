#include "bbsfiles/config_record.h"

#include "bbsfiles/record_fields.h"
#include "platform/dos_file.h"

namespace tolvex {
namespace {

// Both texts lie far enough from the next field and the record's end that any length
// byte fits, so neither needs a room of its own.
constexpr std::size_t kUserFileFolderOffset = 995;
constexpr std::size_t kFileBaseFolderOffset = 3089;
constexpr std::size_t kFolderRoom = 255;

}  // namespace

Text255 ConfigRecord::UserFileFolder() const {
  return Text255::Cut(bbsfiles::LoadText(bytes, kUserFileFolderOffset, kFolderRoom));
}

Text255 ConfigRecord::FileBaseFolder() const {
  return Text255::Cut(bbsfiles::LoadText(bytes, kFileBaseFolderOffset, kFolderRoom));
}

void ConfigRecord::SetUserFileFolder(std::string_view folder) {
  bbsfiles::StoreText(bytes, kUserFileFolderOffset, kFolderRoom, folder);
}

void ConfigRecord::SetFileBaseFolder(std::string_view folder) {
  bbsfiles::StoreText(bytes, kFileBaseFolderOffset, kFolderRoom, folder);
}

Text255 ConfigFilePath(const Text255& ra_folder) {
  Text255 path = ra_folder;
  path.Append("\\CONFIG.RA");
  return path;
}

platform::IoStatus ReadConfigRecord(const Text255& ra_folder, ConfigRecord* out) {
  platform::RecordFile file;
  platform::IoStatus status = file.Open(ConfigFilePath(ra_folder).View(), ConfigRecord::kSize);
  if (!status.ok()) return status;
  status = file.Read(out->bytes);
  if (!status.ok()) return status;  // the file is closed as it goes out of scope
  return file.Close();
}

}  // namespace tolvex
