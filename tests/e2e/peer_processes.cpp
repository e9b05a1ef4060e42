/*
 * Plays two outside programs in forked children and reads back what they logged. The constructor
 * of Peers makes a pipe and forks twice; one child stores messages, the other rewrites records,
 * and each appends to its own log until its limits or until Stop closes the pipe. Message contents
 * depend on seed and id alone, so the parent can rebuild what a child stored without any data
 * passing between them. The log readers must match the line formats the children write, and are
 * meant for use after Stop, when the logs no longer grow.
 */
#include "e2e/peer_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/host_layouts.h"
#include "tools/board_writer.h"

namespace tolvex::e2e::peers {
namespace {

// Compared with FolderSize, which also counts "." and "..", so the tosser waits once more than 58
// real entries are there.
constexpr std::size_t kFullFolder = 60;

// The text after "!" is a password sent with that line. The lower-case name asks for the same file
// as the first.
constexpr const char* kRequestNames[] = {"TETRIS.ZIP", "tetris.zip",  "MEMBERS.ZIP", "VAULT.ARJ!open",
                                         "VAULT.ARJ",  "NOSUCH.ZIP", "PRIVATE.ZIP"};

// Seeding from both numbers gives each message its own generator, so message 25 can be rebuilt
// without making the 25 before it.
std::mt19937 MessageRandom(std::uint32_t seed, int id) {
  std::seed_seq sequence{seed, static_cast<std::uint32_t>(id), 0x70553Eu};
  return std::mt19937(sequence);
}

// Gives 0 to bound - 1; bound must be above zero, as it is the divisor.
int Below(std::mt19937& random, int bound) {
  return static_cast<int>(random() % static_cast<std::uint32_t>(bound));
}

// The id travels in OrigNode: message 7 comes from node 1007, and RequestIdOfNode turns that back
// into 7. The field has 16 bits, so ids above 64535 would wrap.
MsgHeader HeaderOf(std::string_view from, std::string_view to, std::string_view subject, int id) {
  MsgHeader header;
  header.FromUserName.Assign(from);
  header.ToUserName.Assign(to);
  header.Subject.Assign(subject);
  header.DateTime.Assign("01 Dec 26  08:15:00");
  header.OrigZone = 2;
  header.OrigNet = 280;
  header.OrigNode = static_cast<std::uint16_t>(1000 + id);
  header.OrigPoint = 3;
  header.DestZone = 1;
  header.DestNet = 234;
  header.DestNode = 56;
  header.Attribute = 0x0001;
  return header;
}

void PauseMicroseconds(std::int64_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// The child's stop: the parent closes its end of the pipe.
bool StopAsked(int stop_read) {
  // Nothing is ever written to the pipe. Once the last write end is closed, poll reports a
  // hang-up, which it does whether asked for or not; the zero timeout makes this a check, not a
  // wait.
  struct pollfd fd = {stop_read, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
}

// One write to a descriptor opened with O_APPEND keeps the line in one piece; a short write ends
// the child with status 3, which Stop reports.
void AppendLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

// A write may take only part of the data, so the loop goes on from where it ended; an interrupted
// call is simply repeated.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// How many entries the folder holds; the tosser stores while the runs keep up with it.
std::size_t FolderSize(const std::string& folder) {
  // Stays 0 when the folder can't be opened, which the tosser takes as room to store.
  std::size_t entries = 0;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (::readdir(dir) != nullptr) ++entries;
    ::closedir(dir);
  }
  return entries;
}

// The number a tosser gives the next message: one above the highest "<digits>.MSG".
int NextFreeNumber(const std::string& folder) {
  int highest = 0;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      // One to five digits plus the four characters of the extension, which also keeps the number
      // small enough for atoi.
      if (name.size() < 5 || name.size() > 9) continue;
      std::string extension = name.substr(name.size() - 4);
      for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (extension != ".MSG") continue;
      std::string digits = name.substr(0, name.size() - 4);
      if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
      highest = std::max(highest, std::atoi(digits.c_str()));
    }
    ::closedir(dir);
  }
  // A folder without messages gives 1.
  return highest + 1;
}

// Stores one message as a tosser does, under a name no one has: the whole of it in one
// write, or, slowly, its header and then its body in steps with the final NUL last.
bool Toss(const std::string& folder, const TossedMessage& message, std::mt19937& pace, std::string* name) {
  board::FileBytes bytes = board::MessageFileBytes(message.header, message.body);
  for (int attempt = 0; attempt < 200; ++attempt) {
    // The folder is read afresh on each attempt and the attempt is added on top, to move away from
    // a contested number. With 12 the highest, 13 is tried; if another program takes it first, the
    // next try is 14 + 1 = 15.
    int number = NextFreeNumber(folder) + attempt;
    // Past the highest number a message can have, the tosser starts again from the bottom,
    // as one that renumbers or wraps does: the first number no name of the folder has.
    if (number > 32767) {
      number = 1;
      while (number <= 32767 && ::access((folder + "/" + std::to_string(number) + ".MSG").c_str(), F_OK) == 0) ++number;
      if (number > 32767) return false;
    }
    *name = std::to_string(number) + ".MSG";
    // O_EXCL makes claiming the name a single step: if another program created it since the folder
    // was read, the open fails with EEXIST and no file is overwritten.
    int fd = ::open((folder + "/" + *name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    bool ok = true;
    if (message.kind != TossedMessage::Kind::kSlowRequest) {
      ok = WriteAll(fd, data, bytes.size());
    } else {
      // Relies on the body ending in its NUL, which TossedMessageFor appends to each message.
      std::size_t done = 0, body_end = bytes.size() - 1;  // the NUL comes last, on its own
      ok = WriteAll(fd, data, kMsgHeaderSize);
      done = kMsgHeaderSize;
      for (int step = 0; ok && done < body_end; ++step) {
        PauseMicroseconds(1000 + Below(pace, 10000));
        // Steps take 1 to 24 bytes, but the fourth takes all that is left, so a long body can't
        // stretch the writing out. With 100 bytes and steps of 10, 20 and 5, the fourth writes 65.
        std::size_t take = step == 3 ? body_end - done : std::min(body_end - done, std::size_t(1) + pace() % 24);
        ok = WriteAll(fd, data + done, take);
        done += take;
      }
      PauseMicroseconds(1000 + Below(pace, 10000));
      if (ok) ok = WriteAll(fd, data + body_end, 1);
    }
    ::close(fd);
    return ok;
  }
  return false;
}

// Runs in the forked child and leaves through _exit, so the exit handlers and buffered output
// inherited from the test process are not run a second time.
[[noreturn]] void RunTosser(const std::string& folder, std::uint32_t seed, const PeerLimits& limits,
                            const std::string& log_path, int stop_read) {
  int log = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) _exit(2);
  // Drives only the pauses and step sizes. The contents come from TossedMessageFor, so timing
  // draws can't alter what the parent expects to find.
  std::mt19937 pace(seed ^ 0x7055u);
  const auto until = std::chrono::steady_clock::now() + limits.time;
  for (int id = 0; id < limits.messages && !StopAsked(stop_read) && std::chrono::steady_clock::now() < until;
       ++id) {
    // Mail comes faster than a run answers it only for a while: with the folder full, the
    // tosser waits for the runs (and the mailer) to catch up.
    while (FolderSize(folder) > kFullFolder && !StopAsked(stop_read) && std::chrono::steady_clock::now() < until) {
      PauseMicroseconds(1000);
    }
    TossedMessage message = TossedMessageFor(seed, id);
    std::string name;
    if (!Toss(folder, message, pace, &name)) _exit(4);
    // Logged after the file is complete and closed, so a name in the log stands for a whole
    // message. For a moment a message can be in the folder and not yet in the log.
    AppendLine(log, "stored " + name + " " + std::to_string(id));
    PauseMicroseconds(1000 + Below(pace, 9000));
  }
  ::close(log);
  _exit(0);
}

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::string& record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<char>(value >> (8 * i));
}
// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
// bytes.
std::uint32_t GetU32(const std::string& record, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[offset + i])) << (8 * i);
  return value;
}

