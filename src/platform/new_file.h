#pragma once
// A folder's names changed by the run: a new file published under a name, a file renamed
// without replacing, deleted or cut short.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_status.h"

namespace tolvex::platform {

// Deletes a file. The caller decides whether a failure matters.
IoStatus DeleteFile(std::string_view dos_path);

// Removes a file by its host path, its folder's change told to the run's memory; false
// (errno set) when it could not be removed. For a file the run itself holds or placed.
bool RemoveHostFile(const std::string& host_path);

// Cuts an existing file to its first `length` bytes and syncs it, so that what a run
// published and then took back is not seen again after a crash.
IoStatus TruncateFile(std::string_view dos_path, std::int64_t length);
// Outcome of storing a new file under a name that must not already exist.
enum class PublishResult { kStored, kNameTaken, kNotCreated };
struct PublishOutcome {
  PublishResult result = PublishResult::kNotCreated;
  IoFailure failure;  // why it was not created
};

// What a failure while writing does: end the run (101 for a short write), or come back as
// kNotCreated for a caller that is itself putting things right as the run ends.
enum class WriteFailure { kEndsRun, kReported };

// Stores bytes as the new file dos_path, never replacing a file of that name (in any
// letter case) and never visible half written: the bytes go to a temporary file in the
// same folder (a name no mail program lists), are synced, and only then linked under the
// name while it is free. Where the file system has no hard links, a rename that refuses
// to replace; where it has neither, an exclusive create under the name itself. A failure
// while writing removes the temporary file.
PublishOutcome PublishNewFile(std::string_view dos_path, std::span<const std::uint8_t> bytes,
                              WriteFailure on_failure = WriteFailure::kEndsRun);

// Whether a name is one of this process's temporary files, as publishing names them.
bool IsOwnTemporaryName(std::string_view name);

// Renames a file to another name in its file system, never over an existing name. 0, or
// the errno (EEXIST: the name is taken).
int RenameWithoutReplacing(const std::string& from_host, const std::string& to_host);

}  // namespace tolvex::platform
