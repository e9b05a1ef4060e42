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
  BoundedText(std::string_view text) { Assign(text); }  // NOLINT: texts convert freely
  BoundedText(const char* text) { Assign(std::string_view(text)); }  // NOLINT
  BoundedText(const std::string& text) { Assign(text); }  // NOLINT
  template <std::size_t M>
  BoundedText(const BoundedText<M>& other) {  // NOLINT: a copy into another capacity cuts
    Assign(other.View());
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