// What the BBS does to a record: its operation number always; sometimes a download of its
// own, sometimes a flag turned over.
void ChangeRecord(std::string& record, bool is_header, std::uint32_t operation, std::mt19937& random) {
  // Operations count up from 1, so two changes to the same record never leave the same bytes, even
  // when neither branch below is taken.
  PutU32(record, is_header ? kHeaderBbsOperation : kUserBbsOperation, operation);
  if (Below(random, 3) == 0) {
    if (is_header) {
      // A 16-bit count, low byte first; 65535 goes round to 0.
      const std::size_t at = testing::layout::fdb_hdr::kTimesDownloaded;
      auto times = static_cast<std::uint16_t>(static_cast<unsigned char>(record[at]) |
                                              static_cast<unsigned char>(record[at + 1]) << 8);
      ++times;
      record[at] = static_cast<char>(times & 0xFF);
      record[at + 1] = static_cast<char>(times >> 8);
    } else {
      const std::size_t at = testing::layout::users_bbs::kDownloadCount;
      PutU32(record, at, GetU32(record, at) + 1);
    }
  }
  if (Below(random, 3) == 0) {
    if (is_header) {
      const std::size_t at = testing::layout::fdb_hdr::kFileFlags;
      // Flips one bit out of the list of flags that don't stop a delivery, so the expected replies
      // stay the same.
      record[at] = static_cast<char>(record[at] ^ kHarmlessFileFlags[Below(random, 5)]);
    } else {
      record[kUserBbsFlags] = static_cast<char>(record[kUserBbsFlags] ^ (1 << Below(random, 8)));
    }
  }
}

