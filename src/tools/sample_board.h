#pragma once
// The sample board: a small RemoteAccess BBS beside an FD mailer, with three file areas
// at different levels, two accounts, a file database with one password-protected file,
// the files of the areas themselves, and a netmail folder holding an ordinary message and
// a request to TOLVEX from a known caller. The demo, the tests and a sysop trying the
// program out all use this one board.

#include <map>
#include <string>

#include "common/bounded_text.h"
#include "tools/board_writer.h"

namespace tolvex::board {

// The folder below the sample's folder that drive C: maps to, and the one to run in.
inline constexpr const char* kSampleDriveFolder = "c";
inline constexpr const char* kSampleWorkFolder = "work";

// The level to run with for callers who are not identified: below the members' area.
inline constexpr int kSampleDefaultSecurity = 10;

// Who sends the board's mail: FD in DOS (messages *.MSG, set up by the environment), or
// CrashMail II and binkd on Linux (messages *.msg, set up by a configuration file with
// mailer = "binkd").
enum class SampleMailer { kFd, kBinkd };
inline constexpr const char* kSampleConfigFile = "tolvex.toml";

Board SampleBoard(SampleMailer mailer = SampleMailer::kFd);

// The configuration file of the Linux board below dir (an absolute path).
std::string SampleConfigText(const std::string& dir);

// The files the areas hold, by host path relative to drive C:'s folder; the file
// database gives each its real size.
std::map<std::string, FileBytes> SampleAreaFiles();

// Writes the board and its area files below dir/c and makes dir/work. Refuses a dir/c
// that already holds anything, so an earlier run's replies are never mixed in. False
// with a reason when it refuses or a file cannot be written.
// With kBinkd, the configuration file goes to dir/tolvex.toml.
bool WriteSampleBoard(const std::string& dir, std::string* problem, SampleMailer mailer = SampleMailer::kFd);

// What the board holds and how to run tolvex on it at dir (an absolute path): shell lines
// setting the environment, the folder to run in and the command.
std::string SampleBoardGuide(const std::string& dir, SampleMailer mailer = SampleMailer::kFd);

// The delivery counts of the board whose BBS folder is ra_folder: each file's download
// count in the file database and each account's counters in USERS.BBS. False with a
// reason when CONFIG.RA, FILES.RA or USERS.BBS cannot be opened.
bool BoardCountsText(const Text255& ra_folder, std::string* text, std::string* problem);

}  // namespace tolvex::board
