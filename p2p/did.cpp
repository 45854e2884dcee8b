/*
 * Converts device IDs between the fixed-size wire record and their text form. It builds, compares
 * and prints records, and turns typed input into a record through three steps that only work in
 * order: normalise, then check, then parse.
 */
#include "p2p/did.h"

#include <cstdio>
#include <cstring>

namespace {

// Zero-fills all 8 bytes before copying at most 7 characters, so byte 7 stays 0 and equal texts
// give byte-identical fields.
void CopyPart(char (&field)[kP2PDidPartSize], const char* text) {
  memset(field, 0, sizeof(field));
  if (text) memcpy(field, text, strnlen(text, kP2PDidPartMaxChars));
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool p2p_make_did(const char* prefix, uint32_t serial, const char* suffix, P2PWireDID* out) {
  *out = P2PWireDID{};
  if (serial > kP2PDidMaxSerial) return false;
  CopyPart(out->prefix, prefix);
  CopyPart(out->suffix, suffix);
  out->serial = serial;
  return true;
}

bool p2p_did_equal(const P2PWireDID& a, const P2PWireDID& b) {
  // The byte compare relies on the zero padding left by CopyPart and p2p_parse_did_text. The
  // serial is compared on its own, so padding inside the struct never enters the result.
  return memcmp(a.prefix, b.prefix, kP2PDidPartSize) == 0 && a.serial == b.serial &&
         memcmp(a.suffix, b.suffix, kP2PDidPartSize) == 0;
}

int p2p_format_did(const P2PWireDID& did, char* out, size_t size) {
  if (!out || size == 0) return -1;
  out[0] = '\0';
  if (did.serial > kP2PDidMaxSerial) return -1;
  // The fields may arrive without a terminator; print at most 7 characters.
  const int n = snprintf(out, size, "%.7s-%06u-%.7s", did.prefix, static_cast<unsigned>(did.serial),
                         did.suffix);
  // snprintf reports the length it needed, so n of size or more means the text was cut. A
  // 26-character DID into a 20-byte buffer gives n = 26, and the partial text is cleared.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return -1;
  }
  return n;
}

int p2p_normalize_did(const char* text, char* out, size_t size) {
  if (!text || !out || size == 0) return -1;
  size_t n = 0;
  bool fits = true;
  auto put = [&](char c) {
    // n + 1 < size keeps a byte for the terminator written after the loop; the first character
    // that does not fit clears fits and ends the loop.
    if (n + 1 < size) {
      out[n++] = c;
    } else {
      fits = false;
    }
  };
  enum { kNothing, kLetters, kDigits } last = kNothing;
  bool dash = false;  // a '-' was read since the last letter or digit
  // "ab12cd" gives "AB-12-CD" (length 8). A leading digit also gets a dash, so "12AB" gives
  // "-12-AB", which the check rejects because it does not start with a letter.
  for (size_t i = 0; i < kP2PDidInputMaxChars && fits; ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      // A dash is re-created where letters meet digits; one typed inside a
      // group is kept, so the split group fails the check.
      if (last != kDigits || dash) put('-');
      put(c);
      last = kDigits;
      dash = false;
    } else if (IsUpper(c) || IsLower(c)) {
      if (IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
      if (last == kDigits || (last == kLetters && dash)) put('-');
      put(c);
      last = kLetters;
      dash = false;
    } else if (c == '-') {
      dash = true;
    } else {
      break;
    }
  }
  out[n] = '\0';
  return fits ? static_cast<int>(n) : -1;
}

int p2p_check_did(const char* text) {
  if (!text || !IsUpper(text[0])) return -1;
  int dashes = 0;
  for (size_t i = 0; i < kP2PDidInputMaxChars; ++i) {
    const char c = text[i];
    if (c == '-') {
      ++dashes;
    } else if (!IsUpper(c) && !IsDigit(c)) {
      break;
    }
  }
  return dashes == 2 ? 0 : -1;
}

int p2p_parse_did_text(const char* text, P2PWireDID* out) {
  *out = P2PWireDID{};
  if (!text) return -1;
  const char* dash1 = strchr(text, '-');
  if (!dash1) return -1;
  const char* dash2 = strchr(dash1 + 1, '-');
  if (!dash2 || strchr(dash2 + 1, '-')) return -1;
  const size_t prefix_len = static_cast<size_t>(dash1 - text);
  const size_t suffix_len = strlen(dash2 + 1);
  if (prefix_len > kP2PDidPartMaxChars || suffix_len > kP2PDidPartMaxChars) return -1;
  if (dash2 == dash1 + 1) return -1;  // no serial
  // Checking after every digit keeps serial at most 2147483647 before the next multiply, so the
  // 64-bit value cannot overflow; "2147483648" fails at its last digit.
  uint64_t serial = 0;
  for (const char* p = dash1 + 1; p < dash2; ++p) {
    if (!IsDigit(*p)) return -1;
    serial = serial * 10 + static_cast<uint64_t>(*p - '0');
    if (serial > kP2PDidMaxSerial) return -1;
  }
  // *out was zeroed on entry, so copying only the used bytes leaves the padding p2p_did_equal
  // compares.
  memcpy(out->prefix, text, prefix_len);
  out->serial = static_cast<uint32_t>(serial);
  memcpy(out->suffix, dash2 + 1, suffix_len);
  return 0;
}
