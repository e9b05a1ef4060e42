/*
 * Runs the program on a board whose right answers are written out beforehand, breaks or ends the
 * run at a chosen file operation, and checks what is left. A Sweep makes the clean runs first and
 * keeps their tree and list of operations, from which tests pick a moment. RunAndCheck then runs
 * one world twice, with the fault and without: CheckRunLeft reads the first run's tree, and that
 * reading decides the tree expected after the second. Checks and figures gather in maps shared by
 * the whole process until WriteReport writes and clears them.
 */
#include "e2e/sweep_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tolvex::e2e::sweep {
namespace {

using board::BoardLayout;

// Paths that start with this are messages, which are matched by their content because a reply's
// number can vary. The other files of the board are compared path by path, so most helpers below
// split a tree on this prefix.
constexpr std::string_view kNetmailPrefix = "fd/mail/";

// Folds A to Z only, whatever the locale is, so bytes above 127 in a name pass through unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The size is tested first because the subtraction is unsigned and would wrap around for a text
// shorter than the tail.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Splits at newlines only: a carriage return stays in its line, a last line without a newline is
// still returned, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// ---- figures ----

struct Tally {
  // Checked raises this on each call and held only when the promise was kept, so the difference
  // between the two is the number of broken checks.
  std::int64_t checked = 0;
  std::int64_t held = 0;
};

// Built on first use and shared by all tests of the process. Being an ordered map, it makes the
// report list the promises by id, whatever order they were checked in.
std::map<std::string, Tally>& Tallies() {
  static std::map<std::string, Tally> tallies;
  return tallies;
}

// Means something only while g_seed_set is true. Zero is a seed like another, so it cannot stand
// for "no seed used"; a test that asks for no seed gets no seed line in the report.
std::uint32_t g_seed_used = 0;
bool g_seed_set = false;

std::map<std::string, std::int64_t>& Figures() {
  static std::map<std::string, std::int64_t> figures;
  return figures;
}

// A variable that is set but empty counts as not set, so a script can switch a knob off by giving
// it an empty value.
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

// The id joins a promise's text to its tally, as WriteReport prints both under it. Checked accepts
// an id that is not in this list as well, and the report would then hold a promise line with no
// text line to explain it, so a new check needs an entry here.
const std::vector<Promise>& Promises() {
  static const std::vector<Promise> promises = {
      {"status", "A failed file operation ends the run as the table of its kind says: one the program tolerates with status 0 and no runtime-error line, any other by the failure convention (`Runtime error NNN at XXXX:XXXX.` on stdout, status NNN) with a detail line on stderr that names the file.",
       "Every case's status, stdout and stderr against the table of operation kinds and errors (`ExpectedFailure` in `tests/e2e/sweep_fixture.cpp`)."},
      {"signal-status", "SIGINT, SIGTERM or SIGHUP ends the run with status 255, no runtime-error line, and `ended by SIGxxx` on stderr, wherever it comes.",
       "Every signal case: the status, stdout and stderr of the run it ended."},
      {"intact-messages", "No message is overwritten or half written: every message of the folder is as it was, a whole reply, or a whole put-back request.",
       "After each run every file of the netmail folder is matched: an original byte for byte, a reply byte for byte as the board's answers say, a put-back (the request's header, ended by NUL), or a held request with its original bytes; the messages that are no requests are all still there."},
      {"no-temporary", "No temporary file (`.tolvex-*.tmp`) is left anywhere.",
       "After each run, every entry of the tree is looked at."},
      {"no-request-list", "No request list (`TEMP0.$$$`, with the caller's passwords) is left, unless stderr names it as not removed.",
       "After each run the working folder must be empty."},
      {"request-kept", "Every request is answered in full, or back in the folder with exactly its units not yet answered (the password in force carried in), or, when the put-back itself failed, held with its journal and every unanswered line listed on stderr.",
       "The replies present for each request must be its first k answers; then the request is gone (k = all), or its put-back holds exactly the lines of units k and on (written out per request and k in the board), named on stderr with its line count, or the held file is the request as it was and stderr lists exactly those lines."},
      {"counts-with-replies", "No reply without its counts and no count without its reply, except where a failed operation's stderr names the counts not raised; a signal waits until both are written.",
       "After each run the BBS's header and user files must equal the board with the counts of exactly the replies present raised, less the counts that stderr names; after a signal stderr must name none."},
      {"bbs-records", "No byte of a BBS record changes other than its counters.",
       "After each run every BBS file is compared with the board as laid out, the download counters (header records of 194 bytes at 69; user records of 1016 bytes at 464, 472, 476) masked."},
      {"next-run-completes", "The next run, with nothing mended, answers what is left: the tree after both runs is the tree of one clean run, except the counts stderr named (exactly those are missing), or where the failure was one the program tolerates by passing over (an index not opened: that name's failure reply; a message not read: the same replies under other numbers).",
       "After each case the board is run again without faults and nothing mended (a request left held is answered by that run from its journal) and the whole tree (every file of the board and the working folder) is compared with one clean run's."},
      {"killed-run-completes", "A run killed outright (SIGKILL) at any file operation answers nothing twice and leaves nothing uncounted: after one more run the tree is the tree of one clean run, byte for byte.",
       "SIGKILL through the hook at each file operation of the board's run in turn, then a clean run; the whole tree against one clean run's."},
      {"power-cut-completes", "A power cut at any file operation (every write and every new or removed name that no fsync made durable undone) answers nothing twice and leaves nothing uncounted: after one more run the tree is the tree of one clean run.",
       "The test build's crash simulator at each file operation in turn (`crash=1`: the tree of drive C and the working folder put back to what the run's fsyncs made durable, then SIGKILL), then a clean run; the whole tree against one clean run's."},
      {"full-disk-completes", "A disk that is full from any moment of a run on ends the run by the failure convention, the request untouched or put back into the room reserved for it; once space is freed one more run leaves the tree of one clean run.",
       "The disk full from each file operation of the board's run in turn on (`fill=1`: every create, link and write that needs a block the file has not got fails with ENOSPC), then a clean run; the first run's status and the whole tree against one clean run's."},
      {"nothing-left-behind", "After the run that follows a kill, a power cut or a full disk, no temporary file, held request, journal, room or request list is left.",
       "Every entry of the tree after that run is looked at; a held request found with no journal (the one window in which a line could be answered twice: before its journal's first sync) is counted and named on its own."},
  };
  return promises;
}

// Gives back the condition it was handed, so that a check can be tallied inside the very
// expression that asserts it. The first use of an id creates its tally at zero.
bool Checked(const char* id, bool held) {
  Tally& tally = Tallies()[id];
  ++tally.checked;
  if (held) ++tally.held;
  return held;
}

// An amount of 0 still creates the entry, so a figure that was looked at and came to nothing is
// reported as 0 and not left out.
void CountFigure(const std::string& name, std::int64_t amount) { Figures()[name] += amount; }

// Appends tab-separated lines, the first word of each saying what it is, so that several tests and
// processes can add to one file. It has to be called after each test, as SignalSweepTest does in
// TearDown, or the next test's report would include this one's numbers.
void WriteReport(const std::string& sweep) {
  if (const char* path = Env("TOLVEX_SWEEP_REPORT")) {
    std::ofstream out(path, std::ios::app);
    for (const auto& [name, amount] : Figures()) out << "figure\t" << sweep << "\t" << name << "\t" << amount << "\n";
    for (const auto& [id, tally] : Tallies()) {
      out << "promise\t" << sweep << "\t" << id << "\t" << tally.checked << "\t" << tally.held << "\n";
    }
    // What the page says of each promise comes from here, so that page and checks agree.
    if (g_seed_set) out << "seed\t" << sweep << "\t" << g_seed_used << "\n";
    // These lines are written with every report, so a file that gathers several tests holds the
    // same texts several times.
    for (const Promise& promise : Promises()) out << "text\t" << promise.id << "\t" << promise.says << "\t" << promise.how << "\n";
  }
  // Cleared even when no report was asked for; otherwise the tallies of tests run one after
  // another would add up.
  Figures().clear();
  Tallies().clear();
  g_seed_set = false;
}

// ---- knobs ----

bool FullSweep() {
  // Only the exact word "full" turns the full sweep on; any other value, or none, leaves the
  // sample.
  const char* mode = Env("TOLVEX_SWEEP");
  return mode && std::string(mode) == "full";
}

// The environment's seed wins over the test's own, which is how a failure printed by Trace is
// repeated. The seed is noted for the report as a side effect, so a test should take its seed from
// here and not use its constant directly.
std::uint32_t SweepSeed(std::uint32_t sample_seed) {
  const char* seed = Env("TOLVEX_SWEEP_SEED");
  g_seed_used = seed ? static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)) : sample_seed;
  g_seed_set = true;
  return g_seed_used;
}

