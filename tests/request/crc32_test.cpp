#include <gtest/gtest.h>

#include "request/crc32.h"

namespace tolvex {
namespace {

TEST(Crc32UpdateTest, IsTheComplementOfTheUsualCrc) {
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "abc"), 0xCADBBE3Du);
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, ""), 0xFFFFFFFFu);
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, "123456789"), 0xCBF43926u);  // the usual check value
  EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
  // One step after another is the step over both runs.
  EXPECT_EQ(Crc32Update(Crc32Update(0xFFFFFFFFu, "SEC"), "RET"), Crc32Update(0xFFFFFFFFu, "SECRET"));
}

}  // namespace
}  // namespace tolvex
