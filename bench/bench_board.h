#pragma once
// The boards the benchmark runs on: a big board of a busy system and its scaled variants,
// generated deterministically (the same bytes for a variant on every machine) and written
// with the board writer the tests use, so the files are the format the program reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/board_writer.h"

namespace tolvex::bench {

struct BoardShape {
  std::string name;
  std::string summary;
  int areas = 200;
  int files_per_area = 500;
  int users = 5000;
  int ordinary_messages = 2000;
  int requests = 200;
  int names_per_request = 10;      // half of them name a file that is delivered
  std::size_t big_message_bytes = 0;  // > 0: one more ordinary message with a body this large
  int max_names = 0;               // > 0: the request-size cap (TOLVEX_MAX_NAMES) to run with
  bool session_request = false;    // a binkd session's request (tolvex --srif), not a netmail scan
};

// The variants by name, in the order the benchmark runs them.
const std::vector<BoardShape>& Shapes();
const BoardShape* FindShape(const std::string& name);

// What a run over the board must leave: one file-attach reply per found name, one failure
// reply per name that no area holds. The files found are laid on disk (a file the database
// lists but the disk has lost is answered as not found).
struct BoardPromise {
  int requested_names = 0;
  int attach_replies = 0;
  int failure_replies = 0;
  std::vector<std::string> delivered;  // host paths below drive C:'s folder, each once
};

board::Board MakeBoard(const BoardShape& shape, BoardPromise* promise);

// A session request on a board: 20 names, 5 of them wildcards and one the list of files,
// one name that no area holds; the files it sends are laid on disk (all others are only
// in the file database).
struct SessionPlan {
  std::string request;               // the request file, CR LF lines
  std::vector<std::string> on_disk;  // host paths below drive C:'s folder
};
SessionPlan MakeSessionPlan(const board::Board& board);

// The default security level the benchmark runs the program with; every area a found name
// lies in is open to it, so unidentified senders get their files too.
inline constexpr int kBenchDefaultSecurity = 10;

}  // namespace tolvex::bench
