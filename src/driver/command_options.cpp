/*
 * Sorts the arguments into a run or an option by the first one alone, and answers an option on the
 * console with an exit status. RunTolvex asks for that answer before it counts arguments, and goes
 * on only when no status comes back.
 */
#include "driver/command_options.h"

#include "common/program_version.h"
#include "console/status_console.h"
#include "driver/startup.h"

namespace tolvex {

CommandOption CommandOptionOf(const std::vector<std::string>& args) {
  if (args.empty()) return CommandOption::kRun;
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") return CommandOption::kHelp;
  if (first == "--version") return CommandOption::kVersion;
  // Must follow the tests above, since --help and --version begin with "--" too. A level such as
  // "-5" has a single dash and falls through to kRun.
  if (first.starts_with("--")) return CommandOption::kUnknown;
  return CommandOption::kRun;
}

std::optional<int> AnswerCommandOption(const std::vector<std::string>& args) {
  switch (CommandOptionOf(args)) {
    case CommandOption::kRun:
      return std::nullopt;
    case CommandOption::kHelp:
      ShowUsage();
      FinishConsole();
      return 0;
    case CommandOption::kVersion:
      WriteText(kProgramTitle);
      EndLine();
      FinishConsole();
      return 0;
    case CommandOption::kUnknown:
      ShowUsage();
      FinishConsole();
      return 1;
  }
  return std::nullopt;
}

}  // namespace tolvex
