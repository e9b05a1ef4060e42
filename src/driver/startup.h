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
  std::int32_t DefaultSecurity = 0;
  bool CommercialMailer = false;
  Text255 TaskSuffix = "0";
  Text255 NetmailArgument;  // argument 3, empty when there is none
  bool LinuxMailer = false;   // TOLVEX_LINUX_MAILER=1
  std::uint32_t MsgIdSeed = 0;  // of the run's start time and process ID
};

// Set to 1 when the board's mail leaves through a Linux tosser and mailer.
inline constexpr const char* kLinuxMailerVariable = "TOLVEX_LINUX_MAILER";
const RunSettings& Settings();
void SetSettingsForTest(const RunSettings& settings);

// Settles the run-wide values from the arguments (without the program name), TASK and
// TOLVEX_LINUX_MAILER, and the MSGID seed from the clock and the process ID.
RunSettings SettleRunSettings(const std::vector<std::string>& args);

// Says on stderr when argument 1 is not a number or argument 2 is neither Y nor N; their
// meaning stays (level 0, not the commercial edition).
void WarnAboutArguments(const std::vector<std::string>& args);

// The usage screen, in the colours the screen had at start-up.
void ShowUsage();

// The whole run; the result is the exit status.
int RunTolvex(int argc, char** argv);

}  // namespace tolvex
