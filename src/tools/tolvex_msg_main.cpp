// tolvex-msg: shows stored netmail messages and lists netmail folders as plain text.

#include <iostream>
#include <string>
#include <vector>

#include "tools/msg_viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = tolvex::viewer::RunViewer(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
