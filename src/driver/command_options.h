#pragma once
// The leading options, before the arguments of a run: --config FILE, --check, --srif FILE, and the
// options that never start a run (--help, --version). They are taken while arguments
// begin with "--" (or are -h); the first other argument, or one after "--", begins the
// run's arguments, so a level such as -5 still runs, and "--help --version" is a call
// for help.

#include <optional>
#include <string>
#include <vector>

namespace tolvex {

enum class CommandOption {
  kRun,      // the arguments of a run (or of --check)
  kHelp,     // --help or -h: the usage screen, status 0
  kVersion,  // --version: the program's title, status 0
  kUnknown,  // an option not known, or one without its value: the usage screen, status 1
};

struct LeadingOptions {
  CommandOption option = CommandOption::kRun;
  std::optional<std::string> config;  // --config FILE (or --config=FILE)
  bool check = false;                 // --check
  std::optional<std::string> srif;    // --srif FILE: a session request (with --check: its settings checked)
  std::string fault;                  // for kUnknown: what is wrong, one line
  std::vector<std::string> arguments; // the run's, after the options
};

// args without the program name.
LeadingOptions ParseLeadingOptions(const std::vector<std::string>& args);
CommandOption CommandOptionOf(const std::vector<std::string>& args);

// Answers an option that never starts a run on the console (and for kUnknown, its one
// stderr line), and gives the exit status; none for kRun. Touches no file.
std::optional<int> AnswerCommandOption(const LeadingOptions& options);

}  // namespace tolvex
