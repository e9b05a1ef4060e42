#pragma once
// A text of at most N single-byte characters with an explicit length, as the DOS
// programs whose files we share keep their strings: longer texts are cut, never grown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex {

template <std::size_t N>
class BoundedText {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = N;

  BoundedText() = default;
  // A literal that fits; a longer one does not compile.
  template <std::size_t M>
  BoundedText(const char (&literal)[M]) {  // NOLINT: literals convert freely
    static_assert(M - 1 <= N, "the literal does not fit");
    Assign(std::string_view(literal, M - 1));
  }
  // A text of a smaller or equal capacity always fits; a larger one must be Cut.
  template <std::size_t M>
    requires(M <= N)
  BoundedText(const BoundedText<M>& other) {  // NOLINT
    Assign(other.View());
  }

  // The first N characters of text: the one way to make a bounded text of an unbounded
  // one, so every cut stands where it happens.
  static BoundedText Cut(std::string_view text) {
    BoundedText bounded;
    bounded.Assign(text);
    return bounded;
  }

  // Keeps the first N characters.
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
    for (std::size_t i = 0; i < length_; ++i) chars_[i] = text[i];
  }

  // Drops what does not fit.
  void Append(std::string_view text) {
    std::size_t room = N - length_;
    std::size_t take = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < take; ++i) chars_[length_ + i] = text[i];
    length_ = static_cast<std::uint8_t>(length_ + take);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  bool Full() const { return length_ == N; }
  void Clear() { length_ = 0; }
  char operator[](std::size_t i) const { return chars_[i]; }
  std::string_view View() const { return std::string_view(chars_.data(), length_); }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT

  template <std::size_t M>
  bool operator==(const BoundedText<M>& other) const { return View() == other.View(); }
  bool operator==(std::string_view other) const { return View() == other; }
  bool operator==(const char* other) const { return View() == std::string_view(other); }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};

using Text255 = BoundedText<255>;

}  // namespace tolvex
