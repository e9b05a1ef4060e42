#include "driver/command_options.h"

#include "common/diagnostics.h"
#include "common/program_version.h"
#include "common/write_fully.h"
#include "console/status_console.h"
#include "driver/startup.h"

namespace tolvex {
namespace {

// What --help says beyond the classic usage screen: the options and where the settings live,
// so a sysop who never read the manual still finds --check and the configuration file.
constexpr std::string_view kOptionsHelp =
    "Options, given before the arguments above:\n"
    "  --config FILE  read the settings from FILE (else $TOLVEX_CONFIG); every key is in\n"
    "                 /usr/share/doc/tolvex/examples/tolvex.toml, an environment variable wins\n"
    "  --check        check the set-up: every file a run would touch, ok, warn or FAIL;\n"
    "                 writes nothing, status 1 when something failed\n"
    "  --srif FILE    answer a binkd session request (binkd.conf: exec \"tolvex --srif *S\" *.req)\n"
    "  --help, --version\n"
    "On a Linux board (binkd, a Linux tosser) set mailer = \"binkd\", or the attached files\n"
    "are named by DOS paths that only a mailer in DOS can open. See man tolvex.\n";

}  // namespace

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
      WriteFully(1, kOptionsHelp.data(), kOptionsHelp.size());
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
