#pragma once
// What the file operations of this layer share: the fault hook each asks first, the report
// of a failure, and the bracket that makes the run's own change to a folder's names known
// to the run's memory. For the layer's own files only.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/fault_hooks.h"
#include "platform/io_status.h"
#include "platform/run_memory.h"

namespace tolvex::platform {

IoFailure MakeFailure(const char* op, std::string_view dos_path, const std::string& host, int dos_error,
                      std::string reason);
IoFailure FromResolve(const char* op, std::string_view dos_path, const ResolvedPath& resolved);
// Asks the fault hooks; a decided error is left in errno as the system would.
bool Faulted(FaultOp op, const std::string& host, FaultDecision* decision = nullptr);
bool IsRegularFile(int fd);
// A file the DOS program would see as read-only, or a folder where a file is wanted.
int ReadOnlyError(const std::string& host, std::string* reason);

// A host path's folder and bare name.
struct SplitHost {
  std::string folder;
  std::string name;
};
SplitHost SplitHostPath(const std::string& host);

}  // namespace tolvex::platform
