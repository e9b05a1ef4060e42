// tolvex-bench-compare: checks that a run left the same tree as the reference run.
//   tolvex-bench-compare [--mask-stamps] EXPECTED ACTUAL
//       same folders and files, same permission bits, same bytes; with --mask-stamps the
//       date stamp of each stored message (header bytes 144 to 163) is not compared, for
//       runs whose clock was not frozen. Lists the first differences; exit status 1.
//   tolvex-bench-compare --replies FOLDER
//       counts the file-attach and failure replies stored in a netmail folder.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <span>
#include <string>

#include "msgstore/msg_header.h"

namespace fs = std::filesystem;

namespace {

// The range is half-open, so bytes 144 to 163 are masked. kStampEnd is also the least size a file
// needs before masking may touch it.
constexpr std::size_t kStampOffset = 144, kStampEnd = 164;
// Both values are compared with the whole attribute word, not as masks, so a header with one more
// bit set counts as neither kind.
constexpr std::uint16_t kAttachAttribute = 0x0310, kFailureAttribute = 0x0300;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The extension is upper-cased first, so "1.msg" and "1.MSG" both pass. Taking each char as
// unsigned keeps std::toupper defined for bytes above 127.
bool IsMessage(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext == ".MSG";
}

// Relative path -> permission bits, with a trailing "/" for folders.
std::map<std::string, unsigned> Entries(const fs::path& root) {
  // The map sorts by name, so differences are listed in the same order whatever order the file
  // system returns entries in.
  std::map<std::string, unsigned> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    struct stat st;
    ::lstat(entry.path().c_str(), &st);
    // The mask drops the file type from st_mode. The slash carries it instead: a folder "x/"
    // against a file "x" shows up as one missing and one unexpected entry.
    entries[relative + (entry.is_directory() ? "/" : "")] = st.st_mode & 07777;
  }
  return entries;
}

int Compare(const fs::path& expected, const fs::path& actual, bool mask_stamps) {
  auto want = Entries(expected), got = Entries(actual);
  int differences = 0;
  // Counting goes on after the tenth line, so 13 differences print ten lines and then "... 3
  // more".
  auto report = [&](const std::string& what) {
    if (++differences <= 10) std::cout << "  " << what << "\n";
  };
  for (const auto& [name, mode] : want) {
    auto other = got.find(name);
    if (other == got.end()) {
      report("missing: " + name);
      continue;
    }
    // There is no continue here, so one file can be reported for its mode and again for its bytes.
    if (other->second != mode) report("mode differs: " + name);
    if (name.back() == '/') continue;
    std::string a = Bytes(expected / name), b = Bytes(actual / name);
    // Both files must reach the end of the stamp before it is blanked. A shorter one is compared
    // as it stands.
    if (mask_stamps && IsMessage(name) && a.size() >= kStampEnd && b.size() >= kStampEnd) {
      std::fill(a.begin() + kStampOffset, a.begin() + kStampEnd, '\0');
      std::fill(b.begin() + kStampOffset, b.begin() + kStampEnd, '\0');
    }
    if (a != b) report("bytes differ: " + name + " (" + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes)");
  }
  // Names found in both trees were dealt with above, so this pass looks only for extras.
  for (const auto& [name, mode] : got) {
    if (!want.count(name)) report("not expected: " + name);
  }
  if (differences > 10) std::cout << "  ... " << differences - 10 << " more\n";
  return differences == 0 ? 0 : 1;
}

int CountReplies(const fs::path& folder) {
  int attach = 0, failure = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file() || !IsMessage(entry.path())) continue;
    std::string bytes = Bytes(entry.path());
    // The span below has a fixed extent of kMsgHeaderSize, so a shorter file has to be skipped
    // before it is built.
    if (bytes.size() < tolvex::kMsgHeaderSize) continue;
    tolvex::MsgHeader header = tolvex::DecodeMsgHeader(
        std::span<const std::uint8_t, tolvex::kMsgHeaderSize>(reinterpret_cast<const std::uint8_t*>(bytes.data()), tolvex::kMsgHeaderSize));
    if (header.FromUserName.View() != "Tolvex 2.21") continue;
    if (header.Attribute == kAttachAttribute) ++attach;
    if (header.Attribute == kFailureAttribute) ++failure;
  }
  std::cout << "attach_replies=" << attach << "\nfailure_replies=" << failure << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  try {
    if (argc == 3 && first == "--replies") return CountReplies(argv[2]);
    if (argc == 4 && first == "--mask-stamps") return Compare(argv[2], argv[3], true);
    // first[0] is valid even for an empty argument, where it gives NUL. A folder whose name starts
    // with "-" has to be passed as "./-name".
    if (argc == 3 && first[0] != '-') return Compare(argv[1], argv[2], false);
  } catch (const fs::filesystem_error& error) {
    // Status 2 keeps a folder that cannot be walked apart from status 1, which means the trees
    // differ.
    std::cerr << "tolvex-bench-compare: " << error.what() << "\n";
    return 2;
  }
  std::cerr << "usage: tolvex-bench-compare [--mask-stamps] EXPECTED ACTUAL\n"
               "       tolvex-bench-compare --replies FOLDER\n";
  return 2;
}
