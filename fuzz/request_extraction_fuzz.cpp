// Request extraction on an arbitrary request file: the request list holds exactly the
// body lines that can name files, each ended by CR LF, and is private to its owner.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "request/request_extraction.h"

namespace tolvex::fuzz {
namespace {

std::string g_request_path;  // host path of R:\MAIL\7.MSG
std::string g_list_path;     // host path of TEMP0.$$$ in the current folder

// The list as the body's lines read one byte at a time: CR ends a line, LF is dropped,
// 0x01 skips to the line's CR, a line is kept to 255 bytes, "---" stops it all.
std::string ExpectedList(const Bytes& file) {
  std::string list, line;
  bool kludge = false;
  for (std::size_t i = 190; i < file.size(); ++i) {
    std::uint8_t byte = file[i];
    if (byte == 0x0D) {
      if (kludge) {
        kludge = false;
        continue;
      }
      if (line.compare(0, 3, "---") == 0) break;
      list += line + "\r\n";
      line.clear();
    } else if (byte == 0x01) {
      kludge = true;
    } else if (byte != 0x0A && !kludge && line.size() < 255) {
      line += static_cast<char>(byte);
    }
  }
  return list;
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = MakeFuzzRoot("request-extraction");
  MapDrive('R', root + "/r");
  MakeHostFolder(root + "/r/MAIL");
  MakeHostFolder(root + "/work");
  if (::chdir((root + "/work").c_str()) != 0) Fail("cannot enter the work folder");
  g_request_path = root + "/r/MAIL/7.MSG";
  g_list_path = root + "/work/TEMP0.$$$";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes file = ToBytes(data, size);
  WriteHostFile(g_request_path, file);
  tolvex::ExtractRequest(ToText("R:\\MAIL\\7.MSG"), ToText("TEMP0.$$$"));
  Bytes list = ReadHostFile(g_list_path);
  Check(std::string(list.begin(), list.end()) == ExpectedList(file),
        "the request list holds the body's lines that can name files");
  struct stat st;
  Check(::stat(g_list_path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600,
        "the request list is readable by its owner alone");
  Check(ReadHostFile(g_request_path) == file, "the request file is left as it was");
  return 0;
}
