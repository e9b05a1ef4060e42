/*
 * Sets up a CrashMail tosser in a home folder and runs its command-line programs there. The
 * constructor makes the working folders and writes crashmail.prefs, which each crashmail run is
 * then given, so those runs share the folders, log and dupe file it names. Mail comes in by two
 * ways: Toss builds a packet with crashwrite and tosses it from a folder of its own, while
 * TossInbound takes what lies in the inbound folder. Scan goes the other way and exports from the
 * netmail folder. All three wait for their programs and return an empty string or a description of
 * the failure.
 */
#include "e2e/crashmail_system.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/run_program.h"

namespace tolvex::testing {
namespace {

// An unset PATH counts as empty and finds nothing. Empty entries are skipped, so "/usr/bin::/bin"
// tries two folders and never the current one.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

void WriteText(const std::string& host_path, const std::string& text) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + host_path);
}

// Nothing is escaped, so the text must not hold a double quote of its own.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Empty when the program ended with status 0, else the command line and its output.
std::string Problem(const ProgramRun& run, const ProgramResult& result) {
  if (result.exit_status == 0) return "";
  std::string command = run.program;
  // The quotes only make the printed command readable; run.args holds the arguments without them.
  for (const std::string& arg : run.args) command += " " + Quoted(arg);
  return command + "\nended with status " + std::to_string(result.exit_status) +
         (result.timed_out ? " (timed out)" : "") + "\n" + result.out + result.err;
}

std::string Run(const std::string& program, std::vector<std::string> args) {
  ProgramRun run;
  run.program = program;
  run.args = std::move(args);
  run.timeout = std::chrono::seconds(30);
  return Problem(run, RunProgram(run));
}

}  // namespace

std::string CrashMailSystem::MissingPrograms() {
  std::string missing;
  for (const char* program : {"crashmail", "crashwrite"}) {
    // With both absent this gives "crashmail and crashwrite"; with one absent, just its name.
    if (!OnPath(program)) missing += std::string(missing.empty() ? "" : " and ") + program;
  }
  return missing;
}

CrashMailSystem::CrashMailSystem(std::string home, std::string netmail_folder, CrashMailOptions options)
    : home_(std::move(home)), netmail_folder_(std::move(netmail_folder)), options_(std::move(options)) {
  // Making these also makes the home folder, which WriteSettings needs for crashmail.prefs.
  for (const char* folder : {"inbound", "outbound", "temp", "create", "packets", "bad"}) {
    std::filesystem::create_directories(Home(folder));
  }
  WriteSettings();
}

std::string CrashMailSystem::Home(std::string_view relative) const { return home_ + "/" + std::string(relative); }

std::string CrashMailSystem::Outbound(std::string_view name) const {
  return Home("outbound/" + std::string(name));
}

std::string CrashMailSystem::SettingsText() const {
  std::ifstream in(Home("crashmail.prefs"), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keywords CrashMail insists on, absolute paths throughout (relative ones end up in
// the flow files), everything not routed elsewhere sent through an uplink, and a BAD area
// so that a message it cannot place is kept rather than lost.
void CrashMailSystem::WriteSettings() const {
  // Addresses in the settings carry a point number: "2:280/5" becomes "2:280/5.0", while
  // "2:280/12.3" stays as it is.
  const std::string aka = options_.aka.find('.') == std::string::npos ? options_.aka + ".0" : options_.aka;
  std::string text;
  text += "SYSOP \"Sysop\"\n";
  text += "LOGFILE " + Quoted(Home("crashmail.log")) + "\n";
  text += "LOGLEVEL 3\n";
  text += "DUPEFILE " + Quoted(Home("crashmail.dupes")) + " 200\n";
  text += "DEFAULTZONE " + std::to_string(options_.default_zone) + "\n";
  text += "INBOUND " + Quoted(Home("inbound")) + "\n";
  text += "OUTBOUND " + Quoted(Home("outbound")) + "\n";
  text += "TEMPDIR " + Quoted(Home("temp")) + "\n";
  text += "CREATEPKTDIR " + Quoted(Home("create")) + "\n";
  text += "PACKETDIR " + Quoted(Home("packets")) + "\n";
  text += "STATSFILE " + Quoted(Home("crashmail.stats")) + "\n";
  if (options_.high_water) text += "MSG_HIGHWATER\n";
  text += "AKA " + aka + "\n";
  for (const CrashMailLink& link : options_.links) {
    text += "NODE " + link.address + " \"\" " + Quoted(link.packet_password) + "\n";
  }
  // This catch-all is written only when the caller gives no routes. A caller with routes of its
  // own has to include a pattern for everything else if it wants one.
  if (options_.routes.empty()) text += "ROUTE \"*:*/*.*\" \"1:234/1.0\" " + aka + "\n";
  for (const auto& [pattern, destination] : options_.routes) {
    text += "ROUTE " + Quoted(pattern) + " " + Quoted(destination) + " " + aka + "\n";
  }
  // Copied as they stand, so the caller supplies any quotes a line needs.
  for (const std::string& line : options_.extra_lines) text += line + "\n";
  text += "NETMAIL \"NETMAIL\" " + aka + " MSG " + Quoted(netmail_folder_) + "\n";
  text += "AREA \"BAD\" " + aka + " MSG " + Quoted(Home("bad")) + "\n";
  WriteText(Home("crashmail.prefs"), text);
}

std::string CrashMailSystem::Toss(const TossedNetmail& netmail) {
  // A folder per packet: crashwrite names packets by the time, so two written within the
  // same moment could take one name.
  const std::string number = std::to_string(++tosses_);
  const std::string folder = Home("write/" + number);
  std::filesystem::create_directories(folder);
  // The text lies beside the packet folder, not in it. The first toss uses write/1 for the packet
  // and write/1.txt for the text, so TOSSDIR holds only what crashwrite made.
  const std::string text_file = Home("write/" + number + ".txt");
  WriteText(text_file, netmail.text);
  std::string problem = Run("crashwrite", {"DIR", folder, "FROMNAME", netmail.from_name, "FROMADDR",
                                           netmail.from_address, "TONAME", netmail.to_name, "TOADDR",
                                           netmail.to_address, "SUBJECT", netmail.subject, "TEXT", text_file});
  // Tossing a folder without a packet could still end with status 0 and hide that crashwrite
  // failed.
  if (!problem.empty()) return problem;
  return Run("crashmail", {"SETTINGS", Home("crashmail.prefs"), "TOSSDIR", folder, "NOSECURITY"});
}

// This only fills the outbound folder; a mailer has to carry the result to the other system.
std::string CrashMailSystem::Scan() { return Run("crashmail", {"SETTINGS", Home("crashmail.prefs"), "SCAN"}); }

std::string CrashMailSystem::TossInbound() {
  return Run("crashmail", {"SETTINGS", Home("crashmail.prefs"), "TOSS"});
}

}  // namespace tolvex::testing
