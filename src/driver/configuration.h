#pragma once
// The configuration file: `tolvex --config FILE`, else the file TOLVEX_CONFIG names, else
// none. Every key of the board stands for one environment variable, and a variable that is
// set (not empty) wins over the file; the file's values are put into the process's
// environment where it has none, so every part of the program reads a setting one way.
//
// The keys of each table are declared in configuration.cpp, one reading function per
// table (ReadBoardKeys, ReadDrives); a new table gets a function of its own there and a
// member here.

#include <optional>
#include <string>
#include <vector>

#include "driver/config_reader.h"
#include "driver/srif_settings.h"

namespace tolvex {

// The sysexits status of a configuration error.
inline constexpr int kExitConfigError = 78;
inline constexpr const char* kConfigVariable = "TOLVEX_CONFIG";

// One variable a key of the file gives.
struct ConfigSetting {
  std::string key;       // "fd", "drives.C"
  std::string variable;  // "FD", "TOLVEX_DRIVE_C"
  std::string value;     // as the variable would hold it
  ConfigPlace place;
};

// Where a setting's value came from, for --check.
enum class SettingSource { kEnvironment, kFile, kNone };

struct Configuration {
  std::string path;    // the file's name as given; empty when there is none
  std::string origin;  // "--config" or "TOLVEX_CONFIG"
  std::vector<ConfigSetting> settings;  // in file order
  SrifSettings srif;                    // [srif], for session requests; the defaults when absent
  bool has_srif = false;                // the file has a [srif] table
};

// The keys of the top level and the variables they stand for, in the order the example
// file and --check give them. [drives] stands for TOLVEX_DRIVE_A to _Z.
struct ConfigKey {
  const char* key;
  const char* variable;
};
const std::vector<ConfigKey>& BoardConfigKeys();

// Reads and checks the file's text; throws the first ConfigFault.
Configuration ReadConfigurationText(std::string_view text, const std::string& path);

// The file named by --config (config_option, when given) or TOLVEX_CONFIG, read and
// checked. None when there is no file, or when it is at fault: *fault then holds the one
// line "FILE:LINE:COLUMN: what is wrong".
std::optional<Configuration> LoadConfiguration(const std::optional<std::string>& config_option,
                                               std::string* fault);

// Puts the file's values into the environment where the variable is unset or empty.
void ApplyConfiguration(const Configuration& config);

// The run's configuration as loaded and applied (none when there is no file).
const std::optional<Configuration>& LoadedConfiguration();
void SetLoadedConfiguration(std::optional<Configuration> config);

// Where the value of a variable comes from in this run: the environment (set by the
// sysop), the file, or nowhere. The value is what the program reads.
struct SettingOrigin {
  SettingSource source = SettingSource::kNone;
  std::string value;
  const ConfigSetting* from_file = nullptr;  // the file's setting, also when the environment won
};
SettingOrigin OriginOf(const std::string& variable);

}  // namespace tolvex