// A count given in the environment wins over both modes. A negative count becomes 0, and so does a
// text that does not start with a number, which means no runs at all.
int RandomRuns(int sample, int full) {
  if (const char* runs = Env("TOLVEX_SWEEP_RUNS")) return std::max(0, std::atoi(runs));
  return FullSweep() ? full : sample;
}

// Splits the cases among processes by remainder: with "1/4" this process takes the indexes 1, 5, 9
// and so on. The first number counts from 0 and has to be below the second. A text that does not
// parse, or a second number of 0, which would divide by zero, selects every case.
bool InShard(std::size_t index) {
  const char* shard = Env("TOLVEX_SWEEP_SHARD");
  if (!shard) return true;
  unsigned which = 0, of = 1;
  if (std::sscanf(shard, "%u/%u", &which, &of) != 2 || of == 0) return true;
  return index % of == which;
}

// The text holds the settings that repeat the case, written as they are given in the environment.
// The fault part is left out when there are no rules, as for a signal sent from outside.
std::string Trace(std::uint32_t seed, const std::string& what, const std::string& faults) {
  return "seed " + std::to_string(seed) + " (TOLVEX_SWEEP_SEED=" + std::to_string(seed) + "): " + what +
         (faults.empty() ? std::string() : "; TOLVEX_FAULTS='" + faults + "'");
}

// ---- boards ----

std::string Request::Body() const {
  // The body as the caller sent it, each unit with its plain lines. RestFrom differs in using the
  // other spelling for the unit it starts at.
  std::string body = kludges;
  for (const Unit& unit : units) body += unit.lines;
  return body;
}

// The lines a put-back must hold once the units before this one are answered. The unit it starts
// at uses its "first" spelling, which repeats a password set by an earlier line that is no longer
// there; those after it inherit it again. For Sam's request in TwoRequestBoard, unit 2 on gives
// "!open", "LOCKED.ZIP", "NOSUCH.ZIP", each ended by a carriage return. An index equal to the
// number of units gives an empty text.
std::string Request::RestFrom(std::size_t unit) const {
  std::string rest;
  for (std::size_t u = unit; u < units.size(); ++u) rest += u == unit ? units[u].first : units[u].lines;
  return rest;
}

namespace {

// A unit answered with a file. The area counts from 1 and the file from 0 within it, as ReplyBytes
// looks them up. Leaving "first" out means that the line reads the same at the head of a put-back.
Unit Sent(std::string line, std::string name, int area, std::size_t file, std::string first = {}) {
  Unit unit{line, first.empty() ? line : first, std::move(name), area, file};
  return unit;
}

// A unit answered with a failure reply. Area 0 is what marks it: ReplyBytes and Counted test for
// that before they look at the file index, which means nothing here.
Unit Failed(std::string line, std::string name, std::string first = {}) {
  Unit unit{line, first.empty() ? line : first, std::move(name), 0, 0};
  return unit;
}

// Index 1 is area 2 in the units' numbering. The order of the two additions matters, because the
// boards below name EXTRA.ZIP as file 1 and LOCKED.ZIP as file 2 of that area; a file put in
// before them would make those units point at the wrong records.
board::Board BaseBoard() {
  board::Board board = StandardBoard();
  board.areas[1].files.push_back({"EXTRA.ZIP", 9000, 4, 0, "", "One more"});
  board.areas[1].files.push_back({"LOCKED.ZIP", 3000, 0, 0, "open", "Locked too"});
  return board;
}

// Puts the request on the board as a message and in the list of answers under one file name, by
// which the checks later find one from the other. The message is built first, since the request is
// moved away after it.
void AddRequest(SweepBoard& sweep, Request request) {
  sweep.board.messages.push_back(RequestMessage(request.file_name, request.header, request.Body()));
  sweep.requests.push_back(std::move(request));
}

}  // namespace

SweepBoard TwoRequestBoard() {
  SweepBoard sweep;
  sweep.board = BaseBoard();
  Request sam{"12.MSG", RequestHeader("Sam Caller", "letmein"), "\x01MSGID: 2:280/5.3 0badcafe\r", 1, {}};
  // VAULT.ARJ's password stays in force: the empty line's unit sends LOCKED.ZIP (the same
  // password) and NOSUCH.ZIP is asked for with it too; a put-back carries it in.
  sam.units = {Sent("TETRIS.ZIP\r", "TETRIS.ZIP", 3, 0), Sent("VAULT.ARJ!open\r", "VAULT.ARJ", 3, 1),
               Sent("\rLOCKED.ZIP\r", "LOCKED.ZIP", 2, 2, "!open\rLOCKED.ZIP\r"),
               Failed("NOSUCH.ZIP\r", "NOSUCH.ZIP", "!open\rNOSUCH.ZIP\r")};
  AddRequest(sweep, sam);
  MsgHeader stranger_header = RequestHeader("Stranger", "");
  // Both callers ask for TETRIS.ZIP, and a reply is matched to its request by its bytes alone, so
  // the two headers must differ for the replies to be told apart.
  stranger_header.OrigNode = 77;
  // User -1 stands for a caller without a user record: a file sent to this caller raises the
  // file's own count and no caller's counters.
  Request stranger{"13.MSG", stranger_header, "", -1, {}};
  stranger.units = {Failed("MEMBERS.ZIP\r", "MEMBERS.ZIP"), Sent("TETRIS.ZIP\r", "TETRIS.ZIP", 3, 0)};
  AddRequest(sweep, stranger);
  return sweep;
}

