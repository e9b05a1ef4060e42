#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "bbsfiles/board_fixture.h"
#include "bbsfiles/file_database.h"
#include "support/host_layouts.h"

namespace tolvex {
namespace {

using testing::Bytes;
namespace fdb_idx = testing::layout::fdb_idx;
namespace fdb_hdr = testing::layout::fdb_hdr;

template <class Record>
Bytes BytesOf(const Record& record) {
  return Bytes(record.bytes.begin(), record.bytes.end());
}

// The records are laid out by the tests' own table, so a wrong record size or offset in
// the program cannot follow them.
class FileDatabaseTest : public testing::BoardTest {
 protected:
  // Area 12 of a database under C:\RA\FDB, stored in lower case as a copied tree may be.
  std::vector<Bytes> WriteIndex(const std::vector<std::string>& names,
                                std::string_view relative = "ra/fdb/idx/fdb12.idx") {
    std::vector<Bytes> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
      Bytes entry = testing::Noise(fdb_idx::kSize, 300 + static_cast<std::uint32_t>(i));
      testing::layout::PutLengthText(entry, fdb_idx::kFileName, names[i]);
      entries.push_back(entry);
    }
    WriteC(relative, testing::Concat(entries));
    return entries;
  }

  std::vector<Bytes> Headers(std::size_t count) {
    std::vector<Bytes> headers;
    for (std::size_t i = 0; i < count; ++i) {
      Bytes header = testing::Noise(fdb_hdr::kSize, 400 + static_cast<std::uint32_t>(i));
      testing::layout::PutI32(header, fdb_hdr::kFileSize, 1500000 + static_cast<std::int32_t>(i));
      testing::layout::PutLengthText(header, fdb_hdr::kFilePassword, i == 1 ? "Secret" : "");
      testing::layout::PutI32(header, fdb_hdr::kDescriptionOffset, static_cast<std::int32_t>(10 * i));
      headers.push_back(header);
    }
    return headers;
  }

