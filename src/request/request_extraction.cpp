#include "request/request_extraction.h"

#include "platform/dos_file.h"

namespace tolvex {
namespace {

constexpr std::uint8_t kCr = 0x0D, kLf = 0x0A, kKludge = 0x01;

bool IsTearLine(const Text255& line) { return line.View().substr(0, 3) == "---"; }

// The byte-by-byte reading of a body: lines end at CR, LF is ignored, a 0x01 skips the
// rest of its line (what came before it on the line stays), and the tear line stops
// everything. A last line without CR is never written.
class LineCollector {
 public:
  explicit LineCollector(platform::TextWriter* list) : list_(list) {}

  bool stopped() const { return stopped_; }

  void Take(std::uint8_t byte) {
    if (byte == kCr) {
      if (in_kludge_) {
        in_kludge_ = false;
        return;
      }
      if (IsTearLine(line_)) {
        stopped_ = true;
      } else {
        list_->WriteLine(line_.View()).OrFail();
      }
      line_.Clear();
    } else if (byte == kKludge) {
      in_kludge_ = true;
    } else if (byte != kLf && !in_kludge_) {
      line_.Append(static_cast<char>(byte));  // dropped once the line holds 255
    }
  }

 private:
  platform::TextWriter* list_;
  Text255 line_;
  bool in_kludge_ = false;
  bool stopped_ = false;
};

}  // namespace

Text255 RequestListPath(const Text255& task_suffix) {
  Text255 path("TEMP");
  path.Append(task_suffix);
  path.Append(".$$$");
  return path;
}

void ExtractRequest(const Text255& request_path, const Text255& list_path) {
  platform::DeleteFile(list_path).Ignore();
  platform::TextWriter list;
  list.Create(list_path, kRequestListMode).OrFail();
  platform::RecordFile request;
  request.Open(request_path, 1).OrFail();
  request.Seek(kMsgHeaderSize).OrFail();
  LineCollector collector(&list);
  while (!request.AtEnd() && !collector.stopped()) {
    std::uint8_t byte = 0;
    request.ReadByte(&byte).OrFail();
    collector.Take(byte);
  }
  request.Close().OrFail();
  list.Close().OrFail();
}

}  // namespace tolvex
