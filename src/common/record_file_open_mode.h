#pragma once
// The one process-wide mode in which existing record files are opened. Access is always
// read and write; the sharing part has no counterpart on this system and takes no lock,
// but is kept so the program's sequence of modes stays visible.

namespace tolvex {

enum class FileSharing { kCompatibility, kDenyNone };

struct RecordFileOpenMode {
  bool read_write = true;
  FileSharing sharing = FileSharing::kCompatibility;
};

RecordFileOpenMode CurrentRecordFileOpenMode();
// Set by the message reader and writer; it stays so for the rest of the run.
void SetRecordFileOpenModeDenyNone();

}  // namespace tolvex
