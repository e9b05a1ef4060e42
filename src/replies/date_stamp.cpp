#include "replies/date_stamp.h"

#include <array>
#include <string_view>

#include "common/text_helpers.h"

namespace tolvex {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view MonthName(int month) {
  // The clock never gives another month; a stamp keeps its width even if it did.
  if (month < 1 || month > 12) return "???";
  return kMonthNames[static_cast<std::size_t>(month - 1)];
}

Text255 TwoDigits(int n) { return TwoDigitText(static_cast<std::uint16_t>(n)); }

}  // namespace

DateStampText FormatDateStamp(const platform::LocalDateTime& when) {
  Text255 stamp;
  if (when.day < 10) stamp.Append(' ');  // a blank, not a zero, before a one-digit day
  stamp.Append(DecimalText(when.day));
  stamp.Append(' ');
  stamp.Append(MonthName(when.month));
  stamp.Append(' ');
  stamp.Append(TwoDigits(((when.year % 100) + 100) % 100));
  stamp.Append("  ");
  stamp.Append(TwoDigits(when.hour));
  stamp.Append(':');
  stamp.Append(TwoDigits(when.minute));
  stamp.Append(':');
  stamp.Append(TwoDigits(when.second));
  return DateStampText::Cut(stamp);  // 19 characters for every date the clock gives
}

DateStampText DateStamp() { return FormatDateStamp(platform::CurrentLocalDateTime()); }

}  // namespace tolvex
