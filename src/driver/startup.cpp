/*
 * Starts the program and chooses its run: a session request, a command option answered at once, a
 * check of the board, or the netmail scan. The session request branches off before the console is
 * started; the other runs start it and register the hooks that finish it on a failure or a signal.
 * The scan needs its steps in order: configuration, settings from the arguments, mailer paths,
 * folder lock, then the scan itself. Exits that report on stderr finish the console first.
 */
#include "driver/startup.h"

#include <new>

#include "common/diagnostics.h"
#include "common/program_version.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "mailer/mailer_paths.h"
#include "common/write_fully.h"
#include "driver/command_options.h"
#include "driver/configuration.h"
#include "driver/board_check.h"
#include "driver/netmail_lock.h"
#include "driver/netmail_scan.h"
#include "driver/request_log_run.h"
#include "driver/session_request.h"
#include "console/status_console.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/interrupts.h"
#include "replies/msgid_serial.h"
#include "request/held_request.h"

namespace tolvex {
namespace {

// RunTolvex fills this only on the way to the netmail scan; a session request leaves it as it was
// built.
RunSettings g_settings;

// operator new calls its handler again until memory is found, so a handler that frees none must
// not return.
void OnHeapExhausted() { RuntimeError(kHeapOverflow, "out of heap memory"); }

}  // namespace

const RunSettings& Settings() { return g_settings; }
void SetSettingsForTest(const RunSettings& settings) { g_settings = settings; }

// The arguments go by position: level, Y or N, netmail path, as in "10 y /mail". Each is tested
// for separately because fewer may be given, and a second argument other than y or Y counts as N.
RunSettings SettleRunSettings(const std::vector<std::string>& args) {
  RunSettings settings;
  settings.CommercialMailer = args.size() > 1 && UpperCaseText(Text255::Cut(args[1])) == "Y";
  if (settings.CommercialMailer) {
    std::string task = platform::EnvironmentValue("TASK");
    if (!task.empty()) settings.TaskSuffix.Assign(task);  // as given: not trimmed, not upper-cased
  }
  // A text that is not a number gives level 0, without a word.
  if (!args.empty()) settings.DefaultSecurity = ParseNumber(Text255::Cut(args[0])).value;
  if (args.size() > 2) settings.NetmailArgument.Assign(args[2]);
  // Only the exact text "1" turns this on; "yes" or an unset variable leaves it off.
  settings.LinuxMailer = platform::EnvironmentValue(kLinuxMailerVariable) == "1";
  // The process id is passed beside the clock so that two runs in the same second do not start
  // from the same pair.
  settings.MsgIdSeed = MsgIdSeed(platform::CurrentUnixSeconds(), platform::ProcessId());
  return settings;
}

// Only warns and changes nothing. Its tests mirror those of SettleRunSettings, so a change to what
// is accepted there belongs here too.
void WarnAboutArguments(const std::vector<std::string>& args) {
  auto shown = [](const std::string& arg) { return "\"" + EscapeRemoteText(arg) + "\""; };
  auto is_yes_or_no = [](const std::string& arg) {
    std::string upper = UpperCaseText(Text255::Cut(arg)).Str();
    return upper == "Y" || upper == "N";
  };
  if (!args.empty() && !ParseNumber(Text255::Cut(args[0])).ok) {
    std::string text = "argument 1, " + shown(args[0]) + ", is not a number: callers who are not identified get level 0";
    // Catches swapped arguments: "tolvex N 10" is answered with the hint "tolvex 10 N".
    if (args.size() > 1 && is_yes_or_no(args[0]) && ParseNumber(Text255::Cut(args[1])).ok) {
      text += "; the level comes first (tolvex " + EscapeRemoteText(args[1]) + " " + EscapeRemoteText(args[0]) + ")";
    }
    WarnLine(text);
  }
  if (args.size() > 1 && !is_yes_or_no(args[1])) {
    WarnLine("argument 2, " + shown(args[1]) +
             ", is neither Y nor N: taken as N (the mailer is not FD's commercial edition)");
  }
}

void ShowUsage() {
  static const char* const kLines[] = {
      "RemoteAccess FDB F'Req Interface",
      "********************************",
      "",
      "TOLVEX should be called as follows:",
      "",
      "     TOLVEX <user access level to use> <Y> | <N> <path to netmail if non FD>",
      "",
      "Note: The FD and RA environment variables must have been set validly",
      "      for Tolvex to function correctly.",
      "      Y | N denotes FD Commercial.",
      "",
  };
  WriteBell();
  EndLine();
  for (const char* line : kLines) {
    WriteText(line);
    EndLine();
  }
}

namespace {

// `--srif FILE`: a session request, run for the mailer without the console. The
// configuration is read first, as for any run.
int RunSessionRequestOf(const LeadingOptions& options) {
  // The mailer that runs us owns standard output; the failure report goes to stderr.
  SetRuntimeErrorReportFd(2);
  // No hook is passed because this run has no console to finish.
  platform::InstallInterruptHandlers(nullptr);
  std::string fault;
  std::optional<Configuration> config = LoadConfiguration(options.config, &fault);
  if (!fault.empty()) {
    fault += "\n";
    WriteFully(2, fault.data(), fault.size());
    return kExitConfigError;
  }
  if (config) ApplyConfiguration(*config);
  // Copied before the next line moves the configuration away. A run without a configuration gets
  // the defaults.
  const SrifSettings settings = config ? config->srif : SrifSettings{};
  SetLoadedConfiguration(std::move(config));
  StartRequestLog({"--srif", *options.srif});
  return RunSessionRequest(*options.srif, settings);
}

}  // namespace

int RunTolvex(int argc, char** argv) {
  // Set before the argument vector below makes the first allocations here.
  std::set_new_handler(OnHeapExhausted);
  const LeadingOptions options = ParseLeadingOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options.option == CommandOption::kRun && options.srif && !options.check) return RunSessionRequestOf(options);
  StartConsole();
  SetRuntimeErrorHook(ConsoleEmergencyFinish);
  SetRuntimeErrorEndHook(PutBackHeldRequest);
  platform::InstallInterruptHandlers(ConsoleEmergencyFinish);
  platform::SetInterruptEndHook(PutBackHeldRequest);

