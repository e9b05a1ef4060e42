// ParseNumber on arbitrary text, against a reading of the same rules built from
// std::from_chars: blanks, one sign, then decimal digits within 32 signed bits or "$"
// and hex digits within 32 bits, and nothing after them.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_helpers.h"
#include "fuzz_support.h"

namespace tolvex::fuzz {
namespace {

// Empty text is refused, which is what rejects a lone sign or a lone "$".
bool AllOf(std::string_view text, bool (*is)(char)) {
  for (char c : text) {
    if (!is(c)) return false;
  }
  return !text.empty();
}
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

ParsedNumber Expected(std::string_view text) {
  // Only spaces are skipped. A leading tab stays in the text and fails the digit test below.
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  bool negative = text[0] == '-';
  // One sign at most is removed, so "+-5" leaves "-5", which is not all digits.
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  bool hex = !text.empty() && text[0] == '$';
  if (hex) text.remove_prefix(1);
  if (!AllOf(text, hex ? &IsHex : &IsDecimal)) return {};
  std::uint64_t magnitude = 0;
  // Reading into 64 bits leaves room to test the 32-bit limits afterwards. Digits too many even
  // for 64 bits come back as an error.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, hex ? 16 : 10);
  if (error != std::errc() || end != text.data() + text.size()) return {};
  if (hex) {
    if (magnitude > 0xFFFFFFFFu) return {};
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Hex digits are a bit pattern, so "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1. The negation
    // is unsigned, where wrapping is defined.
    return {static_cast<std::int32_t>(negative ? 0u - bits : bits), true};
  }
  // The negative side reaches one further: "-2147483648" passes and "2147483648" does not. The
  // sign is applied in 64 bits because that magnitude does not fit a signed 32-bit value.
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return {};
  std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return {static_cast<std::int32_t>(value), true};
}

}  // namespace
}  // namespace tolvex::fuzz

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = ToView(data, size);
  tolvex::ParsedNumber got = tolvex::ParseNumber(text);
  tolvex::ParsedNumber want = Expected(text);
  Check(got.ok == want.ok, "ParseNumber accepts exactly the numbers of the rules");
  Check(got.value == want.value, "ParseNumber gives the value of the rules, 0 on a failure");
  if (got.ok) {
    tolvex::ParsedNumber again = tolvex::ParseNumber(tolvex::DecimalText(got.value));
    Check(again.ok && again.value == got.value, "a value reads back from its decimal text");
  }
  return 0;
}
