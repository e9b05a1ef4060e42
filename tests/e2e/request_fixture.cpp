/*
 * Builds a whole test board on disk, runs the built program over it and checks every file it
 * leaves. A test takes a board description, gets the expected state from Untouched, and edits that
 * state with the Add and Count helpers to show what the run should do. RequestWorld writes the
 * same board below a temporary folder, and Run starts the program there with a controlled
 * environment and a frozen clock. ExpectOutcome then compares the disk with the expected state.
 * Reply bytes are put together here by hand, so they match only if the program's clock shows
 * kStamp.
 */
#include "e2e/request_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tolvex::e2e {
namespace {

constexpr char kCr = '\r';

// At most width - 1 characters are kept, so the field ends in at least one NUL. The 19 characters
// of kStamp fill a 20-byte field with one NUL left; a subject is cut after 71.
std::string TextField(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width - 1));
  field.resize(width, '\0');
  return field;
}

// Low byte first: net 280 is 0x0118 and becomes the bytes 18 01.
std::string Word(std::uint16_t word) {
  return {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
}

// A reply's header: from us to the sender, zone, net and node exchanged, the sender's
// point as destination, every other word zero.
std::string ReplyHeaderBytes(const MsgHeader& request, std::string_view subject,
                             std::uint16_t attribute) {
  // The text fields take 36 + 36 + 72 + 20 = 164 bytes and the 13 words below 26 more, so a
  // reply's body starts at byte 190. The order of the words is the order on disk.
  std::string bytes = TextField("Tolvex 2.21", 36) + TextField(request.FromUserName.View(), 36) +
                      TextField(subject, 72) + TextField(kStamp, 20);
  bytes += Word(0);                  // TimesRead
  // The address is turned round: for a request from node 5 to node 56, DestNode is 5 and OrigNode
  // is 56. The net pair below comes with the origin first, unlike the node and zone pairs.
  bytes += Word(request.OrigNode);   // DestNode
  bytes += Word(request.DestNode);   // OrigNode
  bytes += Word(0);                  // Cost
  bytes += Word(request.DestNet);    // OrigNet
  bytes += Word(request.OrigNet);    // DestNet
  bytes += Word(request.OrigZone);   // DestZone
  bytes += Word(request.DestZone);   // OrigZone
  bytes += Word(request.OrigPoint);  // DestPoint
  bytes += Word(0);                  // OrigPoint
  bytes += Word(0);                  // ReplyTo
  bytes += Word(attribute);
  bytes += Word(0);                  // NextReply
  return bytes;
}

std::string AsText(const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The backslash is escaped along with the unprintable bytes, so the output has one reading: a CR
// shows as \x0D, while a real backslash shows as \x5C.
std::string Printable(std::string_view bytes) {
  std::ostringstream out;
  // The bytes are taken as unsigned: from 0x80 up, a signed char would be negative and index
  // outside kHex.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out << c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out << "\\x" << kHex[c >> 4] << kHex[c & 15];
    }
  }
  return out.str();
}

}  // namespace

namespace {

// The clock library that the faketime wrapper preloads. The runs preload it themselves:
// the wrapper names its semaphore by its own process id, and one left behind by a wrapper
// that died fails a later wrapper that gets the same id.
const std::string& FakeClockLibrary() {
  // The search runs once per process, on first use, and its result is kept even when it is empty.
  static const std::string library = [] {
    const std::string tail = "faketime/libfaketime.so.1";
    std::vector<std::string> folders = {"/usr/lib", "/usr/local/lib", "/usr/lib64"};
    std::error_code error;
    // Many distributions keep libraries in a folder per architecture, so each direct subfolder of
    // /usr/lib is tried after the fixed ones. With the error code, a /usr/lib that cannot be
    // opened gives an empty loop and no exception.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
      if (entry.is_directory(error)) folders.push_back(entry.path().string());
    }
    for (const std::string& folder : folders) {
      if (::access((folder + "/" + tail).c_str(), R_OK) == 0) return folder + "/" + tail;
    }
    // Empty means not found; FakeClockAvailable tests for just that.
    return std::string();
  }();
  return library;
}

}  // namespace

bool FakeClockAvailable() { return !FakeClockLibrary().empty(); }

