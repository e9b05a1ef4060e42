#pragma once
// Copies the lines of a request's body that can name files into the task's request list:
// kludge lines and everything from the tear line on are left out.

#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "platform/dos_file.h"

namespace tolvex {

// The request list is private to the sysop: it holds the file passwords callers sent.
inline constexpr unsigned kRequestListMode = 0600;

// The request list of a task: "TEMP" + task_suffix + ".$$$" in the current folder.
Text255 RequestListPath(const Text255& task_suffix);

// What extraction learnt of the request besides its list.
struct ExtractedRequest {
  // Each line of the body that starts with 0x01, in order: from its 0x01 to before its CR.
  std::vector<std::string> Kludges;
  // The request list as written, so that putting back what is left of a request needs
  // no file that could fail to be read.
  std::string ListBytes;
  // The body's last byte is the NUL that a finished message ends with.
  bool EndsWithNul = false;
  platform::FileIdentity Identity;  // of the file read
  std::string HostPath;             // where it was read, in the letter case found on disk
};

// Writes the body of the request file `request_path` (a DOS path) to the request list
// `list_path`, replacing any list there. Both files are closed on return; the request
// file is left in place. Any failure ends the run.
ExtractedRequest ExtractRequest(const Text255& request_path, const Text255& list_path);

}  // namespace tolvex
