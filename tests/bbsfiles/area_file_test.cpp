/*
 * Checks how AreaFile reads FILES.RA from a mapped drive C:. The fixture builds records from noise
 * plus a few set fields, WriteC stores them under lower-case names, and the tests open them by DOS
 * path and read forward until AtEnd. A failed Open comes back to the caller, while OrFail and a
 * short read end the run, so those cases run in a forked child.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "bbsfiles/area_file.h"
#include "bbsfiles/board_fixture.h"
#include "support/host_layouts.h"

namespace tolvex {
namespace {

using testing::Bytes;
namespace files_ra = testing::layout::files_ra;

Bytes BytesOf(const AreaRecord& record) { return Bytes(record.bytes.begin(), record.bytes.end()); }

// The records are laid out by the tests' own table, so a wrong record size or offset in
// the program cannot follow them.
class AreaFileTest : public testing::BoardTest {
 protected:
  // Each record has its own noise seed, so a read that is shifted or repeats a record fails the
  // byte comparison. The level 65535 is the highest 16 bits hold; read as signed it would come out
  // as -1.
  std::vector<Bytes> ThreeAreas() {
    std::vector<Bytes> areas;
    const char* names[] = {"Uploads", "", "Sysop only"};
    const std::uint16_t levels[] = {0, 10, 65535};
    for (int i = 0; i < 3; ++i) {
      Bytes area = testing::Noise(files_ra::kSize, 100 + i);
      testing::layout::PutLengthText(area, files_ra::kAreaName, names[i]);
      testing::layout::PutLengthText(area, files_ra::kAreaPath, "C:\\FILES\\AREA" + std::to_string(i + 1));
      testing::layout::PutU16(area, files_ra::kDownloadSecurity, levels[i]);
      areas.push_back(area);
    }
    return areas;
  }

  std::vector<AreaRecord> ReadAll(AreaFile* file) {
    std::vector<AreaRecord> read;
    while (!file->AtEnd()) read.push_back(file->ReadNext());
    return read;
  }
};

TEST_F(AreaFileTest, ReadsEveryAreaInOrderWholeAndAgainAfterARewind) {
  std::vector<Bytes> areas = ThreeAreas();
  WriteC("ra/files.ra", testing::Concat(areas));
  AreaFile file;
  ASSERT_TRUE(file.Open("C:\\RA").ok());
  std::vector<AreaRecord> read = ReadAll(&file);
  ASSERT_EQ(read.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(BytesOf(read[i]), areas[i]) << i;
  EXPECT_EQ(read[0].AreaName(), "Uploads");
  EXPECT_EQ(read[1].AreaName(), "");
  EXPECT_EQ(read[2].AreaPath(), "C:\\FILES\\AREA3");
  EXPECT_EQ(read[2].DownloadSecurity(), 65535);

  file.Rewind();
  ASSERT_FALSE(file.AtEnd());
  EXPECT_EQ(BytesOf(file.ReadNext()), areas[0]);
  EXPECT_TRUE(file.Close().ok());
}

// Each request line walks the areas afresh, so it sees what the BBS changed meanwhile.
TEST_F(AreaFileTest, ARewindSeesAChangeTheBbsMadeToTheFile) {
  std::vector<Bytes> areas = ThreeAreas();
  std::string host = WriteC("ra/files.ra", testing::Concat(areas));
  AreaFile file;
  ASSERT_TRUE(file.Open("C:\\RA").ok());
  ReadAll(&file);
  // The offset counts from the start of the file, so this lands in the first record. The length
  // byte 3 cuts the name to New, though the last four letters of Uploads stay behind it.
  testing::PatchFile(host, files_ra::kAreaName, {3, 'N', 'e', 'w'});
  file.Rewind();
  EXPECT_EQ(file.ReadNext().AreaName(), "New");
  EXPECT_TRUE(file.Close().ok());
}

TEST_F(AreaFileTest, AnEmptyFileHasNoAreas) {
  WriteC("ra/files.ra", Bytes{});
  AreaFile file;
  ASSERT_TRUE(file.Open("C:\\RA").ok());
  EXPECT_TRUE(file.AtEnd());
  file.Rewind();
  EXPECT_TRUE(file.AtEnd());
  EXPECT_TRUE(file.Close().ok());
}

TEST_F(AreaFileTest, APartRecordIsReachedAndEndsTheRunWith100) {
  Bytes bytes = testing::Concat(ThreeAreas());
  // Two whole records and 100 bytes of the third remain, so two reads succeed and the third must
  // fail.
  bytes.resize(2 * files_ra::kSize + 100);
  WriteC("ra/files.ra", bytes);
  testing::ExpectRuntimeError(100, [] {
    AreaFile file;
    file.Open("C:\\RA").OrFail();
    file.ReadNext();
    file.ReadNext();
    if (file.AtEnd()) _exit(0);  // the 100 bytes left must not count as the end
    file.ReadNext();
  }, "read C:\\RA\\FILES.RA");
}

TEST_F(AreaFileTest, OpenFailuresComeBackToTheCaller) {
  // Mode 0444 makes the open fail with 5. The .keep file only makes the folder exist, so EMPTY
  // gives 2 where MISSING gives 3.
  testing::SetMode(WriteC("ro/files.ra", Bytes(files_ra::kSize, 0)), 0444);
  WriteC("empty/.keep", Bytes{});
  struct Case {
    const char* ra_folder;
    int error;
  } cases[] = {{"C:\\RO", 5}, {"C:\\EMPTY", 2}, {"C:\\MISSING", 3}};
  for (const Case& c : cases) {
    AreaFile file;
    EXPECT_EQ(file.Open(Text255::Cut(c.ra_folder)).dos_error(), c.error) << c.ra_folder;
  }
  testing::ExpectRuntimeError(2, [] {
    AreaFile file;
    file.Open("C:\\EMPTY").OrFail();
  }, "open C:\\EMPTY\\FILES.RA");
}

}  // namespace
}  // namespace tolvex
