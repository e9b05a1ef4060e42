// The SRIF file a mailer hands a session request over in, as binkd and other mailers write it.

#include <gtest/gtest.h>

#include <string>

#include "request/srif_file.h"

namespace tolvex {
namespace {

// Baud, Time and SessionType have no check below, but their lines must not make the parse fail.
constexpr char kBinkd[] =
    "Sysop Bea Requester\n"
    "AKA 2:200/20@fidonet\n"
    "AKA 2:200/21.4@fidonet\n"
    "Baud 115200\n"
    "Time -1\n"
    "RequestList /var/spool/ftn/inb/c95bec6a.req\n"
    "ResponseList /var/spool/ftn/outb/00c80014.rsp\n"
    "RemoteStatus PROTECTED\n"
    "SystemStatus LISTED\n"
    "CallerID 127.0.0.1\n"
    "SessionType OTHER\n";

TEST(SrifFileTest, ReadsWhatBinkdWrites) {
  SrifParse parse = ParseSrif(kBinkd);
  ASSERT_TRUE(parse.ok) << parse.problem;
  EXPECT_EQ(parse.file.Sysop, "Bea Requester");
  // Both AKA lines are kept, in file order, with point and domain as written.
  EXPECT_EQ(parse.file.Akas, (std::vector<std::string>{"2:200/20@fidonet", "2:200/21.4@fidonet"}));
  EXPECT_EQ(parse.file.RequestList, "/var/spool/ftn/inb/c95bec6a.req");
  EXPECT_EQ(parse.file.ResponseList, "/var/spool/ftn/outb/00c80014.rsp");
  EXPECT_TRUE(parse.file.Protected);
  EXPECT_TRUE(parse.file.Listed);
  EXPECT_EQ(parse.file.CallerId, "127.0.0.1");
}

struct SrifCase {
  const char* name;
  std::string text;
  bool ok;
  // Holds one of two things, chosen by ok, so a row cannot check RequestList and a problem
  // together.
  const char* problem_or_request_list;  // the problem when not ok, else the RequestList
  // Rows that leave this out still check that Protected is false when the parse succeeds.
  bool is_protected = false;
};

void PrintTo(const SrifCase& c, std::ostream* out) { *out << c.name; }

class SrifCasesTest : public ::testing::TestWithParam<SrifCase> {};

TEST_P(SrifCasesTest, ReadsOrSaysWhatIsMissing) {
  const SrifCase& c = GetParam();
  SrifParse parse = ParseSrif(c.text);
  // Must stop on a mismatch: past this point the shared text would be compared as the wrong kind.
  ASSERT_EQ(parse.ok, c.ok) << parse.problem;
  if (c.ok) {
    EXPECT_EQ(parse.file.RequestList, c.problem_or_request_list);
    EXPECT_EQ(parse.file.Protected, c.is_protected);
  } else {
    EXPECT_EQ(parse.problem, c.problem_or_request_list);
  }
}

// Keywords match in capitals or small letters, and blanks or tabs around a value are dropped.
// UNPROTECTED must not pass for PROTECTED, whose letters it contains. Of two RequestList lines the
// first stands, and a keyword without a value counts as no line. One problem is reported at a
// time: the empty text lacks AKA, RequestList and ResponseList, yet only the AKA line is named. A
// NUL in a path fails the parse instead of shortening the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, SrifCasesTest,
    ::testing::Values(
        SrifCase{"CrLfAndKeywordsInAnyCase", "aka 1:2/3\r\nrequestlist /r.req\r\nRESPONSELIST /o.rsp\r\nremotestatus protected\r\n",
                 true, "/r.req", true},
        SrifCase{"TabsAndTrailingBlanks", "AKA\t1:2/3  \nRequestList\t /r.req \t\nResponseList /o.rsp\n", true, "/r.req"},
        SrifCase{"UnknownKeywordsAndOtherMailersLines",
                 "Password secret\nOurAKA 2:280/5\nSite x\nAKA 1:2/3\nTRANX 1234\nRequestList /r.req\n"
                 "ResponseList /o.rsp\nRemoteStatus UNPROTECTED\n",
                 true, "/r.req", false},
        SrifCase{"NoFinalLineEnd", "AKA 1:2/3\nRequestList /r.req\nResponseList /o.rsp", true, "/r.req"},
        SrifCase{"FirstRequestListStands", "AKA 1:2/3\nRequestList /a.req\nRequestList /b.req\nResponseList /o\n",
                 true, "/a.req"},
        SrifCase{"Empty", "", false, "no AKA line"},
        SrifCase{"NoAka", "RequestList /r.req\nResponseList /o.rsp\n", false, "no AKA line"},
        SrifCase{"NoRequestList", "AKA 1:2/3\nResponseList /o.rsp\n", false, "no RequestList line"},
        SrifCase{"NoResponseList", "AKA 1:2/3\nRequestList /r.req\n", false, "no ResponseList line"},
        SrifCase{"RequestListWithoutValue", "AKA 1:2/3\nRequestList\nResponseList /o.rsp\n", false,
                 "no RequestList line"},
        SrifCase{"NulInAPath", std::string("AKA 1:2/3\nRequestList /r\0.req\nResponseList /o\n", 43), false,
                 "RequestList holds a NUL byte"}),
    [](const ::testing::TestParamInfo<SrifCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvex
