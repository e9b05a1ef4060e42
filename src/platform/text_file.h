#pragma once
// Text files written and read by lines, with DOS line ends.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bounded_text.h"
#include "platform/io_status.h"
#include "platform/record_file.h"

namespace tolvex::platform {

// A new text file written by lines, each ended with CR LF.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file or cuts an existing one to nothing. mode is applied whatever the
  // umask, so a file that must stay private is never readable by others, even briefly.
  IoStatus Create(std::string_view dos_path, mode_t mode = 0644);
  IoStatus WriteLine(std::string_view line);
  IoStatus Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  IoStatus Flush();
  int fd_ = -1;
  std::string dos_path_;
  std::string host_path_;
  std::string pending_;
};

// An existing text file read by lines: a line ends at CR (an LF after it is skipped) or at
// a lone LF, and a 0x1A byte is the end of the file. Lines are kept to 255 characters;
// the rest of a longer line is skipped.
class TextReader {
 public:
  IoStatus Open(std::string_view dos_path);
  bool IsOpen() const { return file_.IsOpen(); }
  bool AtEnd();
  IoStatus ReadLine(Text255* line);
  IoStatus Close() { return file_.Close(); }
  // The byte offset of the next line to be read.
  std::int64_t Offset() const { return file_.ByteOffset() - (have_peek_ ? 1 : 0); }

 private:
  bool Peek(std::uint8_t* byte, IoStatus* status);
  RecordFile file_;
  bool have_peek_ = false;
  std::uint8_t peek_ = 0;
};

}  // namespace tolvex::platform
