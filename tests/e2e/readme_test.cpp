// The README as a sysop reads it: short, its sections in the order of a first day, its
// contents and links leading somewhere, and every configuration and command of its quick
// starts a copy of a file the tests run (a shipped example, or the commands the quick
// start's test runs), so that none of them can drift. A block copied from a file is
// marked by the line before it, "<!-- from examples/NAME ... -->" or "<!-- from test NAME ...
// -->" (several sources, one after the other; "examples/NAME.toml [table]" from that table
// on); it may leave out their comment lines and blank lines, nothing else.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/quick_start.h"
#include "support/temp_dir.h"

namespace tolvex {
namespace {

const std::string kSource = TOLVEX_SOURCE_DIR;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that say something: no blank line, no comment line of a shell, TOML, binkd,
// systemd, logrotate (#) or CrashMail (;) file.
std::vector<std::string> Substance(const std::string& text) {
  std::vector<std::string> kept;
  for (const std::string& line : Lines(text)) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
    kept.push_back(line);
  }
  return kept;
}

struct CodeBlock {
  std::string section;  // the "## " heading it stands under
  std::string source;   // what its marker names; empty when it has none
  std::string text;
  int line = 0;
};

struct Readme {
  std::vector<std::string> lines;
  std::vector<std::string> sections;  // the "## " headings, in order
  std::vector<CodeBlock> blocks;      // the fenced ones
};

Readme ReadReadme() {
  Readme readme;
  readme.lines = Lines(testing::ReadFileBytes(kSource + "/README.md"));
  std::string section, marker;
  for (std::size_t k = 0; k < readme.lines.size(); ++k) {
    const std::string& line = readme.lines[k];
    if (line.rfind("## ", 0) == 0) {
      section = line.substr(3);
      readme.sections.push_back(section);
    } else if (line.rfind("<!-- from ", 0) == 0 && line.size() > 14 && line.substr(line.size() - 4) == " -->") {
      marker = line.substr(10, line.size() - 14);
    } else if (line.rfind("```", 0) == 0) {
      CodeBlock block{section, marker, "", static_cast<int>(k + 1)};
      for (++k; k < readme.lines.size() && readme.lines[k].rfind("```", 0) != 0; ++k) {
        block.text += readme.lines[k] + "\n";
      }
      readme.blocks.push_back(block);
      marker.clear();
      continue;
    }
    if (!line.empty() && line.rfind("<!-- from ", 0) != 0) marker.clear();
  }
  return readme;
}

// A heading's anchor as GitHub makes it: lower case, spaces to dashes, other punctuation gone.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (unsigned char c : heading) {
    if (std::isalnum(c)) {
      anchor += static_cast<char>(std::tolower(c));
    } else if (c == ' ' || c == '-') {
      anchor += '-';
    } else if (c == '_') {
      anchor += '_';
    }
  }
  return anchor;
}

TEST(ReadmeTest, IsShortWithItsSectionsInTheOrderOfAFirstDay) {
  const Readme readme = ReadReadme();
  EXPECT_LE(readme.lines.size(), 250u);
  EXPECT_EQ(readme.sections, (std::vector<std::string>{
                                 "Contents",
                                 "What it does",
                                 "Two commands",
                                 "Install",
                                 "Quick start: FD in DOS beside the Linux tools",
                                 "Quick start: Linux only, CrashMail II and binkd",
                                 "Configuration",
                                 "Running unattended",
                                 "The two logs",
                                 "Exit statuses",
                                 "Troubleshooting",
                             }));
}

TEST(ReadmeTest, TheContentsAndTheLinksLeadSomewhere) {
  const Readme readme = ReadReadme();
  std::map<std::string, bool> anchors;
  for (const std::string& line : readme.lines) {
    if (line.rfind("## ", 0) == 0) anchors[Anchor(line.substr(3))] = true;
    if (line.rfind("### ", 0) == 0) anchors[Anchor(line.substr(4))] = true;
  }
  int contents = 0;
  for (const std::string& line : readme.lines) {
    for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      const std::size_t end = line.find(')', at);
      ASSERT_NE(end, std::string::npos) << line;
      const std::string target = line.substr(at + 2, end - at - 2);
      if (target.rfind("#", 0) == 0) {
        EXPECT_TRUE(anchors.count(target.substr(1))) << "no heading for " << target;
        ++contents;
      } else if (target.find("://") == std::string::npos) {
        EXPECT_TRUE(std::filesystem::exists(kSource + "/" + target.substr(0, target.find('#')))) << target;
      }
    }
  }
  // Every section but the contents themselves is in them.
  EXPECT_GE(contents, static_cast<int>(readme.sections.size()) - 1);
}

