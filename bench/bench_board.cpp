/*
 * Generates benchmark boards in memory from random numbers with fixed seeds; nothing here touches
 * the disk. A caller picks a shape by name, MakeBoard fills a board in the order areas, users,
 * messages, and MakeSessionPlan can then derive one file request from the finished board. That
 * order is needed because messages take people from the users and requested names from the files
 * already made. The helpers share one generator by reference, so a draw added, removed or moved
 * changes what is drawn after it. While writing requests, MakeBoard also counts the replies they
 * should bring.
 */
#include "bench_board.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "common/text_helpers.h"
#include "msgstore/msg_header.h"

namespace tolvex::bench {
namespace {

// splitmix64: its own, so a variant is the same board on every machine and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    // The state moves by a fixed odd step, wrapping at 64 bits, and only the copy in z is mixed;
    // the mixed value never feeds back into the state.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  // True for per_thousand of the 1000 possible draws: Chance(300) holds for 0 to 299. It uses up
  // one draw whatever the outcome.
  bool Chance(std::uint32_t per_thousand) { return Below(1000) < per_thousand; }
  template <class T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 12> kExtensions = {"ZIP", "ARJ", "LZH", "TXT", "EXE", "RAR",
                                                          "ZOO", "GIF", "DOC", "PAK", "COM", "LHA"};
// The size is part of the type, so a list shorter than its declared count still compiles and
// leaves empty strings at the end. Reordering entries changes the generated boards too.
constexpr std::array<std::string_view, 48> kWords = {
    "modem",   "utility", "archive", "nodelist", "shareware", "driver",  "viewer",  "game",
    "editor",  "version", "update",  "patch",    "terminal",  "mailer",  "tosser",  "door",
    "screen",  "printer", "disk",    "backup",   "music",     "picture", "font",    "manual",
    "source",  "Pascal",  "library", "network",  "FidoNet",   "point",   "echo",    "list",
    "weekly",  "small",   "fast",    "complete", "demo",      "fixed",   "new",     "old",
    "harbour", "north",   "tools",   "with",     "and",       "for",     "the",     "DOS"};
constexpr std::array<std::string_view, 50> kFirstNames = {
    "Ann",   "Bert",  "Carla", "Dirk",  "Eva",    "Frank", "Greta", "Henk",  "Ilse",  "Jan",
    "Karin", "Lars",  "Marta", "Niels", "Olga",   "Piet",  "Rita",  "Sven",  "Tine",  "Udo",
    "Vera",  "Wim",   "Xenia", "Yves",  "Zora",   "Arno",  "Bea",   "Cees",  "Dora",  "Emil",
    "Fleur", "Gijs",  "Hanna", "Ivo",   "Joke",   "Kees",  "Lotte", "Mark",  "Nora",  "Otto",
    "Paula", "Ruud",  "Saskia", "Tom",  "Ursula", "Victor", "Wendy", "Xander", "Yara", "Zeno"};
constexpr std::array<std::string_view, 100> kLastNames = {
    "Bakker",   "Jansen",   "Visser",   "Smit",     "Meijer",   "Mulder",   "Bos",      "Vos",
    "Peters",   "Hendriks", "Dekker",   "Brouwer",  "Dijkstra", "Koster",   "Prins",    "Huisman",
    "Kuipers",  "Veenstra", "Kok",      "Schouten", "Jacobs",   "Willems",  "Maas",     "Vermeulen",
    "Hoekstra", "Boer",     "Wolters",  "Post",     "Kramer",   "Martens",  "Evers",    "Bosman",
    "Lindqvist", "Eriksen", "Hoffmann", "Claes",    "Nilsson",  "Berg",     "Lund",     "Holm",
    "Weber",    "Fischer",  "Wagner",   "Becker",   "Schulz",   "Koch",     "Richter",  "Klein",
    "Wolf",     "Neumann",  "Schwarz",  "Braun",    "Zimmer",   "Kruger",   "Lange",    "Krause",
    "Martin",   "Bernard",  "Dubois",   "Thomas",   "Robert",   "Petit",    "Durand",   "Leroy",
    "Moreau",   "Simon",    "Laurent",  "Lefebvre", "Michel",   "Garcia",   "Rossi",    "Russo",
    "Ferrari",  "Bianchi",  "Romano",   "Colombo",  "Ricci",    "Marino",   "Greco",    "Bruno",
    "Gallo",    "Conti",    "Costa",    "Fontana",  "Moretti",  "Barbieri", "Lombardi", "Novak",
    "Horvat",   "Kovac",    "Nagy",     "Toth",     "Szabo",    "Farkas",   "Kiss",     "Molnar",
    "Varga",    "Balogh",   "Papp",     "Lakatos"};
constexpr std::array<std::string_view, 4> kUserLevels = {"10", "20", "50", "100"};

constexpr char kSysopName[] = "Marta Lindqvist";

// Changes ASCII capitals only, whatever the locale. It works on its own copy, so the caller's
// string keeps its case.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An 8.3 name of capitals and digits; callers keep them unique.
std::string FileName(Random& random) {
  // There is no underscore here, and MakeSessionPlan relies on that for a name that cannot exist.
  // The 36 in the draw below must match this list.
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name;
  // Gives 4 to 8 characters before the dot. The first is always a letter, which is why the loop
  // starts at 1.
  std::uint32_t length = 4 + random.Below(5);
  name += static_cast<char>('A' + random.Below(26));
  for (std::uint32_t i = 1; i < length; ++i) name += kChars[random.Below(36)];
  return name + "." + std::string(random.Pick(kExtensions));
}

// Adds whole words until a random target between the two lengths is reached, then cuts at
// max_length, so the last word may be broken off. With 8 and 30 the draw is 0 to 22 and the target
// 8 to 30. min_length must not exceed max_length, or the unsigned subtraction wraps.
std::string Words(Random& random, std::size_t min_length, std::size_t max_length) {
  std::size_t target = min_length + random.Below(static_cast<std::uint32_t>(max_length - min_length + 1));
  std::string text;
  while (text.size() < target) {
    if (!text.empty()) text += ' ';
    text += random.Pick(kWords);
  }
  return text.substr(0, max_length);
}

std::string Password(Random& random) {
  // 25 letters (no l) and 8 digits (no 0 or 1) make the 33 that the draw below uses; change both
  // together.
  static constexpr char kChars[] = "abcdefghijkmnopqrstuvwxyz23456789";
  std::string password;
  std::uint32_t length = 6 + random.Below(5);
  for (std::uint32_t i = 0; i < length; ++i) password += kChars[random.Below(33)];
  return password;
}

// Reads the origin fields of the header, so Addresses must have run first. The point is left out
// here; MakeBoard puts it in a line of its own for requests.
std::string MsgId(Random& random, const MsgHeader& header) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string serial;
  for (int i = 0; i < 8; ++i) serial += kHex[random.Below(16)];
  return "\x01MSGID: " + std::to_string(header.OrigZone) + ":" + std::to_string(header.OrigNet) + "/" +
         std::to_string(header.OrigNode) + " " + serial + "\r";
}

std::string Stamp(Random& random) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto two = [](std::uint32_t n) { return std::string(TwoDigitText(static_cast<std::uint16_t>(n)).View()); };
  // Days stop at 28 so that the date exists in whichever month is drawn.
  return two(1 + random.Below(28)) + " " + std::string(random.Pick(kMonths)) + " 97  " +
         two(random.Below(24)) + ":" + two(random.Below(60)) + ":" + two(random.Below(60));
}

