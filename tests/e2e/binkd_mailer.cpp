/*
 * Drives the binkd program for a test through a settings file, a background server and one-off
 * polls. The constructor writes binkd.cfg under the home folder, and both the server and each poll
 * are started on that file, so they share addresses, links, folders and log. Starting and polling
 * report failure as text, empty meaning success, with binkd's own log added where it ran; a
 * settings file that cannot be written throws instead.
 */
#include "e2e/binkd_mailer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/run_program.h"

namespace tolvex::testing {
namespace {

constexpr const char* kBinkd = "/usr/sbin/binkd";

// A file that cannot be opened yields an empty string, so asking for the log before binkd has
// written one does no harm.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string BinkdMailer::MissingProgram() {
  return ::access(kBinkd, X_OK) == 0 ? "" : std::string(kBinkd) + " (Debian package binkd)";
}

// What binkd refuses to start without (sysname, sysop, location, nodeinfo), one domain
// whose folder is the tosser's outbound, and no retry pause after a failed call.
BinkdMailer::BinkdMailer(std::string home, BinkdOptions options) : home_(std::move(home)), options_(std::move(options)) {
  // Creates the home folder too, which the settings file below needs. The inbound and outbound
  // folders are not created here.
  std::filesystem::create_directories(home_ + "/temp-inbound");
  std::string text;
  text += "domain fidonet " + options_.outbound + " " + std::to_string(options_.default_zone) + "\n";
  text += "sysname \"" + options_.address + "\"\n";
  text += "sysop \"" + options_.sysop + "\"\n";
  text += "location \"loopback\"\n";
  text += "nodeinfo TCP,BINKP\n";
  text += "address " + options_.address + "@fidonet\n";
  if (options_.port != 0) text += "listen 127.0.0.1:" + std::to_string(options_.port) + "\n";
  text += "inbound " + options_.inbound + "\n";
  text += "temp-inbound " + home_ + "/temp-inbound\n";
  text += "log " + home_ + "/binkd.log\n";
  text += "loglevel 4\n";
  text += "conlog 0\n";
  text += "hold 0\n";
  text += "try 1\n";
  for (const BinkpLink& link : options_.links) {
    const std::string where = link.port == 0 ? "-" : "127.0.0.1:" + std::to_string(link.port);
    text += "node " + link.address + "@fidonet " + where + " " + (link.password.empty() ? "-" : link.password) + "\n";
  }
  for (const std::string& line : options_.extra_lines) text += line + "\n";
  std::ofstream out(home_ + "/binkd.cfg", std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + home_ + "/binkd.cfg");
}

std::string BinkdMailer::StartServer() {
  // env takes the leading NAME=VALUE arguments as settings and runs what follows, so these must
  // come before the program's path.
  std::vector<std::string> args = options_.environment;
  for (const char* arg : {kBinkd, "-s", "-q"}) args.push_back(arg);
  args.push_back(home_ + "/binkd.cfg");
  if (!server_.Start("/usr/bin/env", args, home_ + "/server.out")) {
    return "cannot start " + std::string(kBinkd);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // Tested before the port, so that a server that has already ended is reported with its output
    // instead of being waited for until the deadline.
    if (!server_.Running()) return "binkd -s ended at once\n" + ReadText(home_ + "/server.out") + Log();
    if (LoopbackPortInUse(options_.port)) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stopped before returning, so a failed start leaves no server behind.
  server_.Stop();
  return "binkd -s did not listen on 127.0.0.1:" + std::to_string(options_.port) + " within 5 s\n" + Log();
}

std::string BinkdMailer::Poll(const std::string& address) {
  ProgramRun run;
  run.program = kBinkd;
  run.args = {"-p", "-q", "-P", address, home_ + "/binkd.cfg"};
  run.timeout = std::chrono::seconds(30);
  ProgramResult result = RunProgram(run);
  if (result.exit_status == 0) return "";
  return "binkd -p -P " + address + " ended with status " + std::to_string(result.exit_status) +
         (result.timed_out ? " (timed out)" : "") + "\n" + result.out + result.err + Log();
}

std::string BinkdMailer::Log() const { return ReadText(home_ + "/binkd.log"); }
std::string BinkdMailer::SettingsText() const { return ReadText(home_ + "/binkd.cfg"); }

}  // namespace tolvex::testing
