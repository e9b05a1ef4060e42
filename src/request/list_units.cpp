#include "request/list_units.h"

#include <algorithm>

#include "common/bounded_text.h"
#include "request/file_search.h"

namespace tolvex {
namespace {

constexpr std::uint8_t kCr = 0x0D, kLf = 0x0A, kEndOfText = 0x1A;

}  // namespace

std::vector<ListLine> ListLinesBetween(const std::string& list_bytes, std::int64_t offset, std::int64_t end) {
  std::vector<ListLine> lines;
  const std::size_t size = end < 0 ? list_bytes.size() : std::min(list_bytes.size(), static_cast<std::size_t>(end));
  std::size_t i = std::min(size, static_cast<std::size_t>(std::max<std::int64_t>(offset, 0)));
  ListLine line;
  bool pending = false;  // a line has begun
  for (; i < size; ++i) {
    auto byte = static_cast<std::uint8_t>(list_bytes[i]);
    if (byte == kEndOfText) break;
    if (byte == kCr || byte == kLf) {
      if (byte == kCr && i + 1 < size && list_bytes[i + 1] == '\n') ++i;
      line.end = static_cast<std::int64_t>(i + 1);
      lines.push_back(std::move(line));
      line = ListLine();
      pending = false;
      continue;
    }
    if (line.text.size() < 255) line.text.push_back(static_cast<char>(byte));
    pending = true;
  }
  if (pending) {
    line.end = static_cast<std::int64_t>(i);
    lines.push_back(std::move(line));
  }
  return lines;
}

ListUnits UnitsOfList(const std::string& list_bytes) {
  ListUnits units;
  std::vector<ListLine> lines = ListLinesBetween(list_bytes, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    units.starts.push_back(i == 0 ? 0 : lines[i - 1].end);
    Text255 name, password;
    SplitRequestLine(Text255::Cut(lines[i].text), &name, &password);
    if (name.Empty() && i + 1 < lines.size()) ++i;  // the next line, whole, is the name
  }
  units.end = lines.empty() ? 0 : lines.back().end;
  return units;
}

}  // namespace tolvex
