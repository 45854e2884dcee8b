// Small text and number helpers of every library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Bounded copy: copies the source when it fits, else size-1 characters, and
// always terminates. Does nothing when a pointer is null or size is 0.
void SafeStrCpy(char* dest, const char* src, size_t size);

// A text field of a fixed record, read no further than its width, whether
// or not the device ended it.
template <size_t N>
std::string RecordText(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

// Case-insensitive compare of at most `count` characters (strncasecmp).
int StrNCaseCmp(const char* a, const char* b, size_t count);

namespace qvt {
// Uniform random numbers from a per-thread generator seeded by the system.
uint32_t RandomU32();
// Uniform in [lo, hi].
uint32_t RandomBetween(uint32_t lo, uint32_t hi);
}  // namespace qvt
