#include "driver/startup.h"

namespace tolvex {
namespace {
RunSettings g_settings;
}

const RunSettings& Settings() { return g_settings; }
RunSettings& MutableSettingsForTest() { return g_settings; }

RunSettings SettleRunSettings(const std::vector<std::string>&) { return {}; }

int RunTolvex(int, char**) { return 0; }

}  // namespace tolvex
