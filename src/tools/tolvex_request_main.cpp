// tolvex-request: stores a test request to Tolvex in a netmail folder.

#include <iostream>
#include <string>
#include <vector>

#include "tools/test_request.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = tolvex::test_request::RunTestRequestTool(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
