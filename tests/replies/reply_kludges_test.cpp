/*
 * Checks the serial numbers put into our MSGID lines and the kludge lines that open a reply's
 * body. MsgIdSeed mixes a start time and a process ID into 32 bits, MsgIdSerials counts on from
 * such a seed, and ReplyKludgeLines writes a given serial as eight hex digits.
 */
#include "replies/reply_kludges.h"

#include <gtest/gtest.h>

#include <string>

#include "replies/msgid_serial.h"

namespace tolvex {
namespace {

using namespace std::string_literals;  // texts with NULs

TEST(MsgIdSerialTest, TheSeedIsTheStartTimeWithTheProcessIdInItsUpperHalf) {
  EXPECT_EQ(MsgIdSeed(0x6A1F0047, 0), 0x6A1F0047u);
  // The ID is shifted up 16 bits and XORed in: 0x6A1F ^ 0x1234 = 0x782B, giving 0x782B0047.
  EXPECT_EQ(MsgIdSeed(0x6A1F0047, 0x1234), 0x6A1F0047u ^ 0x12340000u);
  EXPECT_EQ(MsgIdSeed(0x6A1F0047, 0x51234), 0x6A1F0047u ^ 0x12340000u);  // low 16 bits of the ID
  EXPECT_EQ(MsgIdSeed(0x1'6A1F'0047, 0), 0x6A1F0047u);                   // low 32 bits of the time
  // One frozen clock, two runs: two seeds.
  EXPECT_NE(MsgIdSeed(1798020000, 4242), MsgIdSeed(1798020000, 4243));
}

TEST(MsgIdSerialTest, SerialsFollowTheSeedAndWrap) {
  // Two values before the top, so the third call shows the wrap to 0.
  MsgIdSerials serials(0xFFFFFFFEu);
  EXPECT_EQ(serials.Next(), 0xFFFFFFFEu);
  EXPECT_EQ(serials.Next(), 0xFFFFFFFFu);
  EXPECT_EQ(serials.Next(), 0u);
  EXPECT_EQ(SerialText(0), "00000000");
  EXPECT_EQ(SerialText(0x0BADCAFE), "0badcafe");
  EXPECT_EQ(SerialText(0xFFFFFFFF), "ffffffff");
}

struct KludgeCase {
  const char* what;
  // The requester's address comes first, then ours. INTL names both without points; the
  // requester's point goes to TOPT, which is left out when it is 0.
  ReplyAddresses addresses;
  // A std::string, since a C string would end at the first NUL and hide the bytes these cases are
  // about.
  std::string request_msgid;
  std::string lines;
};

TEST(ReplyKludgesTest, IntlTheRequestersPointOurMsgIdAndTheReplyLink) {
  const KludgeCase cases[] = {
      {"a node, no MSGID", {{2, 280, 12, 0}, {2, 280, 5, 0}}, "",
       "\x01INTL 2:280/12 2:280/5\r\x01MSGID: 2:280/5 0badcafe\r"},
      {"a point in another zone, with MSGID", {{1, 234, 56, 3}, {2, 280, 5, 0}}, "1:234/56.3 12345678",
       "\x01INTL 1:234/56 2:280/5\r\x01TOPT 3\r\x01MSGID: 2:280/5 0badcafe\r\x01REPLY: 1:234/56.3 12345678\r"},
      {"NUL bytes of the request's MSGID are dropped", {{2, 280, 12, 0}, {2, 280, 5, 0}}, "a\0b"s,
       "\x01INTL 2:280/12 2:280/5\r\x01MSGID: 2:280/5 0badcafe\r\x01REPLY: ab\r"},
      {"a MSGID of NULs only gives no REPLY", {{2, 280, 12, 0}, {2, 280, 5, 0}}, "\0\0"s,
       "\x01INTL 2:280/12 2:280/5\r\x01MSGID: 2:280/5 0badcafe\r"},
  };
  for (const KludgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReplyKludgeLines(c.addresses, 0x0BADCAFE, c.request_msgid), c.lines);
  }
}

}  // namespace
}  // namespace tolvex
