// tolvex-bench-board: writes one of the benchmark's boards.
//   tolvex-bench-board --list              the variants, one a line: name, then what it is
//   tolvex-bench-board VARIANT DIR         the board below DIR (drive C: is DIR/c, the
//                                          working folder DIR/work), then its facts as
//                                          key=value lines for the benchmark script

#include <filesystem>
#include <iostream>
#include <string>

#include "bench_board.h"

namespace {

constexpr char kUsage[] =
    "usage: tolvex-bench-board --list\n"
    "       tolvex-bench-board VARIANT DIR\n";

// Adds up the regular files at every depth below root. Whatever was in the directory beforehand
// counts too, so the total matches the board only if DIR started out empty. A root that can't be
// opened raises an exception.
std::uintmax_t BytesBelow(const std::filesystem::path& root) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvex::bench;
  std::string first = argc > 1 ? argv[1] : "";
  // The count is checked as well, so "--list" followed by a directory is looked up as a variant
  // and rejected.
  if (argc == 2 && first == "--list") {
    for (const BoardShape& shape : Shapes()) std::cout << shape.name << "\t" << shape.summary << "\n";
    return 0;
  }
  // Exit status 2 means a wrong command line or unknown variant, 1 that the board could not be
  // written.
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  const BoardShape* shape = FindShape(first);
  if (!shape) {
    std::cerr << "tolvex-bench-board: no variant " << first << " (see --list)\n";
    return 2;
  }
  std::filesystem::path dir = std::filesystem::absolute(argv[2]);
  std::error_code error;
  std::filesystem::create_directories(dir / "work", error);
  BoardPromise promise;
  tolvex::board::Board board = MakeBoard(*shape, &promise);
  std::string problem;
  // Writing comes before any output, so when it fails the script gets no facts on standard output.
  if (!tolvex::board::WriteBoard(board, (dir / "c").string(), &problem)) {
    std::cerr << "tolvex-bench-board: " << problem << "\n";
    return 1;
  }
  // Counted from the generated areas rather than computed from the shape, so it reports what was
  // really built.
  std::size_t files = 0;
  for (const auto& area : board.areas) files += area.files.size();
  // Values run to the end of the line, as the summary contains spaces and commas. max_names is
  // left empty when the variant sets no cap.
  std::cout << "variant=" << shape->name << "\n"
            << "summary=" << shape->summary << "\n"
            << "areas=" << board.areas.size() << "\n"
            << "files=" << files << "\n"
            << "users=" << board.users.size() << "\n"
            << "messages=" << board.messages.size() << "\n"
            << "requested_names=" << promise.requested_names << "\n"
            << "attach_replies=" << promise.attach_replies << "\n"
            << "failure_replies=" << promise.failure_replies << "\n"
            << "default_security=" << kBenchDefaultSecurity << "\n"
            << "max_names=" << (shape->max_names > 0 ? std::to_string(shape->max_names) : "") << "\n"
            << "bytes=" << BytesBelow(dir) << "\n";
  return 0;
}
