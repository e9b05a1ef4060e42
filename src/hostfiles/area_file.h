#pragma once
// FILES.RA, the BBS's list of file areas, walked from its first record for every request
// line. Record k is the area numbered k + 1.

#include "common/bounded_text.h"
#include "common/source_location.h"
#include "hostfiles/area_record.h"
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
  void Rewind(SourceLocation where = SourceLocation::current());
  // A part record at the end is not yet the end; reading it ends the run with 100.
  bool AtEnd();
  AreaRecord ReadNext(SourceLocation where = SourceLocation::current());
  platform::IoStatus Close();

 private:
  platform::RecordFile file_;
};

}  // namespace tolvex
