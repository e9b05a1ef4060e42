/*
 * Builds the byte images of a whole set of host files (setup, configuration, areas, users, file
 * base, messages) from one Board value and writes them below a folder. BoardFiles gathers
 * everything in a map from relative path to bytes, WriteFiles puts such a map on disk, and
 * WriteBoard joins the two. Apart from messages, a record begins as seeded noise and only its
 * known fields are overwritten, so a reader that takes a wrong offset meets noise instead of handy
 * zeros. The noise depends on nothing but the seeds, so equal boards give equal bytes.
 */
#include "tools/board_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/little_endian.h"
#include "common/text_helpers.h"
#include "request/crc32.h"

namespace tolvex::board {
namespace {

// The host systems' record layouts, written out here rather than taken from the
// program's readers: a wrong size or offset in the program then meets files that do not
// share the mistake.
namespace setup_fd {
constexpr std::size_t kSize = 14699;
constexpr std::size_t kNetmailPath = 9477, kSemaphorePath = 9619, kPathWidth = 71;
}  // namespace setup_fd
namespace config_ra {
constexpr std::size_t kSize = 6331;
constexpr std::size_t kUserFileFolder = 995, kFileBaseFolder = 3089, kFolderRoom = 255;
}  // namespace config_ra
namespace files_ra {
constexpr std::size_t kSize = 168;
// A room counts characters without the length byte before them: the name takes 4 to 45 (1 + 41),
// so the path starts at 46, and 46 + 1 + 81 gives 128, where the security word stands.
constexpr std::size_t kName = 4, kNameRoom = 41, kPath = 46, kPathRoom = 81, kDownloadSecurity = 128;
}  // namespace files_ra
namespace users_bbs {
constexpr std::size_t kSize = 1016;
constexpr std::size_t kName = 0, kNameRoom = 255, kPasswordCrc = 383, kSecurity = 450;
constexpr std::size_t kDownloadCount = 464, kDownloadKbA = 472, kDownloadKbB = 476;
}  // namespace users_bbs
namespace fdb_idx {
constexpr std::size_t kSize = 41;
constexpr std::size_t kName = 0, kNameRoom = 40;
}  // namespace fdb_idx
namespace fdb_hdr {
constexpr std::size_t kSize = 194;
constexpr std::size_t kFileSize = 13, kTimesDownloaded = 69, kFileFlags = 71;
// The password fills 72 + 1 + 97 = 170, right up to the description offset.
constexpr std::size_t kPassword = 72, kPasswordRoom = 97, kDescriptionOffset = 170;
}  // namespace fdb_hdr
namespace msg {
constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kFrom = 0, kTo = 36, kSubject = 72, kDateTime = 144;
// The four widths add up to 36 + 36 + 72 + 20 = 164, the offset of the first word.
constexpr std::size_t kFromWidth = 36, kToWidth = 36, kSubjectWidth = 72, kDateTimeWidth = 20;
// Thirteen words from here on, two bytes each, in this order.
constexpr std::size_t kWords = 164;
constexpr std::uint16_t MsgHeader::*kWordOrder[] = {
    &MsgHeader::TimesRead, &MsgHeader::DestNode,  &MsgHeader::OrigNode,  &MsgHeader::Cost,
    &MsgHeader::OrigNet,   &MsgHeader::DestNet,   &MsgHeader::DestZone,  &MsgHeader::OrigZone,
    &MsgHeader::DestPoint, &MsgHeader::OrigPoint, &MsgHeader::ReplyTo,   &MsgHeader::Attribute,
    &MsgHeader::NextReply};
// 164 + 2 * 13 = 190. This catches a word left out or added, but not two words swapped.
static_assert(kWords + 2 * std::size(kWordOrder) == kHeaderSize);
}  // namespace msg

// A length byte and at most `room` characters; the bytes behind them keep their noise.
void PutLengthText(FileBytes& record, std::size_t offset, std::size_t room, std::string_view text) {
  // Text beyond the room is cut without notice, and 255 is the most a length byte can tell. With
  // room 41, a text of 50 characters stores length 41 and its first 41 characters. The record must
  // already reach past the field, as nothing here grows it.
  std::size_t length = std::min({text.size(), room, std::size_t{255}});
  record[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

// The characters, then a NUL when there is room for one; the rest keeps its noise.
void PutNulText(FileBytes& record, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && i < width; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
  // A text of the full width or longer fills the field and gets no NUL, so a reader has to stop at
  // the width as well.
  if (text.size() < width) record[offset + text.size()] = 0;
}

// The characters and zeros to the field's end, of which at least one is left.
void PutPaddedText(FileBytes& record, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) {
    // The last byte is zero whatever the text: in a field of 36, a name of 36 characters loses its
    // last one.
    record[offset + i] = i < text.size() && i + 1 < width ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

void Append(FileBytes& out, const FileBytes& record) { out.insert(out.end(), record.begin(), record.end()); }

// The description file, and each file's offset in it. Some noise ended by a NUL comes
// first, so no description starts at offset 0 by accident.
FileBytes DescriptionBytes(const BoardArea& area, std::uint32_t seed, std::vector<std::int32_t>* offsets) {
  FileBytes text = Noise(7, seed);
  // Setting the lowest bit leaves no zero among the seven noise bytes, so the first NUL is the one
  // added at index 7 and the first description starts at 8.
  for (auto& b : text) b = static_cast<std::uint8_t>(b | 1);
  text.push_back(0);
  for (const BoardFile& file : area.files) {
    // The offset is taken before the text goes in, one per file and in file order, so offsets[i]
    // belongs to area.files[i] when the caller passes an empty vector. A first description "abc"
    // starts at 8 and the second at 12, or at 11 when the first has no closing NUL and so runs on
    // into it.
    offsets->push_back(static_cast<std::int32_t>(text.size()));
    text.insert(text.end(), file.description.begin(), file.description.end());
    if (file.description_ends) text.push_back(0);
  }
  return text;
}

std::uint32_t AreaSeed(const Board& board, int area) { return board.seed * 1000u + static_cast<std::uint32_t>(area) * 37u; }

}  // namespace

// xorshift: cheap, and the same everywhere.
FileBytes Noise(std::size_t size, std::uint32_t seed) {
  FileBytes bytes(size);
  // The added constant keeps seed 0 from giving state 0, which the shifts below could never leave.
  // All arithmetic is unsigned and wraps at 32 bits.
  std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state >> 5);
  }
  return bytes;
}

std::string BoardLayout::Index(int area) { return "ra/fdb/idx/fdb" + std::to_string(area) + ".idx"; }
// The three paths differ in letter case, so on a case-sensitive file system a reader that uses one
// case throughout misses some of them. Area numbers start at 1.
std::string BoardLayout::Header(int area) { return "ra/fdb/HDR/FDB" + std::to_string(area) + ".HDR"; }
std::string BoardLayout::Description(int area) { return "ra/fdb/txt/Fdb" + std::to_string(area) + ".txt"; }
std::string BoardLayout::Message(const std::string& file_name) { return std::string(kNetmail) + "/" + file_name; }

FileBytes MessageFileBytes(const MsgHeader& header, std::string_view body) {
  // Unlike the other records this one starts as zeros, and the four texts and thirteen words then
  // cover all of it.
  FileBytes bytes(msg::kHeaderSize);
  PutPaddedText(bytes, msg::kFrom, msg::kFromWidth, header.FromUserName.View());
  PutPaddedText(bytes, msg::kTo, msg::kToWidth, header.ToUserName.View());
  PutPaddedText(bytes, msg::kSubject, msg::kSubjectWidth, header.Subject.View());
  PutPaddedText(bytes, msg::kDateTime, msg::kDateTimeWidth, header.DateTime.View());
  std::size_t offset = msg::kWords;
  for (auto word : msg::kWordOrder) {
    StoreU16(bytes, offset, header.*word);
    offset += 2;
  }
  // The body goes in as given: the CRs that end its lines and the NUL that marks a finished
  // message must already be in it.
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

FileBytes SetupFdBytes(const std::string& netmail_path, const std::string& semaphore_path, std::uint32_t seed) {
  FileBytes setup = Noise(setup_fd::kSize, seed);
  PutNulText(setup, setup_fd::kNetmailPath, setup_fd::kPathWidth, netmail_path);
  PutNulText(setup, setup_fd::kSemaphorePath, setup_fd::kPathWidth, semaphore_path);
  return setup;
}

FileBytes UserFileBytes(const Board& board) {
  FileBytes out;
  for (std::size_t i = 0; i < board.users.size(); ++i) {
    const BoardUser& user = board.users[i];
    FileBytes record = Noise(users_bbs::kSize, board.seed * 77u + static_cast<std::uint32_t>(i));
    PutLengthText(record, users_bbs::kName, users_bbs::kNameRoom, user.name);
    // This must stay in step with PasswordMatches: capitals first, then the CRC from 0xFFFFFFFF
    // with no final inversion. The name above is stored as it stands, since names are compared
    // with letter case.
    StoreU32(record, users_bbs::kPasswordCrc, Crc32Update(0xFFFFFFFFu, UpperCaseText(user.password)));
    StoreU16(record, users_bbs::kSecurity, user.security);
    StoreU32(record, users_bbs::kDownloadCount, user.download_count);
    StoreU32(record, users_bbs::kDownloadKbA, user.download_kb_a);
    StoreU32(record, users_bbs::kDownloadKbB, user.download_kb_b);
    Append(out, record);
  }
  return out;
}

FileBytes HeaderFileBytes(const Board& board, int area_number) {
  // area_number must lie between 1 and the number of areas; area 1 is areas[0].
  const BoardArea& area = board.areas[static_cast<std::size_t>(area_number - 1)];
  std::vector<std::int32_t> offsets;
  // Only the offsets are wanted here, and the text is dropped. BoardFiles builds the same text
  // again for the description file, so the offsets in the headers fit it.
  DescriptionBytes(area, AreaSeed(board, area_number), &offsets);
  FileBytes out;
  for (std::size_t i = 0; i < area.files.size(); ++i) {
    const BoardFile& file = area.files[i];
    // Headers add 500 to the area's seed and index entries add 100: for board seed 1 and area 2
    // the base is 1074, so the first header uses 1574 and the first index entry 1174.
    FileBytes header = Noise(fdb_hdr::kSize, AreaSeed(board, area_number) + 500u + static_cast<std::uint32_t>(i));
    StoreI32(header, fdb_hdr::kFileSize, file.size);
    StoreU16(header, fdb_hdr::kTimesDownloaded, file.times_downloaded);
    StoreU8(header, fdb_hdr::kFileFlags, file.flags);
    PutLengthText(header, fdb_hdr::kPassword, fdb_hdr::kPasswordRoom, file.password);
    StoreI32(header, fdb_hdr::kDescriptionOffset, offsets[i]);
    Append(out, header);
  }
  return out;
}

std::map<std::string, FileBytes> BoardFiles(const Board& board) {
  std::map<std::string, FileBytes> files;
  files[BoardLayout::kSetup] = SetupFdBytes(board.netmail_path, board.semaphore_path, board.seed);

  FileBytes config = Noise(config_ra::kSize, board.seed + 1);
  PutLengthText(config, config_ra::kUserFileFolder, config_ra::kFolderRoom, board.user_file_folder);
  PutLengthText(config, config_ra::kFileBaseFolder, config_ra::kFolderRoom, board.file_base_folder);
  files[BoardLayout::kConfig] = config;

  FileBytes areas;
  for (std::size_t k = 0; k < board.areas.size(); ++k) {
    const BoardArea& area = board.areas[k];
    int number = static_cast<int>(k) + 1;
    FileBytes record = Noise(files_ra::kSize, AreaSeed(board, number));
    PutLengthText(record, files_ra::kName, files_ra::kNameRoom, area.name);
    PutLengthText(record, files_ra::kPath, files_ra::kPathRoom, area.path);
    StoreU16(record, files_ra::kDownloadSecurity, area.security);
    Append(areas, record);
    // Without has_index there is no index file at all, while an area that has one but lists no
    // files gets an empty file. Entry i of the index and record i of the headers describe the same
    // file, as both loops follow area.files.
    if (area.has_index) {
      FileBytes index;
      for (std::size_t i = 0; i < area.files.size(); ++i) {
        FileBytes entry = Noise(fdb_idx::kSize, AreaSeed(board, number) + 100u + static_cast<std::uint32_t>(i));
        PutLengthText(entry, fdb_idx::kName, fdb_idx::kNameRoom, area.files[i].name);
        Append(index, entry);
      }
      files[BoardLayout::Index(number)] = index;
    }
    if (area.has_headers) files[BoardLayout::Header(number)] = HeaderFileBytes(board, number);
    std::vector<std::int32_t> offsets;
    files[BoardLayout::Description(number)] = DescriptionBytes(area, AreaSeed(board, number), &offsets);
  }
  files[BoardLayout::kAreas] = areas;
  files[BoardLayout::kUsers] = UserFileBytes(board);
  // Indexing alone inserts the key with no bytes, and the closing slash tells WriteFiles to make a
  // folder.
  files[std::string(BoardLayout::kNetmail) + "/"];  // the folder, even when empty
  for (const BoardMessage& message : board.messages) {
    // Two messages with the same file name share one key, so the later one replaces the earlier.
    files[BoardLayout::Message(message.file_name)] = MessageFileBytes(message.header, message.body);
  }
  return files;
}

bool WriteBoard(const Board& board, const std::string& host_root, std::string* problem) {
  return WriteFiles(BoardFiles(board), host_root, problem);
}

bool WriteFiles(const std::map<std::string, FileBytes>& files, const std::string& host_root,
                std::string* problem) {
  namespace fs = std::filesystem;
  // Stops at the first file that cannot be written; those before it, in path order, stay on disk.
  // Existing files under the same names are replaced, others below host_root are left alone.
  for (const auto& [relative, bytes] : files) {
    fs::path path = fs::path(host_root) / relative;
    std::error_code error;
    if (!relative.empty() && relative.back() == '/') {
      fs::create_directories(path, error);
      continue;
    }
    // The error code keeps this call from throwing. A parent folder that could not be made shows
    // up as a failed open, which the stream test after the write reports.
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      if (problem) *problem = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace tolvex::board
