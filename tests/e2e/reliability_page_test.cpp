// docs/reliability.md lists the promises of an early end that the sweeps check: the page
// must list exactly the promises the test code checks (the ids given to PROMISE_CHECK
// anywhere under tests/), each in the words of the sweeps' own table, so that a check
// added, dropped or reworded without a new run of scripts/reliability fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/sweep_fixture.h"

namespace tolvex::e2e::sweep {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ids the test code checks: the first argument of every PROMISE_CHECK. A check whose
// id is no string literal cannot be read here, so it is listed in `unreadable`.
std::set<std::string> CheckedIds(const fs::path& tests, std::vector<std::string>& unreadable) {
  static const std::regex kCheck(R"re(PROMISE_CHECK\("([a-z-]+)")re");
  static const std::regex kAnyCheck(R"re(PROMISE_CHECK\(\s*([^\s"][^,]*),)re");
  std::set<std::string> ids;
  for (const auto& entry : fs::recursive_directory_iterator(tests)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::string text = ReadText(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), kCheck), end; it != end; ++it) ids.insert((*it)[1]);
    for (std::sregex_iterator it(text.begin(), text.end(), kAnyCheck), end; it != end; ++it) {
      // The macro's definition is no check.
      const auto at = static_cast<std::size_t>(it->position());
      if (at >= 8 && text.compare(at - 8, 8, "#define ") == 0) continue;
      unreadable.push_back(entry.path().filename().string() + ": PROMISE_CHECK(" + (*it)[1].str());
    }
  }
  return ids;
}

// The rows of the page's table of promises: "| `id` | ...".
std::map<std::string, std::string> PageRows(const std::string& page) {
  static const std::regex kRow(R"re(^\| `([a-z-]+)` \|(.*)$)re");
  std::map<std::string, std::string> rows;
  std::stringstream lines(page);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, kRow)) rows[match[1]] = match[2];
  }
  return rows;
}

TEST(ReliabilityPageTest, ListsExactlyThePromisesTheSweepsCheck) {
  const fs::path source = TOLVEX_SOURCE_DIR;
  std::string page = ReadText(source / "docs" / "reliability.md");
  ASSERT_FALSE(page.empty()) << "docs/reliability.md is missing: run scripts/reliability";
  std::map<std::string, std::string> rows = PageRows(page);
  std::set<std::string> on_page;
  for (const auto& [id, row] : rows) on_page.insert(id);
  std::vector<std::string> unreadable;
  std::set<std::string> checked = CheckedIds(source / "tests", unreadable);
  std::set<std::string> listed;
  for (const Promise& promise : Promises()) listed.insert(promise.id);

  EXPECT_TRUE(unreadable.empty()) << "checks whose id is no string literal: " << ::testing::PrintToString(unreadable);
  EXPECT_EQ(listed, checked) << "the sweeps' table of promises and the ids their checks use differ";
  EXPECT_EQ(on_page, checked) << "docs/reliability.md lists other promises than the tests check: run "
                                 "scripts/reliability";
  for (const Promise& promise : Promises()) {
    auto row = rows.find(promise.id);
    if (row == rows.end()) continue;
    for (const char* words : {promise.says, promise.how}) {
      EXPECT_NE(row->second.find(words), std::string::npos)
          << "docs/reliability.md words promise " << promise.id << " otherwise: run scripts/reliability";
    }
  }
}

}  // namespace
}  // namespace tolvex::e2e::sweep