  // Answered before the configuration is read, so a faulty one cannot keep these options from
  // working.
  if (std::optional<int> status = AnswerCommandOption(options)) return *status;
  // The configuration is read and checked before anything is touched.
  std::string fault;
  std::optional<Configuration> config = LoadConfiguration(options.config, &fault);
  // A check reports the fault through CheckBoard, while the branch below ends any other run with
  // it.
  if (!fault.empty() && options.check) {
    FinishConsole();
    return CheckBoard(options.arguments, nullptr, fault);
  }
  if (!fault.empty()) {
    FinishConsole();
    fault += "\n";
    WriteFully(2, fault.data(), fault.size());
    return kExitConfigError;
  }
  if (config) ApplyConfiguration(*config);
  // config is moved from here on; later code must go through LoadedConfiguration().
  SetLoadedConfiguration(std::move(config));
  const std::vector<std::string>& args = options.arguments;
  if (options.check) {
    FinishConsole();
    const SrifSettings srif = LoadedConfiguration() ? LoadedConfiguration()->srif : SrifSettings{};
    // Null tells CheckBoard that no --srif was given; otherwise it gets the table's values or the
    // defaults.
    return CheckBoard(args, options.srif ? &srif : nullptr);
  }
  // Tested after the check branch, so a check may come with fewer than two arguments.
  if (args.size() < 2) {
    ShowUsage();
    FinishConsole();
    WarnLine(args.empty() ? "no arguments: the level and Y or N are needed (tolvex 10 N)"
                          : "one argument: Y or N (whether the mailer is FD's commercial edition) is needed after "
                            "the level (tolvex 10 N)");
    return 1;
  }
  StartRequestLog(args);
  ClearScreen();
  g_settings = SettleRunSettings(args);
  WarnAboutArguments(args);
  SetForeground(11);
  WriteText(kProgramTitle);
  EndLine();
  EndLine();
  SetForeground(7);
  ResolveMailerPaths(g_settings.CommercialMailer, g_settings.NetmailArgument);
  // The folder is known only after ResolveMailerPaths, and the lock must be held before the scan
  // starts; a folder in use ends the run with no message scanned.
  if (std::optional<std::string> in_use = LockNetmailFolder(Paths().NetmailFolder)) {
    FinishConsole();  // the terminal put back first, so the line lands below the screen
    WarnLine(*in_use);
    return kExitFolderInUse;
  }
  ScanNetmail();
  // A signal that came after the last file operation is not lost: the run ends by it.
  platform::ExitIfInterrupted();
  FinishConsole();
  return 0;
}

}  // namespace tolvex
