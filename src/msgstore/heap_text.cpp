#include "msgstore/heap_text.h"

#include <cstring>
#include <new>

namespace tolvex {

void HeapText::ReleaseBlock::operator()(std::uint8_t* block) const {
  ::operator delete(block, static_cast<std::size_t>(block[0]) + 1);
}

HeapText::Block HeapText::Allocate(std::string_view text) {
  std::size_t length = text.size() < kCapacity ? text.size() : kCapacity;
  // Plain operator new: an exhausted heap goes to the new-handler, which ends the run.
  auto* block = static_cast<std::uint8_t*>(::operator new(length + 1));
  block[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(block + 1, text.data(), length);
  return Block(block);
}

void HeapText::Replace(std::string_view text) {
  block_.reset();
  block_ = Allocate(text);
}

}  // namespace tolvex