void Addresses(Random& random, MsgHeader& header) {
  header.OrigZone = static_cast<std::uint16_t>(1 + random.Below(4));
  header.OrigNet = static_cast<std::uint16_t>(100 + random.Below(900));
  header.OrigNode = static_cast<std::uint16_t>(1 + random.Below(999));
  // About three in ten senders get a point from 1 to 50. Zero means no point, and MakeBoard tests
  // for it when it writes the body of a request.
  header.OrigPoint = static_cast<std::uint16_t>(random.Chance(300) ? 1 + random.Below(50) : 0);
  header.DestZone = 2;
  header.DestNet = 280;
  header.DestNode = 5;
}

// A netmail between people: kludges, lines of words ended by CR, a tear line, one NUL.
board::BoardMessage OrdinaryMessage(Random& random, const board::Board& board, std::size_t body_bytes) {
  MsgHeader header;
  // The board must already have a user, since a draw below 0 would divide by zero. MakeBoard adds
  // the sysop before any message.
  header.FromUserName.Assign(board.users[random.Below(static_cast<std::uint32_t>(board.users.size()))].name);
  header.ToUserName.Assign(random.Chance(500) ? std::string(kSysopName)
                                              : board.users[random.Below(static_cast<std::uint32_t>(board.users.size()))].name);
  header.Subject.Assign(Words(random, 10, 60));
  header.DateTime.Assign(Stamp(random));
  Addresses(random, header);
  static constexpr std::array<std::uint16_t, 6> kAttributes = {0x0000, 0x0001, 0x0004, 0x0101, 0x0020, 0x0081};
  header.Attribute = random.Pick(kAttributes);
  // A message to Tolvex that was already received is no request.
  if (random.Chance(10)) {
    header.ToUserName = "Tolvex";
    header.Attribute = 0x0004;
  }
  std::string body = MsgId(random, header) + "\x01TZUTC: 0100\r";
  while (body.size() < body_bytes) body += Words(random, 40, 76) + "\r";
  // The loop stops at the first line that reaches body_bytes, so it overshoots by at most 76 bytes
  // (a line is up to 76 characters and a CR). The tear line and the NUL come on top.
  body += "--- Harbour Edit 2.0\r";
  // Appended as a char on purpose: as a string literal it would count as empty and add nothing.
  body += '\0';
  // The file name stays empty here; MakeBoard sets it from the message's place in the folder.
  return {"", header, body};
}

}  // namespace

