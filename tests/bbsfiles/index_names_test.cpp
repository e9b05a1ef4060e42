#include "bbsfiles/index_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tolvex {
namespace {

std::vector<std::int32_t> PositionsOf(const IndexNames& names, std::string_view wanted) {
  std::span<const std::int32_t> found = names.Positions(wanted);
  return {found.begin(), found.end()};
}

TEST(IndexNamesTest, ANameGivesEveryPositionItHoldsInFileOrder) {
  struct Case {
    std::vector<std::string> index;
    std::string wanted;
    std::vector<std::int32_t> positions;
  } cases[] = {
      {{}, "A.ZIP", {}},
      {{"A.ZIP"}, "A.ZIP", {0}},
      {{"A.ZIP", "B.ZIP", "A.ZIP", "C.ZIP", "A.ZIP"}, "A.ZIP", {0, 2, 4}},
      {{"A.ZIP", "B.ZIP"}, "A.ZI", {}},     // a prefix is another name
      {{"A.ZIP", "B.ZIP"}, "A.ZIPX", {}},
      {{"", "A.ZIP", ""}, "", {0, 2}},      // an entry with no name is looked up as such
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PositionsOf(IndexNames(c.index), c.wanted), c.positions) << c.wanted;
  }
}

// A full table probes past taken slots: every name of a big index, and names it lacks,
// come back as a plain map of the same index has them.
TEST(IndexNamesTest, ABigIndexAnswersAsAPlainMapWould) {
  std::vector<std::string> index;
  std::map<std::string, std::vector<std::int32_t>> plain;
  for (int k = 0; k < 5000; ++k) {
    std::string name = "F" + std::to_string(k % 3100) + ".ZIP";
    index.push_back(name);
    plain[name].push_back(k);
  }
  IndexNames names(index);
  for (const auto& [name, positions] : plain) ASSERT_EQ(PositionsOf(names, name), positions) << name;
  for (int k = 3100; k < 4100; ++k) ASSERT_TRUE(names.Positions("F" + std::to_string(k) + ".ZIP").empty());
}

}  // namespace
}  // namespace tolvex
