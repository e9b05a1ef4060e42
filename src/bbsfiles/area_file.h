#pragma once
// FILES.RA, the BBS's list of file areas, walked from its first record for every request
// line. Record k is the area numbered k + 1.

#include <memory>
#include <vector>

#include "common/bounded_text.h"
#include "common/source_location.h"
#include "bbsfiles/area_record.h"
#include "platform/dos_file.h"
#include "platform/io_status.h"

namespace tolvex {

// ra_folder + "\FILES.RA"
Text255 AreaFilePath(const Text255& ra_folder);

// Opening and closing report to the caller; a failed rewind, end test or read ends the
// run, and the report names the caller's site.
class AreaFile {
 public:
  platform::IoStatus Open(const Text255& ra_folder);
  // Back to the first record. The records are then read whole, or taken from the copy
  // kept of them while the file provably has not changed.
  void Rewind(SourceLocation where = SourceLocation::current());
  // A part record at the end is not yet the end; reading it ends the run with 100.
  bool AtEnd();
  AreaRecord ReadNext(SourceLocation where = SourceLocation::current());
  platform::IoStatus Close();

 private:
  platform::RecordFile file_;
  std::shared_ptr<const std::vector<AreaRecord>> records_;  // since the last rewind
  bool part_record_ = false;  // a part record follows them
  std::size_t next_ = 0;
};

}  // namespace tolvex
