// What an index name must begin with for a session request's search to look at it: the
// leads are given in capitals and hold index names as they stand, in either case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request/session_search.h"

namespace tolvex {
namespace {

struct LeadCase {
  const char* name;
  std::vector<std::string> names;     // whole names, in capitals
  std::vector<std::string> prefixes;  // patterns' letters before their first wildcard
  std::vector<std::string> held;      // index names it must hold, as the index spells them
  std::vector<std::string> passed;    // and must pass over
};

void PrintTo(const LeadCase& c, std::ostream* out) { *out << c.name; }

class NameLeadsTest : public ::testing::TestWithParam<LeadCase> {};

TEST_P(NameLeadsTest, HoldsTheNamesThatBeginSoInEitherCase) {
  NameLeads leads;
  for (const std::string& name : GetParam().names) leads.AddName(name);
  for (const std::string& prefix : GetParam().prefixes) leads.AddPrefix(prefix);
  for (const std::string& name : GetParam().held) EXPECT_TRUE(leads.Holds(name.data(), name.size())) << name;
  for (const std::string& name : GetParam().passed) EXPECT_FALSE(leads.Holds(name.data(), name.size())) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameLeadsTest,
    ::testing::Values(
        LeadCase{"a whole name, any case of its first two letters",
                 {"FILES.ZIP"},
                 {},
                 {"FILES.ZIP", "files.zip", "fIles.txt", "Fi"},
                 {"F", "FX.ZIP", "IF.ZIP", "", "\xc9I.ZIP"}},
        LeadCase{"a name of one letter is not the start of a longer one",
                 {"A"},
                 {},
                 {"A", "a"},
                 {"AB", "ab", "B"}},
        LeadCase{"digits and high bytes have one case",
                 {"1A.ARJ", "\x80X.TXT"},
                 {},
                 {"1a.arj", "1A", "\x80x.txt"},
                 {"1B", "\x81X.TXT", "2A"}},
        LeadCase{"a prefix of two letters or more leads by its first two",
                 {},
                 {"QI2", "WH"},
                 {"qi9.lzh", "QIX", "wh", "Wh7.LHA"},
                 {"Q", "QJ", "HW.LHA"}},
        LeadCase{"a prefix of one letter holds every second letter",
                 {},
                 {"R"},
                 {"R", "r8.arj", "R\xff", "rZ"},
                 {"S1", "8R"}},
        LeadCase{"no prefix (a pattern that starts with a wildcard) holds every name",
                 {},
                 {""},
                 {"X", "anything", "\x01\x02"},
                 {""}},
        LeadCase{"several names and prefixes hold what any of them holds",
                 {"AB.ZIP", "CD.ZIP"},
                 {"E"},
                 {"ab.zip", "CD", "e1"},
                 {"BA", "DC", "F"}}));

TEST(NameLeadsTest, JoinedLeadsHoldWhatEitherHolds) {
  NameLeads wanted, on_disk;
  wanted.AddName("AB.ZIP");
  on_disk.AddName("XY.ARJ");
  NameLeads both = wanted;
  both |= on_disk;
  EXPECT_TRUE(both.Holds("ab.zip", 6));
  EXPECT_TRUE(both.Holds("xy.arj", 6));
  EXPECT_FALSE(both.Holds("ba.zip", 6));
  EXPECT_FALSE(wanted.Holds("xy.arj", 6));  // the join changed neither
}

}  // namespace
}  // namespace tolvex
