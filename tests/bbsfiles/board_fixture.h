#pragma once
// A small BBS on the real disk for the host-file tests: drive C: mapped to a temp folder,
// records built from noise plus the field values a test names (the files by the tests'
// own layout table, support/host_layouts.h), and a way to watch a failure end the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault_hooks.h"
#include "platform/run_memory.h"
#include "support/temp_dir.h"

namespace tolvex::testing {

using Bytes = std::vector<std::uint8_t>;

// A record whose every byte is noise, for the setters to fill in: for tests of one record's
// fields, never for the files the readers are given.
template <class Record>
Record NoiseRecord(std::uint32_t seed) {
  Record record;
  Bytes noise = Noise(Record::kSize, seed);
  std::copy(noise.begin(), noise.end(), record.bytes.begin());
  return record;
}

// The records one after another, as a file holds them.
inline Bytes Concat(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Overwrites bytes of an existing file in place, as another program sharing it would.
void PatchFile(const std::string& host_path, std::size_t offset, const Bytes& bytes);

class BoardTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFaultRules(); }

  // Writes a file under drive C:, relative as in "ra/files.ra".
  std::string WriteC(std::string_view relative, const Bytes& bytes) {
    return world_.Write("c/" + std::string(relative), bytes);
  }
  std::string HostC(std::string_view relative) const { return world_.Path("c/" + std::string(relative)); }

  TempDir world_;
  ScopedEnv drive_c_{"TOLVEX_DRIVE_C", world_.Path("c").c_str()};
  // A run's memory, as the scan has one: the readers keep what the rule lets them.
  platform::RunMemory memory_{platform::RunMemory::SettingsFromEnvironment()};
};

// How a forked run of body ended: its exit status and what it wrote.
struct RunEnd {
  int exit_status = -1;
  std::string out;
  std::string err;
};
RunEnd RunToEnd(const std::function<void()>& body);

// body ends the run with "Runtime error NNN at XXXX:XXXX." and status code, and its
// detail line names detail_part.
void ExpectRuntimeError(int code, const std::function<void()>& body, std::string_view detail_part);

}  // namespace tolvex::testing
