/*
 * Builds, reads and releases the chain of text chunks that makes up a message body. NewBodyChunks
 * starts a chain, AppendBodyText extends it at last_, and the reading methods walk it from first_
 * through the iterator. The three fields change together: an empty chain has null, null and 0, and
 * otherwise last_ points at the chunk without a Next.
 */
#include "msgstore/body_chunks.h"

#include <utility>

namespace tolvex {

BodyChunks::BodyChunks(BodyChunks&& other) noexcept
    : first_(std::move(other.first_)),
      last_(std::exchange(other.last_, nullptr)),
      count_(std::exchange(other.count_, 0)) {}

BodyChunks& BodyChunks::operator=(BodyChunks&& other) noexcept {
  if (this != &other) {
    // Frees the old chain chunk by chunk first; assigning over first_ directly would destroy it
    // recursively through Next.
    Release();
    first_ = std::move(other.first_);
    last_ = std::exchange(other.last_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

void BodyChunks::Release() {
  std::unique_ptr<BodyChunk> chunk = std::move(first_);
  while (chunk) chunk = std::move(chunk->Next);
  last_ = nullptr;
  count_ = 0;
}

std::size_t BodyChunks::TextLength() const {
  std::size_t length = 0;
  for (std::string_view text : *this) length += text.size();
  return length;
}

std::vector<std::string> BodyChunks::ChunkTexts() const {
  std::vector<std::string> texts;
  texts.reserve(count_);
  for (std::string_view text : *this) texts.emplace_back(text);
  return texts;
}

std::string BodyChunks::Text() const {
  std::string joined;
  joined.reserve(TextLength());
  for (std::string_view text : *this) joined.append(text);
  return joined;
}

BodyChunks NewBodyChunks(const Text255& text) {
  BodyChunks chunks;
  chunks.first_ = std::make_unique<BodyChunk>();
  chunks.first_->Text = HeapText(text.View());
  chunks.last_ = chunks.first_.get();
  chunks.count_ = 1;
  return chunks;
}

void AppendBodyText(BodyChunks& chunks, const Text255& text) {
  if (chunks.empty()) {
    chunks = NewBodyChunks(text);
    return;
  }
  BodyChunk* last = chunks.last_;
  std::string_view rest = text.View();
  std::size_t length = last->Text.Length();
  if (length < BodyChunks::kChunkCapacity) {
    std::size_t room = BodyChunks::kChunkCapacity - length;
    if (rest.size() < room) room = rest.size();
    // Joined in a separate text because Replace frees the old block before it reads its argument.
    // With 250 characters held and 20 to add, room is 5: the chunk is rewritten with 255 and the
    // other 15 go into a new chunk.
    Text255 joined = Text255::Cut(last->Text.View());
    joined.Append(rest.substr(0, room));
    last->Text.Replace(joined.View());
    rest.remove_prefix(room);
  }
  if (!rest.empty()) {
    last->Next = std::make_unique<BodyChunk>();
    last->Next->Text = HeapText(rest);
    chunks.last_ = last->Next.get();
    ++chunks.count_;
  }
}

void FreeBodyChunks(BodyChunks& chunks) { chunks = BodyChunks(); }

}  // namespace tolvex
