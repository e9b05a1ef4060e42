#pragma once
// What the run keeps of an index: each name in capitals with its positions in file order,
// in a flat open-addressed table, so that a name looked up in every area's index costs one
// or two cache lines per index rather than a walk of scattered nodes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvex {

class IndexNames {
 public:
  // names[k] is the name in capitals of the entry at position k.
  explicit IndexNames(const std::vector<std::string>& names);

  // The positions of `wanted` (in capitals), in file order; empty when it is not there.
  std::span<const std::int32_t> Positions(std::string_view wanted) const;
  // What the copy takes, for the budget of kept copies.
  std::size_t Bytes() const;

 private:
  struct Name {
    std::uint32_t text_offset;
    std::uint32_t text_length;
    std::uint32_t first_position;  // into positions_
    std::uint32_t position_count;
  };
  std::string text_;                     // every distinct name, one after another
  std::vector<Name> names_;
  std::vector<std::int32_t> positions_;  // grouped by name
  std::vector<std::uint64_t> slots_;     // hash tag << 32 | name index + 1; 0 is empty
};

}  // namespace tolvex
