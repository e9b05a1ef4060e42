// tolvex-sample: writes the sample board for trying tolvex out, or shows its counts.
//   tolvex-sample DIR            the board below DIR (drive C: is DIR/c), then how to run it
//   tolvex-sample --mailer binkd DIR   the same for a Linux board (CrashMail II and binkd)
//   tolvex-sample --counts DIR   the download counts of the board below DIR
//   tolvex-sample --help | --version

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "common/program_version.h"
#include "tools/sample_board.h"

namespace {

constexpr char kUsage[] =
    "usage: tolvex-sample DIR             write the sample board below DIR (drive C: is DIR/c)\n"
    "       tolvex-sample --mailer binkd DIR   the same for a Linux board: *.msg, and DIR/tolvex.toml\n"
    "                                     with mailer = \"binkd\" (--mailer fd is the default)\n"
    "       tolvex-sample --counts DIR    show the download counts of the board below DIR\n"
    "       tolvex-sample --help | --version\n";

// Absolute, so the lines printed work from any folder.
std::string AbsoluteFolder(const std::string& dir) {
  std::string path = std::filesystem::absolute(dir).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int ShowCounts(const std::string& dir) {
  std::string drive = dir + "/" + tolvex::board::kSampleDriveFolder;
  ::setenv("TOLVEX_DRIVE_C", drive.c_str(), 1);
  std::string text, problem;
  if (!tolvex::board::BoardCountsText("C:\\RA", &text, &problem)) {
    std::cerr << "tolvex-sample: " << problem << "\n";
    return 2;
  }
  std::cout << text;
  return 0;
}

int WriteBoard(const std::string& dir, tolvex::board::SampleMailer mailer) {
  std::string problem;
  if (!tolvex::board::WriteSampleBoard(dir, &problem, mailer)) {
    std::cerr << "tolvex-sample: " << problem << "\n";
    return 2;
  }
  std::cout << tolvex::board::SampleBoardGuide(dir, mailer);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "-h" || first == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::cout << "tolvex-sample (" << tolvex::kProgramTitle << ")\n";
    return 0;
  }
  if (argc == 3 && first == "--counts") return ShowCounts(AbsoluteFolder(argv[2]));
  using tolvex::board::SampleMailer;
  if (argc == 2 && !first.empty() && first[0] != '-') return WriteBoard(AbsoluteFolder(first), SampleMailer::kFd);
  if (argc == 4 && first == "--mailer" && argv[3][0] != '\0' && argv[3][0] != '-') {
    const std::string mailer = argv[2];
    if (mailer == "fd") return WriteBoard(AbsoluteFolder(argv[3]), SampleMailer::kFd);
    if (mailer == "binkd") return WriteBoard(AbsoluteFolder(argv[3]), SampleMailer::kBinkd);
  }
  std::cerr << kUsage;
  return 2;
}