const std::vector<BoardShape>& Shapes() {
  // Built once, on the first call, and kept until the program ends, so the pointers FindShape
  // returns stay valid. Most variants copy an earlier one and change a few fields, so an edit to a
  // base shape reaches its copies.
  static const std::vector<BoardShape> shapes = [] {
    std::vector<BoardShape> all;
    BoardShape big;
    big.name = "big";
    big.summary = "200 areas, 100,000 files, 5,000 users, 2,000 ordinary messages, 200 requests of 10 names";
    all.push_back(big);

    BoardShape messages = big;
    messages.name = "msgs10x";
    messages.summary = "the big board with 20,000 ordinary messages";
    messages.ordinary_messages = 20000;
    all.push_back(messages);

    BoardShape files = big;
    files.name = "files10x";
    files.summary = "the big board with 1,000,000 files (5,000 an area)";
    files.files_per_area = 5000;
    all.push_back(files);

    BoardShape big_message = big;
    big_message.name = "10mb";
    big_message.summary = "the big board with one more ordinary message of 10 MB";
    big_message.big_message_bytes = 10u * 1024u * 1024u;
    all.push_back(big_message);

    // Copied from files10x, so it keeps 5,000 files an area and with them the same seed, areas and
    // users. The request itself comes from MakeSessionPlan, hence no messages below.
    BoardShape session = files;
    session.name = "srif10x";
    session.summary = "the files10x board's areas and users, one session request (tolvex --srif) of 20 names, "
                      "5 wildcards and the list of files";
    session.ordinary_messages = 0;
    session.requests = 0;
    session.session_request = true;
    all.push_back(session);

    BoardShape names500 = big;
    names500.name = "names500";
    names500.summary = "the big board's areas and users, one request of 500 names, no other message";
    names500.ordinary_messages = 0;
    names500.requests = 1;
    names500.names_per_request = 500;
    names500.max_names = 10000;
    all.push_back(names500);

    // Inherits the single request, the absence of ordinary messages and the cap of 10,000 names,
    // which leaves room for 5,000.
    BoardShape names5000 = names500;
    names5000.name = "names5000";
    names5000.summary = "the big board's areas and users, one request of 5,000 names, no other message";
    names5000.names_per_request = 5000;
    all.push_back(names5000);
    return all;
  }();
  return shapes;
}

