// The configuration file's reading on arbitrary text: it either gives settings, each for a
// variable of ours with a value that holds no control character, or one fault whose place
// lies within the text; nothing else escapes it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/configuration.h"
#include "fuzz_support.h"

using namespace tolvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(ToView(data, size));
  const std::uint32_t lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  try {
    tolvex::Configuration config = tolvex::ReadConfigurationText(text, "fuzz.toml");
    for (const tolvex::ConfigSetting& setting : config.settings) {
      const std::string_view variable = setting.variable;
      Check(variable == "FD" || variable == "RA" || variable == "TASK" || variable.starts_with("TOLVEX_"),
            "a key gives only a variable of ours");
      Check(std::none_of(setting.value.begin(), setting.value.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
            "a value holds no control character");
      Check(setting.place.line >= 1 && setting.place.line <= lines, "a setting's place lies within the text");
    }
  } catch (const tolvex::ConfigFault& fault) {
    Check(fault.place().line <= lines, "a fault's place lies within the text");
    Check(std::string_view(fault.what()).find('\n') == std::string_view::npos, "a fault is one line");
  }
  return 0;
}
