/*
 * Tests string and random helpers. A bounded copy must always terminate its output and tolerate
 * null pointers. A case-insensitive compare is limited to a length. Credential values in request
 * strings are masked while other parameters stay as they are. The random functions are called from
 * separate threads and checked against an inclusive range.
 */
#include "sdk/common/util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace {

TEST(SafeStrCpy, CopiesWhatFitsAndAlwaysTerminates) {
  char dest[32];
  const std::string forty(40, 'x');
  // The 40-character source is cut to 31 characters, leaving room for the terminator in 32 bytes.
  SafeStrCpy(dest, forty.c_str(), sizeof(dest));
  EXPECT_EQ(strlen(dest), 31u);

  SafeStrCpy(dest, "192.168.1.10", sizeof(dest));
  EXPECT_STREQ(dest, "192.168.1.10");

  // 31 characters exactly fill the buffer minus its terminator, so nothing is lost.
  const std::string exact(31, 'y');
  SafeStrCpy(dest, exact.c_str(), sizeof(dest));
  EXPECT_EQ(std::string(dest), exact);

  // Neither a null source nor a null destination changes dest.
  SafeStrCpy(dest, nullptr, sizeof(dest));  // no-op, no crash
  SafeStrCpy(nullptr, "a", 4);
  EXPECT_EQ(std::string(dest), exact);
}

TEST(StrNCaseCmp, ComparesPrefixesWithoutCase) {
  EXPECT_EQ(StrNCaseCmp("abcd-000001", "ABCD", 4), 0);
  EXPECT_NE(StrNCaseCmp("abce", "ABCD", 4), 0);
  // With length 0 nothing is compared, so the strings count as equal.
  EXPECT_EQ(StrNCaseCmp("x", "y", 0), 0);
}

// Values of credential keys such as loginpas, pwd3, wpa_psk and token become ***, while ssid,
// streamid and access_id keep theirs; empty values stay empty instead of becoming ***.
TEST(RedactCredentials, HidesEveryCredentialValueAndKeepsTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"GET get_status.cgi?&loginuse=admin&loginpas=p%20w&user=admin&pwd=s3cret& HTTP/1.1\r\n",
       "GET get_status.cgi?&loginuse=***&loginpas=***&user=***&pwd=***& HTTP/1.1\r\n"},
      {"GET livestream.cgi?user=admin&pwd=s3cret&streamid=1&substream=0 HTTP/1.1",
       "GET livestream.cgi?user=***&pwd=***&streamid=1&substream=0 HTTP/1.1"},
      {"set_users.cgi?user1=guest&pwd1=g1&user3=admin&pwd3=x",
       "set_users.cgi?user1=***&pwd1=***&user3=***&pwd3=***"},
      {"set_wifi.cgi?enable=1&ssid=Attic&key1=k&wpa_psk=abc&channel=11",
       "set_wifi.cgi?enable=1&ssid=Attic&key1=***&wpa_psk=***&channel=11"},
      {"set_xg_params.cgi?access_id=1&secret_key=z&token=t&apwifi_key=q",
       "set_xg_params.cgi?access_id=1&secret_key=***&token=***&apwifi_key=***"},
      {"camera_control.cgi?param=39&passwd=hunter2&", "camera_control.cgi?param=39&passwd=***&"},
      {"no credentials?streamid=4&filename=a.h264", "no credentials?streamid=4&filename=a.h264"},
      {"empty?pwd=&user=", "empty?pwd=&user="},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactCredentials(c.in), c.out) << c.in;
}

TEST(Random, ThreadsGetIndependentSequences) {
  uint32_t a[8], b[8];
  std::thread t1([&] { for (auto& v : a) v = qvt::RandomU32(); });
  std::thread t2([&] { for (auto& v : b) v = qvt::RandomU32(); });
  t1.join();
  t2.join();
  // The arrays of two threads drawing eight values each must not be identical.
  EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
  for (int i = 0; i < 1000; ++i) {
    // Both bounds are inclusive: every one of 1000 draws lies in 3..5.
    const uint32_t v = qvt::RandomBetween(3, 5);
    EXPECT_GE(v, 3u);
    EXPECT_LE(v, 5u);
  }
}

}  // namespace