  Text255 base_ = "C:\\RA\\FDB";
};

TEST_F(FileDatabaseTest, IndexIsFoundCaseBlindAndReadInOrder) {
  std::vector<Bytes> entries = WriteIndex({"readme.txt", "TOLVEX.ZIP", ""});
  IndexFile index;
  ASSERT_TRUE(index.Open(base_, "12").ok());
  std::vector<IndexEntry> read;
  while (!index.AtEnd()) read.push_back(index.ReadNext());
  EXPECT_TRUE(index.Close().ok());
  ASSERT_EQ(read.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(BytesOf(read[i]), entries[i]) << i;
  EXPECT_EQ(read[0].FileName(), "readme.txt");
  EXPECT_EQ(read[2].FileName(), "");
}

TEST_F(FileDatabaseTest, IndexOpenFailuresComeBackForTheCallerToPassTheAreaOver) {
  testing::SetMode(WriteC("ra/fdb/idx/fdb3.idx", Bytes(fdb_idx::kSize, 0)), 0444);
  struct Case {
    const char* area_text;
    int error;
  } cases[] = {{"3", 5}, {"4", 2}};
  for (const Case& c : cases) {
    IndexFile index;
    EXPECT_EQ(index.Open(base_, c.area_text).dos_error(), c.error) << c.area_text;
  }
  IndexFile index;
  EXPECT_EQ(index.Open("C:\\NONE", "3").dos_error(), 3);
}

// A search keeps a copy of the index it read, and a later search open may stand on it only
// while the file provably has not changed: a rewrite in place, a mode made read-only, or
// another file or folder put in its place, right after a kept read, is what the next
// search sees.
TEST_F(FileDatabaseTest, ASearchOpenSeesTheIndexAsItIsNowThoughACopyIsKept) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int open_error;
    std::vector<std::int32_t> positions;  // of "A.ZIP", when it opens
  } cases[] = {
      {"unchanged", [] {}, 0, {0}},
      {"rewritten in place, same size", [this] { WriteIndex({"C.ZIP", "A.ZIP"}); }, 0, {1}},
      {"made read-only", [this] { testing::SetMode(HostC("ra/fdb/idx/fdb12.idx"), 0444); }, 5, {}},
      {"replaced by another file",
       [this] {
         WriteIndex({"B.ZIP", "C.ZIP", "A.ZIP"}, "ra/fdb/idx/fdb12.new");
         const std::string next = HostC("ra/fdb/idx/fdb12.new");
         ASSERT_EQ(std::rename(next.c_str(), HostC("ra/fdb/idx/fdb12.idx").c_str()), 0);
       },
       0, {2}},
      {"its folder replaced by another",
       [this] {
         ASSERT_EQ(std::rename(HostC("ra/fdb/idx").c_str(), HostC("ra/fdb/old").c_str()), 0);
         WriteIndex({"C.ZIP", "A.ZIP"});
       },
       0, {1}},
      // Last: the open takes the exact spelling first, and this one stays on disk after it.
      {"given another letter case",
       [this] {
         ASSERT_EQ(std::rename(HostC("ra/fdb/idx/fdb12.idx").c_str(), HostC("ra/fdb/idx/FDB12.IDX").c_str()), 0);
         WriteIndex({"C.ZIP", "A.ZIP"}, "ra/fdb/idx/FDB12.IDX");
       },
       0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory_.DropAll();
    WriteIndex({"A.ZIP", "B.ZIP"});
    ::usleep(30000);  // the file's times older than the read's, so its copy is trusted
    {
      IndexFile kept;
      ASSERT_TRUE(kept.OpenForSearch(base_, "12").ok());
      EXPECT_EQ(kept.Find("A.ZIP").positions, std::vector<std::int32_t>{0});
      EXPECT_TRUE(kept.Close().ok());
    }
    c.change();
    memory_.BeginRequest();  // the file database is proved once in each request
    IndexFile index;
    EXPECT_EQ(index.OpenForSearch(base_, "12").dos_error(), c.open_error);
    if (c.open_error == 0) {
      EXPECT_EQ(index.Find("A.ZIP").positions, c.positions);
      EXPECT_TRUE(index.Close().ok());
    }
    testing::SetMode(HostC("ra/fdb/idx/fdb12.idx"), 0644);
  }
}

TEST_F(FileDatabaseTest, AnIndexPartRecordIsReachedAndEndsTheRunWith100) {
  Bytes bytes = testing::Concat(WriteIndex({"A.ZIP", "B.ZIP"}));
  bytes.resize(fdb_idx::kSize + 40);
  WriteC("ra/fdb/idx/fdb12.idx", bytes);
  testing::ExpectRuntimeError(100, [this] {
    IndexFile index;
    index.Open(base_, "12").OrFail();
    index.ReadNext();
    if (index.AtEnd()) _exit(0);
    index.ReadNext();
  }, "read C:\\RA\\FDB\\IDX\\FDB12.IDX");
}

TEST_F(FileDatabaseTest, AHeaderWrittenBackChangesOnlyTheCountOfThatRecord) {
  std::vector<Bytes> headers = Headers(3);
  testing::layout::PutU16(headers[2], fdb_hdr::kTimesDownloaded, 65535);
  testing::layout::PutU8(headers[2], fdb_hdr::kFileFlags, 0x20);
  std::string host = WriteC("ra/fdb/hdr/fdb12.hdr", testing::Concat(headers));
  std::string before = testing::ReadFileBytes(host);

  HeaderFile file;
  ASSERT_TRUE(file.Open(base_, "12").ok());
  HeaderEntry header = file.ReadAt(2);
  EXPECT_EQ(BytesOf(header), headers[2]);
  EXPECT_EQ(header.FileSize(), 1500002);
  EXPECT_EQ(header.FileFlags(), 0x20);
  EXPECT_EQ(file.ReadAt(1).FilePassword(), "Secret");
  header.RaiseTimesDownloaded();
  ASSERT_TRUE(file.WriteAt(2, header).ok());
  EXPECT_TRUE(file.Close().ok());

  std::string after = testing::ReadFileBytes(host);
  std::string expected = before;
  expected[2 * fdb_hdr::kSize + fdb_hdr::kTimesDownloaded] = 0;
  expected[2 * fdb_hdr::kSize + fdb_hdr::kTimesDownloaded + 1] = 0;
  EXPECT_EQ(after, expected);
}

TEST_F(FileDatabaseTest, AnIndexEntryWithoutAHeaderRecordEndsTheRunWith100) {
  std::vector<Bytes> headers = Headers(2);
  Bytes whole_then_part = testing::Concat(headers);
  whole_then_part.resize(fdb_hdr::kSize + 193);
  WriteC("ra/fdb/hdr/fdb12.hdr", whole_then_part);
  for (std::int32_t position : {1, 5}) {
    testing::ExpectRuntimeError(100, [this, position] {
      HeaderFile file;
      file.Open(base_, "12").OrFail();
      file.ReadAt(position);
    }, "read C:\\RA\\FDB\\HDR\\FDB12.HDR");
  }
}

TEST_F(FileDatabaseTest, HeaderOpenFailuresComeBackToTheCaller) {
  testing::SetMode(WriteC("ra/fdb/hdr/fdb1.hdr", Bytes(fdb_hdr::kSize, 0)), 0444);
  HeaderFile file;
  EXPECT_EQ(file.Open(base_, "1").dos_error(), 5);
  EXPECT_EQ(file.Open(base_, "7").dos_error(), 2);
  EXPECT_EQ(file.Open("C:\\RA\\NONE", "1").dos_error(), 3);
}

TEST_F(FileDatabaseTest, DescriptionFileIsPositionedAtTheOffset) {
  WriteC("ra/fdb/txt/fdb12.txt", testing::AsBytes(std::string("first\0second\0", 13)));
  struct Case {
    std::int32_t offset;
    std::string bytes;  // what the reply code reads up to the end
  } cases[] = {
      {6, std::string("second\0", 7)},
      {5, std::string("\0second\0", 8)},
      {13, ""},  // at the end
      {99, ""},  // past it
      {-1, ""},  // negative: past the end too, so no description
      {INT32_MIN, ""},
  };
  for (const Case& c : cases) {
    platform::RecordFile file;
    ASSERT_TRUE(OpenDescriptionFile(base_, "12", c.offset, &file).ok()) << c.offset;
    EXPECT_EQ(file.RecordSize(), 1u);
    std::string read;
    while (!file.AtEnd()) {
      std::uint8_t byte = 0;
      ASSERT_TRUE(file.ReadByte(&byte).ok());
      read.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(read, c.bytes) << c.offset;
    EXPECT_TRUE(file.Close().ok());
  }
}

TEST_F(FileDatabaseTest, DescriptionOpenFailureComesBack) {
  platform::RecordFile file;
  EXPECT_EQ(OpenDescriptionFile(base_, "12", 0, &file).dos_error(), 3);
  testing::SetMode(WriteC("ra/fdb/txt/fdb12.txt", Bytes(3, 'x')), 0444);
  EXPECT_EQ(OpenDescriptionFile(base_, "12", 0, &file).dos_error(), 5);
  EXPECT_EQ(OpenDescriptionFile(base_, "13", 0, &file).dos_error(), 2);
}

}  // namespace
}  // namespace tolvex
