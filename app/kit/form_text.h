// What a typed text becomes in a device record: texts go into fixed char[N]
// fields, numbers into 32-bit integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace qvt {

// Writes `text` into a field of `size` bytes: at most size - 1 bytes of
// text, cut before a UTF-8 character that would not fit whole (or before a
// NUL in the text), then zero bytes to the field's end. The bytes kept.
size_t StoreText(std::string_view text, char* field, size_t size);
template <size_t N>
size_t StoreText(std::string_view text, char (&field)[N]) {
  return StoreText(text, field, N);
}

// The text of a field: up to its first NUL, never past its end.
std::string FieldText(const char* field, size_t size);
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// A typed number: its leading decimal integer (blanks and one sign before
// the digits allowed), 0 when there is none, clamped to [low, high].
int32_t LeadingNumber(std::string_view text, int32_t low = std::numeric_limits<int32_t>::min(),
                      int32_t high = std::numeric_limits<int32_t>::max());

// Two texts one after the other, with a blank between them where a word of
// Latin letters or digits would otherwise run into the next ("WiFi" and
// "Connected"); texts in scripts written without blanks join as they are.
std::string JoinText(std::string_view first, std::string_view second);

}  // namespace qvt
