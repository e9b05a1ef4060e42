// tolvex-bench-board: writes one of the benchmark's boards.
//   tolvex-bench-board --list              the variants, one a line: name, then what it is
//   tolvex-bench-board VARIANT DIR         the board below DIR (drive C: is DIR/c, the
//                                          working folder DIR/work), then its facts as
//                                          key=value lines for the benchmark script

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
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
  if (argc == 2 && first == "--list") {
    for (const BoardShape& shape : Shapes()) std::cout << shape.name << "\t" << shape.summary << "\n";
    return 0;
  }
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
  if (!tolvex::board::WriteBoard(board, (dir / "c").string(), &problem)) {
    std::cerr << "tolvex-bench-board: " << problem << "\n";
    return 1;
  }
  // A session request: the mailer's files beside the board (paths relative to the working
  // folder, so that every copy of the board runs on its own), its settings, and the files
  // it sends laid on disk.
  // The files the requests are answered with, on disk where the areas say.
  {
    std::sort(promise.delivered.begin(), promise.delivered.end());
    promise.delivered.erase(std::unique(promise.delivered.begin(), promise.delivered.end()), promise.delivered.end());
    std::map<std::string, tolvex::board::FileBytes> files;
    for (const std::string& path : promise.delivered) {
      const std::string text = "bench file " + path + "\r\n";
      files["c/" + path] = tolvex::board::FileBytes(text.begin(), text.end());
    }
    if (!tolvex::board::WriteFiles(files, dir.string(), &problem)) {
      std::cerr << "tolvex-bench-board: " << problem << "\n";
      return 1;
    }
  }
  std::string run_args;
  if (shape->session_request) {
    const SessionPlan plan = MakeSessionPlan(board);
    std::map<std::string, tolvex::board::FileBytes> files;
    auto text = [](const std::string& t) { return tolvex::board::FileBytes(t.begin(), t.end()); };
    // Every area's folder, as on a real board, and the files the request sends in them.
    for (const auto& area : board.areas) {
      std::string folder = area.path.substr(3);
      std::replace(folder.begin(), folder.end(), '\\', '/');
      files["c/" + folder + "/"] = {};
    }
    for (const std::string& path : plan.on_disk) files["c/" + path] = text("session request bench file " + path + "\r\n");
    files["session/in/c95bec6a.req"] = text(plan.request);
    files["session/out/00c80014.srf"] = text(
        "Sysop Bea Requester\nAKA 2:200/20@fidonet\nBaud 115200\nTime -1\nRequestList ../session/in/c95bec6a.req\n"
        "ResponseList ../session/out/00c80014.rsp\nRemoteStatus PROTECTED\nSystemStatus LISTED\n"
        "CallerID 127.0.0.1\nSessionType OTHER\n");
    files["session/spool/"] = {};
    files["session/tolvex.toml"] = text(
        "[srif]\naka = \"2:280/5\"\nspool = \"../session/spool\"\nmax_files = 500\nmax_bytes = 1000000000\n"
        "deadline_seconds = 600\n");
    if (!tolvex::board::WriteFiles(files, dir.string(), &problem)) {
      std::cerr << "tolvex-bench-board: " << problem << "\n";
      return 1;
    }
    promise = {};
    promise.requested_names = 20;
    promise.failure_replies = 1;  // the one notice, for the name no area holds
    run_args = "--config ../session/tolvex.toml --srif ../session/out/00c80014.srf";
  }
  std::size_t files = 0;
  for (const auto& area : board.areas) files += area.files.size();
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
            << "run_args=" << run_args << "\n"
            << "bytes=" << BytesBelow(dir) << "\n";
  return 0;
}