// Each round picks a record, reads it whole, changes the copy and writes it all back without
// taking a lock. A write by another program between the read and the write is therefore
// overwritten, which is why the times are logged.
[[noreturn]] void RunBbs(const std::vector<BbsRecord>& records, std::uint32_t seed, const PeerLimits& limits,
                         const std::string& log_path, int stop_read) {
  int log = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0 || records.empty()) _exit(2);
  std::mt19937 random(seed ^ 0xBB5u);
  const auto until = std::chrono::steady_clock::now() + limits.time;
  for (int operation = 1;
       operation <= limits.bbs_changes && !StopAsked(stop_read) && std::chrono::steady_clock::now() < until;
       ++operation) {
    const BbsRecord& target = records[static_cast<std::size_t>(Below(random, static_cast<int>(records.size())))];
    int fd = ::open(target.host_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) _exit(5);
    std::string record(target.size, '\0');
    BbsChange change;
    // The clock is read on both sides of each call, so the true moment of the read lies between
    // read_start and read_end, and likewise for the write.
    change.read_start = MonotonicNanoseconds();
    ssize_t got = ::pread(fd, record.data(), record.size(), target.offset);
    change.read_end = MonotonicNanoseconds();
    if (got != static_cast<ssize_t>(record.size())) _exit(6);
    // The copy must be taken before ChangeRecord, which works in place.
    std::string old_bytes = record;
    ChangeRecord(record, target.is_header, static_cast<std::uint32_t>(operation), random);
    // One change in eight may wait up to 2 ms between read and write, which makes overlaps with a
    // run more likely.
    if (Below(random, 8) == 0) PauseMicroseconds(Below(random, 2000));  // a slow BBS now and then
    change.write_start = MonotonicNanoseconds();
    ssize_t put = ::pwrite(fd, record.data(), record.size(), target.offset);
    change.write_end = MonotonicNanoseconds();
    ::close(fd);
    if (put != static_cast<ssize_t>(record.size())) _exit(7);
    // ReadBbsLog takes the fields in this order. The path stands last because it may hold spaces.
    AppendLine(log, std::to_string(change.read_start) + " " + std::to_string(change.read_end) + " " +
                        std::to_string(change.write_start) + " " + std::to_string(change.write_end) + " " +
                        std::to_string(target.offset) + " " + ToHex(old_bytes) + " " + ToHex(record) + " " +
                        target.host_path);
    PauseMicroseconds(50 + Below(random, 1000));
  }
  ::close(log);
  _exit(0);
}

}  // namespace

// Depends on nothing but its arguments. The order of the draws is part of the result: adding or
// moving one changes the messages that a given seed makes.
TossedMessage TossedMessageFor(std::uint32_t seed, int id) {
  std::mt19937 random = MessageRandom(seed, id);
  TossedMessage message;
  message.id = id;
  // Of ten values, 0 to 2 make a plain message, 3 and 4 a slowly written request, 5 to 9 a request
  // written at once.
  int kind = Below(random, 10);
  if (kind < 3) {
    message.kind = TossedMessage::Kind::kPlain;
    // To the sysop; to us but already received; from our replies' own name.
    switch (Below(random, 3)) {
      case 0:
        message.header = HeaderOf("Someone Else", "Sysop", "Hello", id);
        break;
      case 1:
        message.header = HeaderOf("Kim Stranger", "Tolvex", "x", id);
        message.header.Attribute |= 0x0004;
        break;
      default:
        message.header = HeaderOf("Tolvex 2.21", "Tolvex", "TETRIS.ZIP", id);
        break;
    }
    // A file name stands in the plain messages too, so a run that answered one would leave a reply
    // matching no request.
    message.body = "Message " + std::to_string(id) + " from the tosser.\rTETRIS.ZIP\r";
    message.body.push_back('\0');
    return message;
  }
  message.kind = kind < 5 ? TossedMessage::Kind::kSlowRequest : TossedMessage::Kind::kRequest;
  int sender = Below(random, 10);
  // Six in ten come from the account with its right password, two with the wrong one, two from the
  // stranger.
  message.sender = kSenders[sender < 6 ? 0 : sender < 8 ? 1 : 2];
  // The password travels as the subject.
  message.header = HeaderOf(message.sender.name, "Tolvex", message.sender.password, id);
  char msgid[64];
  // A control line, marked by its leading 0x01. It goes into the body but not into lines, as no
  // answer is due to it.
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: 2:280/%d.3 %08x\r", 1000 + id, static_cast<unsigned>(random()));
  message.body = msgid;
  int lines = 1 + Below(random, 4);
  for (int i = 0; i < lines; ++i) {
    // The same name may be drawn twice in one message; lines keeps both, in order.
    message.lines.push_back(kRequestNames[Below(random, static_cast<int>(std::size(kRequestNames)))]);
    message.body += message.lines.back() + "\r";
  }
  message.body.push_back('\0');
  return message;
}

