// Request extraction on an arbitrary request file: the request list holds exactly the
// body lines that can name files, each ended by CR LF, and is private to its owner.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "request/request_extraction.h"

namespace tolvex::fuzz {
namespace {

std::string g_request_path;  // host path of R:\MAIL\7.MSG
std::string g_list_path;     // host path of TEMP0.$$$ in the current folder

struct Expected {
  std::string list;
  std::vector<std::string> kludges;
};

// The body read one byte at a time: CR ends a line, LF is dropped, 0x01 skips to the
// line's CR, a list line is kept to 255 bytes, "---" stops it all. A line that opens
// with 0x01 (LFs before it aside) is a kludge line, kept whole up to its CR.
Expected ExpectedOf(const Bytes& file) {
  Expected out;
  std::string line;
  bool kludge = false, kludge_line = false, line_start = true;
  for (std::size_t i = 190; i < file.size(); ++i) {
    std::uint8_t byte = file[i];
    if (kludge_line && byte != 0x0D) out.kludges.back() += static_cast<char>(byte);
    if (byte == 0x0D) {
      bool skipped = kludge;
      kludge = kludge_line = false;
      line_start = true;
      if (skipped) continue;
      if (line.compare(0, 3, "---") == 0) break;
      out.list += line + "\r\n";
      line.clear();
    } else if (byte == 0x01) {
      if (line_start) {
        out.kludges.emplace_back("\x01");
        kludge_line = true;
      }
      kludge = true;
      line_start = false;
    } else if (byte != 0x0A) {
      line_start = false;
      if (!kludge && line.size() < 255) line += static_cast<char>(byte);
    }
  }
  return out;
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
  tolvex::ExtractedRequest extracted = tolvex::ExtractRequest(ToText("R:\\MAIL\\7.MSG"), ToText("TEMP0.$$$"));
  Expected expected = ExpectedOf(file);
  Bytes list = ReadHostFile(g_list_path);
  Check(std::string(list.begin(), list.end()) == expected.list,
        "the request list holds the body's lines that can name files");
  Check(extracted.Kludges == expected.kludges, "the kludge lines are the lines that open with 0x01");
  Check(extracted.EndsWithNul == (file.size() > 190 && file.back() == 0), "a finished body ends with a NUL");
  Check(extracted.HostPath == g_request_path, "the file read is the request");
  struct stat st;
  Check(::stat(g_list_path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600,
        "the request list is readable by its owner alone");
  Check(ReadHostFile(g_request_path) == file, "the request file is left as it was");
  return 0;
}
