#pragma once
// The serial numbers of the MSGID kludge lines a run writes: eight lower-case hex digits,
// different for every reply of a run and, under one frozen clock, between runs.
//
// Scheme: the seed is the run's start time in seconds since 1970 (its low 32 bits) with the
// low 16 bits of the process ID exclusive-ored into its upper half; the k-th MSGID of the
// run (k from 0) has the serial seed + k, modulo 2^32.

#include <cstdint>
#include <string>

namespace tolvex {

std::uint32_t MsgIdSeed(std::int64_t start_seconds, int process_id);

// "%08x"
std::string SerialText(std::uint32_t serial);

// The run's serials, one after the other from the seed.
class MsgIdSerials {
 public:
  explicit MsgIdSerials(std::uint32_t seed) : next_(seed) {}
  std::uint32_t Next() { return next_++; }

 private:
  std::uint32_t next_;
};

}  // namespace tolvex
