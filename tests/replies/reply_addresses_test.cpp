/*
 * Checks how the two addresses of a reply are derived from a request, and which text is taken from
 * its MSGID line. AddressesOfRequest starts from the header's words and lets well-formed kludge
 * lines replace parts of them; RequestMsgId looks at the kludge lines alone. Both are plain calls
 * on values, so no board on disk is needed.
 */
#include "replies/reply_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reply_fixture.h"

namespace tolvex {
namespace {

// PointRequest() comes from 2:280/5.7 and went to 3:281/10.9.
struct AddressCase {
  const char* what;
  // Each line starts with the byte 0x01. Before FMPT the literal is split, because F is a hex
  // digit and would become part of the escape.
  std::vector<std::string> kludges;
  FtnAddress requester;
  FtnAddress ours;
};

// INTL names the request's destination first: "1:234/56 4:500/12" makes 1:234/56 ours and 4:500/12
// the requester's, whose point 7 still comes from the header. Our point is 0 in every row. A line
// that cannot be read in full changes nothing, so one bad address, such as zone 70000, also
// discards the good one beside it.
TEST(ReplyAddressesTest, KludgeLinesOverTheHeaderWords) {
  const AddressCase cases[] = {
      {"no kludges: the header's words", {}, {2, 280, 5, 7}, {3, 281, 10, 0}},
      {"INTL gives zone, net and node of both ends",
       {"\x01INTL 1:234/56 4:500/12"}, {4, 500, 12, 7}, {1, 234, 56, 0}},
      {"FMPT gives the requester's point", {"\x01" "FMPT 3"}, {2, 280, 5, 3}, {3, 281, 10, 0}},
      {"FMPT 0: a node", {"\x01" "FMPT 0"}, {2, 280, 5, 0}, {3, 281, 10, 0}},
      {"TOPT is our point: replies leave from the node", {"\x01TOPT 4"}, {2, 280, 5, 7}, {3, 281, 10, 0}},
      {"all three, among others, as CrashMail stores them",
       {"\x01" "FMPT 3", "\x01TOPT 1", "\x01INTL 2:280/5 2:280/12", "\x01MSGID: 2:280/12.3 0badcafe"},
       {2, 280, 12, 3}, {2, 280, 5, 0}},
      {"the first INTL counts", {"\x01INTL 1:1/1 2:2/2", "\x01INTL 5:5/5 6:6/6"}, {2, 2, 2, 7}, {1, 1, 1, 0}},
      {"extra blanks", {"\x01INTL  1:234/56   4:500/12 "}, {4, 500, 12, 7}, {1, 234, 56, 0}},
      {"an INTL with one address is no INTL", {"\x01INTL 1:234/56"}, {2, 280, 5, 7}, {3, 281, 10, 0}},
      {"an INTL with a malformed address is no INTL",
       {"\x01INTL 1:234/56 4:500"}, {2, 280, 5, 7}, {3, 281, 10, 0}},
      {"a number beyond 16 bits", {"\x01INTL 1:234/56 70000:1/1"}, {2, 280, 5, 7}, {3, 281, 10, 0}},
      {"a malformed FMPT", {"\x01" "FMPT three"}, {2, 280, 5, 7}, {3, 281, 10, 0}},
      {"INTLX is another kludge", {"\x01INTLX 1:234/56 4:500/12"}, {2, 280, 5, 7}, {3, 281, 10, 0}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyAddresses addresses = AddressesOfRequest(PointRequest(), c.kludges);
    EXPECT_EQ(addresses.Requester, c.requester);
    EXPECT_EQ(addresses.Ours, c.ours);
  }
}

// One blank after the colon is dropped if present; blanks inside and at the end stay. The first
// MSGID counts, and with none the text is empty.
TEST(ReplyAddressesTest, TheRequestsMsgIdTextVerbatim) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"\x01INTL 1:1/1 2:2/2"}, ""},
      {{"\x01MSGID: 2:280/12.3@fidonet 0badcafe"}, "2:280/12.3@fidonet 0badcafe"},
      {{"\x01MSGID:2:280/12 1"}, "2:280/12 1"},
      {{"\x01MSGID: some text  with  blanks "}, "some text  with  blanks "},
      {{"\x01MSGID: first 1", "\x01MSGID: second 2"}, "first 1"},
      {{"\x01MSGID:"}, ""},
  };
  for (const auto& [kludges, msgid] : cases) {
    EXPECT_EQ(RequestMsgId(kludges), msgid) << ::testing::PrintToString(kludges);
  }
}

}  // namespace
}  // namespace tolvex