// Compares the exact name, case included, and returns null when no variant has it.
const BoardShape* FindShape(const std::string& name) {
  for (const BoardShape& shape : Shapes()) {
    if (shape.name == name) return &shape;
  }
  return nullptr;
}

board::Board MakeBoard(const BoardShape& shape, BoardPromise* promise) {
  // The seed depends on files_per_area alone. Variants that differ only in their messages
  // therefore share identical areas, files and users, because those are drawn first.
  Random random(0x70C5EB00ull + static_cast<std::uint64_t>(shape.files_per_area) * 7919u);
  board::Board board;
  board.seed = 1997;

  // Areas: one in 25 is for the sysop only, so level checks skip some areas.
  std::unordered_set<std::string> taken;
  // Areas count from 1 here and files from 0, so a lookup in board.areas has to subtract 1.
  std::vector<std::pair<int, int>> deliverable;  // (area, file) a found name may name
  for (int a = 1; a <= shape.areas; ++a) {
    board::BoardArea area;
    area.name = "Area " + std::to_string(a) + ": " + Words(random, 8, 30);
    area.path = "C:\\FILES\\AREA" + std::to_string(a);
    // With 200 areas, numbers 25, 50 and so on up to 200 are closed, eight in all. Level 200 is
    // above the highest level an ordinary user gets, which is 100.
    area.security = a % 25 == 0 ? 200 : 0;
    for (int f = 0; f < shape.files_per_area; ++f) {
      board::BoardFile file;
      do {
        // The set spans all areas, so a name lies in exactly one of them, and the requests below
        // can use it to find names that lie in none.
        file.name = FileName(random);
      } while (!taken.insert(file.name).second);
      file.size = static_cast<std::int32_t>(1024 + random.Below(2u * 1024u * 1024u));
      file.times_downloaded = static_cast<std::uint16_t>(random.Below(500));
      // One draw decides between exclusive cases: 0 to 19 gives a password, the next three groups
      // of five give one flag each, and 35 to 999 leave the file plain. A draw of 27, for example,
      // sets 0x08.
      std::uint32_t kind = random.Below(1000);
      if (kind < 20) file.password = Password(random);
      else if (kind < 25) file.flags = 0x01;
      else if (kind < 30) file.flags = 0x08;
      else if (kind < 35) file.flags = 0x20;
      file.description = file.name + " - " + Words(random, 15, 60);
      // Only files without any hindrance may be promised as delivered. MakeSessionPlan applies the
      // same test to the finished board, so keep the two in step.
      if (area.security == 0 && file.password.empty() && file.flags == 0) {
        deliverable.emplace_back(a, f);
      }
      area.files.push_back(file);
    }
    board.areas.push_back(std::move(area));
  }

  // Users: distinct names; the sysop first, as on a real board.
  std::vector<int> combos(kFirstNames.size() * kLastNames.size());
  for (std::size_t i = 0; i < combos.size(); ++i) combos[i] = static_cast<int>(i);
  // A Fisher-Yates shuffle from the end. The draw is below i + 1 so that an entry may also stay
  // where it is.
  for (std::size_t i = combos.size() - 1; i > 0; --i) {
    std::swap(combos[i], combos[random.Below(static_cast<std::uint32_t>(i + 1))]);
  }
  // The sysop must stay at index 0: request senders are drawn from index 1 upwards.
  board.users.push_back({kSysopName, "Beacon-1987", 65535, 40, 900, 900});
  for (int u = 1; u < shape.users; ++u) {
    int combo = combos[static_cast<std::size_t>(u - 1) % combos.size()];
    // The remainder picks the first name and the quotient the last name: 137 gives 37 and 2, "Mark
    // Visser".
    std::string name = std::string(kFirstNames[static_cast<std::size_t>(combo) % kFirstNames.size()]) + " " +
                       std::string(kLastNames[static_cast<std::size_t>(combo) / kFirstNames.size()]);
    // There are 5,000 combinations. Beyond that they repeat, and the user's index is added to tell
    // them apart, starting with 5001.
    if (static_cast<std::size_t>(u - 1) >= combos.size()) name += " " + std::to_string(u);
    board::BoardUser user;
    user.name = name;
    user.password = Password(random);
    user.security = static_cast<std::uint16_t>(ParseNumber(random.Pick(kUserLevels)).value);
    user.download_count = random.Below(300);
    user.download_kb_a = random.Below(100000);
    user.download_kb_b = user.download_kb_a;
    board.users.push_back(user);
  }

  // Requests lie spread over the folder, between the ordinary messages.
  int total = shape.ordinary_messages + shape.requests + (shape.big_message_bytes > 0 ? 1 : 0);
  std::vector<bool> is_request(static_cast<std::size_t>(total), false);
  for (int r = 0; r < shape.requests; ++r) {
    // Puts each request in the middle of an equal slice of the folder. With 2,200 messages and 200
    // requests the slots are 5, 16, 27 and so on to 2194. Since total is at least the number of
    // requests, no two share a slot.
    is_request[static_cast<std::size_t>((2 * r + 1) * total / (2 * shape.requests))] = true;
  }
  // The large message goes in the middle, or one place later if a request has that slot, because
  // the loop below tests for it first and would otherwise drop the request. -1 matches no message.
  int big_at = shape.big_message_bytes > 0 ? total / 2 + (is_request[static_cast<std::size_t>(total / 2)] ? 1 : 0) : -1;

  BoardPromise kept;
  for (int n = 0; n < total; ++n) {
    board::BoardMessage message;
    if (n == big_at) {
      message = OrdinaryMessage(random, board, shape.big_message_bytes);
    } else if (is_request[static_cast<std::size_t>(n)]) {
      MsgHeader& header = message.header;
      // Seven in ten from an account with its password; the rest run at the default level.
      std::uint32_t sender = random.Below(10);
      const board::BoardUser& user = board.users[1 + random.Below(static_cast<std::uint32_t>(board.users.size() - 1))];
      if (sender < 7) {
        header.FromUserName.Assign(user.name);
        // The password travels in the subject line, in small letters three times in ten and in
        // capitals otherwise.
        header.Subject.Assign(random.Chance(300) ? Lower(user.password) : UpperCaseText(user.password));
      } else if (sender < 9) {
        header.FromUserName.Assign("Visitor " + std::to_string(random.Below(100000)));
        header.Subject.Assign(Password(random));
      } else {
        header.FromUserName.Assign(user.name);
        // The hyphen is not among the password characters, so this can never match a generated
        // password by chance.
        header.Subject.Assign("wrong-" + Password(random));
      }
      static constexpr std::array<std::string_view, 3> kTolvex = {"Tolvex", "TOLVEX", "tolvex"};
      header.ToUserName.Assign(random.Pick(kTolvex));
      header.DateTime.Assign(Stamp(random));
      Addresses(random, header);
      header.Attribute = 0x0001;
      std::string body = MsgId(random, header);
      // The literal is split because F is a hex digit: written together, \x01F would be read as a
      // single character.
      if (header.OrigPoint != 0) body += "\x01" "FMPT " + std::to_string(header.OrigPoint) + "\r";
      for (int k = 0; k < shape.names_per_request; ++k) {
        std::string name;
        // Even positions ask for a file that exists, odd ones for a missing name, so 10 names give
        // five of each.
        if (k % 2 == 0) {
          // Files are drawn with repeats allowed. Each mention counts as a reply of its own, and
          // delivered may list a path twice; the main program removes duplicates before it writes
          // the files.
          auto [a, f] = deliverable[random.Below(static_cast<std::uint32_t>(deliverable.size()))];
          const board::BoardArea& area = board.areas[static_cast<std::size_t>(a - 1)];
          name = area.files[static_cast<std::size_t>(f)].name;
          // Drops "C:\" so that the path is relative to the drive's folder: C:\FILES\AREA7 becomes
          // FILES/AREA7.
          std::string folder = area.path.substr(3);
          std::replace(folder.begin(), folder.end(), '\\', '/');
          kept.delivered.push_back(folder + "/" + name);
          ++kept.attach_replies;
        } else {
          do {
            name = FileName(random);
          } while (taken.count(name) != 0);
          ++kept.failure_replies;
        }
        // Callers type names in any case; the search compares capitals.
        if (random.Chance(250)) name = Lower(name);
        body += name + "\r";
        ++kept.requested_names;
      }
      body += "--- PointMail 1.4\r";
      body += '\0';
      message.body = body;
    } else {
      message = OrdinaryMessage(random, board, 1024 + random.Below(5 * 1024));
    }
    message.file_name = std::to_string(n + 1) + ".MSG";
    board.messages.push_back(std::move(message));
  }
  if (promise) *promise = kept;
  return board;
}

