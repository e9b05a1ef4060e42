/*
 * Builds a small demonstration BBS on disk from constant tables, describes it in text, and reads
 * its download counts back. SampleBoard turns the tables and two netmail messages into a Board;
 * WriteSampleBoard has that written, then adds the downloadable files, the work folder and, for
 * binkd, a configuration file. SampleBoardGuide builds the same Board again instead of reading the
 * disk, so it must be given the mailer the board was written for. BoardCountsText goes the other
 * way, through the record readers, and so shows what the files hold now, including counts changed
 * since the board was written.
 */
#include "tools/sample_board.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/text_helpers.h"
#include "bbsfiles/area_file.h"
#include "bbsfiles/config_record.h"
#include "bbsfiles/file_database.h"
#include "bbsfiles/user_file.h"
#include "platform/dir_search.h"

namespace tolvex::board {
namespace {

// One file area. Its place in kAreas, counted from 1, is its area number, so reordering the table
// means renumbering the entries of kFiles.
struct SampleArea {
  const char* name;
  const char* path;  // DOS folder; below drive C: it lies at the same names
  std::uint16_t security;
};

// One downloadable file. The text serves twice: SampleAreaFiles stores it on the drive, and
// SampleBoard takes the recorded size from it.
struct SampleFile {
  int area;  // counts from 1
  const char* name;
  const char* password;
  std::uint16_t times_downloaded;
  const char* description;
  const char* text;  // "\n" line ends, stored as a DOS text with CR LF
};

constexpr std::array<SampleArea, 3> kAreas = {{
    {"Welcome and House Rules", "C:\\FILES\\WELCOME", 0},
    {"Members' Library", "C:\\FILES\\MEMBERS", 50},
    {"Sysop Only", "C:\\FILES\\SYSOP", 200},
}};

// The array size must equal the number of entries: one too few would leave a zero-filled entry
// with null names and area 0, which the index area - 1 cannot take. Files of the same area get
// their records in the order they stand here.
constexpr std::array<SampleFile, 5> kFiles = {{
    {1, "WELCOME.TXT", "", 41, "Welcome to The Lighthouse BBS: what is here and how to get it",
     "Welcome to The Lighthouse BBS, 2:280/5\n"
     "==========================================\n"
     "\n"
     "The board is open day and night. New callers get level 10 and can read\n"
     "the message areas and download from the Welcome area. Members (level 50)\n"
     "also reach the Members' Library.\n"
     "\n"
     "Files can be fetched without calling in: send a netmail to TOLVEX at\n"
     "2:280/5 with your BBS password as the subject and one file name per\n"
     "line. A protected file is asked for as NAME!PASSWORD.\n"},
    {1, "RULES.TXT", "", 17, "The house rules of The Lighthouse BBS",
     "House rules\n"
     "-----------\n"
     "1. One account per person, under your real name.\n"
     "2. Be polite in the message areas.\n"
     "3. Uploads must be your own or freely distributable.\n"
     "4. The sysop's word is final.\n"},
    {2, "FIDOFAQ.TXT", "", 12, "Questions and answers on FidoNet netmail and file requests",
     "FidoNet netmail and file requests: questions and answers\n"
     "========================================================\n"
     "\n"
     "Q: What is an address like 2:280/5.3?\n"
     "A: Zone 2, net 280, node 5, point 3. A point is a system that gets its\n"
     "   mail through its boss node; point 0 is the node itself.\n"
     "\n"
     "Q: How does netmail reach another system?\n"
     "A: Your mailer packs it and sends it when it calls the other system, or\n"
     "   holds it until that system calls yours. A message marked Hold waits\n"
     "   for the other side to call.\n"
     "\n"
     "Q: What is a file attach?\n"
     "A: A netmail whose subject names a file on your disk. The mailer sends\n"
     "   the file together with the message.\n"
     "\n"
     "Q: How do I ask this board for a file?\n"
     "A: Write a netmail to TOLVEX at 2:280/5. Put your BBS password in the\n"
     "   subject and one file name on each line of the text. For a file with\n"
     "   a password, write the name, an exclamation mark and the password:\n"
     "   MEMBERS.TXT!secret. Each file you may have comes back as a file\n"
     "   attach, held for you; every other name gets a short notice.\n"
     "\n"
     "Q: Which files may I have?\n"
     "A: Those in the areas your level opens. Without a matching password\n"
     "   the request runs at the level for unknown callers.\n"
     "\n"
     "Q: Why did I get \"File Request Failed\"?\n"
     "A: The name was not found, your level was too low, the file's password\n"
     "   was wrong, or the file is marked as unavailable.\n"
     "\n"
     "Q: Are the downloads counted?\n"
     "A: Yes: in the file list and, when you were recognised, in your account.\n"
     "\n"
     "Q: How large may a request be?\n"
     "A: As many lines as you like; each name is answered on its own.\n"
     "\n"
     "Q: My request was not answered at all. Why?\n"
     "A: Check that it was addressed to TOLVEX, that each name is on a line\n"
     "   of its own ended by a return, and that the names come before the\n"
     "   tear line: nothing after a line starting with --- is read.\n"
     "\n"
     "Q: When do the files arrive?\n"
     "A: The next time your system calls 2:280/5, or when the sysop's mailer\n"
     "   calls yours. Points get their files through their boss node.\n"
     "\n"
     "Q: Can I ask for the list of all files?\n"
     "A: Ask for WELCOME.TXT first; it tells what each area holds.\n"},
    {2, "MEMBERS.TXT", "SESAME", 3, "Member list with nodes and points (password protected)",
     "Members of The Lighthouse BBS\n"
     "=============================\n"
     "\n"
     "Name                 Address        Since     Interests\n"
     "-------------------- -------------- --------- -----------------------------\n"
     "Marta Lindqvist      2:280/5        Mar 1989  sysop, nodelists, lighthouses\n"
     "Kees Bakker          2:280/12.3     Jun 1991  shareware, modems, chess\n"
     "Piet Jansen          2:280/77       Jan 1990  net coordinator, echomail\n"
     "Anneke de Vries      2:280/12.7     Sep 1992  genealogy, Pascal\n"
     "Jurgen Hoffmann      2:2454/18      Feb 1993  ham radio, packet\n"
     "Sofie Claes          2:292/400.1    Nov 1993  graphics, ANSI art\n"
     "Lars Eriksen         2:203/111      Apr 1994  games, door programs\n"
     "Henk Visser          2:280/31       Aug 1994  DOS utilities, batch files\n"
     "Greta Smit           2:280/44.2     Jan 1995  recipes, gardening\n"
     "\n"
     "Meetings are on the first Saturday of the month in the back room of\n"
     "the harbour cafe, from eight in the evening. Bring your disks.\n"
     "\n"
     "This list is for members only: please do not pass it on, and tell the\n"
     "sysop when your address changes.\n"},
    {3, "USERLOG.TXT", "", 0, "Caller log of the last month",
     "Caller log\n"
     "----------\n"
     "02-01 20:14  Kees Bakker       31 min  2 files\n"
     "02-03 22:40  Anneke de Vries   12 min  0 files\n"
     "02-07 19:05  Piet Jansen        8 min  1 file\n"},
}};

// The caller's name and password are used both for the account and for the request message, as
// sender and subject, so the two agree however these are changed.
constexpr char kSysopName[] = "Marta Lindqvist";
constexpr char kCallerName[] = "Kees Bakker";
constexpr char kCallerPassword[] = "tulip";

// Each LF grows by one byte, so "a\nb\n" goes from 4 bytes to 6. The input must not hold CR LF
// already, or the CR would be doubled.
std::string DosText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// "C:\FILES\MEMBERS" lies at FILES/MEMBERS below drive C:'s folder.
std::string HostFolderOf(std::string_view dos_folder) {
  // Skips the three characters of "C:\"; a path shorter than that would make substr throw. The
  // rest keeps its letter case, which matters on a host file system that tells cases apart.
  std::string host(dos_folder.substr(3));
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

// Fills the four text fields only. The addresses and the attribute keep their defaults until the
// caller sets them.
MsgHeader Header(const char* from, const char* to, const char* subject, const char* date) {
  MsgHeader header;
  header.FromUserName.Assign(from);
  header.ToUserName.Assign(to);
  header.Subject.Assign(subject);
  header.DateTime.Assign(date);
  return header;
}

// Body lines end with CR; kludge lines lead, a tear line closes, one NUL ends it.
BoardMessage OrdinaryMessage() {
  // This message is addressed to the sysop and not to Tolvex, so the guide lists it without any
  // requested names.
  MsgHeader header =
      Header("Piet Jansen", kSysopName, "Nodelist segment for March", "14 Feb 97  19:42:10");
  header.OrigZone = 2, header.OrigNet = 280, header.OrigNode = 77, header.OrigPoint = 0;
  header.DestZone = 2, header.DestNet = 280, header.DestNode = 5, header.DestPoint = 0;
  header.Attribute = 0x0001;  // Private
  // Characters above 127 are written as octal escapes because these end after three digits. In
  // hex, the "C" after the degree sign and the "e" after \341 are hex digits too and would be
  // drawn into the escape.
  std::string body =
      "\x01MSGID: 2:280/77 5f3a91c2\r"
      "\x01TZUTC: 0100\r"
      "Hallo Marta,\r"
      "\r"
      "the segment for net 280 is ready; J\201rgen sends it on Saturday.\r"  // code page 437
      "Two new nodes: /31 and /44. Temperature at the harbour: 3\370C.\r"
      "\r"
      "Gr\201\341e, Piet\r"
      "\r"
      "--- Harbour Edit 2.0\r";
  // The NUL is added as a character of its own: a string built from a literal ends at the first
  // NUL, so one written inside the literal would be lost.
  return {"1.MSG", header, body + '\0'};
}

// The request covers three cases: a plain file, a file with a password (typed in lower case, while
// kFiles has SESAME) and a name that kFiles lacks. Point 3 stands in OrigPoint, in MSGID and in
// the FMPT kludge, and the three have to agree. FMPT follows an octal escape because F is a hex
// digit, so \x01F would be read as one character.
BoardMessage RequestMessage() {
  MsgHeader header = Header(kCallerName, "Tolvex", kCallerPassword, "15 Feb 97  08:03:55");
  header.OrigZone = 2, header.OrigNet = 280, header.OrigNode = 12, header.OrigPoint = 3;
  header.DestZone = 2, header.DestNet = 280, header.DestNode = 5, header.DestPoint = 0;
  header.Attribute = 0x0001;  // Private
  // The protected file's line comes after the plain one: a password given on a line
  // holds for the lines after it within the request.
  std::string body =
      "\x01MSGID: 2:280/12.3 6a1f0e27\r"
      "\001FMPT 3\r"
      "FIDOFAQ.TXT\r"
      "MEMBERS.TXT!sesame\r"
      "NOSUCH.ZIP\r"
      "--- PointMail 1.4\r";
  return {"2.MSG", header, body + '\0'};
}

// The lines of a body that name files, as the request shows them to a reader.
std::vector<std::string> RequestedLines(std::string_view body) {
  // A line counts only once its CR arrives, so text after the last CR is dropped. The body of
  // RequestMessage gives FIDOFAQ.TXT, MEMBERS.TXT!sesame and NOSUCH.ZIP: the two kludge lines are
  // skipped and the tear line ends the loop.
  std::vector<std::string> lines;
  std::string line;
  for (char c : body) {
    if (c != '\r') {
      if (c != '\0') line += c;
      continue;
    }
    // With position 0, rfind can match only at the start of the line, so dashes further on do not
    // end the list.
    if (line.rfind("---", 0) == 0) break;
    if (!line.empty() && line[0] != '\x01') lines.push_back(line);
    line.clear();
  }
  return lines;
}

// Nothing can be escaped inside single quotes in a POSIX shell, so a quote closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Text that already fills the width comes back whole, with no blank after it. The widths used must
// therefore exceed the longest entry: an 8.3 name has at most 12 characters, so 14 leaves two
// blanks.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A search that cannot begin counts as an empty folder, and one entry is enough to answer, so the
// folder is never read through.
bool FolderHoldsAnything(const std::string& host_folder) {
  platform::DirectorySearch search;
  if (!search.Begin(host_folder + "/*", platform::EntryKinds::kAnyEntry)) return false;
  return search.Next().has_value();
}

// Lists one area by walking its index and header file side by side: the name comes from the index
// entry, the count from the header record at the same position. An index or header file that
// cannot be opened becomes a note in the text, so the remaining areas are still listed.
std::string AreaCounts(const Text255& file_base_folder, int number, const AreaRecord& area) {
  std::string text = "  area " + std::to_string(number) + "  " + area.AreaName().Str() + "\n";
  std::string area_text = std::to_string(number);
  IndexFile index;
  if (!index.Open(file_base_folder, area_text).ok()) return text + "    (no index)\n";
  HeaderFile headers;
  if (!headers.Open(file_base_folder, area_text).ok()) {
    // The index is already open here and has to be closed before this early return too.
    index.Close().Ignore();
    return text + "    (no header file)\n";
  }
  // position counts from 0 and must advance with every ReadNext, or names would be paired with the
  // counts of other files.
  for (std::int32_t position = 0; !index.AtEnd(); ++position) {
    IndexEntry entry = index.ReadNext();
    HeaderEntry header = headers.ReadAt(position);
    text +=
        "    " + Padded(entry.FileName().Str(), 14) + std::to_string(header.TimesDownloaded()) + "\n";
  }
  headers.Close().Ignore();
  index.Close().Ignore();
  return text;
}

}  // namespace

Board SampleBoard(SampleMailer mailer) {
  Board board;
  board.seed = 1997;
  // The areas must exist before the files are added, since each file goes to its area by number.
  // The members not named here, has_index and has_headers, keep their default of true.
  for (const SampleArea& area : kAreas) board.areas.push_back({area.name, area.path, area.security, {}});
  for (const SampleFile& file : kFiles) {
    BoardFile entry;
    entry.name = file.name;
    // The size is taken after the line ends are converted, to match the bytes SampleAreaFiles
    // writes. RULES.TXT has six lines, so it is six bytes longer than its literal.
    entry.size = static_cast<std::int32_t>(DosText(file.text).size());
    entry.times_downloaded = file.times_downloaded;
    entry.password = file.password;
    entry.description = file.description;
    // Area 2 is element 1. The index is not checked, so area must lie between 1 and the number of
    // areas.
    board.areas[static_cast<std::size_t>(file.area - 1)].files.push_back(entry);
  }
  // The values are positional: level, download count, then the two kilobyte counters. The caller's
  // level of 60 lies between the 50 of the Members' Library and the 200 of Sysop Only.
  board.users.push_back({kSysopName, "Beacon-1987", 255, 4, 96, 96});
  board.users.push_back({kCallerName, kCallerPassword, 60, 7, 5, 118});
  board.messages.push_back(OrdinaryMessage());
  board.messages.push_back(RequestMessage());
  // A Linux tosser writes and exports *.msg only.
  if (mailer == SampleMailer::kBinkd) {
    // Replaces the last three characters, so 1.MSG becomes 1.msg; this relies on a three-letter
    // extension. It is done in the Board itself, so the files written and the names in the guide
    // stay alike.
    for (BoardMessage& message : board.messages) {
      message.file_name = message.file_name.substr(0, message.file_name.size() - 3) + "msg";
    }
  }
  return board;
}

// The text is TOML. "C:\\\\FD" in the source puts C:\\FD in the file, which a TOML reader takes as
// C:\FD.
std::string SampleConfigText(const std::string& dir) {
  std::string drive;
  for (char c : dir + "/" + kSampleDriveFolder) {
    // The folder lands inside a double-quoted TOML string, where a bare backslash would start an
    // escape and a bare quote would end the string.
    if (c == '\\' || c == '"') drive += '\\';
    drive += c;
  }
  return "# The sample board's configuration (tolvex-sample --mailer binkd): a Linux board whose mail\n"
         "# goes through CrashMail II and binkd. Every key is in examples/tolvex.toml.\n"
         "fd = \"C:\\\\FD\"\n"
         "ra = \"C:\\\\RA\"\n"
         "mailer = \"binkd\"\n"
         "\n"
         "[drives]\n"
         "C = \"" + drive + "\"\n";
}

std::map<std::string, FileBytes> SampleAreaFiles() {
  std::map<std::string, FileBytes> files;
  // Naming the key is enough to create an entry with no bytes, and the closing "/" makes
  // WriteFiles treat it as a folder. An area without files thus still gets its folder.
  for (const SampleArea& area : kAreas) files[HostFolderOf(area.path) + "/"];
  for (const SampleFile& file : kFiles) {
    std::string text = DosText(file.text);
    std::string folder = HostFolderOf(kAreas[static_cast<std::size_t>(file.area - 1)].path);
    files[folder + "/" + file.name] = FileBytes(text.begin(), text.end());
  }
  return files;
}

bool WriteSampleBoard(const std::string& dir, std::string* problem, SampleMailer mailer) {
  std::string drive = dir + "/" + kSampleDriveFolder;
  // Checked before anything is written, so a board already in use does not have its counts and
  // messages overwritten.
  if (FolderHoldsAnything(drive)) {
    *problem = drive + " already holds files; give a new folder, or remove it first";
    return false;
  }
  // Paths in this map are relative to dir, not to the drive folder: the work folder and the
  // configuration file lie beside drive C:, outside what the BBS sees.
  std::map<std::string, FileBytes> work = {{std::string(kSampleWorkFolder) + "/", {}}};
  if (mailer == SampleMailer::kBinkd) {
    std::string config = SampleConfigText(dir);
    work[kSampleConfigFile] = FileBytes(config.begin(), config.end());
  }
  // The steps stop at the first failure, whose reason is then in problem. Files written before it
  // stay on disk.
  return WriteBoard(SampleBoard(mailer), drive, problem) && WriteFiles(SampleAreaFiles(), drive, problem) &&
         WriteFiles(work, dir, problem);
}

std::string SampleBoardGuide(const std::string& dir, SampleMailer mailer) {
  Board board = SampleBoard(mailer);
  std::string drive = dir + "/" + kSampleDriveFolder;
  std::string work = dir + "/" + kSampleWorkFolder;
  std::string text = "Sample board written below " + dir + "\n";
  text += "  drive C:     " + drive + "\n";
  text += "  work folder  " + work + " (the request list TEMP0.$$$ goes there)\n";
  text += "  mailer       C:\\FD\\SETUP.FD, netmail in " + board.netmail_path + "\n";
  text += "  BBS          C:\\RA\\CONFIG.RA, FILES.RA, USERS.BBS, file database in " +
          board.file_base_folder + "\n";
  text += "File areas:\n";
  // k counts from 0 and area numbers from 1, hence k + 1 in the text.
  for (std::size_t k = 0; k < board.areas.size(); ++k) {
    const BoardArea& area = board.areas[k];
    text += "  " + std::to_string(k + 1) + "  " + Padded(area.name, 25) + "level " +
            Padded(std::to_string(area.security), 5) + area.path + ":";
    for (const BoardFile& file : area.files) {
      text += " " + file.name;
      if (!file.password.empty()) text += " (password " + file.password + ")";
    }
    text += "\n";
  }
  text += "Accounts:\n";
  for (const BoardUser& user : board.users) {
    text += "  " + Padded(user.name, 17) + "level " + Padded(std::to_string(user.security), 5) +
            "password " + user.password + "\n";
  }
  text += "Netmail:\n";
  for (const BoardMessage& message : board.messages) {
    const MsgHeader& h = message.header;
    text += "  " + Padded(message.file_name, 7) + "from " + h.FromUserName.Str() + " to " +
            h.ToUserName.Str() + ", subject \"" + h.Subject.Str() + "\"";
    // Compared in capitals because the request is addressed to "Tolvex".
    if (UpperCaseText(h.ToUserName.View()) == "TOLVEX") {
      text += ", asking for:";
      for (const std::string& line : RequestedLines(message.body)) text += " " + line;
    }
    text += "\n";
  }
  text += "To run tolvex on it (callers not recognised get level " +
          std::to_string(kSampleDefaultSecurity) + "):\n";
  if (mailer == SampleMailer::kBinkd) {
    const std::string config = ShellQuoted(dir + "/" + kSampleConfigFile);
    text += "(its settings are in " + dir + "/" + kSampleConfigFile + ", with mailer = \"binkd\")\n";
    text += "cd " + ShellQuoted(work) + "\n";
    text += "tolvex --config " + config + " --check\n";
    text += "tolvex --config " + config + " " + std::to_string(kSampleDefaultSecurity) + " N\n";
    text += "Then look at the netmail and the counts:\n";
    // A host path, since this branch exports no TOLVEX_DRIVE_C. The FD branch below does export it
    // and can name the folder as C:\FD\MAIL.
    text += "tolvex-msg --all " + ShellQuoted(drive + "/fd/mail") + "\n";
    text += "tolvex-sample --counts " + ShellQuoted(dir) + "\n";
    return text;
  }
  text += "(this board's mail goes out through FD in DOS; for CrashMail II and binkd on Linux, write it with\n"
          " tolvex-sample --mailer binkd DIR, which sets mailer = \"binkd\" in its configuration file)\n";
  text += "export TOLVEX_DRIVE_C=" + ShellQuoted(drive) + "\n";
  // The single quotes keep the shell from taking the backslash as an escape.
  text += "export FD='C:\\FD'\n";
  text += "export RA='C:\\RA'\n";
  text += "cd " + ShellQuoted(work) + "\n";
  text += "tolvex " + std::to_string(kSampleDefaultSecurity) + " N\n";
  text += "Then look at the netmail and the counts:\n";
  text += "tolvex-msg --all 'C:\\FD\\MAIL'\n";
  text += "tolvex-sample --counts " + ShellQuoted(dir) + "\n";
  return text;
}

// The configuration is read first because it names the folders of the file database and the user
// file; the area list lies in ra_folder itself. If the user file cannot be opened the result is
// false, though text already holds the area part, so callers should use text only on true.
bool BoardCountsText(const Text255& ra_folder, std::string* text, std::string* problem) {
  ConfigRecord config;
  platform::IoStatus read = ReadConfigRecord(ra_folder, &config);
  if (!read.ok()) {
    *problem = read.failure().Detail();
    return false;
  }
  AreaFile areas;
  platform::IoStatus opened = areas.Open(ra_folder);
  if (!opened.ok()) {
    *problem = opened.failure().Detail();
    return false;
  }
  *text = "Times downloaded, by file area:\n";
  // The number is the record's position in the area file, counted from 1, and AreaCounts opens the
  // area's index and header file by it. Every record must therefore be counted, even one whose
  // files are absent.
  for (int number = 1; !areas.AtEnd(); ++number) {
    *text += AreaCounts(config.FileBaseFolder(), number, areas.ReadNext());
  }
  areas.Close().Ignore();

  UserFile users;
  opened = users.Open(config.UserFileFolder());
  if (!opened.ok()) {
    *problem = opened.failure().Detail();
    return false;
  }
  *text += "Accounts: files downloaded, kilobytes (two counters):\n";
  // One line per account in file order. Both kilobyte counters are shown, as they can differ: the
  // sample caller starts with 5 / 118.
  while (!users.AtEnd()) {
    UserRecord user = users.ReadNext();
    *text += "  " + Padded(std::string(user.UserName()), 17) + "level " +
             Padded(std::to_string(user.Security()), 5) + "files " +
             Padded(std::to_string(user.DownloadCount()), 4) + "KB " +
             std::to_string(user.DownloadKbA()) + " / " + std::to_string(user.DownloadKbB()) + "\n";
  }
  users.Close().Ignore();
  return true;
}

}  // namespace tolvex::board
