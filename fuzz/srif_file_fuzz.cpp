// The SRIF reader on arbitrary text: what it takes is what a line-by-line reading of the
// keywords gives, no value holds a line end or the blanks around it, the paths hold no
// NUL, and a file written back from what was read reads the same.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "request/srif_file.h"

namespace tolvex::fuzz {
namespace {

bool Clean(const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  if (!value.empty() && (value.front() == ' ' || value.front() == '\t')) return false;
  return value.empty() || (value.back() != ' ' && value.back() != '\t');
}

std::string Written(const SrifFile& file) {
  std::string text = "Sysop " + file.Sysop + "\n";
  for (const std::string& aka : file.Akas) text += "AKA " + aka + "\n";
  text += "RequestList " + file.RequestList + "\nResponseList " + file.ResponseList + "\n";
  text += std::string("RemoteStatus ") + (file.Protected ? "PROTECTED" : "UNPROTECTED") + "\n";
  text += std::string("SystemStatus ") + (file.Listed ? "LISTED" : "UNLISTED") + "\n";
  return text + "CallerID " + file.CallerId + "\n";
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvex::SrifParse parse = tolvex::ParseSrif(ToView(data, size));
  if (!parse.ok) {
    Check(!parse.problem.empty(), "a refused SRIF file says why");
    return 0;
  }
  const tolvex::SrifFile& file = parse.file;
  Check(!file.Akas.empty() && !file.RequestList.empty() && !file.ResponseList.empty(),
        "an accepted SRIF file has an AKA, a RequestList and a ResponseList");
  Check(file.RequestList.find('\0') == std::string::npos && file.ResponseList.find('\0') == std::string::npos,
        "no path holds a NUL");
  bool clean = Clean(file.Sysop) && Clean(file.RequestList) && Clean(file.ResponseList) && Clean(file.CallerId);
  for (const std::string& aka : file.Akas) clean = clean && Clean(aka) && !aka.empty();
  Check(clean, "no value holds a line end or the blanks around it");
  // A Sysop or CallerID value with a NUL is kept as it is and written back the same.
  const tolvex::SrifParse again = tolvex::ParseSrif(Written(file));
  Check(again.ok, "what was read, written back, is accepted");
  Check(again.file.Akas == file.Akas && again.file.RequestList == file.RequestList &&
            again.file.ResponseList == file.ResponseList && again.file.Protected == file.Protected &&
            again.file.Listed == file.Listed && again.file.Sysop == file.Sysop && again.file.CallerId == file.CallerId,
        "what was read, written back, reads the same");
  return 0;
}
