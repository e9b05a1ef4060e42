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
  LineCollector(platform::TextWriter* list, std::vector<std::string>* kludges, std::string* list_bytes)
      : list_(list), kludges_(kludges), list_bytes_(list_bytes) {}

  bool stopped() const { return stopped_; }

  void Take(std::uint8_t byte) {
    if (in_kludge_line_ && byte != kCr) kludges_->back().push_back(static_cast<char>(byte));
    if (byte == kCr) {
      bool was_kludge = in_kludge_;
      in_kludge_ = false;
      in_kludge_line_ = false;
      at_line_start_ = true;
      if (was_kludge) return;
      if (IsTearLine(line_)) {
        stopped_ = true;
      } else {
        list_->WriteLine(line_.View()).OrFail();
        list_bytes_->append(line_.View());
        list_bytes_->append("\r\n");  // as the list's writer ends a line
      }
      line_.Clear();
    } else if (byte == kKludge) {
      // Only a line that starts with it is a kludge line worth keeping whole.
      if (at_line_start_ && !in_kludge_) {
        kludges_->emplace_back(1, static_cast<char>(kKludge));
        in_kludge_line_ = true;
      }
      in_kludge_ = true;
      at_line_start_ = false;
    } else if (byte != kLf) {
      at_line_start_ = false;
      if (!in_kludge_) line_.Append(static_cast<char>(byte));  // dropped once the line holds 255
    }
  }

 private:
  platform::TextWriter* list_;
  std::vector<std::string>* kludges_;
  std::string* list_bytes_;
  Text255 line_;
  bool in_kludge_ = false;
  bool in_kludge_line_ = false;  // the kludge began its line: its bytes are kept
  bool at_line_start_ = true;    // nothing but LFs since the last CR
  bool stopped_ = false;
};

// A message that its writer has finished ends its body with a NUL.
bool EndsWithNul(platform::RecordFile& request, std::int64_t size) {
  if (size <= static_cast<std::int64_t>(kMsgHeaderSize)) return false;
  request.Seek(size - 1).OrFail();
  std::uint8_t last = 0xFF;
  request.ReadByte(&last).OrFail();
  return last == 0;
}

}  // namespace

Text255 RequestListPath(const Text255& task_suffix) {
  Text255 path("TEMP");
  path.Append(task_suffix);
  path.Append(".$$$");
  return path;
}

ExtractedRequest ExtractRequest(const Text255& request_path, const Text255& list_path) {
  ExtractedRequest extracted;
  platform::DeleteFile(list_path).Ignore();
  platform::TextWriter list;
  list.Create(list_path, kRequestListMode).OrFail();
  platform::RecordFile request;
  request.Open(request_path, 1).OrFail();
  extracted.Identity = request.Identity();
  extracted.HostPath = request.HostPath();
  extracted.EndsWithNul = EndsWithNul(request, extracted.Identity.size);
  request.Seek(kMsgHeaderSize).OrFail();
  LineCollector collector(&list, &extracted.Kludges, &extracted.ListBytes);
  while (!request.AtEnd() && !collector.stopped()) {
    std::uint8_t byte = 0;
    request.ReadByte(&byte).OrFail();
    collector.Take(byte);
  }
  request.Close().OrFail();
  list.Close().OrFail();
  return extracted;
}

}  // namespace tolvex
