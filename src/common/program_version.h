#pragma once
// The program's name and version as its banner and every --version show them.

#include <string_view>

namespace tolvex {

inline constexpr std::string_view kProgramTitle = "Tolvex v2.21";

}  // namespace tolvex
