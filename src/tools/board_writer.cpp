#include "tools/board_writer.h"

#include <filesystem>
#include <fstream>

#include "common/text_helpers.h"
#include "mailer/mailer_paths.h"
#include "hostfiles/area_record.h"
#include "hostfiles/config_record.h"
#include "hostfiles/header_entry.h"
#include "hostfiles/index_entry.h"
#include "hostfiles/user_record.h"
#include "request/crc32.h"

namespace tolvex::board {
namespace {

template <class Record>
Record NoiseRecord(std::uint32_t seed) {
  Record record;
  FileBytes noise = Noise(Record::kSize, seed);
  std::copy(noise.begin(), noise.end(), record.bytes.begin());
  return record;
}

template <class Record>
void Append(FileBytes& out, const Record& record) {
  out.insert(out.end(), record.bytes.begin(), record.bytes.end());
}

void PutSetupPath(FileBytes& setup, std::size_t offset, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && i < kSetupPathWidth; ++i) {
    setup[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
  if (text.size() < kSetupPathWidth) setup[offset + text.size()] = 0;
}

// The description file, and each file's offset in it. Some noise ended by a NUL comes
// first, so no description starts at offset 0 by accident.
FileBytes DescriptionBytes(const BoardArea& area, std::uint32_t seed, std::vector<std::int32_t>* offsets) {
  FileBytes text = Noise(7, seed);
  for (auto& b : text) b = static_cast<std::uint8_t>(b | 1);
  text.push_back(0);
  for (const BoardFile& file : area.files) {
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
std::string BoardLayout::Header(int area) { return "ra/fdb/HDR/FDB" + std::to_string(area) + ".HDR"; }
std::string BoardLayout::Description(int area) { return "ra/fdb/txt/Fdb" + std::to_string(area) + ".txt"; }
std::string BoardLayout::Message(const std::string& file_name) { return std::string(kNetmail) + "/" + file_name; }

FileBytes MessageFileBytes(const MsgHeader& header, std::string_view body) {
  auto head = EncodeMsgHeader(header);
  FileBytes bytes(head.size() + body.size());
  std::copy(head.begin(), head.end(), bytes.begin());
  std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size()));
  return bytes;
}

FileBytes SetupFdBytes(const std::string& netmail_path, const std::string& semaphore_path, std::uint32_t seed) {
  FileBytes setup = Noise(kFdSetupSize, seed);
  PutSetupPath(setup, kNetmailPathOffset, netmail_path);
  PutSetupPath(setup, kSemaphorePathOffset, semaphore_path);
  return setup;
}

FileBytes UserFileBytes(const Board& board) {
  FileBytes out;
  for (std::size_t i = 0; i < board.users.size(); ++i) {
    const BoardUser& user = board.users[i];
    UserRecord record = NoiseRecord<UserRecord>(board.seed * 77u + static_cast<std::uint32_t>(i));
    record.SetUserName(user.name);
    record.SetPasswordCrc(Crc32Update(0xFFFFFFFFu, UpperCaseText(user.password)));
    record.SetSecurity(user.security);
    record.SetDownloadCount(user.download_count);
    record.SetDownloadKbA(user.download_kb_a);
    record.SetDownloadKbB(user.download_kb_b);
    Append(out, record);
  }
  return out;
}

FileBytes HeaderFileBytes(const Board& board, int area_number) {
  const BoardArea& area = board.areas[static_cast<std::size_t>(area_number - 1)];
  std::vector<std::int32_t> offsets;
  DescriptionBytes(area, AreaSeed(board, area_number), &offsets);
  FileBytes out;
  for (std::size_t i = 0; i < area.files.size(); ++i) {
    const BoardFile& file = area.files[i];
    HeaderEntry header = NoiseRecord<HeaderEntry>(AreaSeed(board, area_number) + 500u + static_cast<std::uint32_t>(i));
    header.SetFileSize(file.size);
    header.SetTimesDownloaded(file.times_downloaded);
    header.SetFileFlags(file.flags);
    header.SetFilePassword(file.password);
    header.SetDescriptionOffset(offsets[i]);
    Append(out, header);
  }
  return out;
}

std::map<std::string, FileBytes> BoardFiles(const Board& board) {
  std::map<std::string, FileBytes> files;
  files[BoardLayout::kSetup] = SetupFdBytes(board.netmail_path, board.semaphore_path, board.seed);

  ConfigRecord config = NoiseRecord<ConfigRecord>(board.seed + 1);
  config.SetUserFileFolder(board.user_file_folder);
  config.SetFileBaseFolder(board.file_base_folder);
  files[BoardLayout::kConfig] = FileBytes(config.bytes.begin(), config.bytes.end());

  FileBytes areas;
  for (std::size_t k = 0; k < board.areas.size(); ++k) {
    const BoardArea& area = board.areas[k];
    int number = static_cast<int>(k) + 1;
    AreaRecord record = NoiseRecord<AreaRecord>(AreaSeed(board, number));
    record.SetAreaName(area.name);
    record.SetAreaPath(area.path);
    record.SetDownloadSecurity(area.security);
    Append(areas, record);
    if (area.has_index) {
      FileBytes index;
      for (std::size_t i = 0; i < area.files.size(); ++i) {
        IndexEntry entry = NoiseRecord<IndexEntry>(AreaSeed(board, number) + 100u + static_cast<std::uint32_t>(i));
        entry.SetFileName(area.files[i].name);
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
  files[std::string(BoardLayout::kNetmail) + "/"];  // the folder, even when empty
  for (const BoardMessage& message : board.messages) {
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
  for (const auto& [relative, bytes] : files) {
    fs::path path = fs::path(host_root) / relative;
    std::error_code error;
    if (!relative.empty() && relative.back() == '/') {
      fs::create_directories(path, error);
      continue;
    }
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
