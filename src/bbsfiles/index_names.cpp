/*
 * Builds a read-only lookup from a name to its positions, packed into a few flat arrays. The
 * constructor groups equal names, then lays out their text, positions and hash slots; a lookup
 * probes the slots from the hash onwards until the name or an empty slot turns up.
 */
#include "bbsfiles/index_names.h"

#include <functional>
#include <unordered_map>

namespace tolvex {
namespace {

std::uint64_t HashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The low bits choose the slot, so the tag takes the high half, which can still differ between
// names that meet there.
std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

IndexNames::IndexNames(const std::vector<std::string>& names) {
  // The keys are views into `names`, which outlives this map.
  std::unordered_map<std::string_view, std::vector<std::int32_t>> grouped;
  std::vector<std::string_view> order;  // first appearance, so the table is built the same each time
  for (std::size_t k = 0; k < names.size(); ++k) {
    auto [at, added] = grouped.try_emplace(names[k]);
    if (added) order.push_back(names[k]);
    at->second.push_back(static_cast<std::int32_t>(k));
  }
  // Stays a power of two so that a mask can replace the remainder: 3 distinct names give 8 slots,
  // none give 2 empty ones.
  std::size_t slot_count = 2;
  while (slot_count < 2 * order.size()) slot_count *= 2;  // at most half full
  slots_.assign(slot_count, 0);
  positions_.reserve(names.size());
  names_.reserve(order.size());
  for (std::string_view name : order) {
    const std::vector<std::int32_t>& at = grouped[name];
    names_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size()),
                      static_cast<std::uint32_t>(positions_.size()), static_cast<std::uint32_t>(at.size())});
    text_.append(name);
    positions_.insert(positions_.end(), at.begin(), at.end());
    const std::uint64_t hash = HashOf(name);
    std::size_t slot = hash & (slot_count - 1);
    while (slots_[slot] != 0) slot = (slot + 1) & (slot_count - 1);
    // The name was already added, so the size is its index plus one and an entry is never 0.
    slots_[slot] = static_cast<std::uint64_t>(TagOf(hash)) << 32 | names_.size();
  }
}

std::span<const std::int32_t> IndexNames::Positions(std::string_view wanted) const {
  const std::uint64_t hash = HashOf(wanted);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    // Every search ends here or at a match, since at least half the slots are empty.
    if (entry == 0) return {};
    if (static_cast<std::uint32_t>(entry >> 32) != TagOf(hash)) continue;
    const Name& name = names_[static_cast<std::uint32_t>(entry) - 1];
    // Different names can share a tag, so the text decides.
    if (std::string_view(text_).substr(name.text_offset, name.text_length) == wanted) {
      return std::span<const std::int32_t>(positions_).subspan(name.first_position, name.position_count);
    }
  }
}

std::size_t IndexNames::Bytes() const {
  return sizeof(*this) + text_.size() + names_.size() * sizeof(Name) + positions_.size() * sizeof(std::int32_t) +
         slots_.size() * sizeof(std::uint64_t);
}

}  // namespace tolvex
