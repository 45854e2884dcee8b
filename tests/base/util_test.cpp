/*
 * Tests small helpers. SafeStrCpy copies what fits and terminates the result, and StrNCaseCmp
 * compares a prefix without regard to case. Each thread gets its own random sequence, and results
 * stay within the given bounds.
 */
#include "base/util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace {

TEST(SafeStrCpy, CopiesWhatFitsAndAlwaysTerminates) {
  char dest[32];
  const std::string forty(40, 'x');
  SafeStrCpy(dest, forty.c_str(), sizeof(dest));
  // A 40-character source copied into 32 bytes keeps 31 characters plus the terminating zero.
  EXPECT_EQ(strlen(dest), 31u);

  SafeStrCpy(dest, "192.168.1.10", sizeof(dest));
  EXPECT_STREQ(dest, "192.168.1.10");

  const std::string exact(31, 'y');
  SafeStrCpy(dest, exact.c_str(), sizeof(dest));
  EXPECT_EQ(std::string(dest), exact);

  SafeStrCpy(dest, nullptr, sizeof(dest));  // no-op, no crash
  SafeStrCpy(nullptr, "a", 4);
  EXPECT_EQ(std::string(dest), exact);
}

TEST(StrNCaseCmp, ComparesPrefixesWithoutCase) {
  EXPECT_EQ(StrNCaseCmp("abcd-000001", "ABCD", 4), 0);
  EXPECT_NE(StrNCaseCmp("abce", "ABCD", 4), 0);
  EXPECT_EQ(StrNCaseCmp("x", "y", 0), 0);
}

TEST(Random, ThreadsGetIndependentSequences) {
  uint32_t a[8], b[8];
  std::thread t1([&] { for (auto& v : a) v = qvt::RandomU32(); });
  std::thread t2([&] { for (auto& v : b) v = qvt::RandomU32(); });
  t1.join();
  t2.join();
  EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
  for (int i = 0; i < 1000; ++i) {
    // Every result must lie from 3 to 5, with both bounds allowed.
    const uint32_t v = qvt::RandomBetween(3, 5);
    EXPECT_GE(v, 3u);
    EXPECT_LE(v, 5u);
  }
}

}  // namespace
