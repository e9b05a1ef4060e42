#pragma once
// The date stamp a reply carries in its DateTime field: " 5 Mar 09  07:04:03", always 19
// characters, in the local time at which the reply is begun.

#include "common/bounded_text.h"
#include "platform/clock.h"

namespace tolvex {

inline constexpr std::size_t kDateStampLength = 19;
using DateStampText = BoundedText<kDateStampLength>;

// Day (a space before a single digit), month abbreviation, two-digit year, two spaces,
// then hh:mm:ss with zeros in front.
DateStampText FormatDateStamp(const platform::LocalDateTime& when);

// The stamp of the local time now, read once.
DateStampText DateStamp();

}  // namespace tolvex
