#include "driver/command_options.h"

#include "common/diagnostics.h"
#include "common/program_version.h"
#include "console/status_console.h"
#include "driver/startup.h"

namespace tolvex {

LeadingOptions ParseLeadingOptions(const std::vector<std::string>& args) {
  LeadingOptions options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.option = CommandOption::kHelp;
      return options;
    }
    if (arg == "--version") {
      options.option = CommandOption::kVersion;
      return options;
    }
    if (arg == "--") {
      ++i;
      break;
    }
    if (!arg.starts_with("--")) break;
    if (arg == "--check") {
      options.check = true;
    } else if (arg.starts_with("--srif=")) {
      options.srif = arg.substr(7);
    } else if (arg == "--srif") {
      if (i + 1 == args.size()) {
        options.option = CommandOption::kUnknown;
        options.fault = "--srif needs the SRIF file's name after it (binkd: exec \"tolvex --srif *S\" *.req)";
        return options;
      }
      options.srif = args[++i];
    } else if (arg.starts_with("--config=")) {
      options.config = arg.substr(9);
    } else if (arg == "--config") {
      if (i + 1 == args.size()) {
        options.option = CommandOption::kUnknown;
        options.fault = "--config needs the configuration file's name after it";
        return options;
      }
      options.config = args[++i];
    } else {
      options.option = CommandOption::kUnknown;
      options.fault = "unknown option " + EscapeRemoteText(arg, Backslashes::kKept) +
                      " (the options are --config FILE, --check, --srif FILE, --help and --version)";
      return options;
    }
  }
  options.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return options;
}

CommandOption CommandOptionOf(const std::vector<std::string>& args) { return ParseLeadingOptions(args).option; }

std::optional<int> AnswerCommandOption(const LeadingOptions& options) {
  switch (options.option) {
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
      WarnLine(options.fault);
      return 1;
  }
  return std::nullopt;
}

}  // namespace tolvex
