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

// Drops order and place, so a test can compare the whole set at once: a variable too many fails it
// just like a missing one. Should a variable occur twice, the later value stays.
std::map<std::string, std::string> Variables(const Configuration& config) {
  std::map<std::string, std::string> variables;
  for (const ConfigSetting& setting : config.settings) variables[setting.variable] = setting.value;
  return variables;
}

// The fault line of a text, as LoadConfiguration gives it for a file of that name.
std::string FaultOf(const std::string& text) {
  // Gives "line:column: message", or an empty text when the reading throws nothing. The file name
  // is not in it; LoadConfiguration puts the path in front.
  try {
    ReadConfigurationText(text, "t.toml");
  } catch (const ConfigFault& fault) {
    return std::to_string(fault.place().line) + ":" + std::to_string(fault.place().column) + ": " + fault.what();
  }
  return "";
}

// Values arrive as text whatever their TOML type: task = 7 gives "7". Two keys change their form
// on the way: reuse is turned round, so false gives TOLVEX_NO_REUSE "1", and mailer becomes "1"
// for binkd and "0" for fd. A drive letter may be lower case; d sets TOLVEX_DRIVE_D.
TEST(ConfigurationTest, EveryKeyGivesItsVariable) {
  Configuration config = ReadConfigurationText(
      "fd = 'C:\\FD\\'\nra = \"C:\\\\RA\"\ntask = 7\nlog = \"/var/log/t.log\"\nmax_names = 20\n"
      "wait_notice_seconds = 5\nreuse = false\nreuse_mb = 0\nmailer = \"binkd\"\n"
      "[drives]\nC = \"/srv/bbs/c\"\nd = \"/srv/bbs/d\"\n",
      "t.toml");
  // fd is a TOML literal string, in which backslashes stand for themselves, and ra is a basic
  // string, in which they are doubled. Both lose a level to C++ first. The backslash at the end of
  // fd is kept.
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
  // Each setting carries its place in the text, and fd stands on the first line.
  EXPECT_EQ(config.settings.front().place.line, 1u);
  // Keys that are not given produce no setting, so defaults do not appear here as variables. task
  // also takes a letter.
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
       "2:1: unknown key \"fdd\" (the top level knows drives, fd, log, mailer, max_names, ra, reuse, reuse_mb, srif, "
       "task, wait_notice_seconds)"},
      {"zz = 1\naa = 2\n", "1:1: unknown key \"zz\" (the top level knows drives, fd, log, mailer, max_names, ra, "
                           "reuse, reuse_mb, srif, task, wait_notice_seconds)"},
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
      // Beyond ASCII, Debian's toml++ 3.3 is not to be trusted: refused, with its place.
      {"# ok\nfd = \"C:\\\\M\xC3\xBCLLER\"\n",
       "2:12: a byte that is not ASCII (0xC3): the file is read as ASCII only, comments included"},
      {"\xcc\xaa", "1:1: a byte that is not ASCII (0xCC): the file is read as ASCII only, comments included"},
      {"fd = \"a\"\nfd = \"b\"\n", "2:6: Error while parsing key-value pair: cannot redefine existing string 'fd'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The whole message is compared, so a new top-level key also changes the lists of known keys
    // above.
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
  // With neither option nor variable there is no configuration and no fault. The empty fault text
  // is what tells this apart from a file that could not be used.
  EXPECT_FALSE(LoadConfiguration(std::nullopt, &fault));
  EXPECT_EQ(fault, "");

  ::setenv(kConfigVariable, bad.c_str(), 1);
  // The variable names a file with a fault at this moment, so a clean result shows that the
  // option's file was read instead.
  std::optional<Configuration> config = LoadConfiguration(good, &fault);  // the option wins
  ASSERT_TRUE(config) << fault;
  EXPECT_EQ(config->origin, "--config");
  EXPECT_FALSE(LoadConfiguration(std::nullopt, &fault));
  EXPECT_EQ(fault.substr(0, bad.size() + 10), bad + ":3:1: unkn");

  // The text still holds the fault of the load before, so it is emptied to let the next check see
  // a new one.
  fault.clear();
  EXPECT_FALSE(LoadConfiguration(dir.Path("missing.toml"), &fault));
  // A file that cannot be read has no place of its own and is reported at 1:1, with the way it was
  // named and the system's reason.
  EXPECT_EQ(fault, dir.Path("missing.toml") + ":1:1: cannot be read (named by --config): No such file or directory");
  fault.clear();
  // An empty name gives the folder itself, which exists but cannot be read as a file.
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
  // OriginOf takes no configuration as an argument, so it has to be told of this one before it is
  // asked below.
  SetLoadedConfiguration(config);
  ApplyConfiguration(config);
  EXPECT_STREQ(std::getenv("TOLVEX_TEST_SET"), "from the environment");
  // An empty variable counts as not set, so the file's value replaces it.
  EXPECT_STREQ(std::getenv("TOLVEX_TEST_EMPTY"), "from the file");
  EXPECT_STREQ(std::getenv("TOLVEX_TEST_UNSET"), "from the file");
  EXPECT_EQ(OriginOf("TOLVEX_TEST_SET").source, SettingSource::kEnvironment);
  // The environment won, yet the file's setting for the same variable can still be reached.
  EXPECT_NE(OriginOf("TOLVEX_TEST_SET").from_file, nullptr);
  // By now ApplyConfiguration has put this variable into the environment too, but its origin must
  // still be the file.
  EXPECT_EQ(OriginOf("TOLVEX_TEST_UNSET").source, SettingSource::kFile);
  EXPECT_EQ(OriginOf("TOLVEX_TEST_NOWHERE").source, SettingSource::kNone);
  // The loaded configuration outlives this test, so it is taken away again for those that follow.
  SetLoadedConfiguration(std::nullopt);
}

