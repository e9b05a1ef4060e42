/*
 * Patches files in place and runs code that is expected to end its process. ExpectRuntimeError
 * passes the body to RunToEnd, which forks, drains the child's two output pipes and waits for it;
 * the parent then checks the exit status, the report and the detail text.
 */
#include "bbsfiles/board_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tolvex::testing {
namespace {

std::string Drain(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

char Digit(int n) { return static_cast<char>('0' + n); }

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "Runtime error NNN at XXXX:XXXX." and a line end, for the given NNN.
bool IsReport(const std::string& out, const std::string& number) {
  const std::string lead = "Runtime error " + number + " at ";
  // The 11 characters after the lead are the nine of XXXX:XXXX, a full stop and a line end.
  // Checking the size first keeps the view and the last comparison inside the text.
  if (out.size() != lead.size() + 11 || out.compare(0, lead.size(), lead) != 0) return false;
  std::string_view place(out.data() + lead.size(), 9);
  for (std::size_t i = 0; i < place.size(); ++i) {
    if (i == 4 ? place[i] != ':' : !IsUpperHex(place[i])) return false;
  }
  return out.compare(out.size() - 2, 2, ".\n") == 0;
}

}  // namespace

void PatchFile(const std::string& host_path, std::size_t offset, const Bytes& bytes) {
  // Opening for input and output keeps the bytes around the patch; output alone would empty the
  // file.
  std::fstream file(host_path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot patch " + host_path);
}

RunEnd RunToEnd(const std::function<void()>& body) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // Text still buffered here would be copied into the child and could come out again in its pipe.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    body();
    ::_exit(0);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunEnd end;
  end.out = Drain(out_pipe[0]);  // the reports are a line each: no pipe fills up
  end.err = Drain(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which matches no exit code.
  end.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return end;
}

void ExpectRuntimeError(int code, const std::function<void()>& body, std::string_view detail_part) {
  RunEnd end = RunToEnd(body);
  // Leading zeros are kept: code 5 gives 005.
  std::string number{Digit(code / 100), Digit(code / 10 % 10), Digit(code % 10)};
  EXPECT_EQ(end.exit_status, code) << end.out << end.err;
  EXPECT_TRUE(IsReport(end.out, number)) << end.out;
  EXPECT_NE(end.err.find(detail_part), std::string::npos) << end.err;
}

}  // namespace tolvex::testing