// Lays out requests named from 12.MSG on, with the three senders in turn, so a count of 12 ends at
// 23.MSG. The result depends on the count alone, with nothing random in it, so a seed repeats a
// case on the same board.
SweepBoard ManyRequestBoard(int count) {
  SweepBoard sweep;
  sweep.board = BaseBoard();
  struct Sender {
    const char* name;
    const char* password;
    int user;
    bool member;  // level 100: the Members area is open to it
  };
  const Sender senders[] = {{"Sam Caller", "letmein", 1, true}, {"Tom Other", "tom", 2, false},
                            {"Stranger", "", -1, false}};
  for (int i = 0; i < count; ++i) {
    const Sender& from = senders[i % 3];
    MsgHeader header = RequestHeader(from.name, from.password);
    header.OrigNode = static_cast<std::uint16_t>(100 + i);  // each request its own replies
    Request request{std::to_string(12 + i) + ".MSG", header, i % 2 ? "\x01MSGID: 2:280/5.3 00c0ffee\r" : "",
                    from.user, {}};
    // A password is only ever last: it would stay in force for the names after it.
    const Unit members = from.member ? Sent("MEMBERS.ZIP\r", "MEMBERS.ZIP", 2, 0) : Failed("MEMBERS.ZIP\r", "MEMBERS.ZIP");
    const Unit palette[] = {Sent("TETRIS.ZIP\r", "TETRIS.ZIP", 3, 0), members, Failed("NOSUCH.ZIP\r", "NOSUCH.ZIP"),
                            Failed("PRIVATE.ZIP\r", "PRIVATE.ZIP"), Sent("EXTRA.ZIP\r", "EXTRA.ZIP", 2, 1)};
    int units = 3 + i % 2;
    for (int u = 0; u < units; ++u) {
      // Steps of 2 around a palette of 5 do not meet the same entry twice within the 3 or 4 units
      // taken. For i = 1 the entries are 1, 3, 0 and 2. No request therefore asks for a name
      // twice, which would make two replies with the same bytes.
      Unit unit = palette[(i + 2 * u) % 5];
      // EXTRA.ZIP lies in the Members area too, but the palette lists it as sent for everyone. For
      // a sender who is no member it is turned into a failure here.
      if (unit.area == 2 && !from.member) unit = Failed(unit.lines, unit.name);
      request.units.push_back(unit);
    }
    if (i % 4 == 3) request.units.push_back(Sent("VAULT.ARJ!open\r", "VAULT.ARJ", 3, 1));
    AddRequest(sweep, request);
  }
  return sweep;
}

// ---- moments ----

const char* KindName(Kind kind) {
  // There is no default branch, so that a compiler can warn of a Kind that was added without a
  // name. The return after the switch serves only a value outside the enumeration.
  switch (kind) {
    case Kind::kSetup: return "SETUP.FD";
    case Kind::kScanned: return "a message scanned";
    case Kind::kRequest: return "the request extracted";
    case Kind::kList: return "the request list";
    case Kind::kHold: return "the held request";
    case Kind::kHeldBeside: return "beside the held request";
    case Kind::kAreas: return "FILES.RA";
    case Kind::kConfig: return "CONFIG.RA";
    case Kind::kUsers: return "USERS.BBS";
    case Kind::kIndex: return "an index";
    case Kind::kHeader: return "a header file";
    case Kind::kDescription: return "a description file";
    case Kind::kReply: return "a message stored";
    case Kind::kOther: return "another file";
  }
  return "?";
}

// Writes the start of a fault rule, such as "open:setup.fd:1". The caller adds a colon and what
// should happen there, an error or "signal=SIGINT" for example.
std::string Moment::Rule() const { return op + ":" + name + ":" + std::to_string(nth); }

std::string Moment::Describe() const {
  return op + " " + name + " #" + std::to_string(nth) + " (operation " + std::to_string(index) + ", " +
         KindName(kind) + (list_at_end ? ", closed once answered" : "") + ")";
}