MsgHeader RequestHeader(std::string_view from, std::string_view subject, std::string_view to) {
  MsgHeader header;
  header.FromUserName.Assign(from);
  header.ToUserName.Assign(to);
  header.Subject.Assign(subject);
  // Differs from kStamp, so a reply that copied the request's date would fail the byte comparison.
  header.DateTime.Assign("01 Dec 26  08:15:00");
  header.TimesRead = 4;
  header.OrigZone = 2;
  header.OrigNet = 280;
  header.OrigNode = 5;
  header.OrigPoint = 3;
  header.DestZone = 1;
  header.DestNet = 234;
  header.DestNode = 56;
  header.DestPoint = 9;
  header.Cost = 17;
  header.ReplyTo = 21;
  header.NextReply = 22;
  header.Attribute = 0x0001;  // private: not a bit the scan looks at
  return header;
}

board::BoardMessage RequestMessage(std::string file_name, const MsgHeader& header, std::string body) {
  // The NUL is added here, so callers pass the body without it. A test that needs an unfinished
  // message builds the BoardMessage directly.
  body.push_back('\0');
  return board::BoardMessage{std::move(file_name), header, std::move(body)};
}

// With an empty description its place holds nothing, so the four CRs around it stand in a row. The
// attribute differs from a failure reply's by the bit 0x0010.
std::string AttachReplyBytes(const MsgHeader& request, std::string_view subject,
                             std::string_view description) {
  std::string body = "Thank you for using Tolvex!";
  body += {kCr, kCr};
  body += "Description of your requested file:";
  body += {kCr, kCr};
  body += description;
  body += {kCr, kCr};
  body += "--- Tolvex 2.21";
  body.push_back('\0');
  return ReplyHeaderBytes(request, subject, 0x0310) + body;
}

std::string FailureReplyBytes(const MsgHeader& request, std::string_view name) {
  // As wide as "Possible reasons include: ", which is 26 characters, so the further reasons line
  // up under "File not found".
  const std::string indent(26, ' ');
  std::string body = "Thank you for using Tolvex!";
  body += {kCr, kCr};
  body += "Unfortunately, Tolvex was unable to send:";
  body += {kCr, kCr};
  // Each text of a body holds at most 255 characters: a name of 255 leaves no room for
  // the two CRs after it. A NUL of the name is not quoted.
  std::string quoted;
  for (char c : name) {
    if (c != '\0') quoted += c;
  }
  // The NULs are dropped before the cut and so do not count towards the 255. A name of 253
  // characters keeps both CRs, one of 254 keeps one, and a longer name is itself cut.
  body += (quoted + kCr + kCr).substr(0, 255);
  body += "Possible reasons include: File not found";
  body += kCr;
  body += indent + "Insufficient security level" + kCr;
  body += indent + "Password invalid on password protected file" + kCr;
  body += indent + "File marked as unavailable";
  body += {kCr, kCr};
  body += "--- Tolvex 2.21";
  body.push_back('\0');
  return ReplyHeaderBytes(request, "File Request Failed", 0x0300) + body;
}

// Tests refer to users, areas and files by position, and the expected replies depend on these
// sizes and descriptions, so new entries belong at the end of a list.
board::Board StandardBoard() {
  board::Board board;
  board.seed = 21;
  board.users = {
      {"Ann Sysop", "root", 65535, 1, 2, 3},
      {"Sam Caller", "letmein", 100, 12, 3400, 3300},
      {"Tom Other", "tom", 20, 0, 0, 0},
  };
  board.areas = {
      {"Sysop Area", "C:\\FILES\\SYSOP", 200, {{"PRIVATE.ZIP", 4096, 1, 0, "", "Sysop tools"}}},
      {"Members", "C:\\FILES\\MEMBERS", 100, {{"MEMBERS.ZIP", 70000, 2, 0, "", "For members"}}},
      {"Public Files",
       "C:\\FILES\\PUBLIC",
       0,
       {{"TETRIS.ZIP", 50000, 7, 0, "", "Tetris clone\rfor DOS"},
        {"VAULT.ARJ", 1023, 0, 0, "open", "Locked away"}}},
  };
  MsgHeader note = RequestHeader("Someone Else", "Hello", "Sysop");
  // Being 11.MSG, it fixes the numbering tests rely on: a request added as 12.MSG gets its first
  // reply as 13.MSG.
  board.messages = {RequestMessage("11.MSG", note, "Just saying hello.\r")};
  return board;
}

