/*
 * Turns the text of a TOML file into a Configuration and lets its values fill in for environment
 * variables. LoadConfiguration picks and reads the file, ReadConfigurationText parses it and hands
 * each table to its own reading function, and a ConfigFault thrown at any depth ends the reading
 * and becomes one line of text. ApplyConfiguration then offers the settings to the environment and
 * notes in g_filled which were taken. OriginOf combines that note with g_loaded, so its answer is
 * complete only after both ApplyConfiguration and SetLoadedConfiguration have run.
 */
#include "driver/configuration.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

#include "common/diagnostics.h"
#include "platform/environment.h"
#include "platform/whole_file.h"

namespace tolvex {
namespace {

// A configuration file is a page of settings; anything this large is the wrong file.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

std::optional<Configuration> g_loaded;
std::set<std::string> g_filled;  // variables the file gave their value in this run

// An absent key adds no setting, so its variable is left as the environment has it. The key must
// belong to the table passed, since the setting's place is looked up there.
void Add(Configuration& config, ConfigTable& table, const char* key, const char* variable,
         const std::optional<std::string>& value) {
  if (!value) return;
  config.settings.push_back({key, variable, *value, table.PlaceOf(key)});
}

// The top level: one key per variable of the board.
void ReadBoardKeys(ConfigTable& top, Configuration& config) {
  // Settings are appended in the order of these calls, and the first fault met in this order is
  // the one reported.
  Add(config, top, "fd", "FD", top.Text("fd"));
  Add(config, top, "ra", "RA", top.Text("ra"));
  Add(config, top, "task", "TASK", top.TextOrInteger("task"));
  Add(config, top, "log", "TOLVEX_LOG", top.Text("log"));
  std::optional<std::int64_t> max_names = top.Integer("max_names", 1, kMaxInt32);
  if (max_names) Add(config, top, "max_names", "TOLVEX_MAX_NAMES", std::to_string(*max_names));
  std::optional<std::int64_t> notice = top.Integer("wait_notice_seconds", 1, kMaxInt32);
  if (notice) Add(config, top, "wait_notice_seconds", "TOLVEX_WAIT_NOTICE_SECONDS", std::to_string(*notice));
  std::optional<bool> reuse = top.Boolean("reuse");
  // The variable has the opposite sense of the key: reuse = true is stored as "0", reuse = false
  // as "1".
  if (reuse) Add(config, top, "reuse", "TOLVEX_NO_REUSE", *reuse ? "0" : "1");
  std::optional<std::int64_t> reuse_mb = top.Integer("reuse_mb", 0, 1024 * 1024);
  if (reuse_mb) Add(config, top, "reuse_mb", "TOLVEX_REUSE_MB", std::to_string(*reuse_mb));
  std::optional<std::string> mailer = top.Choice("mailer", {"fd", "binkd"});
  if (mailer) Add(config, top, "mailer", "TOLVEX_LINUX_MAILER", *mailer == "binkd" ? "1" : "0");
}

// [drives]: a drive letter = the host folder it stands for.
void ReadDrives(ConfigTable& drives, Configuration& config) {
  std::set<char> seen;
  drives.EachKey([&](const std::string& key, const toml::node& value) {
    const bool letter = key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'));
    if (!letter) drives.Fault(key, "not a drive letter (A to Z)");
    // Clearing bit 0x20 makes an ASCII letter a capital: 'c' (0x63) becomes 'C' (0x43). It holds
    // only for letters, so the check above must come first.
    const char drive = static_cast<char>(key[0] & ~0x20);
    // Compared after capitalising, so "c" and "C" in one table count as the same drive.
    if (!seen.insert(drive).second) drives.Fault(key, std::string("drive ") + drive + ": is mapped twice");
    // The visitor gets the raw node, but reading through Text() checks the type and declares the
    // key, which Finish() relies on. The key is known to exist here, so the optional holds a
    // value.
    std::optional<std::string> folder = drives.Text(key);
    if (folder->empty()) drives.Fault(key, "names no host folder");
    (void)value;
    const std::string variable = std::string("TOLVEX_DRIVE_") + drive;
    config.settings.push_back({"drives." + std::string(1, drive), variable, *folder, drives.PlaceOf(key)});
  });
}

// [srif] and its [[srif.link]] entries: the settings of session requests.
void ReadSrif(ConfigTable& table, SrifSettings& srif) {
  // Levels may be negative. The bounds given to Integer() are what keep the narrowing casts below
  // from losing anything.
  constexpr std::int64_t kMinInt32 = std::numeric_limits<std::int32_t>::min();
  if (auto aka = table.Text("aka")) srif.Aka = *aka;
  if (auto spool = table.Text("spool")) srif.Spool = *spool;
  if (auto level = table.Integer("protected_level", kMinInt32, kMaxInt32)) srif.ProtectedLevel = static_cast<std::int32_t>(*level);
  if (auto level = table.Integer("unprotected_level", kMinInt32, kMaxInt32)) {
    srif.UnprotectedLevel = static_cast<std::int32_t>(*level);
  }
  if (auto most = table.Integer("max_matches", 1, kMaxInt32)) srif.MaxMatches = static_cast<std::int32_t>(*most);
  if (auto most = table.Integer("max_files", 1, kMaxInt32)) srif.MaxFiles = static_cast<std::int32_t>(*most);
  if (auto most = table.Integer("max_bytes", 1, std::numeric_limits<std::int64_t>::max())) srif.MaxBytes = *most;
  if (auto seconds = table.Integer("deadline_seconds", 1, 3600)) srif.DeadlineSeconds = static_cast<std::int32_t>(*seconds);
  if (auto notice = table.Boolean("failure_notice")) srif.FailureNotice = *notice;
  if (auto magic = table.Text("files_magic")) {
    if (magic->empty() || magic->find_first_of("/\\: \t*?") != std::string::npos) {
      table.Fault("files_magic", "must be a plain file name (no path, blank or wildcard)");
    }
    srif.FilesMagic = *magic;
  }
  for (ConfigTable& link : table.Tables("link")) {
    SrifLink read;
    if (auto address = link.Text("address")) read.Address = *address;
    if (auto user = link.Text("user")) read.User = *user;
    // A missing key and an empty text both leave the field empty, so one test covers both.
    if (read.Address.empty()) link.Fault("address", "a link needs its address (\"2:280/12\", \"2:280/12.*\", \"2:*\")");
    if (read.User.empty()) link.Fault("user", "a link needs the USERS.BBS name of its user");
    link.Finish();
    srif.Links.push_back(std::move(read));
  }
}

std::string FaultLine(const std::string& path, ConfigPlace place, const std::string& what) {
  ConfigPlace shown = place.line == 0 ? ConfigPlace{1, 1} : place;
  return EscapeRemoteText(path, Backslashes::kKept) + ":" + std::to_string(shown.line) + ":" +
         std::to_string(shown.column) + ": " + what;
}

}  // namespace

// A list for display and lookup; ReadBoardKeys does not consult it, so a new key has to be added
// in both places. The "drives" entry holds a pattern, not the name of a real variable.
const std::vector<ConfigKey>& BoardConfigKeys() {
  static const std::vector<ConfigKey> keys = {
      {"fd", "FD"},
      {"ra", "RA"},
      {"task", "TASK"},
      {"drives", "TOLVEX_DRIVE_*"},
      {"log", "TOLVEX_LOG"},
      {"max_names", "TOLVEX_MAX_NAMES"},
      {"wait_notice_seconds", "TOLVEX_WAIT_NOTICE_SECONDS"},
      {"reuse", "TOLVEX_NO_REUSE"},
      {"reuse_mb", "TOLVEX_REUSE_MB"},
      {"mailer", "TOLVEX_LINUX_MAILER"},
  };
  return keys;
}

Configuration ReadConfigurationText(std::string_view text, const std::string& path) {
  toml::table parsed = ParseConfigText(text, path);
  Configuration config;
  config.path = path;
  ConfigTable top(parsed, "");
  ReadBoardKeys(top, config);
  if (std::optional<ConfigTable> drives = top.Table("drives")) {
    ReadDrives(*drives, config);
    drives->Finish();
  }
  if (std::optional<ConfigTable> srif = top.Table("srif")) {
    ReadSrif(*srif, config.srif);
    srif->Finish();
    config.has_srif = true;
  }
  // Must come after the Table() calls: they declare "drives" and "srif", which would otherwise be
  // reported as unknown keys.
  top.Finish();
  return config;
}

// An empty result has two meanings: when no file is named *fault is left untouched, and on an
// error it is filled. A caller should pass an empty string to tell them apart.
std::optional<Configuration> LoadConfiguration(const std::optional<std::string>& config_option,
                                               std::string* fault) {
  // A given --config wins even when its text is empty; that is reported below instead of falling
  // back to the variable.
  std::string path = config_option.value_or(platform::EnvironmentValue(kConfigVariable));
  const char* origin = config_option ? "--config" : kConfigVariable;
  if (path.empty()) {
    if (!config_option) return std::nullopt;
    *fault = FaultLine("--config", {}, "no file name given");
    return std::nullopt;
  }
  std::string text;
  if (int error = platform::ReadWholeFile(path, kMaxConfigBytes, &text)) {
    std::string why = error == EFBIG ? "more than 1 MB: not a configuration file" : std::strerror(error);
    *fault = FaultLine(path, {}, std::string("cannot be read (named by ") + origin + "): " + why);
    return std::nullopt;
  }
  try {
    Configuration config = ReadConfigurationText(text, path);
    config.origin = origin;
    return config;
  } catch (const ConfigFault& error) {
    *fault = FaultLine(path, error.place(), error.what());
    return std::nullopt;
  }
}

void ApplyConfiguration(const Configuration& config) {
  for (const ConfigSetting& setting : config.settings) {
    // A variable that keeps its own value is not noted, which is how OriginOf tells the two
    // sources apart.
    if (platform::SetEnvironmentValueIfUnset(setting.variable.c_str(), setting.value)) {
      g_filled.insert(setting.variable);
    }
  }
}

const std::optional<Configuration>& LoadedConfiguration() { return g_loaded; }
// Replacing the configuration invalidates every from_file pointer OriginOf has handed out, as they
// point into its settings.
void SetLoadedConfiguration(std::optional<Configuration> config) { g_loaded = std::move(config); }

SettingOrigin OriginOf(const std::string& variable) {
  SettingOrigin origin;
  origin.value = platform::EnvironmentValue(variable.c_str());
  if (g_loaded) {
    for (const ConfigSetting& setting : g_loaded->settings) {
      if (setting.variable == variable) origin.from_file = &setting;
    }
  }
  // An empty value counts as no source, though from_file may already be set.
  if (origin.value.empty()) return origin;
  origin.source = g_filled.count(variable) ? SettingSource::kFile : SettingSource::kEnvironment;
  return origin;
}

}  // namespace tolvex