namespace {

// Tells each recorded operation's kind from its name and from the operations before it:
// a message created is being stored until its link; the message opened right after the
// request list is created is the request being extracted, until it is closed.
std::vector<Moment> ReadMoments(const std::string& record) {
  // One pass over the record, with a little state carried along: the messages created and not yet
  // linked, the message being extracted, and how far the request list has come. A kind therefore
  // depends on the lines before it, and the record has to be read from its start and in order.
  std::vector<Moment> moments;
  std::map<std::string, int> seen;
  std::vector<std::string> storing;
  std::string extracting;
  bool list_created = false, list_opened = false;
  for (const std::string& line : Lines(record)) {
    // Only the first space splits the line, so a name may hold spaces itself. A line with no space
    // is passed over and takes no index.
    std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    Moment m;
    m.op = line.substr(0, space);
    m.name = line.substr(space + 1);
    std::string lower = Lower(m.name);
    // Counts each operation on each name apart, with case folded: an open, a read and another open
    // of one file get 1, 1 and 2. This is the number that goes into the fault rule.
    m.nth = ++seen[m.op + " " + lower];
    // Counts from 1 over the whole run, so the moment with index n stands at n - 1 in the vector.
    // Tests rely on that when they go from an index back to its moment.
    m.index = static_cast<int>(moments.size()) + 1;
    // The first branch that fits decides. A name that fits none keeps the kind a new Moment starts
    // with.
    if (lower == "setup.fd") {
      m.kind = Kind::kSetup;
    } else if (EndsWith(lower, ".held")) {
      m.kind = Kind::kHold;
    } else if (EndsWith(lower, ".journal") || EndsWith(lower, ".room")) {
      m.kind = Kind::kHeldBeside;
    } else if (lower.starts_with("temp") && EndsWith(lower, ".$$$")) {
      m.kind = Kind::kList;
      if (m.op == "create") list_created = true, list_opened = false;
      if (m.op == "open") list_opened = true;
      // The list is closed twice in a run that answers it: after it was created and written, and
      // after it was opened again for reading. Only a close that follows an open marks the end of
      // the answering; creating a list resets that.
      m.list_at_end = m.op == "close" && list_opened;
    } else if (lower == "files.ra") {
      m.kind = Kind::kAreas;
    } else if (lower == "config.ra") {
      m.kind = Kind::kConfig;
    } else if (lower == "users.bbs") {
      m.kind = Kind::kUsers;
    } else if (lower.starts_with("fdb") && lower.size() > 7) {
      // The length test before this asks for more than the 7 characters of "fdb" and an extension,
      // so there is something between them to read the area number from. "fdb2.idx" gives area 2,
      // as atoi stops at the dot.
      std::string ext = lower.substr(lower.size() - 4);
      m.kind = ext == ".idx" ? Kind::kIndex : ext == ".hdr" ? Kind::kHeader : Kind::kDescription;
      m.area = std::atoi(lower.substr(3).c_str());
    } else if (EndsWith(lower, ".msg")) {
      // Looked up before the branches because several need it. The push in the create branch may
      // move the vector's elements, so the iterator must not be used after that.
      auto stored = std::find(storing.begin(), storing.end(), lower);
      if (m.op == "create") {
        m.kind = Kind::kReply;
        storing.push_back(lower);
      } else if (stored != storing.end() && m.op != "open" && m.op != "read") {
        m.kind = Kind::kReply;
        // From its link or rename on, the message has its final name and counts as an ordinary
        // one. Without this, later operations on the same name, such as a delete, would still be
        // taken for the storing of a reply.
        if (m.op == "link" || m.op == "rename") storing.erase(stored);
      } else if (list_created && m.op == "open" && extracting.empty()) {
        // Only the first message opened after the list was created is taken, and the flag is
        // cleared at once; otherwise the messages scanned later would look like requests too.
        m.kind = Kind::kRequest;
        extracting = lower;
        list_created = false;
      } else if (!extracting.empty() && lower == extracting) {
        m.kind = Kind::kRequest;
        if (m.op == "close") extracting.clear();
      } else {
        m.kind = Kind::kScanned;
      }
    }
    moments.push_back(m);
  }
  return moments;
}

std::string FileBytesText(const board::FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The keys are the same paths that Snapshot uses, which is what lets the two maps be compared
// directly.
std::map<std::string, std::string> TextFiles(const board::Board& board) {
  std::map<std::string, std::string> files;
  for (const auto& [path, bytes] : board::BoardFiles(board)) files[path] = FileBytesText(bytes);
  return files;
}

// The exact bytes expected for a unit. With as_failure set it gives the failure reply for a file
// the board would send, which is the right answer when the file's area was passed over. A
// description counts only if it is marked as ended; otherwise the reply is expected without one.
std::string ReplyBytes(const SweepBoard& sweep, const Request& request, const Unit& unit, bool as_failure) {
  if (unit.area == 0 || as_failure) return FailureReplyBytes(request.header, unit.name);
  const board::BoardArea& area = sweep.board.areas.at(static_cast<std::size_t>(unit.area - 1));
  const board::BoardFile& file = area.files.at(unit.file);
  return AttachReplyBytes(request.header, area.path + "\\" + unit.name, file.description_ends ? file.description : "");
}

std::string OriginalBytes(const board::BoardMessage& message) {
  return FileBytesText(board::MessageFileBytes(message.header, message.body));
}

}  // namespace

// Makes two clean runs: the plain program, which gives the tree and the time, and the build with
// hooks, which gives the operations. The checks are EXPECTs because gtest's ASSERT cannot be used
// in a constructor, so a test has to look at HasFailure before it goes on with the sweep.
Sweep::Sweep(SweepBoard board, RunOptions options) : board_(std::move(board)), options_(std::move(options)) {
  RequestWorld clean(board_.board);
  // How long a run lasts from the first look at it (as a test that sends a signal sees it).
  std::chrono::steady_clock::time_point first_look{};
  RunOptions timed = options_;
  // Notes the time of the first call only, and returns true so that the looks go on. If the run
  // ends before any look, first_look stays at its zero value and clean_seconds_ is not set.
  timed.while_running = [&](int) {
    if (first_look == std::chrono::steady_clock::time_point{}) first_look = std::chrono::steady_clock::now();
    return true;
  };
  testing::ProgramResult result = clean.Run(timed);
  if (first_look != std::chrono::steady_clock::time_point{}) {
    clean_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_look).count();
  }
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  clean_tree_ = Snapshot(clean);
  // The board's answers, checked once on the clean run: every reply as written out, the
  // counts as the answers say, nothing else in the folder.
  std::map<std::string, std::string> expected_netmail;
  Outcome outcome;
  outcome.board = board_.board;
  for (const board::BoardMessage& message : board_.board.messages) {
    bool is_request = std::any_of(board_.requests.begin(), board_.requests.end(),
                                  [&](const Request& r) { return r.file_name == message.file_name; });
    // Messages that are no requests must stay under their own names. The requests are left out
    // because a clean run answers them all and removes them.
    if (!is_request) expected_netmail[message.file_name] = OriginalBytes(message);
  }
  std::vector<std::string> replies;
  for (const Request& request : board_.requests) {
    for (const Unit& unit : request.units) {
      replies.push_back(ReplyBytes(board_, request, unit, false));
      // CountDelivery changes the outcome's board, so after the loops that board holds the counts
      // that the BBS files of the clean run must show.
      if (unit.area != 0) CountDelivery(outcome, unit.area, unit.file, request.user);
    }
  }
  std::vector<std::string> found;
  for (const auto& [path, bytes] : clean_tree_) {
    if (!path.starts_with(kNetmailPrefix)) continue;
    std::string name = path.substr(kNetmailPrefix.size());
    if (expected_netmail.count(name)) {
      EXPECT_EQ(bytes, expected_netmail[name]) << name;
    } else {
      found.push_back(bytes);
    }
  }
  // Sorted on both sides because the numbers the replies get are not part of the promise. As lists
  // and not sets, they still show a reply that is missing or made twice.
  std::sort(found.begin(), found.end());
  std::sort(replies.begin(), replies.end());
  EXPECT_TRUE(found == replies) << "the clean run's replies are not the board's answers: " << found.size()
                                << " replies, " << replies.size() << " answers";
  for (const auto& [path, bytes] : TextFiles(outcome.board)) {
    if (path.starts_with(kNetmailPrefix)) continue;
    EXPECT_TRUE(clean_tree_.count(path) && SameBytes(clean_tree_.at(path), bytes)) << path;
  }
  // The operations, from the build with hooks: it must leave the same tree.
  clean_moments_ = Record("");
}

// Runs the build with hooks in a fresh world and reads back the operations it wrote down. Without
// faults the run must succeed and leave the clean tree, or its moments would not describe the real
// program. With faults neither is checked, as the run may end early, and the list then covers only
// what it got to.
std::vector<Moment> Sweep::Record(const std::string& faults) const {
  RequestWorld world(board_.board);
  RunOptions options = options_;
  options.faults = faults;
  options.test_build = true;
  // One level above the working folder, so that the record itself does not turn up in the
  // snapshot, where it would make the tree differ from the clean one.
  std::string record = world.Work("../operations.txt");
  options.env["TOLVEX_FAULTS_RECORD"] = record;
  testing::ProgramResult result = world.Run(options);
  if (faults.empty()) {
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(Snapshot(world), clean_tree_) << "the build with fault hooks does not run as the program does";
  }
  return ReadMoments(testing::ReadFileBytes(record));
}

// ---- the table ----

