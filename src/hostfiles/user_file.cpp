#include "hostfiles/user_file.h"

namespace tolvex {

Text255 UserFilePath(const Text255& user_file_folder) {
  Text255 path = user_file_folder;
  path.Append("\\USERS.BBS");
  return path;
}

platform::IoStatus UserFile::Open(const Text255& user_file_folder) {
  return file_.Open(UserFilePath(user_file_folder).View(), UserRecord::kSize);
}

bool UserFile::AtEnd() { return file_.AtEnd(); }

UserRecord UserFile::ReadNext(SourceLocation where) {
  UserRecord record;
  file_.Read(record.bytes).OrFail(where);
  return record;
}

UserRecord UserFile::ReadAt(std::int32_t user_index, SourceLocation where) {
  file_.Seek(user_index).OrFail(where);
  return ReadNext(where);
}

platform::IoStatus UserFile::WriteAt(std::int32_t user_index, const UserRecord& record,
                                     SourceLocation where) {
  file_.Seek(user_index).OrFail(where);
  return file_.Write(record.bytes);
}

UserRecord UserFile::RaiseDownloadCounters(std::int32_t user_index, std::uint32_t kilobytes,
                                           SourceLocation where) {
  UserRecord record = ReadAt(user_index, where);
  record.RaiseDownloadCounters(kilobytes);
  WriteAt(user_index, record, where).OrFail(where);
  return record;
}

platform::IoStatus UserFile::Close() { return file_.Close(); }

}  // namespace tolvex
