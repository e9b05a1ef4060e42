#pragma once
// A message body as a chain of heap texts of at most 255 characters each. Every chunk
// but the last holds exactly 255 characters; the last holds 0 to 255. The chain belongs
// to the variable that holds it: it is move-only and released when that variable goes,
// or earlier by FreeBodyChunks.

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "msgstore/heap_text.h"

namespace tolvex {

struct BodyChunk {
  HeapText Text;
  std::unique_ptr<BodyChunk> Next;
};

class BodyChunks {
 public:
  static constexpr std::size_t kChunkCapacity = HeapText::kCapacity;

  BodyChunks() = default;  // an empty body: no chunk at all
  ~BodyChunks() { Release(); }
  BodyChunks(const BodyChunks&) = delete;
  BodyChunks& operator=(const BodyChunks&) = delete;
  BodyChunks(BodyChunks&& other) noexcept;
  BodyChunks& operator=(BodyChunks&& other) noexcept;

  bool empty() const { return first_ == nullptr; }
  std::size_t ChunkCount() const { return count_; }
  std::size_t TextLength() const;
  // The texts of the chunks in chain order, and all of them joined.
  std::vector<std::string> ChunkTexts() const;
  std::string Text() const;

  // Walks the chunk texts in chain order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    explicit const_iterator(const BodyChunk* chunk) : chunk_(chunk) {}
    std::string_view operator*() const { return chunk_->Text.View(); }
    const_iterator& operator++() {
      chunk_ = chunk_->Next.get();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const BodyChunk* chunk_ = nullptr;
  };
  const_iterator begin() const { return const_iterator(first_.get()); }
  const_iterator end() const { return const_iterator(); }

 private:
  friend BodyChunks NewBodyChunks(const Text255& text);
  friend void AppendBodyText(BodyChunks& chunks, const Text255& text);

  // One chunk at a time, so a long chain never recurses through its destructors.
  void Release();

  std::unique_ptr<BodyChunk> first_;
  // Where appends go, so that building a body of k chunks costs k steps, not k squared.
  BodyChunk* last_ = nullptr;
  std::size_t count_ = 0;
};

// A chain of one chunk holding text; an empty text gives one empty chunk, not an empty
// chain.
BodyChunks NewBodyChunks(const Text255& text);

// Fills the last chunk up to 255 characters and puts what is left into a new chunk.
// Meant for a chain that has a chunk; on an empty one it starts the chain as
// NewBodyChunks would.
void AppendBodyText(BodyChunks& chunks, const Text255& text);

// Releases every chunk and its text and leaves the chain empty; an empty chain is fine.
void FreeBodyChunks(BodyChunks& chunks);

}  // namespace tolvex
