#pragma once
// A whole system laid out in a temporary folder for end-to-end runs: drive C: mapped to
// <tmp>/c, the mailer's SETUP.FD in C:\FD naming the netmail folder C:\FD\MAIL, a working
// folder for the program's request list, and a way to run the built program there.

#include <map>
#include <string>
#include <vector>

#include "msgstore/msg_header.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tolvex::testing {

// The bytes of a stored message: the 190-byte header and the body as given.
std::string MessageBytes(const MsgHeader& header, std::string_view body);

// A request header: from `from`, to `to`, with the subject as password.
MsgHeader RequestHeader(std::string_view from, std::string_view to, std::string_view subject,
                        std::uint16_t attribute = 0);

class World {
 public:
  World();

  TempDir& dir() { return dir_; }
  // <tmp>/c/<relative>
  std::string C(std::string_view relative) const;
  std::string Netmail() const { return C("fd/mail"); }
  std::string WorkFolder() const { return dir_.Path("work"); }

  void WriteMessage(std::string_view file_name, const MsgHeader& header, std::string_view body);
  std::vector<std::string> NetmailNames() const { return ListFolder(Netmail()); }

  // Runs the built program (or the test build with fault hooks) in the working folder.
  ProgramResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                    bool faulty = false) const;
  ProgramResult Run(std::vector<std::string> args, std::map<std::string, std::string> env,
                    const std::function<bool(int)>& while_running) const;

  std::map<std::string, std::string> BaseEnvironment() const;

 private:
  ProgramRun MakeRun(std::vector<std::string> args, std::map<std::string, std::string> env,
                     bool faulty) const;
  TempDir dir_;
};

}  // namespace tolvex::testing
