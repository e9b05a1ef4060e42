// Record files: whole records, the files that open as one, DOS error numbers, short reads.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/drive_fixture.h"
#include "platform/new_file.h"
#include "platform/record_file.h"
#include "platform/text_file.h"

namespace tolvex::platform {
namespace {

using testing_support::Bytes;

class RecordFileTest : public testing_support::DriveC {};

TEST_F(RecordFileTest, RecordsAreReadWholeAndAPartRecordIsNotYetTheEnd) {
  world_.Write("c/ra/files.ra", "AAAABBBBCC");
  RecordFile file;
  ASSERT_TRUE(file.Open("C:\\RA\\FILES.RA", 4).ok());
  std::uint8_t record[4];
  ASSERT_TRUE(file.Read(record).ok());
  EXPECT_EQ(std::string(record, record + 4), "AAAA");
  ASSERT_TRUE(file.Read(record).ok());
  EXPECT_FALSE(file.AtEnd());  // two bytes of a third record remain
  IoStatus part = file.Read(record);
  EXPECT_EQ(part.dos_error(), 100);
  EXPECT_NE(part.failure().Detail().find("C:\\RA\\FILES.RA"), std::string::npos);
  ASSERT_TRUE(file.Seek(1).ok());
  ASSERT_TRUE(file.Read(record).ok());
  EXPECT_EQ(std::string(record, record + 4), "BBBB");
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(file.Close().dos_error(), 103);
}

// Right after its open, a record file tells its size and identity from the open's own
// look; once a moment has passed (an operation of the run's, a read), it looks again and
// sees what another program appended meanwhile.
TEST_F(RecordFileTest, TheSizeIsLookedAtAgainOnceAMomentHasPassedSinceTheOpen) {
  struct Case {
    const char* moment;
    void (*pass)(RecordFile&);
  } cases[] = {
      {"an operation", [](RecordFile&) { CountWaitAsOperation(); }},
      {"a read", [](RecordFile& file) {
         std::uint8_t record[4];
         ASSERT_TRUE(file.Read(record).ok());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    world_.Write("c/ra/files.ra", "AAAA");
    RecordFile file;
    ASSERT_TRUE(file.Open("C:\\RA\\FILES.RA", 4).ok());
    int other = ::open(world_.Path("c/ra/files.ra").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "BBBB", 4), 4);
    ::close(other);
    EXPECT_EQ(file.SizeInBytes(), 4);  // no moment between: as the open saw it
    c.pass(file);
    EXPECT_EQ(file.SizeInBytes(), 8);
    EXPECT_EQ(file.Identity().size, 8);
    EXPECT_FALSE(file.AtEnd());
  }
}

// A record file is a regular file: a FIFO, a device or a socket under its name is refused
// at once (a FIFO with no writer would block the run for ever), a link to a regular file
// is that file.
TEST_F(RecordFileTest, OnlyRegularFilesOpenAsRecordFiles) {
  world_.MakeFolder("c/ra");
  world_.Write("c/ra/real.ra", "ABCD");
  std::string folder = world_.Path("c/ra");
  ASSERT_EQ(::mkfifo((folder + "/fifo.ra").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero.ra").c_str()), 0);
  ASSERT_EQ(::symlink("real.ra", (folder + "/link.ra").c_str()), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = folder + "/sock.ra";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"FIFO.RA", 5}, {"ZERO.RA", 5}, {"SOCK.RA", 5}, {"LINK.RA", 0}};
  for (const Case& c : cases) {
    RecordFile file;
    EXPECT_EQ(file.Open(std::string("C:\\RA\\") + c.name, 1).dos_error(), c.error) << c.name;
    RecordFile reading;
    EXPECT_EQ(reading.OpenForReading(std::string("C:\\RA\\") + c.name, 1).dos_error(), c.error) << c.name;
  }
  RecordFile link;
  ASSERT_TRUE(link.Open("C:\\RA\\LINK.RA", 4).ok());
  std::uint8_t record[4];
  ASSERT_TRUE(link.Read(record).ok());
  EXPECT_EQ(std::string(record, record + 4), "ABCD");
  TextWriter list;
  EXPECT_EQ(list.Create("C:\\RA\\FIFO.RA").dos_error(), 5);
  ::close(sock);
}

TEST_F(RecordFileTest, WritesReplaceARecordInPlaceAndBufferedReadsSeeThem) {
  std::string host = world_.Write("c/hdr.bin", std::string(8000, 'x'));
  RecordFile file;
  ASSERT_TRUE(file.Open("C:\\HDR.BIN", 1).ok());
  std::uint8_t byte = 0;
  ASSERT_TRUE(file.ReadByte(&byte).ok());  // fills the read buffer
  ASSERT_TRUE(file.Seek(5).ok());
  ASSERT_TRUE(file.Write(Bytes("Y")).ok());
  ASSERT_TRUE(file.Seek(5).ok());
  ASSERT_TRUE(file.ReadByte(&byte).ok());
  EXPECT_EQ(byte, 'Y');
  ASSERT_TRUE(file.Seek(7999).ok());
  ASSERT_TRUE(file.ReadByte(&byte).ok());
  EXPECT_TRUE(file.AtEnd());
  ASSERT_TRUE(file.Close().ok());
  EXPECT_EQ(testing::ReadFileBytes(host).substr(4, 3), "xYx");
}

TEST_F(RecordFileTest, OpenFailuresCarryDosNumbers) {
  std::string read_only = world_.Write("c/ra/config.ra", "c");
  testing::SetMode(read_only, 0444);
  world_.MakeFolder("c/ra/folder");
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"C:\\RA\\CONFIG.RA", 5},   // owner-write bit clear: read-only, also for root
      {"C:\\RA\\FOLDER", 5},      // a folder is not a file
      {"C:\\RA\\NONE.RA", 2},
      {"C:\\NONE\\NONE.RA", 3},
  };
  for (const Case& c : cases) {
    RecordFile file;
    EXPECT_EQ(file.Open(c.path, 1).dos_error(), c.error) << c.path;
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(DeleteFile("C:\\RA\\CONFIG.RA").dos_error(), 5);
  EXPECT_TRUE(testing::FileExists(read_only));
}

TEST_F(RecordFileTest, AReadingOpenTakesReadOnlyFilesAndRefusesWrites) {
  std::string host = world_.Write("c/fd/mail/2.msg", "message");
  testing::SetMode(host, 0444);
  RecordFile file;
  ASSERT_TRUE(file.OpenForReading("C:\\FD\\MAIL\\2.MSG", 1).ok());
  std::uint8_t byte = 0;
  ASSERT_TRUE(file.ReadByte(&byte).ok());
  EXPECT_EQ(byte, 'm');
  EXPECT_EQ(file.Write(Bytes("x")).dos_error(), 5);
  EXPECT_EQ(testing::ReadFileBytes(host), "message");
}

TEST_F(RecordFileTest, AShortReadGetsHalfOfWhatItAsked) {
  world_.Write("c/files.ra", "AAAABBBBCCCCDDDD");
  AddFaultRule({FaultOp::kRead, "files.ra", 2, 0, true, nullptr});
  RecordFile file;
  ASSERT_TRUE(file.Open("C:\\FILES.RA", 4).ok());
  std::uint8_t block[8];
  std::size_t count = 0;
  ASSERT_TRUE(file.ReadSome(block, &count).ok());
  EXPECT_EQ(count, 8u);
  std::uint8_t record[4];
  EXPECT_EQ(file.Read(record).dos_error(), 100);  // a record cut short
  ASSERT_TRUE(file.Read(record).ok());             // the next read goes on after the part read
  EXPECT_EQ(std::string(record, record + 4), "CCDD");
}

// A read of every record that gets fewer bytes than the file holds fails like a record
// read that falls short, unless the file shrank meanwhile: then its end is where it ends.
TEST_F(RecordFileTest, AReadOfEveryRecordThatFallsShortFailsUnlessTheFileShrank) {
  std::string host = world_.Write("c/fdb1.idx", "AAAABBBBCCCCDDDD");
  std::vector<std::uint8_t> records;
  bool part = false;
  RecordFile cut_short;
  ASSERT_TRUE(cut_short.Open("C:\\FDB1.IDX", 4).ok());
  AddFaultRule({FaultOp::kRead, "fdb1.idx", 1, 0, true, nullptr});
  EXPECT_EQ(cut_short.ReadAllRecords(&records, &part).dos_error(), 100);
  ClearFaultRules();

  RecordFile shrunk;
  ASSERT_TRUE(shrunk.Open("C:\\FDB1.IDX", 4).ok());
  AddFaultRule({FaultOp::kRead, "fdb1.idx", 1, 0, false, [&] { ASSERT_EQ(::truncate(host.c_str(), 10), 0); }});
  ASSERT_TRUE(shrunk.ReadAllRecords(&records, &part).ok());
  EXPECT_EQ(std::string(records.begin(), records.end()), "AAAABBBB");
  EXPECT_TRUE(part);
}

// Bytes that tell their own offset, so that a read from the wrong place shows.
std::string Numbered(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A file read through a chunk at a time: each chunk whole records, the same bytes as the
// file, fewer only at the end, a part record there told apart. The chunks are long enough
// to go straight from the file into them.
TEST_F(RecordFileTest, ReadingOnwardGivesWholeRecordsChunkByChunkToTheEnd) {
  constexpr std::size_t kRecord = 41;
  constexpr std::size_t kChunkRecords = 1600;  // 65,600 bytes
  struct Case {
    std::size_t records;
    std::size_t part;  // bytes of a part record after them
  };
  for (const Case& c : {Case{4000, 7}, Case{3200, 0}, Case{10, 3}, Case{0, 5}}) {
    SCOPED_TRACE(std::to_string(c.records) + " records and " + std::to_string(c.part) + " bytes");
    const std::string bytes = Numbered(c.records * kRecord + c.part);
    world_.Write("c/fdb1.idx", bytes);
    RecordFile file;
    ASSERT_TRUE(file.Open("C:\\FDB1.IDX", kRecord).ok());
    std::vector<std::uint8_t> chunk(kChunkRecords * kRecord + 5);  // not whole records: the rest goes unused
    std::string read;
    bool part = false;
    for (int reads = 0; reads < 10; ++reads) {
      std::size_t count = 0;
      ASSERT_TRUE(file.ReadOnward(chunk, &count, &part).ok());
      ASSERT_EQ(count % kRecord, 0u);
      read.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
      if (count < kChunkRecords * kRecord) break;
      EXPECT_FALSE(part);
    }
    EXPECT_EQ(read, bytes.substr(0, c.records * kRecord));
    EXPECT_EQ(part, c.part > 0);
    EXPECT_EQ(file.Position(), static_cast<std::int64_t>(c.records));  // the part record stays unread
  }
}

// A read that starts in what the buffer holds and goes on past it: the buffered bytes
// first, the rest from the file at the right place.
TEST_F(RecordFileTest, ALongReadGoesOnFromTheBufferToTheFile) {
  const std::string bytes = Numbered(200000);
  world_.Write("c/fdb1.txt", bytes);
  RecordFile file;
  ASSERT_TRUE(file.Open("C:\\FDB1.TXT", 1).ok());
  std::uint8_t byte = 0;
  ASSERT_TRUE(file.ReadByte(&byte).ok());  // fills the buffer from the start
  std::vector<std::uint8_t> out(150000);
  std::size_t count = 0;
  ASSERT_TRUE(file.ReadSome(out, &count).ok());
  ASSERT_EQ(count, out.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), bytes.substr(1, out.size()));
  ASSERT_TRUE(file.ReadSome(out, &count).ok());
  ASSERT_EQ(count, bytes.size() - 1 - out.size());
  EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)), bytes.substr(1 + out.size()));
  EXPECT_TRUE(file.AtEnd());
}

