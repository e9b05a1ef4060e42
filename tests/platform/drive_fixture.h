#pragma once
// A drive C: in a folder of the test's own, for the tests of the platform's file layer.
// Fault rules a test adds are cleared after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/fault_hooks.h"
#include "support/temp_dir.h"

namespace tolvex::platform::testing_support {

class DriveC : public ::testing::Test {
 protected:
  void TearDown() override { ClearFaultRules(); }
  tolvex::testing::TempDir world_;
  tolvex::testing::ScopedEnv drive_c_{"TOLVEX_DRIVE_C", world_.Path("c").c_str()};
};

inline std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace tolvex::platform::testing_support
