/*
 * Covers DID text handling: normalising typed input, checking the normalised text, formatting a
 * wire DID as text and parsing that text back. p2p_normalize_did writes into a caller's buffer and
 * returns the written length or -1. p2p_check_did and p2p_parse_did_text return 0 or -1.
 * p2p_make_did and p2p_parse_did_text both fill a P2PWireDID, and p2p_format_did turns one back
 * into text, so the last test can compare a made DID with a parsed one.
 */
#include "p2p/did.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The typed input, the text normalising must produce, and whether that text then passes the check.
struct TypedDid {
  const char* typed;
  const char* normalized;
  bool valid;
};

TEST(P2PDid, NormaliseAndCheck) {
  // Typed dashes are collapsed and trimmed and letters are upper-cased, while a dash is inserted
  // at each switch between letters and digits, even before a leading digit, as "1ABC" gives
  // "-1-ABC".
  const TypedDid cases[] = {
      {"abc-12345-xyz", "ABC-12345-XYZ", true},
      {"abcd12345xyz", "ABCD-12345-XYZ", true},
      {"ABCD-12345-XYZ", "ABCD-12345-XYZ", true},
      {"-abcd--123---x-", "ABCD-123-X", true},
      {"ab-cd-123-x", "AB-CD-123-X", false},  // a split letter group
      {"ABC12345", "ABC-12345", false},        // one dash
      {"ABC-1-2-X", "ABC-1-2-X", false},       // a split serial: three dashes
      {"ABC1X2", "ABC-1-X-2", false},          // three dashes
      {"1ABC", "-1-ABC", false},               // starts with a digit
      {"ABC-123-XYZ extra", "ABC-123-XYZ", true},  // stops at the space
      {"", "", false},
  };
  for (const TypedDid& c : cases) {
    char out[kP2PDidTextSize * 4];
    // The return value is the normalised length, so the empty input gives 0.
    EXPECT_EQ(p2p_normalize_did(c.typed, out, sizeof(out)), static_cast<int>(strlen(c.normalized))) << c.typed;
    EXPECT_STREQ(out, c.normalized) << c.typed;
    EXPECT_EQ(p2p_check_did(out), c.valid ? 0 : -1) << c.typed;
  }
  EXPECT_EQ(p2p_check_did(nullptr), -1);
}

TEST(P2PDid, NormalisingNeverWritesPastItsBuffer) {
  // 64 alternating characters grow to 127; the input beyond 64 is not read.
  std::string typed;
  // 100 characters alternating a and 1; the 64 read become 64 + 63 inserted dashes = 127
  // characters.
  for (int i = 0; i < 100; ++i) typed += (i % 2 ? '1' : 'a');
  char wide[200];
  memset(wide, '#', sizeof(wide));
  EXPECT_EQ(p2p_normalize_did(typed.c_str(), wide, sizeof(wide)), 127);

  char buffer[kP2PDidTextSize + 8];
  memset(buffer, '#', sizeof(buffer));
  // A buffer of kP2PDidTextSize is too short: the result is -1, yet the text is cut and terminated
  // at size - 1 and the '#' bytes after the given size stay untouched.
  EXPECT_EQ(p2p_normalize_did(typed.c_str(), buffer, kP2PDidTextSize), -1);
  EXPECT_EQ(strlen(buffer), kP2PDidTextSize - 1);
  for (size_t i = kP2PDidTextSize; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#');
  // A zero-size buffer is refused at once.
  EXPECT_EQ(p2p_normalize_did("abc", buffer, 0), -1);
}

TEST(P2PDid, TextFormAndItsParts) {
  P2PWireDID did;
  ASSERT_TRUE(p2p_make_did("ABCD", 42, "XYZ", &did));
  char text[kP2PDidTextSize];
  // The serial is zero-padded to six digits, 42 giving 000042, so 4 + 1 + 6 + 1 + 3 = 15.
  EXPECT_EQ(p2p_format_did(did, text, sizeof(text)), 15);
  EXPECT_STREQ(text, "ABCD-000042-XYZ");

  // The longest DID is 26 characters and fits its 32-byte field.
  ASSERT_TRUE(p2p_make_did("ABCDEFG", kP2PDidMaxSerial, "HIJKLMN", &did));
  // 7 + 1 + 10 + 1 + 7 = 26 characters for the longest prefix, serial and suffix.
  EXPECT_EQ(p2p_format_did(did, text, sizeof(text)), 26);
  EXPECT_STREQ(text, "ABCDEFG-2147483647-HIJKLMN");
  // Size 26 leaves no room for the terminator, so formatting fails and leaves an empty string.
  EXPECT_EQ(p2p_format_did(did, text, 26), -1);
  EXPECT_STREQ(text, "");

  P2PWireDID parsed;
  ASSERT_EQ(p2p_parse_did_text("ABCDEFG-2147483647-HIJKLMN", &parsed), 0);
  EXPECT_TRUE(p2p_did_equal(parsed, did));
  ASSERT_EQ(p2p_parse_did_text("ABC-000042-X", &parsed), 0);
  EXPECT_EQ(parsed.serial, 42u);

  // One past kP2PDidMaxSerial is refused when making a DID, as it is when parsing one.
  EXPECT_FALSE(p2p_make_did("ABC", 2147483648u, "X", &did));
  // Serial one past the maximum, a far larger serial, an 8-letter prefix, an 8-letter suffix, an
  // empty serial, a letter in the serial, no suffix, and one part too many.
  for (const char* bad : {"ABC-2147483648-X", "ABC-99999999999999999999-X", "ABCDEFGH-1-X", "ABC-1-STUVWXYZ",
                          "ABC--X", "ABC-12a-X", "ABC-1", "ABC-1-X-Y"}) {
    EXPECT_EQ(p2p_parse_did_text(bad, &parsed), -1) << bad;
  }
}

}  // namespace
