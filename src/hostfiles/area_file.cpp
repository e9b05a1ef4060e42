#include "hostfiles/area_file.h"

namespace tolvex {

Text255 AreaFilePath(const Text255& ra_folder) {
  Text255 path = ra_folder;
  path.Append("\\FILES.RA");
  return path;
}

platform::IoStatus AreaFile::Open(const Text255& ra_folder) {
  return file_.Open(AreaFilePath(ra_folder).View(), AreaRecord::kSize);
}

void AreaFile::Rewind(SourceLocation where) { file_.Seek(0).OrFail(where); }

bool AreaFile::AtEnd() { return file_.AtEnd(); }

AreaRecord AreaFile::ReadNext(SourceLocation where) {
  AreaRecord record;
  file_.Read(record.bytes).OrFail(where);
  return record;
}

platform::IoStatus AreaFile::Close() { return file_.Close(); }

}  // namespace tolvex