std::vector<std::string> ErrorsFor(const Moment& moment) {
  // What the system can answer each operation with. An unlink that finds no file has
  // removed nothing, so ENOENT is no failure of a delete; only a create can fill a disk
  // besides a write, a close (of a file whose blocks are flushed then) and a link.
  const std::string& op = moment.op;
  if (op == "read") return {"EIO", "short"};
  if (op == "write") return {"EIO", "ENOSPC", "short"};
  if (op == "close") return {"EIO", "ENOSPC"};
  if (op == "delete") return {"EACCES", "EIO"};
  if (op == "sync") return {"EIO"};  // the written bytes stand, not yet durable
  if (op == "syncdir") return {};     // a folder's sync never fails a run
  if (op == "open") return {"ENOENT", "EACCES", "EIO"};
  // Reached by every operation not named above, so a new operation in the record would be given
  // these errors until it gets a line of its own.
  return {"ENOENT", "EACCES", "EIO", "ENOSPC"};  // create, link, rename
}

// Works from the general to the particular: first the number for the error, then the one for a
// read or write, then the exceptions of the file's kind. Later steps overwrite earlier ones, so
// their order matters. An open of SETUP.FD with EACCES starts at 5 and ends tolerated with 0; a
// close of a reply with EIO starts at 5 and ends at 101.
Expected ExpectedFailure(const Moment& m, const std::string& error) {
  Expected e;
  e.names = m.name;
  // The failure convention's numbers: a failed open, create, delete, close, link or
  // rename gives the system's code (2 file not found, else 5 access denied), a read that
  // falls short 100, a write that falls short 101.
  e.status = error == "ENOENT" ? 2 : 5;
  if (m.op == "read") e.status = 100;
  if (m.op == "write" || m.op == "sync") e.status = 101;
  auto tolerate = [&](Effect effect) {
    e.tolerated = true;
    e.status = 0;
    e.effect = effect;
  };
  switch (m.kind) {
    case Kind::kSetup:
      // SETUP.FD not opened: argument 3 (none here) stands for the folders, and the
      // current folder is scanned, which holds no message.
      if (m.op == "open") tolerate(Effect::kAsClean);
      break;
    case Kind::kScanned:
      // A message not opened, or shorter than a header: shown and passed over.
      if (m.op == "open" || (m.op == "read" && error == "short")) tolerate(Effect::kRequestSkipped);
      break;
    case Kind::kList:
      if (m.op == "open") tolerate(Effect::kAsClean);    // the run ends at once, the request kept
      if (m.op == "delete") tolerate(Effect::kAsClean);  // an old or answered list: ignored
      break;
    case Kind::kIndex:
      if (m.op == "open") {
        tolerate(Effect::kAreaPassedOver);  // the area is passed over
        // Kept so that CheckRunLeft accepts a failure reply for a file of this area only. For a
        // file of another area it would still be a broken promise.
        e.area = m.area;
      }
      break;
    case Kind::kReply:
      if (m.op == "close") e.status = 101;  // the message is written and synced by then
      break;
    case Kind::kHeldBeside:
      // Removed once the held file is gone: one left stands for nothing, and the next run
      // removes it.
      if (m.op == "delete") tolerate(Effect::kAsClean);
      break;
    default:
      break;
  }
  return e;
}

// ---- the checks ----

namespace {

// One reply found in the folder, tied to the unit it answers by indexes into the board's requests
// and their units.
struct Answered {
  std::size_t request;
  std::size_t unit;
  bool as_failure;  // a failure reply where the board sends the file (an area passed over)
  std::string file;  // the message name it has
};

// Counts that stderr names for one reply. The two flags are separate because either can fail
// alone: the file's own count, or the caller's counters in USERS.BBS.
struct NotRaised {
  std::size_t request;
  std::size_t unit;
  bool header;
  bool user;
};

// What one run left, read against the board's answers.
struct Reading {
  // No unit appears here twice, since CheckRunLeft skips a unit that already has its reply. A
  // second copy of a reply therefore finds no unit to match and shows up as a message that does
  // not belong.
  std::vector<Answered> answered;
  std::vector<NotRaised> not_raised;
  std::vector<std::pair<std::size_t, std::string>> held;  // request, its held file
};

// Must spell the caller exactly as the program does on stderr, the name followed by
// "(zone:net/node.point)", because CheckRunLeft and ListedLines search for this text inside whole
// sentences.
std::string Requester(const MsgHeader& header) {
  return std::string(header.FromUserName.View()) + " (" + std::to_string(header.OrigZone) + ":" +
         std::to_string(header.OrigNet) + "/" + std::to_string(header.OrigNode) + "." +
         std::to_string(header.OrigPoint) + ")";
}

// The stderr lines "  not answered: LINE" that follow a request not put back.
std::string ListedLines(const std::string& err, const std::string& requester) {
  // Collects the listed lines straight after the sentence that names this caller; the first line
  // of another form ends the list. Each gets its carriage return back, so that the result compares
  // directly with RestFrom: the listed lines "!open" and "LOCKED.ZIP" give "!open\rLOCKED.ZIP\r".
  std::string lines;
  bool in_list = false;
  for (const std::string& line : Lines(err)) {
    if (Contains(line, "request from " + requester + " could not be put back")) {
      in_list = true;
      continue;
    }
    const std::string lead = "tolvex:   not answered: ";
    if (in_list && line.starts_with(lead)) {
      lines += line.substr(lead.size()) + "\r";
    } else {
      in_list = false;
    }
  }
  return lines;
}

// Each line of a request ends with a carriage return, so a password line counts as a line too.
int CountLines(const std::string& lines) { return static_cast<int>(std::count(lines.begin(), lines.end(), '\r')); }

// The board with the counts of these answers raised, less those not raised.
board::Board Counted(const SweepBoard& sweep, const std::vector<Answered>& answered,
                     const std::vector<NotRaised>& not_raised) {
  // Works on a copy of the board, so the sweep's own board stays as laid out and can be used for
  // the next case.
  Outcome outcome;
  outcome.board = sweep.board;
  for (const Answered& a : answered) {
    const Request& request = sweep.requests[a.request];
    const Unit& unit = request.units[a.unit];
    if (unit.area == 0 || a.as_failure) continue;
    // A caller without a user record has no counters to raise, so the flag starts out false for
    // it. The entries below can only turn the flags off.
    bool header = true, user = request.user >= 0;
    for (const NotRaised& n : not_raised) {
      if (n.request == a.request && n.unit == a.unit) {
        header = header && !n.header;
        user = user && !n.user;
      }
    }
    // User -1 makes CountDelivery raise the file's count and leave the callers alone.
    if (header) CountDelivery(outcome, unit.area, unit.file, -1);
    if (user) {
      // The caller's counters alone: a delivery counted, and its header count taken back.
      CountDelivery(outcome, unit.area, unit.file, request.user);
      board::BoardFile& file = outcome.board.areas.at(static_cast<std::size_t>(unit.area - 1)).files.at(unit.file);
      // Takes back the file's count that the call above raised along with the caller's. With both
      // raised, a count of 4 goes to 5, 6 and back to 5; with only the caller's raised it goes to
      // 5 and back to 4.
      file.times_downloaded = static_cast<std::uint16_t>(file.times_downloaded - 1);
    }
  }
  return outcome.board;
}

// The first BBS file (outside the netmail folder) that differs, or empty.
std::string FirstBbsDifference(const std::map<std::string, std::string>& tree, const board::Board& board) {
  // Walks the board's files only, so a file that is in the tree but not on the board is not
  // noticed here. FirstTreeDifference finds such a file after the second run.
  for (const auto& [path, bytes] : TextFiles(board)) {
    if (path.starts_with(kNetmailPrefix)) continue;
    auto found = tree.find(path);
    if (found == tree.end()) return path + " is gone";
    ::testing::AssertionResult same = SameBytes(found->second, bytes);
    if (!same) return path + ": " + same.message();
  }
  return {};
}

// Each byte a run may change in a BBS file: the download counters of its records.
bool IsCounter(const std::string& path, std::size_t offset) {
  std::string lower = Lower(path);
  if (EndsWith(lower, ".hdr")) {
    // The place within the record: offset 263 is 194 + 69, the first byte of the second record's
    // counter, which is two bytes long.
    std::size_t at = offset % 194;
    return at == 69 || at == 70;
  }
  if (EndsWith(lower, "users.bbs")) {
    std::size_t at = offset % 1016;
    // Two ranges with a gap: the bytes 468 to 471 lie between the counters and must not change.
    // The second range holds two counters of four bytes each.
    return (at >= 464 && at < 468) || (at >= 472 && at < 480);
  }
  return false;
}

// Compares with the board as it was laid out, not with raised counts, so it says nothing about
// whether a counter's value is right; FirstBbsDifference does that. Sizes are compared before the
// loop because it reads both texts up to the board's length.
std::string FirstNonCounterChange(const std::map<std::string, std::string>& tree, const board::Board& board) {
  for (const auto& [path, bytes] : TextFiles(board)) {
    if (path.starts_with(kNetmailPrefix)) continue;
    auto found = tree.find(path);
    if (found == tree.end()) return path + " is gone";
    if (found->second.size() != bytes.size()) return path + " changed its size";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (found->second[i] != bytes[i] && !IsCounter(path, i)) return path + " byte " + std::to_string(i);
    }
  }
  return {};
}