// The starting point for every expectation: it copies the board, so later edits to the outcome
// leave the test's own board alone. Tests then erase the answered request from netmail and add its
// replies.
Outcome Untouched(const board::Board& board) {
  Outcome outcome;
  outcome.board = board;
  for (const board::BoardMessage& message : board.messages) {
    outcome.netmail[message.file_name] = AsText(board::MessageFileBytes(message.header, message.body));
  }
  return outcome;
}

// Raises the counters in the outcome's board; ExpectOutcome turns that board back into files,
// which is how the new counts reach the expected bytes. An area or user out of range throws from
// at().
void CountDelivery(Outcome& outcome, int area, std::size_t file, int user) {
  board::BoardFile& delivered = outcome.board.areas.at(static_cast<std::size_t>(area - 1)).files.at(file);
  // The counter has 16 bits, so 65535 goes to 0.
  delivered.times_downloaded = static_cast<std::uint16_t>(delivered.times_downloaded + 1);
  // The file's own count is already raised here: a delivery to an unmatched sender counts for the
  // file and for no user.
  if (user < 0) return;
  board::BoardUser& requester = outcome.board.users.at(static_cast<std::size_t>(user));
  // Rounded down for each file, before adding: TETRIS.ZIP with 50000 bytes gives 48 and VAULT.ARJ
  // with 1023 gives 0. Adding the bytes first would give 49 for the two.
  auto kilobytes = static_cast<std::uint32_t>(delivered.size / 1024);
  requester.download_count += 1;
  requester.download_kb_a += kilobytes;
  requester.download_kb_b += kilobytes;
}

// Adds only the message; the counters need a separate CountDelivery call. The subject ends in
// `name` as passed, not in the stored entry's name, so the two may be spelled differently.
void AddAttachReply(Outcome& outcome, std::string msg_name, const MsgHeader& request, int area,
                    std::string_view name, std::size_t file) {
  const board::BoardArea& where = outcome.board.areas.at(static_cast<std::size_t>(area - 1));
  const board::BoardFile& sent = where.files.at(file);
  std::string subject = where.path + "\\" + std::string(name);
  // A description whose end is not marked is expected as none at all, not as the text it holds.
  std::string description = sent.description_ends ? sent.description : std::string();
  outcome.netmail[std::move(msg_name)] = AttachReplyBytes(request, subject, description);
}

void AddFailureReply(Outcome& outcome, std::string msg_name, const MsgHeader& request,
                     std::string_view name) {
  outcome.netmail[std::move(msg_name)] = FailureReplyBytes(request, name);
}

RequestWorld::RequestWorld(const board::Board& board) : board_(board) {
  dir_.MakeFolder("c");
  dir_.MakeFolder("work");
  std::string problem;
  // A constructor cannot use the fatal assertions, which return a value, so a board that could not
  // be written marks the test failed and construction goes on.
  if (!board::WriteBoard(board_, dir_.Path("c"), &problem)) ADD_FAILURE() << problem;
  // The files themselves, where their areas say, as on a real board (the mailer sends
  // them); of their size, with nothing in them, since nothing reads them.
  for (const board::BoardArea& area : board_.areas) {
    // Only paths that start with exactly "C:\" map to the temporary drive. C:\FILES\PUBLIC loses
    // three characters and has its backslashes turned, so TETRIS.ZIP lands in c/FILES/PUBLIC.
    if (area.path.rfind("C:\\", 0) != 0) continue;
    std::string folder = area.path.substr(3);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    for (const board::BoardFile& file : area.files) {
      std::string host = dir_.Write("c/" + folder + "/" + file.name, "");
      std::error_code ignored;
      // A negative size, which a test may put in the database, gives an empty file; a resize that
      // fails also leaves the file empty.
      std::filesystem::resize_file(host, static_cast<std::uintmax_t>(file.size < 0 ? 0 : file.size), ignored);
    }
  }
}

std::string RequestWorld::Drive(std::string_view relative) const {
  return dir_.Path("c/" + std::string(relative));
}

std::string RequestWorld::Work(std::string_view relative) const {
  return relative.empty() ? dir_.Path("work") : dir_.Path("work/" + std::string(relative));
}

std::string RequestWorld::Netmail(std::string_view name) const {
  std::string folder = Drive(board::BoardLayout::kNetmail);
  return name.empty() ? folder : folder + "/" + std::string(name);
}

// Changes the disk only: board() still describes the board as first laid, so an expectation must
// list the new bytes under `replaced`. It also creates files that were not there.
void RequestWorld::Replace(std::string_view relative, std::string_view bytes) const {
  dir_.Write("c/" + std::string(relative), bytes);
}

