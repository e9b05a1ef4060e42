#include "support/world.h"

namespace tolvex::testing {

std::string MessageBytes(const MsgHeader& header, std::string_view body) {
  auto bytes = EncodeMsgHeader(header);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) + std::string(body);
}

MsgHeader RequestHeader(std::string_view from, std::string_view to, std::string_view subject,
                        std::uint16_t attribute) {
  MsgHeader header;
  header.FromUserName = from;
  header.ToUserName = to;
  header.Subject = subject;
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

std::vector<std::uint8_t> SetupFdRecord(std::string_view netmail_path, std::string_view semaphore_path) {
  std::vector<std::uint8_t> bytes = Noise(14699, 11);
  auto put = [&](std::size_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && i < 71; ++i) bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
    if (text.size() < 71) bytes[offset + text.size()] = 0;
  };
  put(9477, netmail_path);
  put(9619, semaphore_path);
  return bytes;
}

World::World() {
  dir_.MakeFolder("c/fd/mail");
  dir_.MakeFolder("work");
  dir_.Write("c/fd/setup.fd", SetupFdRecord("C:\\FD\\MAIL\\", "C:\\FD\\SEMA\\"));
}

std::string World::C(std::string_view relative) const { return dir_.Path("c/" + std::string(relative)); }

void World::WriteMessage(std::string_view file_name, const MsgHeader& header, std::string_view body) {
  dir_.Write("c/fd/mail/" + std::string(file_name), MessageBytes(header, body));
}

std::map<std::string, std::string> World::BaseEnvironment() const {
  return {{"TOLVEX_DRIVE_C", dir_.Path("c")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}};
}

ProgramResult World::Run(std::vector<std::string> args, std::map<std::string, std::string> env,
                         bool faulty) const {
  ProgramRun run;
  run.program = faulty ? TOLVEX_FAULTY_BIN : TOLVEX_BIN;
  run.args = std::move(args);
  run.cwd = WorkFolder();
  run.env = BaseEnvironment();
  run.unset = {"TASK", "TOLVEX_FAULTS"};
  for (auto& [name, value] : env) run.env[name] = value;
  return RunProgram(run);
}

ProgramResult World::Run(std::vector<std::string> args, std::map<std::string, std::string> env,
                         const std::function<bool(int)>& while_running) const {
  ProgramRun run;
  run.program = TOLVEX_BIN;
  run.args = std::move(args);
  run.cwd = WorkFolder();
  run.env = BaseEnvironment();
  run.unset = {"TASK", "TOLVEX_FAULTS"};
  for (auto& [name, value] : env) run.env[name] = value;
  return RunProgram(run, while_running);
}

}  // namespace tolvex::testing