// Reading onward that gets fewer bytes than the file holds fails as a record read that
// falls short, unless the file shrank meanwhile: then its end is where it ends.
TEST_F(RecordFileTest, ReadingOnwardThatFallsShortFailsUnlessTheFileShrank) {
  std::string host = world_.Write("c/fdb1.idx", "AAAABBBBCCCCDDDD");
  std::vector<std::uint8_t> chunk(8);
  std::size_t count = 0;
  bool part = false;
  RecordFile cut_short;
  ASSERT_TRUE(cut_short.Open("C:\\FDB1.IDX", 4).ok());
  AddFaultRule({FaultOp::kRead, "fdb1.idx", 1, 0, true, nullptr});
  EXPECT_EQ(cut_short.ReadOnward(chunk, &count, &part).dos_error(), 100);
  ClearFaultRules();

  RecordFile shrunk;
  ASSERT_TRUE(shrunk.Open("C:\\FDB1.IDX", 4).ok());
  AddFaultRule({FaultOp::kRead, "fdb1.idx", 1, 0, false, [&] { ASSERT_EQ(::truncate(host.c_str(), 10), 0); }});
  std::vector<std::uint8_t> long_chunk(1 << 17);  // read straight from the file
  ASSERT_TRUE(shrunk.ReadOnward(long_chunk, &count, &part).ok());
  EXPECT_EQ(std::string(long_chunk.begin(), long_chunk.begin() + static_cast<std::ptrdiff_t>(count)), "AAAABBBB");
  EXPECT_TRUE(part);
}

}  // namespace
}  // namespace tolvex::platform
