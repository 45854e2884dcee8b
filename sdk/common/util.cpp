#include "sdk/common/util.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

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
  line.push_back('\n');
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}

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

namespace {

bool IsArgumentKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '[' || c == ']';
}

bool IsCredentialKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const char* part : {"user", "loginuse", "pwd", "pas", "psk", "key", "token", "secret"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

bool EndsValue(char c) { return c == '&' || c == ' ' || c == '\r' || c == '\n'; }

}  // namespace

std::string RedactCredentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // An argument begins after '?' or '&' (or a blank: a stream request's
    // first argument may follow one).
    const bool begins = i == 0 || text[i - 1] == '?' || text[i - 1] == '&';
    size_t key_end = i;
    while (begins && key_end < text.size() && IsArgumentKeyChar(text[key_end])) ++key_end;
    if (begins && key_end > i && key_end < text.size() && text[key_end] == '=' &&
        IsCredentialKey(text.substr(i, key_end - i))) {
      out.append(text.substr(i, key_end + 1 - i));
      size_t value_end = key_end + 1;
      while (value_end < text.size() && !EndsValue(text[value_end])) ++value_end;
      if (value_end > key_end + 1) out.append("***");
      i = value_end;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

namespace qvt {

namespace {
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

uint32_t RandomBetween(uint32_t lo, uint32_t hi) {
  return std::uniform_int_distribution<uint32_t>(lo, hi)(ThreadGenerator());
}

}  // namespace qvt
