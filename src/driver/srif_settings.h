#pragma once
// What a session request runs by: the [srif] table of the configuration file (read with
// the rest of it, see configuration.h), each value with its default, and the links that
// say which BBS account a calling system is.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex {

struct SrifLink {
  std::string Address;  // "2:280/12", "2:280/12.*", "2:*"
  std::string User;     // a USERS.BBS name, exactly as the record has it
};

struct SrifSettings {
  std::string Aka;    // our address, the failure notice's origin; empty: no notice
  std::string Spool;  // a folder of ours for generated files (the FILES list)
  std::int32_t ProtectedLevel = 0;
  std::int32_t UnprotectedLevel = 0;
  std::int32_t MaxMatches = 20;
  std::int32_t MaxFiles = 50;
  std::int64_t MaxBytes = 50LL * 1024 * 1024;
  std::int32_t DeadlineSeconds = 20;
  bool FailureNotice = true;
  std::string FilesMagic = "FILES";
  std::vector<SrifLink> Links;
};

}  // namespace tolvex
