// Device IDs: the three-part record carried in P2P messages and its text
// form "PREFIX-000042-SUFFIX". Pure functions, no state.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kP2PDidPartSize = 8;      // prefix and suffix fields, NUL-padded
constexpr size_t kP2PDidPartMaxChars = 7;  // so byte 7 of each field is always 0
constexpr uint32_t kP2PDidMaxSerial = 2147483647;
// Longest text form: 7 + 1 + 10 + 1 + 7 = 26 characters; DID text buffers
// are 32 bytes so that it and its NUL always fit.
constexpr size_t kP2PDidTextSize = 32;
// Normalising and checking read at most this many input characters.
constexpr size_t kP2PDidInputMaxChars = 64;

// A DID in parts. Prefix and suffix hold at most 7 characters and are
// zero-filled to 8 bytes, so they compare over all 8 bytes.
struct P2PWireDID {
  char prefix[kP2PDidPartSize] = {};
  uint32_t serial = 0;
  char suffix[kP2PDidPartSize] = {};
};

// Fills the record: at most 7 characters of prefix and suffix (null counts as
// empty). False, with the record zeroed, when the serial is above 2^31-1.
bool p2p_make_did(const char* prefix, uint32_t serial, const char* suffix, P2PWireDID* out);

// Prefix and suffix over 8 bytes, serial as a number.
bool p2p_did_equal(const P2PWireDID& a, const P2PWireDID& b);

// Writes "%s-%06u-%s" into out (NUL-terminated, never past size). Returns the
// text length, or -1 (out emptied when size > 0) when it does not fit or the
// serial is out of range.
int p2p_format_did(const P2PWireDID& did, char* out, size_t size);

// Brings a typed DID into its text form: letters upper-cased, a '-' written
// wherever letters and digits meet (typed or not), and a typed '-' inside a
// run of letters or of digits kept (so "ABC-1-2-X" keeps three dashes and
// fails the check instead of turning into another device's serial); stops at
// any other character or after 64 input characters. Always NUL-terminates within size. Returns the
// length written, or -1 when the result did not fit (out then holds the part
// that did) or a pointer is null / size is 0.
int p2p_normalize_did(const char* text, char* out, size_t size);

// 0 when the text starts with A-Z and, within its first 64 characters up to
// the first character outside A-Z, 0-9 and '-', holds exactly two '-'; else -1.
int p2p_check_did(const char* text);

// Cuts a normalised, checked text at its two dashes into prefix, decimal
// serial and suffix. -1 when a part is too long (8 or more characters), the
// serial is empty, not decimal or above 2^31-1; else 0.
int p2p_parse_did_text(const char* text, P2PWireDID* out);
