#pragma once
// The programs that share a board with Tolvex, each played by a child process of the test:
// a tosser that keeps storing netmail (requests among it, some written in place slowly)
// and a BBS that changes user and file header records one read-modify-write at a time.
// Each logs what it did, so the suite can check afterwards that nothing of theirs was lost.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "msgstore/msg_header.h"

namespace tolvex::e2e::peers {

// Fields of the records the BBS changes and the program never reads: an operation number
// that makes every state a record goes through unique, and a byte of flags.
inline constexpr std::size_t kHeaderBbsOperation = 176;  // 32 bits, after DescriptionOffset
inline constexpr std::size_t kUserBbsOperation = 500;    // 32 bits, after the counters
inline constexpr std::size_t kUserBbsFlags = 504;
// Flag bits of a header record that do not stop a delivery.
inline constexpr std::uint8_t kHarmlessFileFlags[] = {0x02, 0x04, 0x10, 0x40, 0x80};

// The requests' senders: an account with its password, the same account with a wrong one,
// and a stranger. The board's second user is the account.
struct Sender {
  const char* name;
  const char* password;
  bool matched;
};
inline constexpr Sender kSenders[] = {
    {"Sam Caller", "letmein", true}, {"Sam Caller", "wrong", false}, {"Kim Stranger", "x", false}};
inline constexpr const char* kDefaultLevel = "10";

// What the tosser stores as message `id` of a suite seeded `seed`: the same on both sides
// of the fork. Its sender's node is 1000 + id, so each reply names its request.
struct TossedMessage {
  enum class Kind { kPlain, kRequest, kSlowRequest };
  int id = 0;
  Kind kind = Kind::kPlain;
  MsgHeader header;
  std::string body;                // as stored, ended by its NUL
  std::vector<std::string> lines;  // a request's lines as written
  Sender sender{};
  bool IsRequest() const { return kind != Kind::kPlain; }
};
TossedMessage TossedMessageFor(std::uint32_t seed, int id);
int RequestIdOfNode(std::uint16_t node);  // -1 when the node is no request's

// A record the BBS may change: where it is, and which kind of record it is.
struct BbsRecord {
  std::string host_path;
  std::int64_t offset = 0;
  std::size_t size = 0;
  bool is_header = false;  // else a USERS.BBS record
};

struct PeerLimits {
  int messages = 40;        // the most the tosser stores
  int bbs_changes = 3000;   // the most record changes the BBS makes
  std::chrono::milliseconds time{120000};  // and neither goes on for longer
};

// The two children. Both start at once and go on until Stop, or their limits.
class Peers {
 public:
  Peers(std::string netmail_folder, std::vector<BbsRecord> records, std::uint32_t seed,
        PeerLimits limits, std::string tosser_log, std::string bbs_log);
  ~Peers();
  Peers(const Peers&) = delete;
  Peers& operator=(const Peers&) = delete;

  // Tells both to finish (a message being written is finished first) and waits for them,
  // at most a bound; false with the reason when one did not end well.
  bool Stop(std::string* problem);

 private:
  int stop_write_ = -1;
  std::vector<pid_t> children_;
};

// The tosser's log: one line "stored NAME ID" per message, once it is whole.
struct StoredMessage {
  std::string name;
  int id = 0;
};
std::vector<StoredMessage> ReadTosserLog(const std::string& path);

// The BBS's log: one line per change, with the times around its read and its write.
struct BbsChange {
  std::int64_t read_start = 0, read_end = 0, write_start = 0, write_end = 0;
  std::int64_t offset = 0;
  std::string old_bytes, new_bytes;
  std::string host_path;
};
std::vector<BbsChange> ReadBbsLog(const std::string& path);

// The monotonic clock in nanoseconds, the one the program's trace uses.
std::int64_t MonotonicNanoseconds();

std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);  // "-" is no bytes

}  // namespace tolvex::e2e::peers