int RequestIdOfNode(std::uint16_t node) { return node >= 1000 ? node - 1000 : -1; }

Peers::Peers(std::string netmail_folder, std::vector<BbsRecord> records, std::uint32_t seed, PeerLimits limits,
             std::string tosser_log, std::string bbs_log) {
  int stop[2];
  // On failure no child exists and stop_write_ stays -1, so Stop reports that a peer could not be
  // started.
  if (::pipe2(stop, O_CLOEXEC) != 0) return;
  stop_write_ = stop[1];
  for (int which = 0; which < 2; ++which) {
    pid_t pid = ::fork();
    // The child must close its copy of the write end, or the pipe would stay open after the parent
    // closed its own and the stop would go unseen. RunTosser never returns, so only the second
    // child reaches RunBbs.
    if (pid == 0) {
      ::close(stop[1]);
      if (which == 0) RunTosser(netmail_folder, seed, limits, tosser_log, stop[0]);
      RunBbs(records, seed, limits, bbs_log, stop[0]);
    }
    if (pid > 0) children_.push_back(pid);
  }
  ::close(stop[0]);
}

// Covers a test that leaves early: without it the children would go on writing to the board until
// their limits.
Peers::~Peers() {
  std::string ignored;
  if (stop_write_ >= 0 || !children_.empty()) Stop(&ignored);
}

// The pipe is closed before the wait, since its closing is what tells the children to end.
bool Peers::Stop(std::string* problem) {
  if (stop_write_ >= 0) ::close(stop_write_);
  stop_write_ = -1;
  bool ok = children_.size() == 2;
  if (!ok) *problem = "a peer could not be started";
  // One deadline for both children together, not 30 s each.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (pid_t child : children_) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still running at the deadline: it is killed, then waited for without a limit so that no
    // zombie is left.
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      *problem += "a peer did not stop within 30 s; ";
      ok = false;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *problem += "a peer ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "; ";
      ok = false;
    }
  }
  // With the list empty and stop_write_ at -1, the destructor doesn't stop them again.
  children_.clear();
  return ok;
}

// The first word of each line is read and dropped. A log that is not there gives an empty list.
std::vector<StoredMessage> ReadTosserLog(const std::string& path) {
  std::vector<StoredMessage> stored;
  std::ifstream in(path);
  std::string word;
  StoredMessage message;
  while (in >> word >> message.name >> message.id) stored.push_back(message);
  return stored;
}

std::vector<BbsChange> ReadBbsLog(const std::string& path) {
  std::vector<BbsChange> changes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    BbsChange change;
    std::string old_hex, new_hex;
    fields >> change.read_start >> change.read_end >> change.write_start >> change.write_end >> change.offset >>
        old_hex >> new_hex;
    // Takes the rest of the line, spaces included, after skipping the one that separates it from
    // the hex.
    std::getline(fields >> std::ws, change.host_path);
    change.old_bytes = FromHex(old_hex);
    change.new_bytes = FromHex(new_hex);
    changes.push_back(change);
  }
  return changes;
}

// This clock is shared by all processes of the machine, so times logged by a child compare
// directly with the parent's. 5 s and 20 ns give 5000000020.
std::int64_t MonotonicNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// No bytes become "-", as an empty field would vanish between the spaces of a log line and shift
// those after it.
std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex.empty() ? std::string("-") : hex;
}

// Undoes ToHex two digits at a time: "4f" gives the byte 0x4F. A lone last digit is dropped, and a
// pair that doesn't start with a hex digit makes stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace tolvex::e2e::peers
