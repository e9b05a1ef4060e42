#pragma once
// The options that never start a run. Only argument 1 is looked at, so a level such as
// -5 still runs, and "--help --version" is a call for help.

#include <optional>
#include <string>
#include <vector>

namespace tolvex {

enum class CommandOption {
  kRun,      // not an option: the arguments of a run
  kHelp,     // --help or -h: the usage screen, status 0
  kVersion,  // --version: the program's title, status 0
  kUnknown,  // any other argument 1 that begins with "--": the usage screen, status 1
};

// args without the program name.
CommandOption CommandOptionOf(const std::vector<std::string>& args);

// Answers an option on the console and gives the exit status; none for kRun. Touches no
// file.
std::optional<int> AnswerCommandOption(const std::vector<std::string>& args);

}  // namespace tolvex