// Uses its own seed and only reads the board. The board needs at least one open area with a plain
// file; with none, the picks below would index an empty list.
SessionPlan MakeSessionPlan(const board::Board& board) {
  Random random(0x5E5510Dull);
  std::vector<std::pair<std::size_t, std::size_t>> deliverable;
  for (std::size_t a = 0; a < board.areas.size(); ++a) {
    if (board.areas[a].security != 0) continue;
    for (std::size_t f = 0; f < board.areas[a].files.size(); ++f) {
      const board::BoardFile& file = board.areas[a].files[f];
      if (file.password.empty() && file.flags == 0) deliverable.emplace_back(a, f);
    }
  }
  auto host_path = [&](std::size_t a, std::size_t f) {
    std::string folder = board.areas[a].path.substr(3);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder + "/" + board.areas[a].files[f].name;
  };
  SessionPlan plan;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 13; ++i) {
    // Takes the middles of 13 equal slices of the list, so the names come from all over the board.
    // With 1,000 candidates the first are 38 and 115 and the last is 961.
    auto [a, f] = deliverable[(2 * i + 1) * deliverable.size() / 26];
    lines.push_back(board.areas[a].files[f].name);
    plan.on_disk.push_back(host_path(a, f));
  }
  lines.push_back("NO_SUCH.ZIP");  // no generated name holds "_"
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string& seed = board.areas[deliverable[(2 * i + 1) * deliverable.size() / 10].first]
                                  .files[deliverable[(2 * i + 1) * deliverable.size() / 10].second]
                                  .name;
    // Keeps the first two characters and the extension: AB12.ZIP becomes AB*.ZIP. Generated names
    // have at least four characters before the dot.
    const std::string pattern = seed.substr(0, 2) + "*" + seed.substr(seed.find('.'));
    // Only the request gets the small letters; the comparison below still uses the capitals in
    // pattern.
    lines.push_back(random.Chance(500) ? Lower(pattern) : pattern);
    int laid = 0;
    for (auto [a, f] : deliverable) {
      // At most 20 matches for each wildcard are laid on disk, the first in board order, so the
      // file that gave the pattern need not be among them.
      if (laid == 20) break;
      const std::string& name = board.areas[a].files[f].name;
      if (name.compare(0, 2, pattern, 0, 2) != 0 || name.substr(name.find('.')) != seed.substr(seed.find('.'))) continue;
      plan.on_disk.push_back(host_path(a, f));
      ++laid;
    }
  }
  // Becomes the eleventh line, between the plain names, and brings the request to 20: 13 names,
  // the missing one, 5 wildcards and this.
  lines.insert(lines.begin() + 10, "FILES");
  for (const std::string& line : lines) plan.request += line + "\r\n";
  return plan;
}

}  // namespace tolvex::bench
