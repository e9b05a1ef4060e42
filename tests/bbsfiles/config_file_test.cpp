#include <gtest/gtest.h>

#include "bbsfiles/board_fixture.h"
#include "bbsfiles/config_record.h"
#include "support/host_layouts.h"

namespace tolvex {
namespace {

using testing::Bytes;
namespace config_ra = testing::layout::config_ra;

class ConfigFileTest : public testing::BoardTest {};

// The record is laid out by the tests' own table, so a wrong size or offset in the
// program cannot follow it.
TEST_F(ConfigFileTest, FirstRecordGivesBothFoldersAndEveryByte) {
  Bytes stored = testing::Noise(config_ra::kSize, 1);
  testing::layout::PutLengthText(stored, config_ra::kUserFileFolder, "C:\\RA\\USERS");
  testing::layout::PutLengthText(stored, config_ra::kFileBaseFolder, "C:\\RA\\FDB");
  Bytes file = stored;
  Bytes second_record = testing::Noise(config_ra::kSize, 2);  // never read
  file.insert(file.end(), second_record.begin(), second_record.end());
  WriteC("Ra/config.ra", file);  // found case-blind, as DOS would

  ConfigRecord read;
  ASSERT_TRUE(ReadConfigRecord("C:\\RA", &read).ok());
  EXPECT_EQ(read.UserFileFolder(), "C:\\RA\\USERS");
  EXPECT_EQ(read.FileBaseFolder(), "C:\\RA\\FDB");
  EXPECT_EQ(Bytes(read.bytes.begin(), read.bytes.end()), stored);
}

TEST_F(ConfigFileTest, FailuresComeBackWithTheirDosNumbers) {
  std::string read_only = WriteC("ro/config.ra", Bytes(config_ra::kSize, 0));
  testing::SetMode(read_only, 0444);
  WriteC("short/config.ra", Bytes(config_ra::kSize - 1, 0));
  WriteC("none/other.ra", Bytes(1, 0));
  struct Case {
    const char* ra_folder;
    int error;
  } cases[] = {
      {"C:\\RO", 5},       // owner-write bit clear: refused in the record-file mode
      {"C:\\SHORT", 100},  // less than one whole record
      {"C:\\NONE", 2},
      {"C:\\MISSING", 3},
  };
  for (const Case& c : cases) {
    ConfigRecord record;
    EXPECT_EQ(ReadConfigRecord(Text255::Cut(c.ra_folder), &record).dos_error(), c.error) << c.ra_folder;
  }
}

TEST_F(ConfigFileTest, AReadOnlyConfigEndsTheRunWith005) {
  testing::SetMode(WriteC("ra/config.ra", Bytes(config_ra::kSize, 0)), 0444);
  testing::ExpectRuntimeError(5, [] {
    ConfigRecord record;
    ReadConfigRecord("C:\\RA", &record).OrFail();
  }, "C:\\RA\\CONFIG.RA");
}

}  // namespace
}  // namespace tolvex
