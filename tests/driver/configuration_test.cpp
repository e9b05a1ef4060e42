// The configuration file: each key gives its variable's value, and a fault is one line
// that says where it stands and what is wrong.

#include "driver/configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/temp_dir.h"

namespace tolvex {
namespace {

std::map<std::string, std::string> Variables(const Configuration& config) {
  std::map<std::string, std::string> variables;
  for (const ConfigSetting& setting : config.settings) variables[setting.variable] = setting.value;
  return variables;
}

// The fault line of a text, as LoadConfiguration gives it for a file of that name.
std::string FaultOf(const std::string& text) {
  try {
    ReadConfigurationText(text, "t.toml");
  } catch (const ConfigFault& fault) {
    return std::to_string(fault.place().line) + ":" + std::to_string(fault.place().column) + ": " + fault.what();
  }
  return "";
}

TEST(ConfigurationTest, EveryKeyGivesItsVariable) {
  Configuration config = ReadConfigurationText(
      "fd = 'C:\\FD\\'\nra = \"C:\\\\RA\"\ntask = 7\nlog = \"/var/log/t.log\"\nmax_names = 20\n"
      "wait_notice_seconds = 5\nreuse = false\nreuse_mb = 0\nmailer = \"binkd\"\n"
      "[drives]\nC = \"/srv/bbs/c\"\nd = \"/srv/bbs/d\"\n",
      "t.toml");
  EXPECT_EQ(Variables(config), (std::map<std::string, std::string>{
                                   {"FD", "C:\\FD\\"},
                                   {"RA", "C:\\RA"},
                                   {"TASK", "7"},
                                   {"TOLVEX_LOG", "/var/log/t.log"},
                                   {"TOLVEX_MAX_NAMES", "20"},
                                   {"TOLVEX_WAIT_NOTICE_SECONDS", "5"},
                                   {"TOLVEX_NO_REUSE", "1"},
                                   {"TOLVEX_REUSE_MB", "0"},
                                   {"TOLVEX_LINUX_MAILER", "1"},
                                   {"TOLVEX_DRIVE_C", "/srv/bbs/c"},
                                   {"TOLVEX_DRIVE_D", "/srv/bbs/d"},
                               }));
  EXPECT_EQ(config.settings.front().place.line, 1u);
  EXPECT_EQ(Variables(ReadConfigurationText("mailer = \"fd\"\nreuse = true\ntask = \"B\"\n", "t.toml")),
            (std::map<std::string, std::string>{
                {"TOLVEX_LINUX_MAILER", "0"}, {"TOLVEX_NO_REUSE", "0"}, {"TASK", "B"}}));
  EXPECT_TRUE(ReadConfigurationText("# nothing but a comment\n", "t.toml").settings.empty());
}

TEST(ConfigurationTest, AFaultSaysWhereAndWhat) {
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"fd = \"C:\\\\FD\"\nfdd = \"x\"\n",
       "2:1: unknown key \"fdd\" (the top level knows drives, fd, log, mailer, max_names, ra, reuse, reuse_mb, task, "
       "wait_notice_seconds)"},
      {"zz = 1\naa = 2\n", "1:1: unknown key \"zz\" (the top level knows drives, fd, log, mailer, max_names, ra, "
                           "reuse, reuse_mb, task, wait_notice_seconds)"},
      {"[srif]\naka = \"2:280/5\"\n",
       "1:2: unknown key \"srif\" (the top level knows drives, fd, log, mailer, max_names, ra, reuse, reuse_mb, task, "
       "wait_notice_seconds)"},
      {"max_names = \"ten\"\n", "1:13: \"max_names\" must be an integer, not a string"},
      {"max_names = 0\n", "1:13: \"max_names\" must be from 1 to 2147483647, not 0"},
      {"reuse = \"no\"\n", "1:9: \"reuse\" must be true or false, not a string"},
      {"fd = 3\n", "1:6: \"fd\" must be a string, not an integer"},
      {"task = 1.5\n", "1:8: \"task\" must be a string or an integer, not a floating-point number"},
      {"task = -1\n", "1:8: \"task\" must not be negative"},
      {"mailer = \"binkp\"\n", "1:10: \"mailer\" must be \"fd\" or \"binkd\", not \"binkp\""},
      {"drives = \"/srv\"\n", "1:10: \"drives\" must be a table, not a string"},
      {"[drives]\nCC = \"/srv/bbs/c\"\n", "2:6: \"drives.CC\": not a drive letter (A to Z)"},
      {"[drives]\nC = \"/a\"\nc = \"/b\"\n", "3:5: \"drives.c\": drive C: is mapped twice"},
      {"[drives]\nC = 3\n", "2:5: \"drives.C\" must be a string, not an integer"},
      {"[drives]\nC = \"\"\n", "2:5: \"drives.C\": names no host folder"},
      {"fd = \"C:\\u0007FD\"\n", "1:6: \"fd\" must not hold control characters"},
      {"fd = \n", "1:6: Error while parsing key-value pair: expected value, saw '\\n'"},
      {"fd = \"a\"\nfd = \"b\"\n", "2:6: Error while parsing key-value pair: cannot redefine existing string 'fd'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FaultOf(c.text), c.fault);
  }
}

TEST(ConfigurationTest, TheFileIsNamedByTheOptionElseTheVariable) {
  testing::TempDir dir;
  const std::string good = dir.Path("good.toml");
  const std::string bad = dir.Path("bad.toml");
  dir.Write("good.toml", "fd = \"C:\\\\FD\"\n");
  dir.Write("bad.toml", "\n\nnope = 1\n");
  std::string fault;

  ::unsetenv(kConfigVariable);
  EXPECT_FALSE(LoadConfiguration(std::nullopt, &fault));
  EXPECT_EQ(fault, "");

  ::setenv(kConfigVariable, bad.c_str(), 1);
  std::optional<Configuration> config = LoadConfiguration(good, &fault);  // the option wins
  ASSERT_TRUE(config) << fault;
  EXPECT_EQ(config->origin, "--config");
  EXPECT_FALSE(LoadConfiguration(std::nullopt, &fault));
  EXPECT_EQ(fault.substr(0, bad.size() + 10), bad + ":3:1: unkn");

  fault.clear();
  EXPECT_FALSE(LoadConfiguration(dir.Path("missing.toml"), &fault));
  EXPECT_EQ(fault, dir.Path("missing.toml") + ":1:1: cannot be read (named by --config): No such file or directory");
  fault.clear();
  EXPECT_FALSE(LoadConfiguration(dir.Path(""), &fault));
  EXPECT_EQ(fault, dir.Path("") + ":1:1: cannot be read (named by --config): Is a directory");
  ::unsetenv(kConfigVariable);
}

// The file only fills what the environment leaves unset or empty.
TEST(ConfigurationTest, TheEnvironmentWins) {
  ::setenv("TOLVEX_TEST_SET", "from the environment", 1);
  ::setenv("TOLVEX_TEST_EMPTY", "", 1);
  ::unsetenv("TOLVEX_TEST_UNSET");
  Configuration config;
  config.path = "t.toml";
  for (const char* variable : {"TOLVEX_TEST_SET", "TOLVEX_TEST_EMPTY", "TOLVEX_TEST_UNSET"}) {
    config.settings.push_back({"k", variable, "from the file", {1, 1}});
  }
  SetLoadedConfiguration(config);
  ApplyConfiguration(config);
  EXPECT_STREQ(std::getenv("TOLVEX_TEST_SET"), "from the environment");
  EXPECT_STREQ(std::getenv("TOLVEX_TEST_EMPTY"), "from the file");
  EXPECT_STREQ(std::getenv("TOLVEX_TEST_UNSET"), "from the file");
  EXPECT_EQ(OriginOf("TOLVEX_TEST_SET").source, SettingSource::kEnvironment);
  EXPECT_NE(OriginOf("TOLVEX_TEST_SET").from_file, nullptr);
  EXPECT_EQ(OriginOf("TOLVEX_TEST_UNSET").source, SettingSource::kFile);
  EXPECT_EQ(OriginOf("TOLVEX_TEST_NOWHERE").source, SettingSource::kNone);
  SetLoadedConfiguration(std::nullopt);
}

// The example that ships reads without a fault and sets every key there is.
TEST(ConfigurationTest, TheExampleFileHasEveryKey) {
  std::ifstream in(std::string(TOLVEX_SOURCE_DIR) + "/examples/tolvex.toml");
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty());
  Configuration config = ReadConfigurationText(text.str(), "examples/tolvex.toml");
  std::set<std::string> keys;
  for (const ConfigSetting& setting : config.settings) keys.insert(setting.key.substr(0, setting.key.find('.')));
  for (const ConfigKey& key : BoardConfigKeys()) EXPECT_TRUE(keys.count(key.key)) << key.key;
  EXPECT_EQ(Variables(config).at("TOLVEX_LINUX_MAILER"), "1");
}

}  // namespace
}  // namespace tolvex