RunOptions AtLevel(std::string level) {
  RunOptions options;
  options.args = {std::move(level), "N"};
  return options;
}

testing::ProgramResult RequestWorld::Run(const RunOptions& options) const {
  testing::ProgramRun run;
  // Fault rules need the build with the hooks; without rules or test_build the ordinary program is
  // run.
  run.program = options.faults.empty() && !options.test_build ? TOLVEX_BIN : TOLVEX_FAULTY_BIN;
  run.args = options.args;
  run.cwd = Work();
  run.kill_after = options.kill_after;
  run.env = {{"TOLVEX_DRIVE_C", Drive("")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}, {"TZ", "UTC"}};
  // Keeps settings in the developer's own shell from changing a run. TOLVEX_FAULTS is listed here
  // and may be set on the next line, so this relies on RunProgram unsetting before it sets.
  run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_FAULTS_RECORD", "TOLVEX_LINUX_MAILER"};
  if (!options.faults.empty()) run.env["TOLVEX_FAULTS"] = options.faults;
  if (FakeClockAvailable()) {
    // A date without "@" stands still, so every reply of a run carries the same stamp
    // however long the run takes. The library is preloaded, ahead of any sanitizer runtime.
    const char* preloaded = std::getenv("LD_PRELOAD");
    // A library already preloaded is kept, after the clock library and parted by a colon; an empty
    // variable counts as none.
    run.env["LD_PRELOAD"] = FakeClockLibrary() + (preloaded && *preloaded ? ":" + std::string(preloaded) : "");
    run.env["FAKETIME"] = std::string(kFakeNow);
    // Only the clock stands still: the file system's stamps stay as the kernel gives them
    // (faketime would otherwise show every later stamp as the frozen time).
    run.env["NO_FAKE_STAT"] = "1";
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string asan = inherited && *inherited ? std::string(inherited) + ":" : std::string();
    // AddressSanitizer stops a program when its runtime is not loaded first, which the preloaded
    // clock library causes. The option goes last because a later setting overrides an earlier one.
    run.env["ASAN_OPTIONS"] = asan + "verify_asan_link_order=0";
  }
  // Applied last, so a test can override anything set above, the clock and the time zone included.
  for (const auto& [name, value] : options.env) run.env[name] = value;
  // The mask belongs to the whole process and the child inherits it, so it is set just around the
  // run and then put back, or later files of the test would get it too.
  mode_t old_mask = ::umask(static_cast<mode_t>(options.umask));
  testing::ProgramResult result = testing::RunProgram(run, options.while_running);
  ::umask(old_mask);
  return result;
}

std::map<std::string, std::string> FolderFiles(const std::string& host_folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : testing::ListFolder(host_folder)) {
    files[name] = testing::ReadFileBytes(host_folder + "/" + name);
  }
  return files;
}

std::map<std::string, std::string> Snapshot(const RequestWorld& world) {
  std::map<std::string, std::string> entries;
  for (const std::string& root : {world.Drive(""), world.Work()}) {
    // The iterator does not descend into linked folders, so a link cannot lead the walk out of the
    // tree or into a loop.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      std::string path = entry.path().string();
      // Cutting off the root leaves keys free of the temporary folder's name.
      std::string key = path.substr(root.size());
      // Has to come first: the tests below follow links, so a link to a file would be recorded as
      // that file's bytes, and a dangling one as a special file.
      if (entry.is_symlink()) {
        entries[key] = "link to " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        entries[key] = testing::ReadFileBytes(path);
      } else if (entry.is_directory()) {
        entries[key] = "folder";
      } else {
        entries[key] = "special file";
      }
    }
  }
  return entries;
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Shows up to 24 bytes before the difference: one at byte 100 prints bytes 76 to 139. If one
  // string is the start of the other, `at` is the shorter size, so `from` is within both and
  // substr does not throw.
  std::size_t from = at < 24 ? 0 : at - 24;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " (actual) and " << expected.size()
         << " (expected), first difference at byte " << at << "\n  actual:   ..."
         << Printable(std::string_view(actual).substr(from, 64)) << "\n  expected: ..."
         << Printable(std::string_view(expected).substr(from, 64));
}

