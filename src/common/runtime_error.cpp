#include "common/runtime_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/request_log_file.h"
#include "common/write_fully.h"

namespace tolvex {
namespace {

void (*g_hook)() = nullptr;
void (*g_end_hook)() = nullptr;
int g_report_fd = STDOUT_FILENO;

// Straight to the descriptor, past any fault hook, so nothing can swallow the report.
void WriteAll(int fd, std::string_view text) { WriteFully(fd, text.data(), text.size()); }

// a + b, cut to the buffer: the report allocates nothing, since it also reports an
// exhausted heap.
std::string_view Joined(char* out, std::size_t room, std::string_view a, std::string_view b,
                        std::string_view c = {}) {
  std::size_t size = 0;
  for (std::string_view part : {a, b, c}) {
    for (char ch : part) {
      if (size < room) out[size++] = ch;
    }
  }
  return std::string_view(out, size);
}

}  // namespace

void FormatErrorLocation(const SourceLocation& where, char out[10]) {
  // The segment is a hash of the file's base name, the offset its line: stable across
  // builds and folders, and distinct for every call site of a file.
  const char* file = where.file_name();
  const char* slash = std::strrchr(file, '/');
  const char* base = slash ? slash + 1 : file;
  unsigned hash = 0x811c9dc5u;
  for (const char* p = base; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 0x01000193u;
  unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  std::snprintf(out, 10, "%04X:%04X", segment, static_cast<unsigned>(where.line()) & 0xFFFFu);
}

void SetRuntimeErrorHook(void (*hook)()) { g_hook = hook; }
void SetRuntimeErrorEndHook(void (*hook)()) { g_end_hook = hook; }
void SetRuntimeErrorReportFd(int fd) { g_report_fd = fd; }

void RuntimeError(int code, std::string_view detail, SourceLocation where) {
  if (auto hook = g_hook) {
    g_hook = nullptr;  // a failure inside the hook must not loop back here
    hook();
  }
  std::fflush(stdout);
  char location[10];
  FormatErrorLocation(where, location);
  char report[64];
  int length = std::snprintf(report, sizeof report, "Runtime error %03d at %s.", code, location);
  std::string_view report_text(report, length > 0 ? static_cast<std::size_t>(length) : 0);
  char line[kMaxLogLine];
  WriteAll(g_report_fd, Joined(line, sizeof line, report_text, "\n"));
  // The detail is cut to leave room for its line end.
  std::string_view shown = Joined(line, sizeof line - 1, "tolvex: ", detail);
  line[shown.size()] = '\n';
  WriteAll(STDERR_FILENO, std::string_view(line, shown.size() + 1));
  LogLine(kLogError, Joined(line, sizeof line, report_text.substr(0, report_text.size() - 1), ": ", detail));
  if (auto hook = g_end_hook) {
    g_end_hook = nullptr;  // a failure inside it ends the run with its own report
    hook();
  }
  char how[32];
  std::snprintf(how, sizeof how, "runtime error %03d", code);
  LogRunEnd(how);
  ::_exit(code);
}

}  // namespace tolvex
