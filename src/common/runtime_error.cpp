#include "common/runtime_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/write_fully.h"

namespace tolvex {
namespace {

void (*g_hook)() = nullptr;
void (*g_end_hook)() = nullptr;

// Straight to the descriptor, past any fault hook, so nothing can swallow the report.
void WriteAll(int fd, const std::string& text) { WriteFully(fd, text.data(), text.size()); }

}  // namespace

void FormatErrorLocation(const std::source_location& where, char out[10]) {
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

void RuntimeError(int code, std::string_view detail, std::source_location where) {
  if (auto hook = g_hook) {
    g_hook = nullptr;  // a failure inside the hook must not loop back here
    hook();
  }
  std::fflush(stdout);
  char location[10];
  FormatErrorLocation(where, location);
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.\n", code, location);
  WriteAll(STDOUT_FILENO, line);
  WriteAll(STDERR_FILENO, "tolvex: " + std::string(detail) + "\n");
  if (auto hook = g_end_hook) {
    g_end_hook = nullptr;  // a failure inside it ends the run with its own report
    hook();
  }
  ::_exit(code);
}

}  // namespace tolvex
