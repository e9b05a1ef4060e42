/*
 * Builds the host-side surroundings of a fuzz target and takes them down again. MakeFuzzRoot
 * creates the temporary tree, keeps its path in g_root for the exit handler and clears inherited
 * drive variables, so it must run before MapDrive, whose settings it would otherwise erase. The
 * file helpers work on host paths, and a failed write, read or folder creation ends in Fail.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/runtime_error.h"

extern char** environ;

namespace tolvex::fuzz {
namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing inside an exit handler.
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

// A run-time error ends the program by design, but no input of a target may reach one:
// exiting would end the fuzzer without a report. The stack trace of the abort names the
// operation that failed.
void AbortOnRuntimeError() {
  std::fputs("fuzz: the program would end with a run-time error here\n", stderr);
  std::abort();
}

void DropDriveMappings() {
  // Names are collected first because unsetenv changes the environ array that the loop is walking.
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("TOLVEX_DRIVE_")) names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

}  // namespace

std::string MakeFuzzRoot(const char* target_name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvex-" + target_name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer with its own NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) Fail("cannot make the temporary folder " + pattern);
  // An absolute path still finds the tree at exit after a target has changed the current folder.
  g_root = std::filesystem::absolute(name.data()).string();
  std::atexit(&RemoveRoot);
  DropDriveMappings();
  SetRuntimeErrorHook(&AbortOnRuntimeError);
  return g_root;
}

void MapDrive(char letter, const std::string& host_folder) {
  MakeHostFolder(host_folder);
  std::string variable = std::string("TOLVEX_DRIVE_") + letter;
  ::setenv(variable.c_str(), host_folder.c_str(), 1);
}

void WriteHostFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HostFileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void MakeHostFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) Fail("cannot make the folder " + path + ": " + error.message());
}

void RemoveHostFile(const std::string& path) { ::unlink(path.c_str()); }

// abort skips the atexit handlers, so the temporary tree stays on disk after a failed check. The
// precision in the format is needed because a string_view need not end in a NUL.
void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace tolvex::fuzz
