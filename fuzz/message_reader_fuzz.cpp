// The message reader on an arbitrary file: whatever the bytes, the header's texts are
// the bytes of their fields up to a NUL, the words are as stored, and the body is every
// byte after the header with the NULs dropped, in chunks of 255 but the last.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_reader.h"

namespace tolvex::fuzz {
namespace {

std::string g_message_path;  // host path of M:\MAIL\1.MSG

// A text field at a literal offset: its bytes before the first NUL, at most width - 1.
std::string FieldText(const Bytes& file, std::size_t offset, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i + 1 < width && file[offset + i] != 0; ++i) text += static_cast<char>(file[offset + i]);
  return text;
}

void CheckHeader(const Bytes& file, const MsgHeader& header) {
  Check(header.FromUserName.View() == FieldText(file, 0, 36), "FromUserName");
  Check(header.ToUserName.View() == FieldText(file, 36, 36), "ToUserName");
  Check(header.Subject.View() == FieldText(file, 72, 72), "Subject");
  Check(header.DateTime.View() == FieldText(file, 144, 20), "DateTime");
  const std::uint16_t words[] = {header.TimesRead, header.DestNode,  header.OrigNode,  header.Cost,
                                 header.OrigNet,   header.DestNet,   header.DestZone,  header.OrigZone,
                                 header.DestPoint, header.OrigPoint, header.ReplyTo,   header.Attribute,
                                 header.NextReply};
  for (std::size_t i = 0; i < std::size(words); ++i) Check(words[i] == Word(file, 164 + 2 * i), "a header word");
}

void CheckBody(const Bytes& file, const BodyChunks& body) {
  std::string expected;
  for (std::size_t i = 190; i < file.size(); ++i) {
    if (file[i] != 0) expected += static_cast<char>(file[i]);
  }
  Check(!body.empty(), "a message with a whole header has at least one chunk");
  Check(body.Text() == expected, "the body is every byte after the header, NULs dropped");
  std::size_t left = body.ChunkCount();
  for (std::string_view chunk : body) {
    --left;
    Check(left == 0 ? chunk.size() <= 255 : chunk.size() == 255, "every chunk but the last is full");
  }
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = MakeFuzzRoot("message-reader");
  MapDrive('M', root + "/m");
  MakeHostFolder(root + "/m/MAIL");
  g_message_path = root + "/m/MAIL/1.MSG";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes file = ToBytes(data, size);
  WriteHostFile(g_message_path, file);
  tolvex::MsgHeader header;
  header.Subject.Assign("left from before");
  tolvex::BodyChunks body;
  tolvex::ReadMessage(ToText("M:\\MAIL"), 1, &header, &body);
  if (file.size() < 190) {
    Check(header == tolvex::MsgHeader(), "a short file reads as an all-zero header");
    Check(body.empty(), "a short file reads as an empty body");
  } else {
    CheckHeader(file, header);
    CheckBody(file, body);
  }
  tolvex::MsgHeader alone;
  alone.Attribute = 0xFFFF;
  tolvex::ReadMessageHeader(ToText("M:\\MAIL"), 1, &alone);
  Check(alone == header, "the header read alone is the header read with the body");
  tolvex::FreeBodyChunks(body);
  Check(body.empty(), "a freed body is empty");
  return 0;
}
