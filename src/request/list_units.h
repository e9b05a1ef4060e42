#pragma once
// The request list as the answer loop reads it, worked out from the bytes written to it,
// so that a put-back or a count of the units needs no file that could fail to be read:
// a line ends at CR (an LF after it is skipped) or at a lone LF, 0x1A ends the list, and a
// line keeps its first 255 characters. A unit is one line, or two when the first leaves
// the name empty (a password alone, or nothing).

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex {

struct ListLine {
  std::string text;
  std::int64_t end = 0;  // the offset where the next line begins
};

// The lines from `offset` up to `end` (-1: the end of the list).
std::vector<ListLine> ListLinesBetween(const std::string& list_bytes, std::int64_t offset, std::int64_t end = -1);

// Where each unit of the list begins, and after the last, where the list ends.
struct ListUnits {
  std::vector<std::int64_t> starts;
  std::int64_t end = 0;
  std::int64_t Count() const { return static_cast<std::int64_t>(starts.size()); }
  // The offset where unit n begins; the end for n at or past the count.
  std::int64_t Start(std::int64_t n) const {
    return n < Count() ? starts[static_cast<std::size_t>(n)] : end;
  }
};
ListUnits UnitsOfList(const std::string& list_bytes);

}  // namespace tolvex
