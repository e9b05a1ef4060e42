// Every field of every record read from and written to its own bytes, with noise in all
// the others.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "bbsfiles/area_record.h"
#include "bbsfiles/board_fixture.h"
#include "bbsfiles/config_record.h"
#include "bbsfiles/header_entry.h"
#include "bbsfiles/index_entry.h"
#include "bbsfiles/user_record.h"

namespace tolvex {
namespace {

using testing::Bytes;
using testing::Noise;

// The field tables give each record's size as the file format has it; a record class of
// another size takes what fits, so the comparisons below fail rather than overrun.
template <class Record>
Record FromBytes(const Bytes& bytes) {
  Record record;
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
  return record;
}

template <class Record>
Bytes ToBytes(const Record& record) {
  // The run has the record class's own size, so a class of the wrong size shows up in Differences
  // as extra or lacking offsets.
  return Bytes(record.bytes.begin(), record.bytes.end());
}

// The offsets where two byte runs differ.
std::vector<std::size_t> Differences(const Bytes& a, const Bytes& b) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // An offset that only one run has counts as a difference: runs of 3 and 5 bytes with the same
    // start give 3 and 4.
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
  }
  return at;
}

// The offsets of a field in a row: ByteRun(464, 4) gives 464, 465, 466 and 467.
std::vector<std::size_t> ByteRun(std::size_t from, std::size_t count) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < count; ++i) at.push_back(from + i);
  return at;
}

// A text field, seen through its record's getter and setter on raw bytes.
struct TextField {
  const char* name;
  std::size_t record_size;
  // Where the length byte stands; the characters start one byte further on.
  std::size_t offset;
  // The most characters the field can hold, its length byte not counted.
  std::size_t room;
  std::function<std::string(const Bytes&)> get;
  // Gives back a changed copy and leaves its input alone, so a test can compare the two.
  std::function<Bytes(const Bytes&, std::string_view)> set;
};

template <class Record, class Getter>
std::function<std::string(const Bytes&)> Get(Getter getter) {
  // The record is a temporary that lives to the end of this expression, so the text is copied into
  // a string before the bytes it may point into are gone.
  return [getter](const Bytes& b) { return std::string(std::string_view((FromBytes<Record>(b).*getter)())); };
}

template <class Record, class Setter>
std::function<Bytes(const Bytes&, std::string_view)> Set(Setter setter) {
  return [setter](const Bytes& b, std::string_view text) {
    // Starting from the given bytes carries the noise through the setter, which makes a stray
    // write visible afterwards.
    Record record = FromBytes<Record>(b);
    (record.*setter)(text);
    return ToBytes(record);
  };
}

// Sizes and offsets are written out as numbers, not taken from the record classes, so an error
// there cannot hide here. Neighbouring fields bear each other out: AreaName at 4 has a length byte
// and 41 characters, which ends where AreaPath starts at 46, and AreaPath's 81 characters end at
// 128, where DownloadSecurity starts.
std::vector<TextField> TextFields() {
  return {
      {"UserFileFolder", 6331, 995, 255, Get<ConfigRecord>(&ConfigRecord::UserFileFolder),
       Set<ConfigRecord>(&ConfigRecord::SetUserFileFolder)},
      {"FileBaseFolder", 6331, 3089, 255, Get<ConfigRecord>(&ConfigRecord::FileBaseFolder),
       Set<ConfigRecord>(&ConfigRecord::SetFileBaseFolder)},
      {"AreaName", 168, 4, 41, Get<AreaRecord>(&AreaRecord::AreaName),
       Set<AreaRecord>(&AreaRecord::SetAreaName)},
      {"AreaPath", 168, 46, 81, Get<AreaRecord>(&AreaRecord::AreaPath),
       Set<AreaRecord>(&AreaRecord::SetAreaPath)},
      {"UserName", 1016, 0, 255, Get<UserRecord>(&UserRecord::UserName),
       Set<UserRecord>(&UserRecord::SetUserName)},
      {"FileName", 41, 0, 40, Get<IndexEntry>(&IndexEntry::FileName),
       Set<IndexEntry>(&IndexEntry::SetFileName)},
      {"FilePassword", 194, 72, 97, Get<HeaderEntry>(&HeaderEntry::FilePassword),
       Set<HeaderEntry>(&HeaderEntry::SetFilePassword)},
  };
}

