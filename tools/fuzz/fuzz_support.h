// Helpers shared by the fuzz targets: a failed invariant aborts (so both
// libFuzzer and the replay tests see it), inputs are taken apart byte by
// byte, and what a parser reads is copied to a heap block of exactly its
// size, so a read or write one byte past it is caught by AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace qvt::fuzz {

inline void Require(bool ok, const char* target, const char* what) {
  if (!ok) {
    fprintf(stderr, "%s fuzz: invariant broken: %s\n", target, what);
    abort();
  }
}

// Reads an input from the front: fixed bytes first, the rest as it stands.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next byte, or 0 when the input is used up.
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Up to `n` bytes, fewer at the end.
  std::basic_string_view<uint8_t> Take(size_t n) {
    const size_t k = n < size_ - pos_ ? n : size_ - pos_;
    const std::basic_string_view<uint8_t> out(data_ + pos_, k);
    pos_ += k;
    return out;
  }
  const uint8_t* Rest() const { return data_ + pos_; }
  size_t Left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// `size` bytes on the heap with nothing around them.
inline std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) memcpy(copy.get(), data, size);
  return copy;
}

// The bytes as a text ending in its NUL, in a block of exactly that size.
// A NUL inside the bytes ends the text early, as it does for the callers.
inline std::unique_ptr<char[]> ExactText(const uint8_t* data, size_t size) {
  const size_t n = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> text(new char[n + 1]);
  memcpy(text.get(), data, n);
  text[n] = '\0';
  return text;
}

// A zeroed block of exactly `size` bytes, for a record a parser fills.
inline std::unique_ptr<uint8_t[]> ExactRecord(size_t size) {
  std::unique_ptr<uint8_t[]> record(new uint8_t[size ? size : 1]);
  memset(record.get(), 0, size ? size : 1);
  return record;
}

// A folder of the process's own for targets that work on files, made at the
// first call (in /dev/shm when there is one, so writes that sync cost
// little) and removed when the process ends.
inline const std::filesystem::path& ScratchFolder() {
  // Never destroyed: the exit handler that removes the folder was
  // registered before the name was made, so it runs after the destructor
  // of a static name would have emptied it (and left the folder behind).
  static const std::filesystem::path* const folder = [] {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0) {
      base = std::filesystem::temp_directory_path();
    }
    std::string name = (base / "qvt-fuzz-XXXXXX").string();
    Require(mkdtemp(name.data()) != nullptr, "fuzz", "a scratch folder");
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return new std::filesystem::path(name);
  }();
  return *folder;
}

// Writes `data` to `path` as it stands.
inline void WriteWhole(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  Require(f != nullptr, "fuzz", "a scratch file opens");
  Require(size == 0 || fwrite(data, 1, size, f) == size, "fuzz", "a scratch file is written");
  fclose(f);
}

}  // namespace qvt::fuzz
