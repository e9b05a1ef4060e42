#pragma once
// The program's entry: the command line, the run-wide values, and the hand-over to the
// mailer paths and the scan.

#include <cstdint>
#include <string>
#include <vector>

#include "common/bounded_text.h"

namespace tolvex {

// The run-wide values, set once at start-up and only read afterwards.
struct RunSettings {
  std::int32_t default_security = 0;  // DefaultSecurity
  bool commercial_mailer = false;     // CommercialMailer
  Text255 task_suffix = "0";          // TaskSuffix
  std::string netmail_argument;       // argument 3, empty when there is none
};
const RunSettings& Settings();
RunSettings& MutableSettingsForTest();

// Settles the run-wide values from the arguments (argv[0] is the program) and TASK.
RunSettings SettleRunSettings(const std::vector<std::string>& args);

int RunTolvex(int argc, char** argv);

}  // namespace tolvex
