#pragma once
// binkd, a Linux binkp mailer, set up as the mailer of one system on this machine: it
// listens on 127.0.0.1 only, on a port the test picks, receives into the folder its
// tosser reads, and sends what the tosser left in the outbound folder. The server runs
// in the foreground beside the test and is ended by the test; a poll is one run that
// calls a link once and ends.

#include <string>
#include <vector>

#include "support/background_program.h"

namespace tolvex::testing {

struct BinkpLink {
  std::string address;   // "zone:net/node[.point]"
  int port = 0;          // where it listens on 127.0.0.1; 0: it only calls in
  std::string password;  // the session password, the same on both sides
};

struct BinkdOptions {
  std::string address;      // this system's
  int port = 0;             // where its server listens on 127.0.0.1
  int default_zone = 2;     // the outbound folder's zone; others get "<outbound>.<zone in hex>"
  std::string inbound;      // host folders, shared with the tosser
  std::string outbound;
  std::vector<BinkpLink> links;
  std::string sysop = "Sysop";           // what its sessions declare
  std::vector<std::string> extra_lines;  // exec, inbound-nonsecure and the like, as written
  // NAME=VALUE settings the server runs with, over the test's own environment: what the
  // programs it runs (exec) see.
  std::vector<std::string> environment;
};

class BinkdMailer {
 public:
  // Empty when binkd is installed, else what is missing.
  static std::string MissingProgram();

  // home: a folder for its settings, log and temporary files.
  BinkdMailer(std::string home, BinkdOptions options);
  ~BinkdMailer() { StopServer(); }

  // Starts the server and waits, at most five seconds, until it listens. Empty when it
  // does, else what went wrong and its log.
  std::string StartServer();
  void StopServer() { server_.Stop(); }
  // Calls `address` once, sends and receives what there is, and ends. Empty when it
  // ended with status 0 within 30 seconds, else the command and its output.
  std::string Poll(const std::string& address);

  std::string Log() const;
  std::string SettingsText() const;

 private:
  std::string home_;
  BinkdOptions options_;
  BackgroundProgram server_;
};

}  // namespace tolvex::testing
