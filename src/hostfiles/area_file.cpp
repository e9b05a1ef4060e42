/*
 * Walks the file areas of FILES.RA from memory where it can. Rewind loads the records, either from
 * a copy kept for the whole process or by reading the file, and ReadNext then hands them out by
 * position. Calls that arrive before the first Rewind go straight to the file.
 */
#include "hostfiles/area_file.h"

#include <algorithm>

#include "platform/kept_copies.h"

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

using AreaRecords = std::shared_ptr<const std::vector<AreaRecord>>;

platform::KeptCopies<AreaRecords>& KeptAreas() {
  static platform::KeptCopies<AreaRecords> kept;
  return kept;
}

}  // namespace

void AreaFile::Rewind(SourceLocation where) {
  file_.Seek(0).OrFail(where);
  next_ = 0;
  part_record_ = false;
  platform::ContentStamp before;
  bool stamped = file_.Stamp(&before);
  // Only files without a part record are kept, so a hit can leave part_record_ false. Sharing the
  // pointer avoids copying the records.
  if (stamped) {
    if (const AreaRecords* kept = KeptAreas().Find(file_.HostPath(), before)) {
      records_ = *kept;
      return;
    }
  }
  platform::KeptStamp kept;
  if (stamped) kept = platform::StampForKeeping(file_.HostPath(), before);
  std::vector<std::uint8_t> bytes;
  file_.ReadAllRecords(&bytes, &part_record_).OrFail(where);
  // Record i starts at byte i * 168, so 336 bytes give two records, the second from byte 168.
  auto records = std::make_shared<std::vector<AreaRecord>>(bytes.size() / AreaRecord::kSize);
  for (std::size_t i = 0; i < records->size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * AreaRecord::kSize), AreaRecord::kSize,
                (*records)[i].bytes.begin());
  }
  records_ = records;
  platform::ContentStamp after;
  // Equal stamps on both sides of the read show that the file did not change meanwhile; otherwise
  // the records serve this walk but are not kept for later ones.
  if (stamped && !part_record_ && file_.Stamp(&after) && after == before) {
    KeptAreas().Keep(file_.HostPath(), kept, records_, bytes.size());
  }
}

bool AreaFile::AtEnd() {
  if (!records_) return file_.AtEnd();
  return next_ >= records_->size() && !part_record_;  // a part record is not yet the end
}

AreaRecord AreaFile::ReadNext(SourceLocation where) {
  // next_ moves only here and never passes the record count.
  if (records_ && next_ < records_->size()) return (*records_)[next_++];
  AreaRecord record;  // the part record after them, or a file not rewound yet
  file_.Read(record.bytes).OrFail(where);
  return record;
}

platform::IoStatus AreaFile::Close() { return file_.Close(); }

}  // namespace tolvex
