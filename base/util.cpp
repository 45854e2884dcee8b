/*
 * Bounded string copy, a case-insensitive compare, and random numbers drawn from a generator each
 * thread seeds for itself.
 */
#include "base/util.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

void SafeStrCpy(char* dest, const char* src, size_t size) {
  if (!dest || !src || size == 0) return;
  // strnlen reads at most size bytes: with size 4 and "abcdef", n = 4, so "abc" and a terminator
  // are written.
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
std::mt19937& ThreadGenerator() {
  // thread_local gives each thread its own generator, seeded on its first use, so threads share no
  // generator state.
  thread_local std::mt19937 generator([] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
  }());
  return generator;
}
}  // namespace

uint32_t RandomU32() { return ThreadGenerator()(); }

uint32_t RandomBetween(uint32_t lo, uint32_t hi) {
  return std::uniform_int_distribution<uint32_t>(lo, hi)(ThreadGenerator());
}

}  // namespace qvt
