#pragma once
// A text of 0 to 255 characters in a heap block of exactly its own size: the length
// byte, then the characters, with no spare room. A text that changes gets a new block.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tolvex {

class HeapText {
 public:
  static constexpr std::size_t kCapacity = 255;

  HeapText() = default;  // no block yet; reads as empty
  // Allocates length + 1 bytes; a longer text keeps its first 255 characters.
  explicit HeapText(std::string_view text) : block_(Allocate(text)) {}

  std::size_t Length() const { return block_ ? block_[0] : 0; }
  std::string_view View() const {
    return block_ ? std::string_view(reinterpret_cast<const char*>(block_.get() + 1), block_[0])
                  : std::string_view();
  }

  // Releases the old block first, then allocates one for text; so text must not lie in
  // this text's own block.
  void Replace(std::string_view text);

 private:
  // The block is released with the size its length byte gives, as it was allocated.
  struct ReleaseBlock {
    void operator()(std::uint8_t* block) const;
  };
  using Block = std::unique_ptr<std::uint8_t[], ReleaseBlock>;
  static Block Allocate(std::string_view text);

  Block block_;
};

}  // namespace tolvex