// The stderr lines that name counts not raised, each matched to the reply it names.
std::vector<NotRaised> ReadNotRaised(const std::string& err, const std::vector<Answered>& answered,
                                     std::string* problem) {
  // Each line about counts must lead to a reply that is really in the folder; otherwise the line
  // is described in *problem and passed over. Only the last such problem is kept, and it is left
  // untouched when there is none.
  std::vector<NotRaised> named;
  for (const std::string& line : Lines(err)) {
    std::size_t made = line.find(" was made; not raised:");
    if (made == std::string::npos) continue;
    const std::string lead = "tolvex: reply ";
    if (!line.starts_with(lead)) {
      *problem = "counts named for a delivery without a reply: " + line;
      continue;
    }
    // The word after the lead, up to the next space. A line that begins "tolvex: reply 14 " gives
    // "14", which is looked up as 14.MSG with case ignored.
    std::string number = line.substr(lead.size(), line.find(' ', lead.size()) - lead.size());
    const Answered* reply = nullptr;
    for (const Answered& a : answered) {
      if (Lower(a.file) == Lower(number + ".MSG")) reply = &a;
    }
    if (reply == nullptr) {
      *problem = "stderr names counts of a reply that is not there: " + line;
      continue;
    }
    // Only the part from " was made" on is searched for the two phrases, so the words before it,
    // which describe the reply, cannot be taken for a count.
    std::string rest = line.substr(made);
    named.push_back({reply->request, reply->unit, Contains(rest, "the download count in"),
                     Contains(rest, "the download counters of USERS.BBS")});
  }
  return named;
}

// The tree both runs should leave: the clean tree less the counts stderr named as not
// raised, and with a failure reply (and no counts) for a name whose area was passed over.
std::map<std::string, std::string> ExpectedFinalTree(const Sweep& sweep, const std::vector<Answered>& as_failures,
                                                     const std::vector<NotRaised>& not_raised) {
  // Starts from the clean tree and changes two things. A reply with a file becomes a failure reply
  // where the area was passed over, found by its bytes since its number is not known here. Then
  // the BBS files are worked out again with every unit answered, because after both runs all of
  // them should be, less the counts that were not raised.
  const SweepBoard& board = sweep.board();
  std::map<std::string, std::string> tree = sweep.CleanTree();
  std::vector<Answered> all;
  for (std::size_t r = 0; r < board.requests.size(); ++r) {
    for (std::size_t u = 0; u < board.requests[r].units.size(); ++u) {
      bool as_failure = std::any_of(as_failures.begin(), as_failures.end(),
                                    [&](const Answered& a) { return a.request == r && a.unit == u; });
      all.push_back({r, u, as_failure, ""});
      if (!as_failure) continue;
      const Request& request = board.requests[r];
      std::string attach = ReplyBytes(board, request, request.units[u], false);
      for (auto& [path, bytes] : tree) {
        if (path.starts_with(kNetmailPrefix) && bytes == attach) bytes = ReplyBytes(board, request, request.units[u], true);
      }
    }
  }
  for (const auto& [path, bytes] : TextFiles(Counted(board, all, not_raised))) {
    if (!path.starts_with(kNetmailPrefix)) tree[path] = bytes;
  }
  return tree;
}

// With renumbered set, the messages are compared as sorted contents without their names: a request
// that the first run skipped is answered after the others, so its replies get other numbers.
// Without it both lists stay empty and messages are compared by path like other files.
std::string FirstTreeDifference(const std::map<std::string, std::string>& actual,
                                const std::map<std::string, std::string>& expected, bool renumbered) {
  std::vector<std::string> actual_mail, expected_mail;
  for (const auto* side : {&actual, &expected}) {
    for (const auto& [path, bytes] : *side) {
      if (renumbered && path.starts_with(kNetmailPrefix)) (side == &actual ? actual_mail : expected_mail).push_back(bytes);
    }
  }
  std::sort(actual_mail.begin(), actual_mail.end());
  std::sort(expected_mail.begin(), expected_mail.end());
  if (actual_mail != expected_mail) return "the messages of the netmail folder differ (numbers aside)";
  for (const auto& [path, bytes] : expected) {
    if (renumbered && path.starts_with(kNetmailPrefix)) continue;
    auto found = actual.find(path);
    if (found == actual.end()) return path + " is missing";
    ::testing::AssertionResult same = SameBytes(found->second, bytes);
    if (!same) return path + ": " + same.message();
  }
  // The second pass looks the other way, for files that are there and should not be; the first can
  // only find what is missing or different.
  for (const auto& [path, bytes] : actual) {
    if (renumbered && path.starts_with(kNetmailPrefix)) continue;
    if (!expected.count(path)) return path + " should not be there";
  }
  return {};
}

