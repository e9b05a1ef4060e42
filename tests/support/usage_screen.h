#pragma once
// The usage screen as it reaches standard output, the same on a terminal and in a log.

#include <string_view>

namespace tolvex::testing {

inline constexpr std::string_view kUsageScreenBytes =
    "\a\n"
    "RemoteAccess FDB F'Req Interface\n"
    "********************************\n"
    "\n"
    "TOLVEX should be called as follows:\n"
    "\n"
    "     TOLVEX <user access level to use> <Y> | <N> <path to netmail if non FD>\n"
    "\n"
    "Note: The FD and RA environment variables must have been set validly\n"
    "      for Tolvex to function correctly.\n"
    "      Y | N denotes FD Commercial.\n"
    "\n";

}  // namespace tolvex::testing
