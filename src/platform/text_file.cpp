/*
 * Writes text files with CR LF line ends through a buffer, and reads them back byte by byte up to
 * a line end, a 0x1A or the end of the file. A writer goes through Create, WriteLine and Close;
 * its destructor closes the descriptor without flushing, so the last lines reach the file only
 * through Flush or Close. A reader's AtEnd and ReadLine share a lookahead of one byte, which Peek
 * fills and ReadLine consumes.
 */
#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/runtime_error.h"
#include "platform/dos_path.h"
#include "platform/fault_hooks.h"
#include "platform/file_operation.h"
#include "platform/record_trace.h"
#include "platform/run_memory.h"
#include "platform/temporary_file.h"

namespace tolvex::platform {
namespace {

// A threshold, not a cap: with 4090 bytes pending, a line of 10 characters makes 4102, and all of
// them go out in one write.
constexpr std::size_t kWriteBufferSize = 4096;

}  // namespace

// ---- TextWriter ----

TextWriter::~TextWriter() {
  if (fd_ >= 0) ::close(fd_);
}

IoStatus TextWriter::Create(std::string_view dos_path, mode_t mode) {
  dos_path_ = std::string(dos_path);
  pending_.clear();
  ResolvedPath resolved = ResolveForCreate(dos_path);
  host_path_ = resolved.host;
  if (!resolved.ok) return IoStatus(FromResolve("create", dos_path, resolved));
  struct stat st;
  const bool existed = ::stat(host_path_.c_str(), &st) == 0;
  if (existed) {
    std::string reason;
    if (int error = ReadOnlyError(host_path_, &reason)) {
      return IoStatus(MakeFailure("create", dos_path, host_path_, error, reason));
    }
  }
  if (Faulted(FaultOp::kCreate, host_path_)) {
    return IoStatus(MakeFailure("create", dos_path, host_path_, DosErrorForErrno(errno),
                                std::strerror(errno)));
  }
  // Created with the owner's part of its mode only, then given its mode: never readable by
  // others even briefly, and a run killed in between leaves a file the next run can
  // replace (one of mode 0 would be read-only to it). Never blocks on a FIFO under the name.
  // A name the folder did not hold is a change of its names, which the run's memory takes in.
  OwnChange change(SplitHostPath(host_path_).folder);
  // With mode 0644 a new file starts as 0600 and gets the rest from the fchmod below, which the
  // umask does not narrow.
  int fd = ::open(host_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, mode & S_IRWXU);
  // Kept across change.End, whose own calls may overwrite errno, and put back for the failure
  // branch below.
  const int opened_error = errno;
  if (existed) {
    change.End(fd >= 0, {}, {});
  } else {
    change.End(fd >= 0, {SplitHostPath(host_path_).name}, {});
  }
  errno = opened_error;
  if (fd >= 0 && !IsRegularFile(fd)) {
    ::close(fd);
    return IoStatus(MakeFailure("create", dos_path, host_path_, kAccessDenied, "not a regular file"));
  }
  if (fd < 0 || ::fchmod(fd, mode) != 0) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    return IoStatus(MakeFailure("create", dos_path, host_path_, DosErrorForErrno(error),
                                std::strerror(error)));
  }
  fd_ = fd;
  return {};
}

IoStatus TextWriter::WriteLine(std::string_view line) {
  if (fd_ < 0) {
    return IoStatus(MakeFailure("write", dos_path_, host_path_, kFileNotOpen, "file not open"));
  }
  // Success here may mean only that the line is buffered; its write error can surface at a later
  // WriteLine, Flush or Close.
  pending_.append(line);
  pending_.append("\r\n");
  if (pending_.size() >= kWriteBufferSize) return Flush();
  return {};
}

IoStatus TextWriter::Flush() {
  if (pending_.empty()) return {};
  WriteFullyResult written = WriteWithFaultHook(host_path_, fd_, pending_.data(), pending_.size());
  std::size_t size = pending_.size();
  // Emptied before the result is looked at, so a later Flush does not send the bytes of a failed
  // write again.
  pending_.clear();
  if (written.error != 0) {
    return IoStatus(MakeFailure("write", dos_path_, host_path_, kWriteFault, std::strerror(written.error)));
  }
  if (written.written < size) {
    return IoStatus(MakeFailure("write", dos_path_, host_path_, kWriteFault, "short write"));
  }
  return {};
}

IoStatus TextWriter::Close() {
  if (fd_ < 0) {
    return IoStatus(MakeFailure("close", dos_path_, host_path_, kFileNotOpen, "file not open"));
  }
  // A failed flush does not stop the close: the descriptor is released either way, and the flush's
  // error is reported ahead of the close's.
  IoStatus flushed = Flush();
  int fd = fd_;
  fd_ = -1;
  bool faulted = Faulted(FaultOp::kClose, host_path_);
  int error = errno;
  if (::close(fd) != 0 && !faulted) {
    faulted = true;
    error = errno;
  }
  if (!flushed.ok()) return flushed;
  if (faulted) {
    return IoStatus(MakeFailure("close", dos_path_, host_path_, DosErrorForErrno(error), std::strerror(error)));
  }
  return {};
}

// ---- TextReader ----

IoStatus TextReader::Open(std::string_view dos_path) {
  // A byte peeked from a file opened earlier must not become the first byte of this one.
  have_peek_ = false;
  return file_.Open(dos_path, 1);
}

// False means either the end or a failed read; only the failed read sets status, so callers must
// look at it.
bool TextReader::Peek(std::uint8_t* byte, IoStatus* status) {
  if (!have_peek_) {
    if (file_.AtEnd()) return false;
    IoStatus read = file_.ReadByte(&peek_);
    if (!read.ok()) {
      *status = read;
      return false;
    }
    have_peek_ = true;
  }
  *byte = peek_;
  return true;
}

bool TextReader::AtEnd() {
  std::uint8_t byte;
  IoStatus status;
  if (!Peek(&byte, &status)) {
    status.OrFail();
    return true;
  }
  // The 0x1A stays in the lookahead, so asking again gives the same answer.
  return byte == 0x1A;
}

// CR LF, a lone CR and a lone LF each end a line, so "A\rB\n" gives "A" and then "B". A last line
// without an end is returned as it is. At the end of the file the result is an empty line and
// success, the same as for a blank line, so AtEnd has to be asked first.
IoStatus TextReader::ReadLine(Text255* line) {
  line->Clear();
  std::uint8_t byte;
  IoStatus status;
  while (Peek(&byte, &status)) {
    if (byte == 0x1A) return {};  // the end of the file: stays for AtEnd to see
    have_peek_ = false;
    if (byte == '\r') {
      // A byte other than LF stays in the lookahead as the start of the next line.
      if (Peek(&byte, &status) && byte == '\n') have_peek_ = false;
      return status;
    }
    if (byte == '\n') return {};
    line->Append(static_cast<char>(byte));
  }
  return status;
}

}  // namespace tolvex::platform