// Checks every promise on the tree a run left; fills what it read for the next run.
Reading CheckRunLeft(const Sweep& sweep, const std::map<std::string, std::string>& tree,
                     const testing::ProgramResult& run, const Expected& expected) {
  const SweepBoard& board = sweep.board();
  Reading reading;

  std::string temporary;
  for (const auto& [path, bytes] : tree) {
    // The part after the last slash, or the whole path when it has none.
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (base.starts_with(".tolvex-") && EndsWith(base, ".tmp")) temporary = path;
  }
  PROMISE_CHECK("no-temporary", temporary.empty()) << temporary;

  std::string list;
  for (const auto& [path, bytes] : tree) {
    if (path.starts_with("/")) list = path;  // the working folder's entries
  }
  bool list_named = Contains(run.err, "could not be removed");
  PROMISE_CHECK("no-request-list", list.empty() || list_named) << list << " is left\n" << run.err;

  // Every message of the folder, matched.
  std::map<std::string, std::string> netmail;
  for (const auto& [path, bytes] : tree) {
    if (path.starts_with(kNetmailPrefix)) netmail[path.substr(kNetmailPrefix.size())] = bytes;
  }
  std::map<std::string, std::string> originals;
  for (const board::BoardMessage& message : board.board.messages) originals[message.file_name] = OriginalBytes(message);
  std::vector<std::pair<std::size_t, std::string>> put_back;  // request, file
  std::vector<std::size_t> whole;                              // requests in the folder as they were
  int failures_for_attach = 0;
  for (const auto& [name, bytes] : netmail) {
    auto original = originals.find(name);
    // A message that still has its own name and bytes needs no further matching. If it is a
    // request it is noted as whole, which the loop over the requests allows only when nothing of
    // it has been answered.
    if (original != originals.end() && original->second == bytes) {
      for (std::size_t r = 0; r < board.requests.size(); ++r) {
        if (board.requests[r].file_name == name) whole.push_back(r);
      }
      continue;
    }
    if (EndsWith(name, ".journal") || EndsWith(name, ".room")) {
      // Beside a held request, or left when the held file went and the run ended before
      // these did: the next run removes them (next-run-completes).
      std::string stem = name.substr(0, name.size() - (EndsWith(name, ".room") ? 5 : 8));
      bool known = std::any_of(board.requests.begin(), board.requests.end(),
                               [&](const Request& r) { return r.file_name == stem; });
      PROMISE_CHECK("intact-messages", known) << name << " is beside no request of the board";
      continue;
    }
    if (EndsWith(name, ".held")) {
      std::string own = name.substr(0, name.size() - 5);
      bool known = false;
      for (std::size_t r = 0; r < board.requests.size(); ++r) {
        // The held file must be the request byte for byte, as the next run works from it together
        // with the journal.
        if (board.requests[r].file_name == own && originals[own] == bytes) {
          reading.held.push_back({r, name});
          known = true;
        }
      }
      PROMISE_CHECK("intact-messages", known) << name << " is held but is not a request as it was";
      continue;
    }
    bool matched = false;
    for (std::size_t r = 0; r < board.requests.size() && !matched; ++r) {
      const Request& request = board.requests[r];
      for (std::size_t u = 0; u < request.units.size() && !matched; ++u) {
        // A unit is matched once only. Replies are tried before put-backs, and the first free unit
        // with the same bytes takes the message.
        bool used = std::any_of(reading.answered.begin(), reading.answered.end(),
                                [&](const Answered& a) { return a.request == r && a.unit == u; });
        if (used) continue;
        const Unit& unit = request.units[u];
        if (bytes == ReplyBytes(board, request, unit, false)) {
          reading.answered.push_back({r, u, false, name});
          matched = true;
        } else if (expected.effect == Effect::kAreaPassedOver && unit.area == expected.area &&
                   bytes == ReplyBytes(board, request, unit, true)) {
          reading.answered.push_back({r, u, true, name});
          ++failures_for_attach;
          matched = true;
        }
      }
    }
    for (std::size_t r = 0; r < board.requests.size() && !matched; ++r) {
      std::string header = originals[board.requests[r].file_name].substr(0, kMsgHeaderSize);
      // Asks only for the request's header, something after it and a NUL at the end. Whether the
      // lines are the right ones is decided below, once it is known how many units were answered.
      if (bytes.size() > kMsgHeaderSize && bytes.starts_with(header) && bytes.back() == '\0') {
        put_back.push_back({r, name});
        matched = true;
      }
    }
    PROMISE_CHECK("intact-messages", matched) << name << " is no message of the board, no whole reply and no "
                                                          "request put back";
  }
  // One rule makes one open of an index fail, so at most one name can have been answered as not
  // found because of it.
  PROMISE_CHECK("intact-messages", failures_for_attach <= 1) << "more than one name answered as not found";
  for (const board::BoardMessage& message : board.board.messages) {
    bool is_request = std::any_of(board.requests.begin(), board.requests.end(),
                                  [&](const Request& r) { return r.file_name == message.file_name; });
    if (is_request) continue;
    // The count is asked first because looking up a missing name with [] would add an empty entry
    // to the map.
    PROMISE_CHECK("intact-messages", netmail.count(message.file_name) && netmail[message.file_name] == originals[message.file_name])
        << message.file_name << " is not as it was";
  }

  // Each request: its first k answers, then gone, put back from unit k, or held.
  for (std::size_t r = 0; r < board.requests.size(); ++r) {
    const Request& request = board.requests[r];
    SCOPED_TRACE("request " + request.file_name + " from " + Requester(request.header));
    std::vector<bool> has(request.units.size(), false);
    for (const Answered& a : reading.answered) {
      if (a.request == r) has[a.unit] = true;
    }
    // k is how many units were answered without a gap from the first on. With the first two of
    // four answered k is 2; with the first and third it is 1, and the reply found after it breaks
    // the promise below.
    std::size_t k = 0;
    while (k < has.size() && has[k]) ++k;
    bool prefix = std::find(has.begin() + static_cast<std::ptrdiff_t>(k), has.end(), true) == has.end();
    PROMISE_CHECK("request-kept", prefix) << "a later unit is answered and an earlier one not";
    // Counts the forms in which the request is in the folder: whole, put back or held. One is
    // right while units are left, none once all are answered; the held cases below make the
    // exceptions.
    int states = 0;
    bool right = true;
    std::string why;
    for (std::size_t w : whole) {
      if (w != r) continue;
      ++states;
      // A request left unchanged after some answers would be answered again from its start by the
      // next run.
      if (k != 0) right = false, why = "the request is whole in the folder after " + std::to_string(k) + " answers";
    }
    const std::string rest = request.RestFrom(k);
    for (const auto& [pr, name] : put_back) {
      if (pr != r) continue;
      ++states;
      // The original header and kludges, then exactly the lines not yet answered, then the NUL
      // that ends a message. For Sam's request after two answers these are three lines, the first
      // of them the password carried in.
      std::string want = originals[request.file_name].substr(0, kMsgHeaderSize) + request.kludges + rest + '\0';
      if (netmail[name] != want) {
        right = false;
        why = name + " does not hold exactly the units from " + std::to_string(k) + ": " +
              SameBytes(netmail[name], want).message();
      }
      std::string said = "request from " + Requester(request.header) + " put back as " + name + " with " +
                         std::to_string(CountLines(rest)) + " lines";
      if (!Contains(run.err, said)) right = false, why = "stderr does not say: " + said;
      CountFigure("requests-put-back");
    }
    for (const auto& [hr, name] : reading.held) {
      if (hr != r) continue;
      ++states;
      // With every unit answered there are no lines left for stderr to list, so the held file
      // alone is looked at further down.
      if (k == request.units.size()) continue;
      // When the request is back in the folder as well, stderr does not list its lines; the
      // journal is checked instead, after this loop.
      if (std::any_of(put_back.begin(), put_back.end(), [&](const auto& p) { return p.first == r; }) ||
          std::count(whole.begin(), whole.end(), r) > 0) {
        continue;
      }
      CountFigure("requests-held-with-their-lines-listed");
      std::string listed = ListedLines(run.err, Requester(request.header));
      if (listed != rest) {
        right = false;
        why = "held, and stderr lists other lines than the units from " + std::to_string(k) + ": [" + listed + "]";
      }
    }
    const bool held = std::any_of(reading.held.begin(), reading.held.end(), [&](const auto& h) { return h.first == r; });
    // Put back whole (before its first answer) reads as the request as it was.
    const bool put = std::any_of(put_back.begin(), put_back.end(), [&](const auto& p) { return p.first == r; }) ||
                     std::count(whole.begin(), whole.end(), r) > 0;
    if (held && put) {
      // Put back, and the held file not removed after: its journal says so (the room is
      // gone into place), and the next run only removes it.
      const std::string journal = request.file_name + ".journal";
      const bool said = netmail.count(journal) && Contains(netmail[journal], "backed\n") &&
                        !netmail.count(request.file_name + ".room");
      PROMISE_CHECK("request-kept", said) << "put back and held, and its journal does not say it is back";
      // The put-back and the held file were counted as two, but the journal shows them to be one
      // request, so the count goes back to one. It does so even when the check above failed, which
      // keeps one fault from being reported as two.
      --states;
    }
    if (k == request.units.size()) {
      // Held still when the run ended in removing it: its journal says it is answered.
      PROMISE_CHECK("request-kept", states == 0 || (states == 1 && held)) << "answered in full, and still in the folder";
    } else {
      PROMISE_CHECK("request-kept", states == 1 && right)
          << (states == 0 ? "the request is lost after " + std::to_string(k) + " answers"
                          : states > 1 ? "the request is in the folder twice" : why)
          << "\n" << run.err;
    }
  }

  // The counts: exactly those of the replies present, less those stderr names.
  std::string problem;
  // Can only be read once the whole folder is matched, because each line on stderr is tied to a
  // reply through the list of those found.
  reading.not_raised = ReadNotRaised(run.err, reading.answered, &problem);
  CountFigure("replies-with-counts-named-not-raised", static_cast<std::int64_t>(reading.not_raised.size()));
  if (failures_for_attach > 0) CountFigure("names-answered-as-not-found-(area-passed-over)");
  PROMISE_CHECK("counts-with-replies", problem.empty()) << problem;
  PROMISE_CHECK("counts-with-replies", !expected.signal || reading.not_raised.empty())
      << "the signal ended the run between a reply and its counts\n" << run.err;
  // The board is raised by the replies that are really there, so a count without a reply shows up
  // here just as a reply without its count does.
  std::string difference = FirstBbsDifference(tree, Counted(board, reading.answered, reading.not_raised));
  PROMISE_CHECK("counts-with-replies", difference.empty()) << difference << "\n" << run.err;
  std::string changed = FirstNonCounterChange(tree, board.board);
  PROMISE_CHECK("bbs-records", changed.empty()) << changed;
  return reading;
}

}  // namespace

