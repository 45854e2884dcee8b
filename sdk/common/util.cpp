/*
 * Prints debug lines to stdout, copies strings with a size limit, compares strings without regard
 * to case, and draws random numbers from a generator that each thread owns and seeds for itself.
 */
#include "sdk/common/util.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

// Formats into a 512-byte stack buffer first. Only when the text needs n >= 512 bytes is it
// formatted again into a string of n + 1 bytes. That second pass needs the copy `again`, because
// the first vsnprintf used up `args`. A negative n (an encoding error) prints nothing.
void DebugPrint(const char* format, ...) {
  char stack[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(stack, sizeof(stack), format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  std::string line;
  if (static_cast<size_t>(n) < sizeof(stack)) {
    line.assign(stack, static_cast<size_t>(n));
  } else {
    line.resize(static_cast<size_t>(n) + 1);
    vsnprintf(line.data(), line.size(), format, again);
    line.resize(static_cast<size_t>(n));
  }
  va_end(again);
  // Each call writes exactly one line and flushes it, so the output shows at once.
  line.push_back('\n');
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}

// Copies at most size - 1 characters and ends dest with a NUL: src "abcdef" with size 4 gives
// "abc". Null pointers or a zero size leave dest untouched.
void SafeStrCpy(char* dest, const char* src, size_t size) {
  if (!dest || !src || size == 0) return;
  const size_t n = strnlen(src, size);
  if (n < size) {
    memcpy(dest, src, n + 1);
  } else {
    memcpy(dest, src, size - 1);
    dest[size - 1] = '\0';
  }
}

int StrNCaseCmp(const char* a, const char* b, size_t count) { return strncasecmp(a, b, count); }

namespace qvt {

namespace {
// Each thread seeds its own generator once, on first use, from four random_device words, so
// callers need no lock.
std::mt19937& ThreadGenerator() {
  thread_local std::mt19937 generator([] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
  }());
  return generator;
}
}  // namespace

uint32_t RandomU32() { return ThreadGenerator()(); }

// Both ends are included; lo must not exceed hi.
uint32_t RandomBetween(uint32_t lo, uint32_t hi) {
  return std::uniform_int_distribution<uint32_t>(lo, hi)(ThreadGenerator());
}

}  // namespace qvt