TEST(RecordLayoutTest, TextFieldsAreReadFromTheirOffset) {
  for (const TextField& f : TextFields()) {
    Bytes bytes = Noise(f.record_size, 7);
    const std::string value = "Ab \xE1z!";  // a code page 437 letter passes unchanged
    // The length is 6 and noise follows the sixth character, so a getter that reads past the
    // length gives a longer text and fails.
    bytes[f.offset] = static_cast<std::uint8_t>(value.size());
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(f.offset + 1));
    EXPECT_EQ(f.get(bytes), value) << f.name;
    // The characters are still there behind the zero length, and must not be read.
    bytes[f.offset] = 0;
    EXPECT_EQ(f.get(bytes), "") << f.name;
  }
}

// A length byte claiming more than the room gives the room's characters; the user name
// has no room of its own and gives all 255, so it can never pass for a 35-character name.
TEST(RecordLayoutTest, LengthBytesAreCutToTheFieldsRoom) {
  for (const TextField& f : TextFields()) {
    for (std::size_t claimed : {f.room, f.room + 1, std::size_t{255}}) {
      // A room of 255 makes room + 1 equal 256, which a length byte cannot hold; the cast would
      // turn it into 0.
      if (claimed > 255) continue;
      Bytes bytes = Noise(f.record_size, 11);
      bytes[f.offset] = static_cast<std::uint8_t>(claimed);
      // The noise behind the length byte serves as the text. Each claim is at least the room, so
      // the expected text is the same for all: AreaName claiming 41, 42 or 255 gives 41
      // characters.
      std::string expected(bytes.begin() + static_cast<std::ptrdiff_t>(f.offset + 1),
                           bytes.begin() + static_cast<std::ptrdiff_t>(f.offset + 1 + f.room));
      EXPECT_EQ(f.get(bytes), expected) << f.name << " claiming " << claimed;
    }
  }
}

TEST(RecordLayoutTest, TextSettersTouchOnlyTheLengthByteAndTheCharacters) {
  for (const TextField& f : TextFields()) {
    Bytes noise = Noise(f.record_size, 3);
    Bytes stored = f.set(noise, "README");
    EXPECT_EQ(f.get(stored), "README") << f.name;
    // README takes the length byte and six characters, hence offset to offset + 6. Whatever lies
    // behind it in the field must keep its noise, so a setter that pads or clears the rest fails
    // here.
    for (std::size_t at : Differences(noise, stored)) {
      EXPECT_TRUE(at >= f.offset && at <= f.offset + 6) << f.name << " changed byte " << at;
    }

    // Too long for every field: FileName gets 60 characters and must store 40 with a length byte
    // of 40. For UserName the 275 characters would not even fit the length byte, so the cut has to
    // come before the length is stored.
    std::string too_long(f.room + 20, 'x');
    stored = f.set(noise, too_long);
    EXPECT_EQ(f.get(stored), std::string(f.room, 'x')) << f.name;
    EXPECT_EQ(stored[f.offset], f.room) << f.name;
    for (std::size_t at : Differences(noise, stored)) {
      EXPECT_TRUE(at >= f.offset && at <= f.offset + f.room) << f.name << " changed byte " << at;
    }
  }
}

// A number field: its little-endian bytes, and the value they must read as.
struct NumberField {
  const char* name;
  std::size_t record_size;
  std::size_t offset;
  // Its size is also the width of the field, which bounds the bytes a setter may change.
  Bytes raw;
  // 64 bits hold both the largest unsigned 32-bit value and the negative ones, so a getter with
  // the wrong sign cannot match by wrapping.
  std::int64_t expected;
  std::function<std::int64_t(const Bytes&)> get;
  std::function<Bytes(const Bytes&, std::int64_t)> set;
};

