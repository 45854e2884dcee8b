// Asks the installed ffprobe and ffmpeg about files the media engine wrote:
// they read MP4 on their own, independent of the code under test.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace media_tools {

// Output (stdout and stderr) of a shell command.
inline std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

using Fields = std::map<std::string, std::string>;

// One map of key=value per stream, in file order.
inline std::vector<Fields> Streams(const std::string& path) {
  const std::string text = Run(
      "ffprobe -v error -show_entries "
      "stream=codec_type,codec_name,profile,width,height,sample_rate,channels,extradata_size "
      "-of default " + Quote(path));
  std::vector<Fields> streams;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]") {
      streams.emplace_back();
    } else if (!streams.empty() && line != "[/STREAM]") {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return streams;
}

// What ffmpeg says while it decodes every frame of every stream: empty when
// all decode cleanly.
inline std::string DecodeErrors(const std::string& path) {
  return Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -f null -");
}

// The sample table of an MP4 track, read from the boxes themselves: the
// tools' own views of key frames come from parsing the H.264 data, not from
// the sync-sample table.
struct TrackTable {
  uint32_t samples = 0;                     // stsz
  std::optional<std::vector<uint32_t>> sync;  // stss, 1-based; none: every sample is a sync sample
};

namespace detail {

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Calls `visit(type, body, size)` for each box in [p, end).
template <typename Visit>
void Boxes(const uint8_t* p, const uint8_t* end, Visit visit) {
  while (end - p >= 8) {
    const uint64_t size = Be32(p);
    if (size < 8 || size > static_cast<uint64_t>(end - p)) return;  // 64-bit sizes are not written here
    visit(std::string(reinterpret_cast<const char*>(p + 4), 4), p + 8, static_cast<size_t>(size - 8));
    p += size;
  }
}

}  // namespace detail

// The table of the first track whose handler is `handler` ("vide", "soun").
inline std::optional<TrackTable> ReadTrackTable(const std::string& path, const char* handler) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<TrackTable> found;
  auto walk_stbl = [&](const uint8_t* body, size_t size, TrackTable* t) {
    detail::Boxes(body, body + size, [&](const std::string& type, const uint8_t* b, size_t n) {
      if (type == "stsz" && n >= 12) t->samples = detail::Be32(b + 8);
      if (type == "stss" && n >= 8) {
        const uint32_t count = detail::Be32(b + 4);
        std::vector<uint32_t> sync;
        for (uint32_t i = 0; i < count && 8 + 4 * (i + 1) <= n; ++i) sync.push_back(detail::Be32(b + 8 + 4 * i));
        t->sync = sync;
      }
    });
  };
  detail::Boxes(file.data(), file.data() + file.size(), [&](const std::string& type, const uint8_t* b, size_t n) {
    if (type != "moov") return;
    detail::Boxes(b, b + n, [&](const std::string& type, const uint8_t* b, size_t n) {
      if (type != "trak" || found) return;
      detail::Boxes(b, b + n, [&](const std::string& type, const uint8_t* b, size_t n) {
        if (type != "mdia") return;
        bool match = false;
        TrackTable table;
        detail::Boxes(b, b + n, [&](const std::string& type, const uint8_t* b, size_t n) {
          if (type == "hdlr" && n >= 12) match = std::string(reinterpret_cast<const char*>(b + 8), 4) == handler;
          if (type != "minf") return;
          detail::Boxes(b, b + n, [&](const std::string& type, const uint8_t* b, size_t n) {
            if (type == "stbl") walk_stbl(b, n, &table);
          });
        });
        if (match) found = table;
      });
    });
  });
  return found;
}

}  // namespace media_tools