// For comparisons in which the message numbers must agree too, so replies with the right bytes
// under other names count as a difference.
std::string TreeDifference(const std::map<std::string, std::string>& actual,
                           const std::map<std::string, std::string>& expected) {
  return FirstTreeDifference(actual, expected, false);
}

// Both runs use the same world, so the second meets exactly what the first left. The first gets
// the faults and the callback; the second gets the sweep's own options, without either.
void RunAndCheck(const Sweep& sweep, const std::string& faults, const Expected& expected,
                 const std::function<bool(int)>& while_running) {
  CountFigure("worlds");
  RequestWorld world(sweep.board().board);
  RunOptions options = sweep.options();
  options.faults = faults;
  options.while_running = while_running;
  testing::ProgramResult first = world.Run(options);
  CountFigure("runs");
  ASSERT_FALSE(first.timed_out) << first.out << first.err;
  // The program is expected to handle a signal and exit with a status of its own. A run that the
  // signal itself ended is a failure in every case, the signal cases included.
  ASSERT_EQ(first.signal, 0) << "ended by signal " << first.signal << "\n" << first.err;
  const bool runtime_line = Contains(first.out, "Runtime error ");
  const bool ended_by = Contains(first.err, "tolvex: ended by SIG");
  // A signal sent from outside can come after the run's work is done. Status 0 with no "ended by"
  // line shows that, and the tree is then still checked like that of any other run.
  if (expected.signal && expected.signal_may_miss && first.exit_status == 0 && !ended_by) {
    CountFigure("signals-after-the-end");  // then the run is a clean one
  } else if (expected.signal) {
    PROMISE_CHECK("signal-status", first.exit_status == 255 && ended_by && !runtime_line)
        << "status " << first.exit_status << "\n" << first.out << first.err;
  } else if (expected.tolerated) {
    PROMISE_CHECK("status", first.exit_status == 0 && !runtime_line) << "status " << first.exit_status << "\n"
                                                                    << first.out << first.err;
  } else {
    ::testing::AssertionResult ended = EndedWithRuntimeError(first, expected.status);
    PROMISE_CHECK("status", ended && Contains(first.err, expected.names))
        << (ended ? "stderr does not name " + expected.names : std::string(ended.message())) << "\n"
        << first.err;
  }
  // The tree has to be read before the second run, which changes it. The reading also says which
  // differences the final tree may have.
  Reading reading = CheckRunLeft(sweep, Snapshot(world), first, expected);
  if (::testing::Test::HasFatalFailure()) return;

  // A request left held (its put-back failed) is answered by the next run from its journal.
  testing::ProgramResult second = world.Run(sweep.options());
  CountFigure("runs");
  PROMISE_CHECK("next-run-completes", second.exit_status == 0) << "status " << second.exit_status << "\n"
                                                              << second.out << second.err;
  // Replies already made as failures stay as they are, since their requests go on from the next
  // unit and do not ask for that name again. The final tree has to expect them in place of the
  // files.
  std::vector<Answered> as_failures;
  for (const Answered& a : reading.answered) {
    if (a.as_failure) as_failures.push_back(a);
  }
  // Only a skipped request shifts the numbers of the replies, so in all other cases the names of
  // the messages must agree with the clean run as well.
  std::string difference = FirstTreeDifference(Snapshot(world), ExpectedFinalTree(sweep, as_failures, reading.not_raised),
                                               expected.effect == Effect::kRequestSkipped);
  PROMISE_CHECK("next-run-completes", difference.empty()) << difference << "\nfirst run:\n" << first.err;
}

}  // namespace tolvex::e2e::sweep
