#pragma once
// A netmail folder on the real disk, reached as C:\FD\MAIL with drive C: mapped to a
// temporary folder, and a listing the tests lay out in the order they choose.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "msgstore/msg_listing.h"
#include "platform/fault_hooks.h"
#include "platform/run_memory.h"
#include "support/temp_dir.h"

namespace tolvex {

class MailFolderTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFaultRules(); }

  std::string Write(std::string_view name, std::string_view bytes) const {
    return world_.Write("c/fd/mail/" + std::string(name), bytes);
  }
  std::vector<std::string> Names() const { return testing::ListFolder(mail_); }
  static std::string MessagePath(int number) { return "C:\\FD\\MAIL\\" + std::to_string(number) + ".MSG"; }
  // The name "N.MSG" stands under now, as a walk finds it: its exact spelling first, else
  // the first other spelling in name order; empty for none.
  std::string FoundAsTheFolderStands(int number) const {
    auto capitals = [](std::string name) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return name;
    };
    const std::string exact = std::to_string(number) + ".MSG";
    std::string other;
    for (const std::string& name : Names()) {
      if (name == exact) return name;
      if (capitals(name) == exact && (other.empty() || name < other)) other = name;
    }
    return other;
  }

  testing::TempDir world_;
  testing::ScopedEnv drive_c_{"TOLVEX_DRIVE_C", world_.Path("c").c_str()};
  std::string mail_ = world_.MakeFolder("c/fd/mail");
  const Text255 folder_ = "C:\\FD\\MAIL";
  // A run's memory, as the scan has one.
  platform::RunMemory memory_{platform::RunMemory::SettingsFromEnvironment()};
};

// Hands out the names given, in order, and counts how many were taken.
class FedListing final : public MsgListing {
 public:
  explicit FedListing(std::vector<std::string> names) : names_(std::move(names)) {}
  std::optional<std::string> NextName() override {
    if (taken_ == names_.size()) return std::nullopt;
    return names_[taken_++];
  }
  std::size_t taken() const { return taken_; }

 private:
  std::vector<std::string> names_;
  std::size_t taken_ = 0;
};

}  // namespace tolvex
