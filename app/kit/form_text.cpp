/*
 * Moves typed text between fixed char arrays and strings, reads a clamped leading integer, and
 * joins two texts; the functions keep no state.
 */
#include "app/kit/form_text.h"

#include <cstring>

namespace qvt {

size_t StoreText(std::string_view text, char* field, size_t size) {
  if (!field || size == 0) return 0;
  // Only the text before an embedded NUL is kept, because the field is read back only up to its
  // first zero byte.
  text = text.substr(0, text.find('\0'));
  // Example: a two-byte "é" into a 2-byte field gives n = 1, a continuation byte, so the loop
  // below backs n to 0 and the field ends up all zeros.
  size_t n = std::min(text.size(), size - 1);
  // Back over continuation bytes to the start of the character cut in two.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field, text.data(), n);
  // Zero-filling the rest ends the text and clears whatever bytes the field held before.
  std::memset(field + n, 0, size - n);
  return n;
}

std::string FieldText(const char* field, size_t size) {
  if (!field) return {};
  const void* end = std::memchr(field, '\0', size);
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

int32_t LeadingNumber(std::string_view text, int32_t low, int32_t high) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Past 2^31 every further digit only moves the value further out of range.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value <= (int64_t{1} << 32)) value = value * 10 + (text[i] - '0');
  }
  // Example: " -42abc" reads 42, becomes -42, and is then clamped to [low, high]; text with no
  // digits leaves 0, which is clamped too.
  if (negative) value = -value;
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int32_t>(value);
}

std::string JoinText(std::string_view first, std::string_view second) {
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  std::string out(first);
  if (!first.empty() && !second.empty() && word(first.back()) && word(second.front())) out += ' ';
  out += second;
  return out;
}

}  // namespace qvt