// The links of the docs the README sends a reader to lead somewhere too.
TEST(ReadmeTest, TheDocsLinksLeadSomewhere) {
  for (const char* doc : {"docs/reference.md", "docs/development.md", "docs/reuse.md"}) {
    SCOPED_TRACE(doc);
    const std::vector<std::string> lines = Lines(testing::ReadFileBytes(kSource + "/" + doc));
    std::map<std::string, bool> anchors;
    for (const std::string& line : lines) {
      const std::size_t hashes = line.find_first_not_of('#');
      if (hashes >= 2 && hashes != std::string::npos && line[hashes] == ' ') anchors[Anchor(line.substr(hashes + 1))] = true;
    }
    for (const std::string& line : lines) {
      for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
        const std::string target = line.substr(at + 2, line.find(')', at) - at - 2);
        if (target.rfind("#", 0) == 0) {
          EXPECT_TRUE(anchors.count(target.substr(1))) << "no heading for " << target;
        } else if (target.find("://") == std::string::npos) {
          EXPECT_TRUE(std::filesystem::exists(kSource + "/docs/" + target.substr(0, target.find('#')))) << target;
        }
      }
    }
  }
}

TEST(ReadmeTest, EveryQuickStartBlockIsACopyOfAFileTheTestsRun) {
  const std::map<std::string, std::string> test_texts = {
      {"kDosSetup", quick_start::kDosSetup},
      {"kDosCheck", quick_start::kDosCheck},
      {"kDosRun", quick_start::kDosRun},
      {"kBoardSetup", quick_start::kBoardSetup},
      {"kBoardInstall", quick_start::kBoardInstall},
      {"kBoardCheck", quick_start::kBoardCheck},
      {"kRemoteSend", quick_start::kRemoteSend},
      {"kRemoteCollect", quick_start::kRemoteCollect},
  };
  const Readme readme = ReadReadme();
  int copies = 0;
  for (const CodeBlock& block : readme.blocks) {
    SCOPED_TRACE("README.md:" + std::to_string(block.line));
    const bool quick_start = block.section.rfind("Quick start", 0) == 0;
    if (block.source.empty()) {
      EXPECT_FALSE(quick_start) << "a quick start's block that copies no file:\n" << block.text;
      continue;
    }
    std::string original;
    std::istringstream sources(block.source);
    std::string source;
    bool from_test = false;
    std::size_t last_file_at = std::string::npos, last_file_from = 0;
    while (sources >> source) {
      if (source == "test") {
        from_test = true;
      } else if (source.rfind("examples/", 0) == 0 && testing::FileExists(kSource + "/" + source)) {
        original += testing::ReadFileBytes(kSource + "/" + source);
        last_file_at = original.size();
        last_file_from = original.size() - testing::ReadFileBytes(kSource + "/" + source).size();
      } else if (source.front() == '[' && last_file_at == original.size()) {
        // "[table]": the file's lines from that TOML table on.
        const std::size_t table = original.find("\n" + source + "\n", last_file_from);
        ASSERT_NE(table, std::string::npos) << source;
        original.erase(last_file_from, table + 1 - last_file_from);
        last_file_at = original.size();
      } else if (from_test && test_texts.count(source)) {
        original += test_texts.at(source);
      } else {
        ADD_FAILURE() << "a marker that names nothing the tests run: " << source;
      }
    }
    EXPECT_EQ(Substance(block.text), Substance(original)) << block.source;
    ++copies;
  }
  EXPECT_GT(copies, 0);
}

}  // namespace
}  // namespace tolvex