namespace {

void ExpectFolder(const std::string& what, const std::map<std::string, std::string>& actual,
                  const std::map<std::string, std::string>& expected) {
  // Names are compared first, as lists, so a missing or extra file is reported by name without a
  // dump of its contents.
  std::vector<std::string> actual_names, expected_names;
  for (const auto& entry : actual) actual_names.push_back(entry.first);
  for (const auto& entry : expected) expected_names.push_back(entry.first);
  EXPECT_EQ(actual_names, expected_names) << "files of the " << what;
  for (const auto& [name, bytes] : expected) {
    auto found = actual.find(name);
    // Already reported by the comparison of names.
    if (found == actual.end()) continue;
    EXPECT_TRUE(SameBytes(found->second, bytes)) << what << " " << name;
  }
}

}  // namespace

void ExpectOutcome(const RequestWorld& world, const Outcome& expected) {
  ExpectFolder("netmail folder", FolderFiles(world.Netmail()), expected.netmail);
  ExpectFolder("working folder", FolderFiles(world.Work()), expected.work);
  std::map<std::string, board::FileBytes> files = board::BoardFiles(expected.board);
  const std::string netmail_prefix = std::string(board::BoardLayout::kNetmail) + "/";
  for (const auto& [relative, bytes] : files) {
    // The board still holds the messages as they were before the run; the folder was checked
    // against expected.netmail above.
    if (relative.starts_with(netmail_prefix)) continue;
    std::string host = world.Drive(relative);
    // Checked before `replaced`, so a path in both lists is expected to be gone. Only files of the
    // board's layout are visited; Snapshot is the one that sees everything on the drive.
    if (std::find(expected.removed.begin(), expected.removed.end(), relative) != expected.removed.end()) {
      EXPECT_FALSE(testing::FileExists(host)) << relative << " is back";
      continue;
    }
    auto replaced = expected.replaced.find(relative);
    std::string want = replaced != expected.replaced.end() ? replaced->second : AsText(bytes);
    if (!testing::FileExists(host)) {
      ADD_FAILURE() << relative << " is gone";
      continue;
    }
    EXPECT_TRUE(SameBytes(testing::ReadFileBytes(host), want)) << relative;
  }
}

// A final line without a newline is kept, and a newline at the end adds no empty line, so back()
// is the last line printed.
std::vector<std::string> LogLines(const std::string& out) {
  std::vector<std::string> lines;
  std::stringstream stream(out);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// The whole line must match, so a caller includes any marker or blanks the log puts around the
// text.
bool HasLogLine(const testing::ProgramResult& result, std::string_view line) {
  for (const std::string& logged : LogLines(result.out)) {
    if (logged == line) return true;
  }
  return false;
}

::testing::AssertionResult EndedWithRuntimeError(const testing::ProgramResult& result, int code) {
  std::vector<std::string> lines = LogLines(result.out);
  // Room for three digits and the NUL: code 5 becomes "005".
  char number[4];
  std::snprintf(number, sizeof number, "%03d", code);
  const std::string lead = std::string("Runtime error ") + number + " at ";
  // lead, four upper-case hex digits, ":", four more, "."
  auto is_report = [&](const std::string& line) {
    // The ten characters after the lead are 4 digits, a colon, 4 digits and the full stop, as in
    // "1A2B:0042.". Checking the length first keeps the index below inside the line; the loop
    // covers the first nine.
    if (line.size() != lead.size() + 10 || !line.starts_with(lead) || line.back() != '.') return false;
    for (std::size_t i = 0; i < 9; ++i) {
      char c = line[lead.size() + i];
      bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
      if (i == 4 ? c != ':' : !hex) return false;
    }
    return true;
  };
  if (result.exit_status != code) {
    return ::testing::AssertionFailure() << "exit status " << result.exit_status << ", not " << code
                                         << "; stderr: " << result.err;
  }
  // The test for no lines comes first, since back() on an empty vector is undefined.
  if (lines.empty() || !is_report(lines.back())) {
    return ::testing::AssertionFailure() << "last line of stdout is not the report: "
                                         << (lines.empty() ? "(none)" : lines.back());
  }
  return ::testing::AssertionSuccess();
}

void RequestRunTest::SetUp() {
  // A skip in SetUp keeps the test body from running. Run itself does not insist on the library:
  // without it the program gets the real time.
  if (!FakeClockAvailable()) {
    GTEST_SKIP() << "faketime is not installed (scripts/install-deps installs it): replies "
                    "carry the local time, and their bytes are only known under a fixed clock";
  }
}

}  // namespace tolvex::e2e
