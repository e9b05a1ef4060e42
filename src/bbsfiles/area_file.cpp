#include "bbsfiles/area_file.h"

#include <algorithm>

#include "platform/run_memory.h"

namespace tolvex {

Text255 AreaFilePath(const Text255& ra_folder) {
  Text255 path = ra_folder;
  path.Append("\\FILES.RA");
  return path;
}

platform::IoStatus AreaFile::Open(const Text255& ra_folder) {
  return file_.Open(AreaFilePath(ra_folder).View(), AreaRecord::kSize);
}

namespace {

using AreaRecords = std::vector<AreaRecord>;
constexpr std::string_view kKeptAreas = "area records";

}  // namespace

void AreaFile::Rewind(SourceLocation where) {
  file_.Seek(0).OrFail(where);
  next_ = 0;
  part_record_ = false;
  platform::RunMemory* memory = file_.Reusable() ? platform::ActiveMemory() : nullptr;
  if (memory != nullptr) {
    // Read again for every name in the DOS program: proved once in the request, as the
    // file database's files are.
    records_ = memory->Find<AreaRecords>(file_.HostPath(), kKeptAreas, platform::Proof::kThisRequest);
    if (records_) return;
  }
  platform::RunMemory::Reading reading;
  if (memory != nullptr) reading = memory->StartReading(file_.Descriptor(), file_.HostPath());
  std::vector<std::uint8_t> bytes;
  file_.ReadAllRecords(&bytes, &part_record_).OrFail(where);
  auto records = std::make_shared<AreaRecords>(bytes.size() / AreaRecord::kSize);
  for (std::size_t i = 0; i < records->size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * AreaRecord::kSize), AreaRecord::kSize,
                (*records)[i].bytes.begin());
  }
  records_ = records;
  if (memory != nullptr && !part_record_) memory->Keep(reading, file_.Descriptor(), kKeptAreas, records_, bytes.size());
}

bool AreaFile::AtEnd() {
  if (!records_) return file_.AtEnd();
  return next_ >= records_->size() && !part_record_;  // a part record is not yet the end
}

AreaRecord AreaFile::ReadNext(SourceLocation where) {
  if (records_ && next_ < records_->size()) return (*records_)[next_++];
  AreaRecord record;  // the part record after them, or a file not rewound yet
  file_.Read(record.bytes).OrFail(where);
  return record;
}

platform::IoStatus AreaFile::Close() { return file_.Close(); }

}  // namespace tolvex