// The example that ships reads without a fault and sets every key there is.
TEST(ConfigurationTest, TheExampleFileHasEveryKey) {
  std::ifstream in(std::string(TOLVEX_SOURCE_DIR) + "/examples/tolvex.toml");
  std::stringstream text;
  text << in.rdbuf();
  // A file that did not open leaves the text empty. That would read as a configuration without
  // settings and hide the real cause behind a list of missing keys.
  ASSERT_FALSE(text.str().empty());
  Configuration config = ReadConfigurationText(text.str(), "examples/tolvex.toml");
  std::set<std::string> keys;
  // Cuts a key at its first dot, so "drives.C" counts as "drives". A key without a dot is kept
  // whole, since find then gives npos.
  for (const ConfigSetting& setting : config.settings) keys.insert(setting.key.substr(0, setting.key.find('.')));
  for (const ConfigKey& key : BoardConfigKeys()) EXPECT_TRUE(keys.count(key.key)) << key.key;
  EXPECT_EQ(Variables(config).at("TOLVEX_LINUX_MAILER"), "1");
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

// [srif]: the session requests' settings, their defaults, and the faults of the table.
TEST(ConfigurationTest, TheSrifTableAndItsLinks) {
  // A text without [srif] leaves has_srif false, but the settings still hold usable defaults.
  // MaxBytes is 50 MiB, 52428800 bytes.
  Configuration none = ReadConfigurationText("fd = \"C:\\\\FD\"\n", "t.toml");
  EXPECT_FALSE(none.has_srif);
  EXPECT_EQ(none.srif.MaxMatches, 20);
  EXPECT_EQ(none.srif.MaxFiles, 50);
  EXPECT_EQ(none.srif.MaxBytes, 50LL * 1024 * 1024);
  EXPECT_EQ(none.srif.DeadlineSeconds, 20);
  EXPECT_EQ(none.srif.ProtectedLevel, 0);
  EXPECT_EQ(none.srif.UnprotectedLevel, 0);
  EXPECT_TRUE(none.srif.FailureNotice);
  EXPECT_EQ(none.srif.FilesMagic, "FILES");

  // The limits, levels, notice and magic name all differ from the defaults checked above, so a key
  // that was read but not stored would show.
  Configuration all = ReadConfigurationText(
      "[srif]\naka = \"2:280/5\"\nspool = \"/srv/bbs/spool\"\nprotected_level = 50\nunprotected_level = 5\n"
      "max_matches = 3\nmax_files = 4\nmax_bytes = 1000\ndeadline_seconds = 9\nfailure_notice = false\n"
      "files_magic = \"ALLFILES\"\n"
      "[[srif.link]]\naddress = \"2:280/12.*\"\nuser = \"Kees Bakker\"\n"
      "[[srif.link]]\naddress = \"2:*\"\nuser = \"Guest\"\n",
      "t.toml");
  EXPECT_TRUE(all.has_srif);
  EXPECT_TRUE(all.settings.empty());  // no variable stands for them
  EXPECT_EQ(all.srif.Aka, "2:280/5");
  EXPECT_EQ(all.srif.Spool, "/srv/bbs/spool");
  EXPECT_EQ(all.srif.ProtectedLevel, 50);
  EXPECT_EQ(all.srif.UnprotectedLevel, 5);
  EXPECT_EQ(all.srif.MaxMatches, 3);
  EXPECT_EQ(all.srif.MaxFiles, 4);
  EXPECT_EQ(all.srif.MaxBytes, 1000);
  EXPECT_EQ(all.srif.DeadlineSeconds, 9);
  EXPECT_FALSE(all.srif.FailureNotice);
  EXPECT_EQ(all.srif.FilesMagic, "ALLFILES");
  // Stops the test here if the count is wrong, because the lines below index into the list. The
  // links keep the order of the file.
  ASSERT_EQ(all.srif.Links.size(), 2u);
  EXPECT_EQ(all.srif.Links[0].Address, "2:280/12.*");
  EXPECT_EQ(all.srif.Links[0].User, "Kees Bakker");
  EXPECT_EQ(all.srif.Links[1].User, "Guest");

  // Messages count links from 1, so "srif.link[1]" is Links[0].
  const struct {
    const char* text;
    const char* fault;
  } faults[] = {
      {"[srif]\nakka = \"2:280/5\"\n", "2:1: unknown key \"srif.akka\""},
      {"[srif]\nmax_files = 0\n", "2:13: \"srif.max_files\" must be from 1 to 2147483647, not 0"},
      {"[srif]\nfailure_notice = 1\n", "2:18: \"srif.failure_notice\" must be true or false, not an integer"},
      {"[srif]\nfiles_magic = \"../FILES\"\n", "2:15: \"srif.files_magic\": must be a plain file name"},
      {"[[srif.link]]\naddress = \"2:280/12\"\n", "\"srif.link[1].user\": a link needs the USERS.BBS name"},
      {"[[srif.link]]\naddress = \"2:280/12\"\nuser = \"Kees\"\nlevel = 5\n", "4:1: unknown key \"srif.link[1].level\""},
  };
  for (const auto& c : faults) {
    SCOPED_TRACE(c.text);
    std::string fault;
    try {
      ReadConfigurationText(c.text, "t.toml");
    } catch (const ConfigFault& error) {
      fault = std::to_string(error.place().line) + ":" + std::to_string(error.place().column) + ": " + error.what();
    }
    // Looks for a part of the message, so the expected texts can leave out the list of known keys
    // or, for the missing user, the place. If nothing is thrown, fault stays empty and the search
    // fails.
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

}  // namespace
}  // namespace tolvex
