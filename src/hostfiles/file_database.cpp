#include "hostfiles/file_database.h"

namespace tolvex {
namespace {

Text255 DatabasePath(const Text255& file_base_folder, std::string_view kind,
                     std::string_view area_text) {
  Text255 path = file_base_folder;
  path.Append("\\");
  path.Append(kind);
  path.Append("\\FDB");
  path.Append(area_text);
  path.Append(".");
  path.Append(kind);
  return path;
}

}  // namespace

Text255 IndexFilePath(const Text255& file_base_folder, std::string_view area_text) {
  return DatabasePath(file_base_folder, "IDX", area_text);
}

Text255 HeaderFilePath(const Text255& file_base_folder, std::string_view area_text) {
  return DatabasePath(file_base_folder, "HDR", area_text);
}

Text255 DescriptionFilePath(const Text255& file_base_folder, std::string_view area_text) {
  return DatabasePath(file_base_folder, "TXT", area_text);
}

// ---- index ----

platform::IoStatus IndexFile::Open(const Text255& file_base_folder, std::string_view area_text) {
  return file_.Open(IndexFilePath(file_base_folder, area_text).View(), IndexEntry::kSize);
}

bool IndexFile::AtEnd() { return file_.AtEnd(); }

IndexEntry IndexFile::ReadNext(SourceLocation where) {
  IndexEntry entry;
  file_.Read(entry.bytes).OrFail(where);
  return entry;
}

platform::IoStatus IndexFile::Close() { return file_.Close(); }

// ---- headers ----

platform::IoStatus HeaderFile::Open(const Text255& file_base_folder, std::string_view area_text) {
  return file_.Open(HeaderFilePath(file_base_folder, area_text).View(), HeaderEntry::kSize);
}

HeaderEntry HeaderFile::ReadAt(std::int32_t index_position, SourceLocation where) {
  HeaderEntry entry;
  file_.Seek(index_position).OrFail(where);
  file_.Read(entry.bytes).OrFail(where);
  return entry;
}

void HeaderFile::WriteAt(std::int32_t index_position, const HeaderEntry& entry,
                         SourceLocation where) {
  file_.Seek(index_position).OrFail(where);
  file_.Write(entry.bytes).OrFail(where);
}

platform::IoStatus HeaderFile::Close() { return file_.Close(); }

// ---- descriptions ----

platform::IoStatus OpenDescriptionFile(const Text255& file_base_folder,
                                       std::string_view area_text,
                                       std::int32_t description_offset,
                                       platform::RecordFile* file,
                                       SourceLocation where) {
  platform::IoStatus status =
      file->Open(DescriptionFilePath(file_base_folder, area_text).View(), 1);
  if (!status.ok()) return status;
  std::int64_t position = description_offset >= 0 ? description_offset : file->SizeInBytes();
  file->Seek(position).OrFail(where);
  return status;
}

}  // namespace tolvex
