// Replays one fuzz target of tools/fuzz (named by QVT_FUZZ_NAME at build
// time) over its committed seeds and then over a fixed number of seeded
// mutations of them (byte changes, cuts, insertions, repeats, splices and
// the target's dictionary tokens), so every build - sanitizer builds
// included - keeps each target compiling and its invariants holding. An
// input that brings the process down is left in the build folder as
// fuzz-replay-<target>-crash for tools/fuzz/run-all to reproduce.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kTargetFolder = fs::path(QVT_SOURCE_DIR) / "tools" / "fuzz" / QVT_FUZZ_NAME;

std::vector<Bytes> ReadSeeds() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kTargetFolder / "seeds")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Bytes> seeds;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted tokens of a libFuzzer dictionary (name="..." lines, with \xHH,
// \\ and \" escapes); none when the target has no dictionary.
std::vector<Bytes> ReadDictionary() {
  std::vector<Bytes> tokens;
  std::ifstream in(kTargetFolder / (std::string(QVT_FUZZ_NAME) + ".dict"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    Bytes token;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close && HexDigit(line[i + 2]) >= 0 && HexDigit(line[i + 3]) >= 0) {
          token.push_back(static_cast<uint8_t>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3])));
          i += 3;
          continue;
        }
        ++i;
      }
      token.push_back(static_cast<uint8_t>(line[i]));
    }
    if (!token.empty()) tokens.push_back(token);
  }
  return tokens;
}

// The input being run, for the crash handler.
const uint8_t* g_input = nullptr;
size_t g_size = 0;
char g_crash_path[512];

void OnCrash(int signal) {
  const int fd = open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0 && g_input) {
    for (size_t done = 0; done < g_size;) {
      const ssize_t n = write(fd, g_input + done, g_size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  if (fd >= 0) close(fd);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void RunInput(const Bytes& input) {
  // A copy of exactly the input's size, as libFuzzer hands it over.
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + (input.empty() ? 1 : 0)]);
  std::copy(input.begin(), input.end(), copy.get());
  g_input = copy.get();
  g_size = input.size();
  LLVMFuzzerTestOneInput(copy.get(), input.size());
  g_input = nullptr;
}

Bytes Mutate(const std::vector<Bytes>& seeds, const std::vector<Bytes>& tokens, size_t max_size,
             std::mt19937& random) {
  auto below = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
  Bytes d = seeds[below(seeds.size())];
  for (int steps = 1 + static_cast<int>(below(4)); steps > 0; --steps) {
    switch (below(tokens.empty() ? 7 : 8)) {
      case 0:  // change a few bytes
        for (int k = 1 + static_cast<int>(below(4)); k > 0 && !d.empty(); --k) {
          d[below(d.size())] ^= static_cast<uint8_t>(1 + below(255));
        }
        break;
      case 1:  // an edge value
        if (!d.empty()) {
          static constexpr uint8_t kEdges[] = {0, 1, 0x7F, 0x80, 0xFF, '"', ';', '=', '\n', '0', '9'};
          d[below(d.size())] = kEdges[below(sizeof(kEdges))];
        }
        break;
      case 2:  // cut short
        d.resize(below(d.size() + 1));
        break;
      case 3: {  // cut out a piece
        const size_t at = below(d.size() + 1);
        d.erase(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + below(d.size() - at + 1)));
        break;
      }
      case 4: {  // insert random bytes
        const size_t at = below(d.size() + 1);
        Bytes extra(1 + below(16));
        for (auto& b : extra) b = static_cast<uint8_t>(random());
        d.insert(d.begin() + static_cast<long>(at), extra.begin(), extra.end());
        break;
      }
      case 5: {  // repeat a piece
        if (d.empty()) break;
        const size_t at = below(d.size());
        const size_t n = 1 + below(std::min<size_t>(d.size() - at, 64));
        const Bytes piece(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
        for (int k = 1 + static_cast<int>(below(4)); k > 0; --k) {
          d.insert(d.begin() + static_cast<long>(at), piece.begin(), piece.end());
        }
        break;
      }
      case 6: {  // splice with another seed
        const Bytes& other = seeds[below(seeds.size())];
        const size_t keep = below(d.size() + 1);
        const size_t from = below(other.size() + 1);
        d.resize(keep);
        d.insert(d.end(), other.begin() + static_cast<long>(from), other.end());
        break;
      }
      default: {  // a dictionary token, inserted or written over
        const Bytes& token = tokens[below(tokens.size())];
        const size_t at = below(d.size() + 1);
        if (random() % 2) {
          d.insert(d.begin() + static_cast<long>(at), token.begin(), token.end());
        } else {
          if (d.size() < at + token.size()) d.resize(at + token.size());
          std::copy(token.begin(), token.end(), d.begin() + static_cast<long>(at));
        }
        break;
      }
    }
  }
  if (d.size() > max_size) d.resize(max_size);
  return d;
}

// Output of the code under test goes nowhere while the inputs run.
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(STDOUT_FILENO)) {
    fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(FuzzReplay, QVT_FUZZ_CASE) {
  const std::vector<Bytes> seeds = ReadSeeds();
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << kTargetFolder / "seeds";
  const std::vector<Bytes> tokens = ReadDictionary();
  size_t largest = 0;
  for (const Bytes& seed : seeds) largest = std::max(largest, seed.size());

  snprintf(g_crash_path, sizeof(g_crash_path), "%s/fuzz-replay-%s-crash", QVT_BINARY_DIR, QVT_FUZZ_NAME);
  std::signal(SIGABRT, OnCrash);
  std::signal(SIGSEGV, OnCrash);
  {
    QuietStdout quiet;
    for (const Bytes& seed : seeds) RunInput(seed);
    std::mt19937 random(2024);
    for (int i = 0; i < QVT_FUZZ_MUTATIONS; ++i) RunInput(Mutate(seeds, tokens, 2 * largest + 64, random));
  }
  std::signal(SIGABRT, SIG_DFL);
  std::signal(SIGSEGV, SIG_DFL);
}

}  // namespace