template <class Record, class Getter>
std::function<std::int64_t(const Bytes&)> GetNumber(Getter getter) {
  // Widening keeps the sign of the getter's own type: bytes FF FF read as an unsigned 16-bit
  // number give 65535, as a signed one -1.
  return [getter](const Bytes& b) { return static_cast<std::int64_t>((FromBytes<Record>(b).*getter)()); };
}

// Value is deduced from the setter's parameter, so the 64-bit number is narrowed to just the type
// that setter takes.
template <class Record, class Value>
std::function<Bytes(const Bytes&, std::int64_t)> SetNumber(void (Record::*setter)(Value)) {
  return [setter](const Bytes& b, std::int64_t value) {
    Record record = FromBytes<Record>(b);
    (record.*setter)(static_cast<Value>(value));
    return ToBytes(record);
  };
}

// Values with the top bit set tell signed fields from unsigned ones, and unequal bytes show a
// wrong byte order: 1500000 is 0x0016E360, stored as 60 E3 16 00.
std::vector<NumberField> NumberFields() {
  return {
      {"DownloadSecurity", 168, 128, {0xFF, 0xFF}, 65535,
       GetNumber<AreaRecord>(&AreaRecord::DownloadSecurity), SetNumber(&AreaRecord::SetDownloadSecurity)},
      {"DownloadSecurity low", 168, 128, {0x34, 0x12}, 0x1234,
       GetNumber<AreaRecord>(&AreaRecord::DownloadSecurity), SetNumber(&AreaRecord::SetDownloadSecurity)},
      {"PasswordCrc", 1016, 383, {0x3D, 0xBE, 0xDB, 0xCA}, 0xCADBBE3D,
       GetNumber<UserRecord>(&UserRecord::PasswordCrc), SetNumber(&UserRecord::SetPasswordCrc)},
      {"Security", 1016, 450, {0xFF, 0xFF}, 65535,
       GetNumber<UserRecord>(&UserRecord::Security), SetNumber(&UserRecord::SetSecurity)},
      {"DownloadCount", 1016, 464, {0x01, 0x02, 0x03, 0x84}, 0x84030201,
       GetNumber<UserRecord>(&UserRecord::DownloadCount), SetNumber(&UserRecord::SetDownloadCount)},
      {"DownloadKbA", 1016, 472, {0x11, 0x22, 0x33, 0x44}, 0x44332211,
       GetNumber<UserRecord>(&UserRecord::DownloadKbA), SetNumber(&UserRecord::SetDownloadKbA)},
      {"DownloadKbB", 1016, 476, {0xF1, 0xE2, 0xD3, 0xC4}, 0xC4D3E2F1,
       GetNumber<UserRecord>(&UserRecord::DownloadKbB), SetNumber(&UserRecord::SetDownloadKbB)},
      {"FileSize", 194, 13, {0x60, 0xE3, 0x16, 0x00}, 1500000,
       GetNumber<HeaderEntry>(&HeaderEntry::FileSize), SetNumber(&HeaderEntry::SetFileSize)},
      {"FileSize negative", 194, 13, {0xFE, 0xFF, 0xFF, 0xFF}, -2,
       GetNumber<HeaderEntry>(&HeaderEntry::FileSize), SetNumber(&HeaderEntry::SetFileSize)},
      {"TimesDownloaded", 194, 69, {0xFF, 0xFF}, 65535,
       GetNumber<HeaderEntry>(&HeaderEntry::TimesDownloaded), SetNumber(&HeaderEntry::SetTimesDownloaded)},
      {"FileFlags", 194, 71, {0xA9}, 0xA9,
       GetNumber<HeaderEntry>(&HeaderEntry::FileFlags), SetNumber(&HeaderEntry::SetFileFlags)},
      {"DescriptionOffset", 194, 170, {0x10, 0x27, 0x00, 0x00}, 10000,
       GetNumber<HeaderEntry>(&HeaderEntry::DescriptionOffset), SetNumber(&HeaderEntry::SetDescriptionOffset)},
      {"DescriptionOffset negative", 194, 170, {0x00, 0x00, 0x00, 0x80}, INT32_MIN,
       GetNumber<HeaderEntry>(&HeaderEntry::DescriptionOffset), SetNumber(&HeaderEntry::SetDescriptionOffset)},
  };
}

