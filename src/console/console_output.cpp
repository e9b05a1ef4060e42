#include "console/console_output.h"

#include "common/write_fully.h"

namespace tolvex {

void ConsoleOutput::Put(std::string_view bytes) {
  if (fd_ < 0) return;
  for (char c : bytes) {
    if (size_ == sizeof data_) Flush();
    data_[size_++] = c;
  }
}

void ConsoleOutput::PutDecimal(int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 12);
  while (count > 0) Put(std::string_view(&digits[--count], 1));
}

void ConsoleOutput::Flush() {
  // Nothing the console shows is worth ending the run for: a failed write is dropped.
  if (size_ > 0) WriteFully(fd_, data_, size_);
  size_ = 0;
}

}  // namespace tolvex
