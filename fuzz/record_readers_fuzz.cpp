// The readers of the BBS's and the mailer's record files on arbitrary bytes, length
// bytes that claim more than their field's room included. The first input byte picks
// the file; the rest is the file, made up to whole records with zeros (a part record
// ends the run by design). Each field is checked against the bytes at its offset,
// written out here, and a counter written back changes no other byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "bbsfiles/area_file.h"
#include "bbsfiles/config_record.h"
#include "bbsfiles/file_database.h"
#include "bbsfiles/user_file.h"
#include "mailer/mailer_paths.h"
#include "replies/file_description.h"

namespace tolvex::fuzz {
namespace {

std::string g_drive;  // host folder of drive B:
// The readers are given these DOS names while the checks write and read back through g_drive. Both
// reach the same files because drive B: is mapped to g_drive at start-up, so a folder changed here
// must change in the host paths too.
constexpr const char* kRaFolder = "B:\\RA";
constexpr const char* kFileBase = "B:\\RA\\FDB";

// A length-prefixed text at a literal offset, cut to the room the field has.
std::string_view LengthText(const Bytes& file, std::size_t offset, std::size_t room) {
  // The room leaves out the length byte, so the field takes room + 1 bytes. AreaName at 4 with
  // room 41 ends just before AreaPath at 46, and a length byte of 200 there gives 41 characters.
  // The view points into the caller's bytes and must not outlive them.
  std::size_t length = file[offset] < room ? file[offset] : room;
  return std::string_view(reinterpret_cast<const char*>(file.data()) + offset + 1, length);
}

// A NUL-ended path field of SETUP.FD: its bytes before the first NUL, all 71 without one.
std::string NulText(const Bytes& file, std::size_t offset) {
  std::string text;
  // The width is tested before the byte, so a field without a NUL stops after 71 bytes and does
  // not run on into what follows it.
  for (std::size_t i = 0; i < 71 && file[offset + i] != 0; ++i) text += static_cast<char>(file[offset + i]);
  return text;
}

std::string WithoutOneBackslash(std::string text) {
  // One backslash goes, not a run of them: "B:\FD\" gives "B:\FD", but a text ending in two keeps
  // one. An empty text has no back() to look at, hence the first test.
  if (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

// Pads with zeros and never shortens. The size is first raised to at_least, then rounded up: 200
// bytes in records of 168 become (200 + 167) / 168 * 168 = 336. Empty input with at_least 0 stays
// empty, which gives the readers a file of no records.
Bytes WholeRecords(Bytes file, std::size_t record_size, std::size_t at_least) {
  std::size_t size = file.size() < at_least ? at_least : file.size();
  size = (size + record_size - 1) / record_size * record_size;
  file.resize(size, 0);
  return file;
}

// Only the bytes in [from, from + count) of each record differ.
void CheckOnlyChanged(const Bytes& before, const Bytes& after, std::size_t from, std::size_t count) {
  // Sizes are compared first because the loop indexes both files by the length of the first.
  Check(before.size() == after.size(), "writing a record back keeps the file's size");
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The index runs over the whole file, so a caller adds the record's own start to from: for
    // user record 2 that is 2 * 1016 + 464 = 2496.
    if (i >= from && i < from + count) continue;
    Check(before[i] == after[i], "writing a counter back changes no other byte");
  }
}

void SetupFd(const Bytes& input, bool commercial) {
  // A record size of 1 makes the rounding do nothing, so only the minimum counts. It keeps both
  // path fields, at 9477 and 9619, within the bytes that NulText indexes unchecked.
  Bytes file = WholeRecords(input, 1, 14699);
  WriteHostFile(g_drive + "/FD/SETUP.FD", file);
  Check(SetupPathField(file, 9477).View() == NulText(file, 9477), "NetmailPath");
  Check(SetupPathField(file, 9619).View() == NulText(file, 9619), "SemaphorePath");
  ResolveMailerPaths(commercial, ToText("X:\\UNUSED"));
  Check(Paths().NetmailFolder.View() == WithoutOneBackslash(NulText(file, 9477)), "the netmail folder");
  // With commercial set, the folder is expected from the file's second path field. Otherwise it is
  // the FD variable set at start-up, less its final backslash. The X: folder passed in must show
  // up in neither result.
  std::string semaphore = commercial ? WithoutOneBackslash(NulText(file, 9619)) : "B:\\FD";
  Check(Paths().SemaphoreFolder.View() == semaphore, "the semaphore folder");
}

void ConfigRa(const Bytes& input) {
  // The minimum covers the farther field read here, whose length byte at 3089 and 255 characters
  // end at 3344.
  Bytes file = WholeRecords(input, 1, 6331);
  WriteHostFile(g_drive + "/RA/CONFIG.RA", file);
  ConfigRecord config;
  Check(ReadConfigRecord(ToText(kRaFolder), &config).ok(), "CONFIG.RA reads");
  Check(config.UserFileFolder().View() == LengthText(file, 995, 255), "UserFileFolder");
  Check(config.FileBaseFolder().View() == LengthText(file, 3089, 255), "FileBaseFolder");
  // The paths built on them are cut at 255, never grown past it.
  Text255 users = UserFilePath(config.UserFileFolder());
  // A folder that already fills 255 characters leaves no room for a file name, so only the folder
  // is required as a prefix and the rest of the path is not compared.
  Check(users.View().starts_with(config.UserFileFolder().View()), "USERS.BBS path");
  Text255 index = IndexFilePath(config.FileBaseFolder(), "65535");
  Check(index.View().starts_with(config.FileBaseFolder().View()), "index path");
}

void FilesRa(const Bytes& input) {
  Bytes file = WholeRecords(input, 168, 0);
  WriteHostFile(g_drive + "/RA/FILES.RA", file);
  AreaFile areas;
  Check(areas.Open(ToText(kRaFolder)).ok(), "FILES.RA opens");
  areas.Rewind();
  // The offset moves on by one record for each ReadNext, so it names the record just read, and its
  // final value shows whether the reader stopped exactly at the end. An empty file passes with no
  // turn of the loop.
  std::size_t at = 0;
  for (; !areas.AtEnd(); at += 168) {
    AreaRecord area = areas.ReadNext();
    Bytes record(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 168));
    Check(area.AreaName().View() == LengthText(record, 4, 41), "AreaName");
    Check(area.AreaPath().View() == LengthText(record, 46, 81), "AreaPath");
    Check(area.DownloadSecurity() == Word(record, 128), "DownloadSecurity");
  }
  Check(at == file.size(), "every area is read, and no more");
  Check(areas.Close().ok(), "FILES.RA closes");
}

void UsersBbs(const Bytes& input, std::uint8_t pick) {
  Bytes file = WholeRecords(input, 1016, 0);
  std::string path = g_drive + "/RA/USERS.BBS";
  WriteHostFile(path, file);
  UserFile users;
  Check(users.Open(ToText(kRaFolder)).ok(), "USERS.BBS opens");
  std::size_t count = 0;
  for (; !users.AtEnd(); ++count) {
    UserRecord user = users.ReadNext();
    // The record is copied out so that the offsets below count from its own start. The copy lives
    // to the end of the turn, which keeps the views that LengthText makes of it valid.
    Bytes record(file.begin() + static_cast<std::ptrdiff_t>(count * 1016),
                 file.begin() + static_cast<std::ptrdiff_t>(count * 1016 + 1016));
    Check(user.UserName() == LengthText(record, 0, 255), "UserName");
    Check(user.PasswordCrc() == Dword(record, 383), "PasswordCrc");
    Check(user.Security() == Word(record, 450), "Security");
    Check(user.DownloadCount() == Dword(record, 464), "DownloadCount");
    Check(user.DownloadKbA() == Dword(record, 472), "DownloadKbA");
    Check(user.DownloadKbB() == Dword(record, 476), "DownloadKbB");
  }
  Check(count * 1016 == file.size(), "every account is read, and no more");
  if (count > 0) {
    // The remainder keeps the pick within the file and needs count above zero. As pick is one
    // byte, only the first 256 accounts can be chosen.
    std::size_t k = pick % count, base = k * 1016;
    std::uint32_t kilobytes = Dword(file, base + 383);  // any value, wrapping included
    users.RaiseDownloadCounters(static_cast<std::int32_t>(k), kilobytes);
    // The file is closed before it is read back, so the comparison sees the finished write.
    Check(users.Close().ok(), "USERS.BBS closes");
    Bytes after = ReadHostFile(path);
    // The 16 bytes span four words, at 464, 468, 472 and 476. The one at 468 must not change
    // although it lies in the allowed range, so it gets its own check below.
    CheckOnlyChanged(file, after, base + 464, 16);
    Check(Dword(after, base + 464) == Dword(file, base + 464) + 1u, "the count rises by one");
    Check(Dword(after, base + 468) == Dword(file, base + 468), "the word between the counters stays");
    // Both sides are 32-bit unsigned, so the expected sum wraps as the stored counter must:
    // 0xFFFFFFFF plus 2 is 1.
    Check(Dword(after, base + 472) == Dword(file, base + 472) + kilobytes, "kilobytes A");
    Check(Dword(after, base + 476) == Dword(file, base + 476) + kilobytes, "kilobytes B");
  } else {
    Check(users.Close().ok(), "USERS.BBS closes");
  }
}

void IndexFileOf(const Bytes& input) {
  Bytes file = WholeRecords(input, 41, 0);
  WriteHostFile(g_drive + "/RA/FDB/IDX/FDB1.IDX", file);
  IndexFile index;
  Check(index.Open(ToText(kFileBase), "1").ok(), "the index opens");
  std::size_t at = 0;
  for (; !index.AtEnd(); at += 41) {
    Bytes record(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 41));
    // A name's length byte and its room of 40 fill the whole 41-byte entry.
    Check(index.ReadNext().FileName().View() == LengthText(record, 0, 40), "FileName");
  }
  Check(at == file.size(), "every index entry is read, and no more");
  Check(index.Close().ok(), "the index closes");
}

void HeaderFileOf(const Bytes& input, std::uint8_t pick) {
  Bytes file = WholeRecords(input, 194, 0);
  std::string path = g_drive + "/RA/FDB/HDR/FDB1.HDR";
  WriteHostFile(path, file);
  HeaderFile headers;
  Check(headers.Open(ToText(kFileBase), "1").ok(), "the header file opens");
  std::size_t count = file.size() / 194;
  for (std::size_t k = 0; k < count; ++k) {
    // Records are fetched by number here, not in sequence, so the count comes from the file's size
    // and not from an end test.
    HeaderEntry entry = headers.ReadAt(static_cast<std::int32_t>(k));
    Bytes record(file.begin() + static_cast<std::ptrdiff_t>(k * 194),
                 file.begin() + static_cast<std::ptrdiff_t>(k * 194 + 194));
    // The stored word is compared as signed: bytes FF FF FF FF must read as -1.
    Check(entry.FileSize() == static_cast<std::int32_t>(Dword(record, 13)), "FileSize");
    Check(entry.TimesDownloaded() == Word(record, 69), "TimesDownloaded");
    Check(entry.FileFlags() == record[71], "FileFlags");
    Check(entry.FilePassword().View() == LengthText(record, 72, 97), "FilePassword");
    Check(entry.DescriptionOffset() == static_cast<std::int32_t>(Dword(record, 170)), "DescriptionOffset");
  }
  if (count > 0) {
    std::size_t k = pick % count;
    HeaderEntry entry = headers.ReadAt(static_cast<std::int32_t>(k));
    // This raises the count in the local entry; the file gets it from the WriteAt that follows.
    entry.RaiseTimesDownloaded();
    Check(headers.WriteAt(static_cast<std::int32_t>(k), entry).ok(), "the raised record is written");
    Check(headers.Close().ok(), "the header file closes");
    Bytes after = ReadHostFile(path);
    CheckOnlyChanged(file, after, k * 194 + 69, 2);
    // Word's result is widened to int before the addition, so the cast back is needed: 65535 + 1
    // must be expected as 0, not 65536.
    Check(Word(after, k * 194 + 69) == static_cast<std::uint16_t>(Word(file, k * 194 + 69) + 1), "one more download");
  } else {
    Check(headers.Close().ok(), "the header file closes");
  }
}

// The first four bytes are the description's offset, the rest the description file.
void DescriptionFileOf(const Bytes& input) {
  std::size_t split = input.size() < 4 ? input.size() : 4;
  // Fewer than four bytes are made up with zeros: the input 05 00 gives offset 5 and an empty
  // description file.
  Bytes head = WholeRecords(Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(split)), 1, 4);
  std::int32_t offset = static_cast<std::int32_t>(Dword(head, 0));
  Bytes file(input.begin() + static_cast<std::ptrdiff_t>(split), input.end());
  WriteHostFile(g_drive + "/RA/FDB/TXT/FDB1.TXT", file);
  std::optional<Text255> got = ReadFileDescription(ToText(kFileBase), ToText("1"), offset);
  std::optional<std::string> want;
  // A negative offset, from a fourth byte of 0x80 or more, expects no description. So does one at
  // or past the end of the file, where the loop does not run.
  if (offset >= 0) {
    for (std::size_t i = static_cast<std::size_t>(offset); i < file.size(); ++i) {
      if (file[i] == 0) {
        // The NUL may lie beyond 255 bytes; the text is then cut, not refused. A NUL right at the
        // offset expects an empty description, which differs from none. For "abcd" and a NUL,
        // offset 2 gives "cd".
        want = std::string(file.begin() + offset, file.begin() + static_cast<std::ptrdiff_t>(i)).substr(0, 255);
        break;
      }
    }
  }
  Check(got.has_value() == want.has_value(), "a description is found exactly when a NUL ends it");
  if (got) Check(got->View() == *want, "the description is its bytes up to the NUL, 255 at most");
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = MakeFuzzRoot("record-readers");
  g_drive = root + "/b";
  // Mapping comes after MakeFuzzRoot, which drops the drive variables it finds in the environment.
  MapDrive('B', g_drive);
  for (const char* folder : {"/FD", "/RA/FDB/IDX", "/RA/FDB/HDR", "/RA/FDB/TXT"}) MakeHostFolder(g_drive + folder);
  ::setenv("FD", "B:\\FD\\", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t which = data[0];
  Bytes file = ToBytes(data + 1, size - 1);
  // The pick is the last byte of the input, taken before any zero padding, and it stays part of
  // the file as well.
  const std::uint8_t pick = file.empty() ? 0 : file.back();
  // The low seven bits choose the file and the top bit matters to SETUP.FD alone: 0x80 gives case
  // 0 with commercial set, while 0x85 gives 133 - 128 = 5, the header file.
  switch ((which & 0x7F) % 7) {
    case 0: SetupFd(file, (which & 0x80) != 0); break;
    case 1: ConfigRa(file); break;
    case 2: FilesRa(file); break;
    case 3: UsersBbs(file, pick); break;
    case 4: IndexFileOf(file); break;
    case 5: HeaderFileOf(file, pick); break;
    default: DescriptionFileOf(file); break;
  }
  return 0;
}
