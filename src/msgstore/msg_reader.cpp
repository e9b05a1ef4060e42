#include "msgstore/msg_reader.h"

#include <array>
#include <cstdint>

#include "common/record_file_open_mode.h"
#include "msgstore/msg_path.h"
#include "platform/dos_file.h"

namespace tolvex {
namespace {

// Up to one text's worth of bytes, NULs dropped; *full tells whether all 255 arrived.
Text255 ReadBodyBlock(platform::RecordFile& file, bool* full) {
  std::array<std::uint8_t, BodyChunks::kChunkCapacity> block;
  std::size_t count = 0;
  file.ReadSome(block, &count).OrFail();
  *full = count == block.size();
  Text255 text;
  for (std::size_t i = 0; i < count; ++i) {
    if (block[i] != 0) text.Append(static_cast<char>(block[i]));
  }
  return text;
}

// Opens the message and reads its header; false (all-zero header, file closed) when there
// is no message there to read.
bool OpenAndReadHeader(const Text255& path, platform::RecordFile& file, MsgHeader* header,
                       platform::FileIdentity* identity) {
  *header = MsgHeader();
  SetRecordFileOpenModeDenyNone();
  if (!file.Open(path.View(), 1).ok()) return false;
  if (identity) *identity = file.IdentityAtOpen();  // nothing is read before it
  std::array<std::uint8_t, kMsgHeaderSize> bytes;
  std::size_t count = 0;
  file.ReadSome(bytes, &count).OrFail();
  if (count < bytes.size()) {
    file.Close().OrFail();
    return false;
  }
  *header = DecodeMsgHeader(bytes);
  return true;
}

}  // namespace

void ReadMessage(const Text255& folder, MsgNumber number, MsgHeader* header, BodyChunks* body,
                 platform::FileIdentity* identity) {
  *body = BodyChunks();
  platform::RecordFile file;
  if (!OpenAndReadHeader(MsgFilePath(folder, number), file, header, identity)) return;
  // Blocks of one text each; a new chunk starts only when the last one is full, so chunk
  // boundaries drift from the blocks once NULs are dropped.
  bool full = true;
  while (full) {
    Text255 text = ReadBodyBlock(file, &full);
    if (body->empty()) {
      *body = NewBodyChunks(text);
    } else {
      AppendBodyText(*body, text);
    }
  }
  file.Close().OrFail();
}

void ReadMessageHeader(const Text255& folder, MsgNumber number, MsgHeader* header,
                       platform::FileIdentity* identity) {
  platform::RecordFile file;
  if (OpenAndReadHeader(MsgFilePath(folder, number), file, header, identity)) file.Close().OrFail();
}

void ReadMessageHeaderNamed(const Text255& folder, std::string_view name, MsgHeader* header,
                            platform::FileIdentity* identity) {
  platform::RecordFile file;
  Text255 path = Text255::Cut(MsgFolderPrefix(folder).Str() + std::string(name));
  if (OpenAndReadHeader(path, file, header, identity)) file.Close().OrFail();
}

std::optional<MsgHeader> PeekMessageHeader(const Text255& folder, MsgNumber number) {
  Text255 path = MsgFilePath(folder, number);
  platform::RecordFile file;  // opening refuses what is not a regular file, without waiting
  if (!file.OpenForReading(path.View(), 1).ok()) return std::nullopt;
  std::array<std::uint8_t, kMsgHeaderSize> bytes;
  std::size_t count = 0;
  if (!file.ReadSome(bytes, &count).ok() || count < bytes.size()) return std::nullopt;
  file.Close().Ignore();
  return DecodeMsgHeader(bytes);
}

}  // namespace tolvex
