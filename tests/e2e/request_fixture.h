#pragma once
// End-to-end runs of request processing: a whole board (mailer set-up, BBS files, file
// database, netmail folder) laid out in a temporary folder, the built program run over it
// under a fixed clock, and the state it leaves compared byte for byte with the state the
// test expects. Expected replies are laid out here field by field, not by the writer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "msgstore/msg_header.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/board_writer.h"

namespace tolvex::e2e {

// The frozen clock of every run, and the stamp its replies carry.
inline constexpr std::string_view kFakeNow = "2026-12-23 10:00:00";
inline constexpr std::string_view kStamp = "23 Dec 26  10:00:00";

// The step marker as the log shows it: blank, the code page 437 square in UTF-8, blank.
inline constexpr std::string_view kLogMarker = " \xE2\x96\xA0 ";

// True when the clock library of faketime is installed.
bool FakeClockAvailable();

// A request to Tolvex from the point 2:280/5.3 to 1:234/56.9, its subject the sender's
// BBS password. Every word differs from the others and the words a reply sets to zero are
// not zero here, so a reply that takes a wrong one shows.
MsgHeader RequestHeader(std::string_view from, std::string_view subject,
                        std::string_view to = "Tolvex");

// A stored request: the header and the body bytes, ended by the NUL the mailer stores.
board::BoardMessage RequestMessage(std::string file_name, const MsgHeader& header,
                                   std::string body);

// The bytes of the replies a request should get. The attach reply's subject is the
// area's path, a backslash and the name; an absent description is written as none.
std::string AttachReplyBytes(const MsgHeader& request, std::string_view subject,
                             std::string_view description);
std::string FailureReplyBytes(const MsgHeader& request, std::string_view name);

// The board most cases start from:
//   users  0 "Ann Sysop"/"root" 65535, 1 "Sam Caller"/"letmein" 100, 2 "Tom Other"/"tom" 20
//   area 1 "Sysop Area"   C:\FILES\SYSOP   200  PRIVATE.ZIP
//   area 2 "Members"      C:\FILES\MEMBERS 100  MEMBERS.ZIP
//   area 3 "Public Files" C:\FILES\PUBLIC  0    TETRIS.ZIP, VAULT.ARJ (password "open")
//   11.MSG, a message to the sysop that is no request.
board::Board StandardBoard();

// What a run should leave behind.
struct Outcome {
  board::Board board;                           // with the counters as raised
  std::map<std::string, std::string> replaced;  // board files (layout path) not as the board lays them
  std::vector<std::string> removed;             // board files (layout path) that are gone
  std::map<std::string, std::string> netmail;   // every file of the netmail folder, by name
  std::map<std::string, std::string> work;      // every file of the working folder, by name
};

// Nothing changed: the board as laid, its messages in the netmail folder, an empty work folder.
Outcome Untouched(const board::Board& board);

// One delivery of file `file` (0-based) of area `area` (1-based): its download count up by
// one, and the counters of user `user` (0-based; -1 for an unmatched sender) raised.
void CountDelivery(Outcome& outcome, int area, std::size_t file, int user);

// The request and its replies, as the netmail folder should hold them afterwards.
void AddAttachReply(Outcome& outcome, std::string msg_name, const MsgHeader& request, int area,
                    std::string_view name, std::size_t file);
void AddFailureReply(Outcome& outcome, std::string msg_name, const MsgHeader& request,
                     std::string_view name);

struct RunOptions {
  std::vector<std::string> args = {"10", "N"};
  std::map<std::string, std::string> env;  // over the standard FD, RA and drive C:
  std::string faults;                      // TOLVEX_FAULTS: runs the build with fault hooks
  bool test_build = false;                 // the build with fault hooks even without rules (its trace)
  unsigned umask = 022;
  // Called every 50 ms with the pid of the child run until it returns false (RunProgram).
  std::function<bool(int pid)> while_running;
  std::chrono::microseconds kill_after{0};  // above zero: SIGKILL after this long (RunProgram)
};

// A run with default level `level` and "N" for the mailer.
RunOptions AtLevel(std::string level);

// A board on disk below a temporary drive C:, the files of its areas included (those on
// drive C:), and runs of the program with the working folder <tmp>/work.
class RequestWorld {
 public:
  explicit RequestWorld(const board::Board& board);

  const board::Board& board() const { return board_; }
  // Host path of a layout path below the drive's folder ("ra/files.ra").
  std::string Drive(std::string_view relative) const;
  std::string Work(std::string_view relative = {}) const;
  std::string Netmail(std::string_view name = {}) const;
  // Replaces a file below the drive's folder, as a test spoils the board.
  void Replace(std::string_view relative, std::string_view bytes) const;

  testing::ProgramResult Run(const RunOptions& options = {}) const;

 private:
  testing::TempDir dir_;
  board::Board board_;
};

// Every entry below the drive's folder and in the working folder, by path: a file by its
// bytes, a link by its target, a folder or anything else by its kind (never opened: a
// FIFO would block).
std::map<std::string, std::string> Snapshot(const RequestWorld& world);

// Names and bytes of every file in a host folder.
std::map<std::string, std::string> FolderFiles(const std::string& host_folder);

// Byte-for-byte equality, reporting the first difference rather than two dumps.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// The netmail folder, the working folder and every BBS file, against the outcome.
void ExpectOutcome(const RequestWorld& world, const Outcome& expected);

// The lines of the program's log (stdout through a pipe).
std::vector<std::string> LogLines(const std::string& out);
bool HasLogLine(const testing::ProgramResult& result, std::string_view line);

// "Runtime error NNN at XXXX:XXXX." as the last line of stdout, and exit status NNN.
::testing::AssertionResult EndedWithRuntimeError(const testing::ProgramResult& result, int code);

// Cases that compare reply bytes need the fixed clock.
class RequestRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace tolvex::e2e
