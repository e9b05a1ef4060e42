// The house is a stack: a folder of src/ includes only its own headers and those of the
// folders below it, so no arrow of the build runs back up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lower floors first; folders on one floor may not include one another, except where
// kAllowedSideways says.
const std::map<std::string, int> kFloors = {
    {"common", 0},   {"platform", 1}, {"msgstore", 2}, {"bbsfiles", 2}, {"console", 2},
    {"mailer", 2},   {"replies", 3},  {"request", 4},  {"driver", 5},    {"tools", 6},
};
// Each pair reads from, then to, and opens one direction only: mailer may include console, while
// console to mailer falls through to the floor comparison, where 2 < 2 refuses it.
const std::vector<std::pair<std::string, std::string>> kAllowedSideways = {{"mailer", "console"}};

bool Allowed(const std::string& from, const std::string& to) {
  if (from == to) return true;
  for (const auto& [a, b] : kAllowedSideways) {
    if (a == from && b == to) return true;
  }
  // The comparison is strict, so two different folders on one floor refuse each other. at() throws
  // std::out_of_range for a folder missing from kFloors, so names read from disk are checked
  // before they get here.
  return kFloors.at(to) < kFloors.at(from);
}

struct Include {
  std::string file;
  int line;
  std::string target;
};

std::vector<Include> ProjectIncludes(const fs::path& src) {
  // The slash inside the quotes is required and the capture stops before it, so
  // "platform/dos_path.h" yields platform. Angle-bracket includes and quoted names without a
  // folder are passed over.
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"/]+)/[^"]+")");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      std::smatch match;
      if (std::regex_search(text, match, kInclude)) {
        // The path is kept relative to src so that its first component is the including folder.
        found.push_back({fs::relative(entry.path(), src).string(), line, match[1]});
      }
    }
  }
  return found;
}

TEST(IncludeOrderTest, EveryFolderOfSrcHasAFloor) {
  for (const auto& entry : fs::directory_iterator(fs::path(TOLVEX_SOURCE_DIR) / "src")) {
    if (entry.is_directory()) {
      EXPECT_TRUE(kFloors.count(entry.path().filename().string())) << entry.path();
    }
  }
}

TEST(IncludeOrderTest, NoIncludeRunsUpTheStack) {
  const fs::path src = fs::path(TOLVEX_SOURCE_DIR) / "src";
  std::vector<Include> includes = ProjectIncludes(src);
  // With no such bound, an empty scan would run the loop zero times and pass.
  ASSERT_GT(includes.size(), 100u);  // the scan found the tree
  for (const Include& include : includes) {
    // A source file lying directly in src would yield its own file name here and so fail the next
    // check.
    std::string from = fs::path(include.file).begin()->string();
    ASSERT_TRUE(kFloors.count(from)) << include.file;
    ASSERT_TRUE(kFloors.count(include.target)) << include.file << ":" << include.line;
    EXPECT_TRUE(Allowed(from, include.target))
        << include.file << ":" << include.line << " includes " << include.target;
  }
}

TEST(IncludeOrderTest, TheRuleRefusesArrowsUpAndSideways) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"request", "replies", true},   {"replies", "request", false}, {"request", "driver", false},
      {"mailer", "console", true},    {"console", "mailer", false},  {"msgstore", "bbsfiles", false},
      {"platform", "common", true},   {"common", "platform", false}, {"tools", "driver", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

}  // namespace
