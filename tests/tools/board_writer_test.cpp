// The board writer's files against the tests' own table of the host layouts, byte for
// byte: the end-to-end tests build every world with the writer, so it must not drift
// from the formats, nor with the program.

#include "tools/board_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_layouts.h"

namespace tolvex {
namespace {

namespace layout = testing::layout;
using layout::Bytes;

// The buffer is one byte longer than the text and is filled by the layout table's helper, so the
// expected bytes do not come from the writer under test.
Bytes LengthText(std::string_view text) {
  Bytes bytes(text.size() + 1);
  layout::PutLengthText(bytes, 0, text);
  return bytes;
}

// Includes the terminator in the comparison: "secret" gives seven bytes, and a field that ran on
// without its NUL would fail.
Bytes NulText(std::string_view text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Two of everything, so that the second record shows where the first one ends.
board::Board TwoOfEverything() {
  board::Board b;
  b.seed = 5;
  b.netmail_path = "C:\\FD\\MAIL\\";
  b.semaphore_path = "C:\\FD\\SEMA\\";
  b.user_file_folder = "C:\\RA\\USERS";
  b.file_base_folder = "C:\\RA\\FDB";
  // The first area has two files and the second has one, so both the step between records and the
  // split into numbered files are tested. Numbers such as 0x01020304 have four different bytes,
  // which shows a wrong byte order, while -2 and 65535 test the sign and the full width.
  b.areas = {
      {"Utilities", "C:\\FILES\\UTILS", 0x1234,
       {{"README.TXT", 0x01020304, 0x0506, 0x20, "", "Read me."},
        {"TOOLS.ZIP", -2, 65535, 0x09, "Pw", "Tools\rfor DOS"}}},
      {"Members", "C:\\FILES\\MEMBERS", 100, {{"M.ZIP", 70000, 2, 0, "", "For members"}}},
  };
  // Bob's values sit at the edges: the largest security and download count, then 0 and 1. A field
  // written too narrow, or running into its neighbour, would show in one of the two records.
  b.users = {{"Ann Smith", "secret", 100, 7, 0x11223344, 0xC4D3E2F1},
             {"Bob", "letmein", 65535, 0xFFFFFFFF, 0, 1}};
  MsgHeader header;
  header.FromUserName = "Ann Smith";
  header.ToUserName = "TOLVEX";
  header.Subject = "secret";
  header.DateTime = "23 Dec 26  10:00:00";
  // The 13 words get 0x0101, 0x0304, 0x0507 and so on up to 0x1925 for NextReply. No two share a
  // low byte or a high byte, so swapped fields cannot pass. The order of this list fixes the
  // values expected in Fields(), and moving an entry means changing them there.
  std::uint16_t value = 0x0101;
  for (std::uint16_t* word :
       {&header.TimesRead, &header.DestNode, &header.OrigNode, &header.Cost, &header.OrigNet,
        &header.DestNet, &header.DestZone, &header.OrigZone, &header.DestPoint, &header.OrigPoint,
        &header.ReplyTo, &header.Attribute, &header.NextReply}) {
    *word = value;
    value = static_cast<std::uint16_t>(value + 0x0203);
  }
  // The body is 11 bytes long, which the size test adds to the header size.
  b.messages = {{"2.MSG", header, "README.TXT\r"}};
  return b;
}

// One expected value at one place in one file. The length of bytes also sets how much is compared,
// so it must cover the field's full width where the upper bytes matter.
struct FieldCase {
  const char* file;
  std::size_t offset;
  Bytes bytes;
};

std::vector<FieldCase> Fields() {
  using namespace layout;
  // Adding a record size to a field offset reaches the same field in the second record, so a
  // record that is too long or too short shows up there even when its first fields are right.
  const std::size_t user = users_bbs::kSize, area = files_ra::kSize, hdr = fdb_hdr::kSize;
  return {
      {"fd/Setup.fd", setup_fd::kNetmailPath, NulText("C:\\FD\\MAIL\\")},
      {"fd/Setup.fd", setup_fd::kSemaphorePath, NulText("C:\\FD\\SEMA\\")},
      {"ra/CONFIG.RA", config_ra::kUserFileFolder, LengthText("C:\\RA\\USERS")},
      {"ra/CONFIG.RA", config_ra::kFileBaseFolder, LengthText("C:\\RA\\FDB")},
      {"ra/files.ra", files_ra::kAreaName, LengthText("Utilities")},
      {"ra/files.ra", files_ra::kAreaPath, LengthText("C:\\FILES\\UTILS")},
      {"ra/files.ra", files_ra::kDownloadSecurity, {0x34, 0x12}},
      {"ra/files.ra", area + files_ra::kAreaName, LengthText("Members")},
      {"ra/files.ra", area + files_ra::kAreaPath, LengthText("C:\\FILES\\MEMBERS")},
      {"ra/files.ra", area + files_ra::kDownloadSecurity, {100, 0}},
      {"ra/users.bbs", users_bbs::kUserName, LengthText("Ann Smith")},
      {"ra/users.bbs", users_bbs::kPasswordCrc, {0x9C, 0xD0, 0xA5, 0x53}},  // of "SECRET"
      {"ra/users.bbs", users_bbs::kSecurity, {100, 0}},
      {"ra/users.bbs", users_bbs::kDownloadCount, {7, 0, 0, 0}},
      {"ra/users.bbs", users_bbs::kDownloadKbA, {0x44, 0x33, 0x22, 0x11}},
      {"ra/users.bbs", users_bbs::kDownloadKbB, {0xF1, 0xE2, 0xD3, 0xC4}},
      {"ra/users.bbs", user + users_bbs::kUserName, LengthText("Bob")},
      {"ra/users.bbs", user + users_bbs::kPasswordCrc, {0x48, 0x9A, 0xCE, 0xDC}},  // of "LETMEIN"
      {"ra/users.bbs", user + users_bbs::kSecurity, {0xFF, 0xFF}},
      {"ra/users.bbs", user + users_bbs::kDownloadCount, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"ra/users.bbs", user + users_bbs::kDownloadKbA, {0, 0, 0, 0}},
      {"ra/users.bbs", user + users_bbs::kDownloadKbB, {1, 0, 0, 0}},
      {"ra/fdb/idx/fdb1.idx", fdb_idx::kFileName, LengthText("README.TXT")},
      {"ra/fdb/idx/fdb1.idx", fdb_idx::kSize + fdb_idx::kFileName, LengthText("TOOLS.ZIP")},
      {"ra/fdb/idx/fdb2.idx", fdb_idx::kFileName, LengthText("M.ZIP")},
      {"ra/fdb/HDR/FDB1.HDR", fdb_hdr::kFileSize, {0x04, 0x03, 0x02, 0x01}},
      {"ra/fdb/HDR/FDB1.HDR", fdb_hdr::kTimesDownloaded, {0x06, 0x05}},
      {"ra/fdb/HDR/FDB1.HDR", fdb_hdr::kFileFlags, {0x20}},
      {"ra/fdb/HDR/FDB1.HDR", fdb_hdr::kFilePassword, {0}},
      {"ra/fdb/HDR/FDB1.HDR", hdr + fdb_hdr::kFileSize, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"ra/fdb/HDR/FDB1.HDR", hdr + fdb_hdr::kTimesDownloaded, {0xFF, 0xFF}},
      {"ra/fdb/HDR/FDB1.HDR", hdr + fdb_hdr::kFileFlags, {0x09}},
      {"ra/fdb/HDR/FDB1.HDR", hdr + fdb_hdr::kFilePassword, LengthText("Pw")},
      {"ra/fdb/HDR/FDB2.HDR", fdb_hdr::kFileSize, {0x70, 0x11, 0x01, 0x00}},
      {"ra/fdb/HDR/FDB2.HDR", fdb_hdr::kTimesDownloaded, {2, 0}},
      {"fd/mail/2.MSG", msg::kFromUserName, Bytes{'A', 'n', 'n', ' ', 'S', 'm', 'i', 't', 'h', 0}},
      {"fd/mail/2.MSG", msg::kToUserName, NulText("TOLVEX")},
      {"fd/mail/2.MSG", msg::kSubject, NulText("secret")},
      {"fd/mail/2.MSG", msg::kDateTime, NulText("23 Dec 26  10:00:00")},
      {"fd/mail/2.MSG", msg::kTimesRead, {0x01, 0x01}},
      {"fd/mail/2.MSG", msg::kDestNode, {0x04, 0x03}},
      {"fd/mail/2.MSG", msg::kOrigNode, {0x07, 0x05}},
      {"fd/mail/2.MSG", msg::kCost, {0x0A, 0x07}},
      {"fd/mail/2.MSG", msg::kOrigNet, {0x0D, 0x09}},
      {"fd/mail/2.MSG", msg::kDestNet, {0x10, 0x0B}},
      {"fd/mail/2.MSG", msg::kDestZone, {0x13, 0x0D}},
      {"fd/mail/2.MSG", msg::kOrigZone, {0x16, 0x0F}},
      {"fd/mail/2.MSG", msg::kDestPoint, {0x19, 0x11}},
      {"fd/mail/2.MSG", msg::kOrigPoint, {0x1C, 0x13}},
      {"fd/mail/2.MSG", msg::kReplyTo, {0x1F, 0x15}},
      {"fd/mail/2.MSG", msg::kAttribute, {0x22, 0x17}},
      {"fd/mail/2.MSG", msg::kNextReply, {0x25, 0x19}},
      {"fd/mail/2.MSG", msg::kHeaderSize, {'R', 'E', 'A', 'D', 'M', 'E', '.', 'T', 'X', 'T', '\r'}},
  };
}

// Catches missing or extra bytes at the end of a file, which the field checks would not see. The
// description texts have no fixed record size, so they are left to the offset test below.
TEST(BoardWriterTest, EveryFileHoldsWholeRecordsOfTheHostSize) {
  using namespace layout;
  const struct {
    const char* file;
    std::size_t size;
  } sizes[] = {
      {"fd/Setup.fd", setup_fd::kSize},          {"ra/CONFIG.RA", config_ra::kSize},
      {"ra/files.ra", 2 * files_ra::kSize},      {"ra/users.bbs", 2 * users_bbs::kSize},
      {"ra/fdb/idx/fdb1.idx", 2 * fdb_idx::kSize}, {"ra/fdb/idx/fdb2.idx", fdb_idx::kSize},
      {"ra/fdb/HDR/FDB1.HDR", 2 * fdb_hdr::kSize}, {"ra/fdb/HDR/FDB2.HDR", fdb_hdr::kSize},
      {"fd/mail/2.MSG", msg::kHeaderSize + 11},
  };
  std::map<std::string, board::FileBytes> files = board::BoardFiles(TwoOfEverything());
  for (const auto& expected : sizes) {
    // The keys are compared with their exact letter case. This check must come first because
    // operator[] would add an empty entry for a missing file; it also ends the test at the first
    // one missing.
    ASSERT_TRUE(files.count(expected.file)) << expected.file;
    EXPECT_EQ(files[expected.file].size(), expected.size) << expected.file;
  }
}

// Compares the listed fields and nothing between them. The description offset is not in the table,
// as its value depends on the texts, and it has its own test.
TEST(BoardWriterTest, EveryFieldSitsAtItsOffset) {
  std::map<std::string, board::FileBytes> files = board::BoardFiles(TwoOfEverything());
  for (const FieldCase& c : Fields()) {
    ASSERT_TRUE(files.count(c.file)) << c.file;
    // For example, the second file's size of -2 is looked for one header record further on, as the
    // bytes FE FF FF FF.
    EXPECT_EQ(layout::Slice(files[c.file], c.offset, c.bytes.size()), c.bytes) << c.file << " at " << c.offset;
  }
}

// A text field of the message header is zeros from its NUL to its end.
TEST(BoardWriterTest, MessageTextsArePaddedWithZeros) {
  namespace msg = layout::msg;
  Bytes header = layout::Slice(board::BoardFiles(TwoOfEverything())["fd/mail/2.MSG"], 0, msg::kHeaderSize);
  // 9 and 6 are the lengths of "Ann Smith" and "secret", so each range starts at the NUL and runs
  // to the end of the field. They must follow the texts set in TwoOfEverything.
  const std::size_t from_rest = msg::kFromUserNameWidth - 9, subject_rest = msg::kSubjectWidth - 6;
  EXPECT_EQ(layout::Slice(header, msg::kFromUserName + 9, from_rest), Bytes(from_rest, 0));
  EXPECT_EQ(layout::Slice(header, msg::kSubject + 6, subject_rest), Bytes(subject_rest, 0));
}

// Each header record's description offset leads to its file's description and its NUL.
TEST(BoardWriterTest, DescriptionOffsetsPointAtTheirDescriptions) {
  using namespace layout;
  std::map<std::string, board::FileBytes> files = board::BoardFiles(TwoOfEverything());
  const struct {
    const char* header;
    std::size_t record;
    const char* descriptions;
    // One description has a CR in the middle, so a writer that ended the text at a line break
    // would fail.
    std::string text;
  } cases[] = {
      {"ra/fdb/HDR/FDB1.HDR", 0, "ra/fdb/txt/Fdb1.txt", "Read me."},
      {"ra/fdb/HDR/FDB1.HDR", 1, "ra/fdb/txt/Fdb1.txt", "Tools\rfor DOS"},
      {"ra/fdb/HDR/FDB2.HDR", 0, "ra/fdb/txt/Fdb2.txt", "For members"},
  };
  for (const auto& c : cases) {
    // The offset is read from the record and followed, not compared with a fixed number, so the
    // writer is free to place the texts where it likes. If both records of the first file held
    // offset 0, the second case would find "Read me." and fail.
    std::uint32_t offset = GetU32(files[c.header], c.record * fdb_hdr::kSize + fdb_hdr::kDescriptionOffset);
    // One byte more than the text is compared, which takes in the NUL.
    EXPECT_EQ(Slice(files[c.descriptions], offset, c.text.size() + 1), NulText(c.text)) << c.text;
  }
}

}  // namespace
}  // namespace tolvex
