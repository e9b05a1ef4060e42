/*
 * Checks the chain of chunks, each at most 255 characters, that holds a message body.
 * NewBodyChunks starts a chain with one chunk, AppendBodyText fills the last chunk before it
 * starts another, and FreeBodyChunks takes the chain back to having none. The tests compare chunk
 * lengths as well as the joined text, because a wrong split can still join to the right text.
 * Moves, reuse after freeing and the time for a long body are covered too, all of which depend on
 * the chain knowing its last chunk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "msgstore/body_chunks.h"

namespace tolvex {
namespace {

// Characters that differ from their neighbours, so a chunk put out of order shows.
std::string Letters(std::size_t count, std::size_t start = 0) {
  std::string text;
  // The characters run from '!' to 'z' and repeat after 90. With start, a piece carries on where
  // an earlier one stopped: Letters(200) followed by Letters(100, 200) equals Letters(300).
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('!' + (start + i) % 90));
  return text;
}

std::vector<std::size_t> ChunkLengths(const BodyChunks& chunks) {
  std::vector<std::size_t> lengths;
  for (const std::string& text : chunks.ChunkTexts()) lengths.push_back(text.size());
  return lengths;
}

// Appending 100 to a chunk of 200 puts 55 characters in it and 45 in a new one. An empty text adds
// no chunk, even when the last one is full, and six texts of 100 leave 255, 255 and 90.
TEST(BodyChunksTest, AppendsFillTheLastChunkThenStartANewOne) {
  struct Case {
    const char* name;
    std::size_t first;                  // length of the text the chain starts with
    std::vector<std::size_t> appends;   // lengths of the texts appended in turn
    std::vector<std::size_t> expected;  // chunk lengths afterwards
  } cases[] = {
      {"empty start, 200 then 100", 0, {200, 100}, {255, 45}},
      {"250 then 10", 250, {10}, {255, 5}},
      {"full chunk then 255", 255, {255}, {255, 255}},
      {"exactly to the brim", 100, {155}, {255}},
      {"one past the brim", 100, {156}, {255, 1}},
      {"empty text on a short chunk", 250, {0}, {250}},
      {"empty text on a full chunk", 255, {0}, {255}},
      {"empty text on two chunks", 0, {200, 100, 0}, {255, 45}},
      {"empty start stays one chunk", 0, {0, 0}, {0}},
      {"many small texts", 0, {100, 100, 100, 100, 100, 100}, {255, 255, 90}},
  };
  for (const Case& c : cases) {
    std::string expected_text = Letters(c.first);
    BodyChunks chunks = NewBodyChunks(Text255::Cut(expected_text));
    for (std::size_t length : c.appends) {
      // Starting at the length so far makes the pieces one continuous run, so a lost, repeated or
      // swapped part shows in the comparison of the whole text.
      std::string piece = Letters(length, expected_text.size());
      AppendBodyText(chunks, Text255::Cut(piece));
      expected_text += piece;
    }
    EXPECT_EQ(ChunkLengths(chunks), c.expected) << c.name;
    EXPECT_EQ(chunks.ChunkCount(), c.expected.size()) << c.name;
    EXPECT_EQ(chunks.Text(), expected_text) << c.name;
    EXPECT_EQ(chunks.TextLength(), expected_text.size()) << c.name;
  }
}

// One empty chunk is not the same as no chunk: empty() is false here, but true for a chain built
// by default or freed.
TEST(BodyChunksTest, AnEmptyTextStartsAChainOfOneEmptyChunk) {
  BodyChunks chunks = NewBodyChunks("");
  EXPECT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.ChunkTexts(), std::vector<std::string>{""});
}

TEST(BodyChunksTest, FreeingLeavesTheChainEmptyAndAcceptsAnEmptyOne) {
  BodyChunks none;
  EXPECT_TRUE(none.empty());
  FreeBodyChunks(none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.ChunkCount(), 0u);

  BodyChunks chunks = NewBodyChunks(Text255::Cut(Letters(255)));
  AppendBodyText(chunks, Text255::Cut(Letters(10)));
  FreeBodyChunks(chunks);
  EXPECT_TRUE(chunks.empty());
  EXPECT_EQ(chunks.ChunkCount(), 0u);
  EXPECT_EQ(chunks.Text(), "");
  // A freed chain can start again and appends go to its new last chunk.
  chunks = NewBodyChunks("ab");
  AppendBodyText(chunks, "cd");
  EXPECT_EQ(chunks.ChunkTexts(), std::vector<std::string>{"abcd"});
}

TEST(BodyChunksTest, AMovedChainKeepsItsLastChunkForAppends) {
  BodyChunks source = NewBodyChunks(Text255::Cut(Letters(255)));
  AppendBodyText(source, "x");
  BodyChunks moved = std::move(source);
  EXPECT_TRUE(source.empty());  // NOLINT: the moved-from state is part of the contract
  AppendBodyText(moved, "y");
  // The second chunk held "x", so adding "y" makes 2. An append that still went to the source's
  // chain would leave it at 1.
  EXPECT_EQ(ChunkLengths(moved), (std::vector<std::size_t>{255, 2}));

  BodyChunks target = NewBodyChunks("old");
  // The assignment must drop "old" and take over the last chunk, which holds 2 characters: 253
  // more fill it to exactly 255 without a third chunk.
  target = std::move(moved);
  AppendBodyText(target, Text255::Cut(Letters(253)));
  EXPECT_EQ(ChunkLengths(target), (std::vector<std::size_t>{255, 255}));
  EXPECT_EQ(target.Text().substr(255, 2), "xy");
}

TEST(BodyChunksTest, AppendingToAnEmptyChainStartsIt) {
  BodyChunks chunks;
  AppendBodyText(chunks, "abc");
  EXPECT_EQ(chunks.ChunkTexts(), std::vector<std::string>{"abc"});
}

TEST(BodyChunksTest, TheIteratorWalksTheChunksInOrder) {
  BodyChunks chunks = NewBodyChunks(Text255::Cut(Letters(200)));
  AppendBodyText(chunks, Text255::Cut(Letters(100, 200)));
  std::string joined;
  std::size_t steps = 0;
  // A step gives a whole chunk, not a character: 300 characters are stored as 255 and 45, hence
  // two steps.
  for (std::string_view text : chunks) {
    joined.append(text);
    ++steps;
  }
  EXPECT_EQ(steps, 2u);
  EXPECT_EQ(joined, Letters(300));
}

TEST(BodyChunksTest, ALongBodyBuildsInLinearTime) {
  // 40,000 chunks (10 MB): walking the chain on every append would take 800 million steps.
  constexpr std::size_t kChunks = 40000;
  BodyChunks chunks = NewBodyChunks("");
  // A piece of exactly 255 fills a chunk, so each append after the first finds the last one full
  // and adds one more.
  std::string piece = Letters(255);
  auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < kChunks; ++i) AppendBodyText(chunks, Text255::Cut(piece));
  // The clock is read before the checks, so the time they take does not count towards the limit of
  // one second.
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(chunks.ChunkCount(), kChunks);  // the first append fills the empty chunk
  EXPECT_EQ(chunks.TextLength(), kChunks * 255);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
}

}  // namespace
}  // namespace tolvex
