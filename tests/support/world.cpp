/*
 * Builds a small mailer installation in a temporary folder and runs the program against it. The
 * World constructor lays out the folders and SETUP.FD, tests add messages with WriteMessage, and
 * both Run overloads go through MakeRun to RunProgram. The files live as long as the World object.
 */
#include "support/world.h"

#include "tools/board_writer.h"

namespace tolvex::testing {

// Laid out by the board writer, not by the program's own header encoder.
std::string MessageBytes(const MsgHeader& header, std::string_view body) {
  board::FileBytes bytes = board::MessageFileBytes(header, body);
  return std::string(bytes.begin(), bytes.end());
}

MsgHeader RequestHeader(std::string_view from, std::string_view to, std::string_view subject,
                        std::uint16_t attribute) {
  MsgHeader header;
  header.FromUserName.Assign(from);
  header.ToUserName.Assign(to);
  header.Subject.Assign(subject);
  // A fixed date keeps the message bytes the same from run to run. The addresses are 2:280/5.3 for
  // the sender and 1:234/56 for the receiver, with no part shared between them.
  header.DateTime = "23 Dec 26  10:00:00";
  header.OrigZone = 2;
  header.OrigNet = 280;
  header.OrigNode = 5;
  header.OrigPoint = 3;
  header.DestZone = 1;
  header.DestNet = 234;
  header.DestNode = 56;
  header.Attribute = attribute;
  return header;
}

World::World() {
  dir_.MakeFolder("c/fd/mail");
  dir_.MakeFolder("work");
  // SETUP.FD names a semaphore folder too, but only the netmail folder is created here.
  dir_.Write("c/fd/setup.fd", board::SetupFdBytes("C:\\FD\\MAIL\\", "C:\\FD\\SEMA\\", 11));
}

std::string World::C(std::string_view relative) const { return dir_.Path("c/" + std::string(relative)); }

void World::WriteMessage(std::string_view file_name, const MsgHeader& header, std::string_view body) {
  dir_.Write("c/fd/mail/" + std::string(file_name), MessageBytes(header, body));
}

std::map<std::string, std::string> World::BaseEnvironment() const {
  return {{"TOLVEX_DRIVE_C", dir_.Path("c")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}};
}

ProgramRun World::MakeRun(std::vector<std::string> args, std::map<std::string, std::string> env,
                          bool faulty) const {
  ProgramRun run;
  run.program = faulty ? TOLVEX_FAULTY_BIN : TOLVEX_BIN;
  run.args = std::move(args);
  run.cwd = WorkFolder();
  run.env = BaseEnvironment();
  // Values from the shell that started the tests must not reach the program. RunProgram erases
  // these names before it adds env, so a test can still set one of them through its own env
  // argument.
  run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LINUX_MAILER"};
  // The caller's entries replace the base ones, so a test can point FD or RA elsewhere.
  for (auto& [name, value] : env) run.env[name] = value;
  return run;
}

ProgramResult World::Run(std::vector<std::string> args, std::map<std::string, std::string> env,
                         bool faulty) const {
  return RunProgram(MakeRun(std::move(args), std::move(env), faulty));
}

ProgramResult World::Run(std::vector<std::string> args, std::map<std::string, std::string> env,
                         const std::function<bool(int)>& while_running) const {
  return RunProgram(MakeRun(std::move(args), std::move(env), false), while_running);
}

}  // namespace tolvex::testing
