/*
 * Keeps one process-wide value; the setter replaces it whole, so read_write stays true.
 */
#include "common/record_file_open_mode.h"

namespace tolvex {
namespace {
RecordFileOpenMode g_mode;
}

RecordFileOpenMode CurrentRecordFileOpenMode() { return g_mode; }

void SetRecordFileOpenModeDenyNone() { g_mode = {true, FileSharing::kDenyNone}; }

}  // namespace tolvex