TEST(RecordLayoutTest, NumbersAreLittleEndianAtTheirOffsetWithTheirSign) {
  for (const NumberField& f : NumberFields()) {
    Bytes bytes = Noise(f.record_size, 5);
    std::copy(f.raw.begin(), f.raw.end(), bytes.begin() + static_cast<std::ptrdiff_t>(f.offset));
    EXPECT_EQ(f.get(bytes), f.expected) << f.name;
  }
}

TEST(RecordLayoutTest, NumberSettersStoreTheSameBytesAndNothingElse) {
  for (const NumberField& f : NumberFields()) {
    Bytes noise = Noise(f.record_size, 9);
    // Writing over noise means that a byte the setter fails to store keeps its old value and most
    // likely shows in the comparison.
    Bytes stored = f.set(noise, f.expected);
    Bytes field(stored.begin() + static_cast<std::ptrdiff_t>(f.offset),
                stored.begin() + static_cast<std::ptrdiff_t>(f.offset + f.raw.size()));
    EXPECT_EQ(field, f.raw) << f.name;
    for (std::size_t at : Differences(noise, stored)) {
      EXPECT_TRUE(at >= f.offset && at < f.offset + f.raw.size()) << f.name << " changed byte " << at;
    }
  }
}

TEST(RecordLayoutTest, TimesDownloadedWrapsAndChangesOnlyItsTwoBytes) {
  HeaderEntry entry = testing::NoiseRecord<HeaderEntry>(21);
  // Taken before the first setter, so the check at the end covers the setter and both raises
  // together.
  Bytes before = ToBytes(entry);
  entry.SetTimesDownloaded(65535);
  entry.RaiseTimesDownloaded();
  // 65535 + 1 wraps to 0, and the carry must not reach byte 71, where FileFlags stands.
  EXPECT_EQ(entry.TimesDownloaded(), 0);
  entry.RaiseTimesDownloaded();
  EXPECT_EQ(entry.TimesDownloaded(), 1);
  for (std::size_t at : Differences(before, ToBytes(entry))) EXPECT_TRUE(at == 69 || at == 70) << at;
}

// Each raise adds one to the count and the same kilobytes to both totals, modulo 2^32: 0xFFFFFFF0
// + 0x20 gives 0x10, and 0xFFFFFFFF + 0x20 gives 0x1F.
TEST(RecordLayoutTest, DownloadCountersWrapAt32BitsAndChangeOnlyTheirBytes) {
  struct Case {
    std::uint32_t count, kb_a, kb_b, kilobytes;
    std::uint32_t count_after, kb_a_after, kb_b_after;
  } cases[] = {
      {0xFFFFFFFF, 10, 20, 1464, 0, 1474, 1484},
      {7, 0xFFFFFFF0, 0xFFFFFFFF, 0x20, 8, 0x10, 0x1F},
      {0, 0, 0, 0, 1, 0, 0},  // a file under 1024 bytes is counted but adds no kilobytes
  };
  for (const Case& c : cases) {
    UserRecord user = testing::NoiseRecord<UserRecord>(c.count);
    user.SetDownloadCount(c.count);
    user.SetDownloadKbA(c.kb_a);
    user.SetDownloadKbB(c.kb_b);
    // Taken after the setters, so the differences below come from the raise alone.
    Bytes before = ToBytes(user);
    user.RaiseDownloadCounters(c.kilobytes);
    EXPECT_EQ(user.DownloadCount(), c.count_after);
    EXPECT_EQ(user.DownloadKbA(), c.kb_a_after);
    EXPECT_EQ(user.DownloadKbB(), c.kb_b_after);
    // The counters are not one run: bytes 464 to 467 hold the count and 472 to 479 the two totals.
    // The four bytes between them must stay as they were.
    std::vector<std::size_t> counters = ByteRun(464, 4);
    for (std::size_t at : ByteRun(472, 8)) counters.push_back(at);
    for (std::size_t at : Differences(before, ToBytes(user))) {
      EXPECT_NE(std::find(counters.begin(), counters.end(), at), counters.end()) << at;
    }
  }
}

}  // namespace
}  // namespace tolvex
