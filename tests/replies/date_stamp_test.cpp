/*
 * Checks the text form of a date and time, "DD Mon YY  HH:MM:SS", with two blanks between date and
 * time. Fixed times go through FormatDateStamp and are compared with stamps written out by hand.
 * DateStamp, which reads the clock itself, can only be held against FormatDateStamp of the clock
 * just before and just after it.
 */
#include "replies/date_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"

namespace tolvex {
namespace {

struct StampCase {
  platform::LocalDateTime when;
  const char* stamp;
};

// The rows cover the edges of each part: days of one and two digits, years that end in 00 or 09,
// and midnight. A year keeps only its last two digits, so 2000 and 2100 both give "00".
TEST(DateStampTest, FormatsTheTable) {
  const StampCase cases[] = {
      // Days 1 to 9 get a blank in front, not a zero.
      {{2026, 1, 1, 9, 5, 3}, " 1 Jan 26  09:05:03"},
      {{2026, 2, 9, 10, 0, 0}, " 9 Feb 26  10:00:00"},
      {{2026, 3, 10, 12, 30, 45}, "10 Mar 26  12:30:45"},
      {{2026, 4, 30, 1, 2, 3}, "30 Apr 26  01:02:03"},
      {{2026, 1, 31, 13, 14, 15}, "31 Jan 26  13:14:15"},
      // The year's last two digits, a zero in front below 10.
      {{2000, 5, 15, 6, 7, 8}, "15 May 00  06:07:08"},
      {{2009, 6, 5, 16, 17, 18}, " 5 Jun 09  16:17:18"},
      {{1999, 7, 20, 20, 21, 22}, "20 Jul 99  20:21:22"},
      {{2100, 8, 2, 2, 2, 2}, " 2 Aug 00  02:02:02"},
      // Midnight and the second before it.
      {{2026, 9, 23, 0, 0, 0}, "23 Sep 26  00:00:00"},
      {{2026, 10, 23, 23, 59, 59}, "23 Oct 26  23:59:59"},
      {{2026, 11, 30, 11, 11, 11}, "30 Nov 26  11:11:11"},
      {{2026, 12, 24, 18, 0, 9}, "24 Dec 26  18:00:09"},
  };
  for (const StampCase& c : cases) {
    DateStampText stamp = FormatDateStamp(c.when);
    EXPECT_EQ(stamp.Str(), c.stamp) << "for " << c.when.year << "-" << c.when.month << "-" << c.when.day;
    // All stamps have one length, 19 characters, because short days and hours are padded.
    EXPECT_EQ(stamp.Length(), kDateStampLength);
  }
}

TEST(DateStampTest, NamesEveryMonth) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    std::string stamp = FormatDateStamp({2026, month, 17, 8, 9, 10}).Str();
    // Months count from 1 and the array from 0, hence month - 1.
    EXPECT_EQ(stamp, std::string("17 ") + names[month - 1] + " 26  08:09:10");
  }
}

TEST(DateStampTest, StampsTheTimeNow) {
  std::string before = FormatDateStamp(platform::CurrentLocalDateTime()).Str();
  std::string stamp = DateStamp().Str();
  std::string after = FormatDateStamp(platform::CurrentLocalDateTime()).Str();
  // The second may turn between the calls, so either neighbour is right. Three calls spread over
  // more than two seconds of the clock could still fail here.
  EXPECT_TRUE(stamp == before || stamp == after) << stamp << " not between " << before << " and " << after;
}

}  // namespace
}  // namespace tolvex
