#pragma once
// The bytes one console operation puts out, gathered on the stack and handed to write(2)
// in one piece when the operation ends: shown at once, never torn by stdio buffering, and
// usable from a signal handler.

#include <cstddef>
#include <string_view>

namespace tolvex {

class ConsoleOutput {
 public:
  explicit ConsoleOutput(int fd) : fd_(fd) {}  // fd < 0 discards everything
  ~ConsoleOutput() { Flush(); }
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  void Put(std::string_view bytes);
  void PutDecimal(int n);  // n >= 0, for control sequence parameters
  void Flush();

 private:
  int fd_;
  std::size_t size_ = 0;
  char data_[1024];
};

}  // namespace tolvex
