// Asks the installed ffprobe and ffmpeg about files the media engine wrote:
// they read MP4 on their own, independent of the code under test.
#pragma once

#include <sys/wait.h>

#include <algorithm>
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

// The samples of an MP4 track, read from the boxes themselves: the tools'
// own views of key frames come from parsing the H.264 data, not from the
// file's tables. A plain file lists its samples in the moov (stsz, stss); a
// fragmented one in each fragment's runs (trun), each sample's flags saying
// whether it is a sync sample, and its random-access index (tfra) names
// fragments by their moof's offset.
struct TrackTable {
  uint32_t samples = 0;                       // in the moov's table and every fragment
  std::optional<std::vector<uint32_t>> sync;  // 1-based; none: a table without stss, no fragments
  std::vector<uint32_t> fragment_starts;      // first sample (1-based) of each fragment holding some
  // The tfra entries as 1-based samples; 0 for an entry whose place or time
  // matches no sample. None: no index for the track.
  std::optional<std::vector<uint32_t>> random_access;
  uint64_t duration = 0;  // sum of the fragments' sample durations, in the track's time scale
};

namespace detail {

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint64_t Be64(const uint8_t* p) { return (uint64_t{Be32(p)} << 32) | Be32(p + 4); }
inline uint32_t BeN(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Calls `visit(type, body, size, offset)` for each box in [p, end); offset
// is the box's start from `base`.
template <typename Visit>
void Boxes(const uint8_t* base, const uint8_t* p, const uint8_t* end, Visit visit) {
  while (end - p >= 8) {
    const uint64_t size = Be32(p);
    if (size < 8 || size > static_cast<uint64_t>(end - p)) return;  // 64-bit sizes are not written here
    visit(std::string(reinterpret_cast<const char*>(p + 4), 4), p + 8, static_cast<size_t>(size - 8),
          static_cast<uint64_t>(p - base));
    p += size;
  }
}

constexpr uint32_t kNonSyncSample = 0x10000;  // sample_is_non_sync_sample

}  // namespace detail

// The table of the first track whose handler is `handler` ("vide", "soun").
inline std::optional<TrackTable> ReadTrackTable(const std::string& path, const char* handler) {
  using detail::Be32;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint8_t* base = file.data();
  std::optional<TrackTable> found;
  uint32_t track_id = 0;
  uint32_t trex_duration = 0, trex_flags = 0;
  std::vector<bool> sync;  // per sample
  bool has_stss = false;
  std::vector<uint32_t> stss;
  auto each = [&](const uint8_t* b, size_t n, auto visit) { detail::Boxes(base, b, b + n, visit); };

  each(base, file.size(), [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
    if (type != "moov") return;
    each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
      if (type == "trak" && !found) {
        TrackTable table;
        uint32_t id = 0;
        bool match = false;
        std::optional<std::vector<uint32_t>> table_stss;
        each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
          if (type == "tkhd" && n >= (b[0] == 1 ? 24u : 16u)) id = Be32(b + (b[0] == 1 ? 20 : 12));
          if (type != "mdia") return;
          each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
            if (type == "hdlr" && n >= 12) match = std::string(reinterpret_cast<const char*>(b + 8), 4) == handler;
            if (type != "minf") return;
            each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
              if (type != "stbl") return;
              each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
                if (type == "stsz" && n >= 12) table.samples = Be32(b + 8);
                if (type == "stss" && n >= 8) {
                  std::vector<uint32_t> list;
                  for (uint32_t i = 0; i < Be32(b + 4) && 8 + 4 * (i + 1) <= n; ++i) list.push_back(Be32(b + 8 + 4 * i));
                  table_stss = list;
                }
              });
            });
          });
        });
        if (match) {
          found = table;
          track_id = id;
          has_stss = table_stss.has_value();
          if (has_stss) stss = *table_stss;
        }
      }
    });
    each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
      if (type != "mvex") return;
      each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
        if (type == "trex" && n >= 24 && found && Be32(b + 4) == track_id) {
          trex_duration = Be32(b + 12);
          trex_flags = Be32(b + 20);
        }
      });
    });
  });
  if (!found) return found;
  TrackTable& t = *found;
  for (uint32_t i = 1; i <= t.samples; ++i) {
    sync.push_back(!has_stss || std::find(stss.begin(), stss.end(), i) != stss.end());
  }

  // Fragments, in file order. Where each run and sample of the track lies,
  // for the index: (moof offset, traf, trun, sample) -> sample and its time.
  struct Place {
    uint64_t moof;
    uint32_t traf, trun, sample;
    uint32_t index;  // 1-based
    uint64_t time;
  };
  std::vector<Place> places;
  bool fragmented = false;
  each(base, file.size(), [&](const std::string& type, const uint8_t* b, size_t n, uint64_t moof) {
    if (type != "moof") return;
    uint32_t traf_number = 0;
    bool started = false;
    each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
      if (type != "traf") return;
      uint32_t default_duration = trex_duration, default_flags = trex_flags;
      uint64_t time = 0;
      bool ours = false;
      uint32_t trun_number = 0;
      each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
        if (type == "tfhd" && n >= 8) {
          ours = Be32(b + 4) == track_id;
          if (!ours) return;
          ++traf_number;
          const uint32_t flags = Be32(b) & 0xFFFFFF;
          size_t at = 8;
          if (flags & 0x1) at += 8;  // base data offset
          if (flags & 0x2) at += 4;  // sample description index
          if ((flags & 0x8) && at + 4 <= n) default_duration = Be32(b + at);
          if (flags & 0x8) at += 4;
          if (flags & 0x10) at += 4;  // default size
          if ((flags & 0x20) && at + 4 <= n) default_flags = Be32(b + at);
        }
        if (!ours) return;
        if (type == "tfdt" && n >= 8) time = b[0] == 1 && n >= 12 ? detail::Be64(b + 4) : Be32(b + 4);
        if (type == "trun" && n >= 8) {
          fragmented = true;
          ++trun_number;
          const uint32_t flags = Be32(b) & 0xFFFFFF;
          const uint32_t count = Be32(b + 4);
          size_t at = 8;
          if (flags & 0x1) at += 4;  // data offset
          std::optional<uint32_t> first_flags;
          if (flags & 0x4) {
            if (at + 4 <= n) first_flags = Be32(b + at);
            at += 4;
          }
          for (uint32_t i = 0; i < count; ++i) {
            // Each field the run's flags name, in order: duration, size, flags, composition offset.
            uint32_t field[4] = {default_duration, 0, i == 0 && first_flags ? *first_flags : default_flags, 0};
            for (int f = 0; f < 4; ++f) {
              if (!(flags & (0x100u << f))) continue;
              if (at + 4 > n) return;
              field[f] = Be32(b + at);
              at += 4;
            }
            const uint32_t duration = field[0], sample_flags = field[2];
            const uint64_t composition = time + static_cast<int32_t>(field[3]);
            sync.push_back(!(sample_flags & detail::kNonSyncSample));
            ++t.samples;
            if (!started) {
              t.fragment_starts.push_back(t.samples);
              started = true;
            }
            places.push_back({moof, traf_number, trun_number, i + 1, t.samples, composition});
            time += duration;
            t.duration += duration;
          }
        }
      });
    });
  });
  if (fragmented || has_stss) {
    t.sync = std::vector<uint32_t>();
    for (size_t i = 0; i < sync.size(); ++i) {
      if (sync[i]) t.sync->push_back(static_cast<uint32_t>(i + 1));
    }
  }

  each(base, file.size(), [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
    if (type != "mfra") return;
    each(b, n, [&](const std::string& type, const uint8_t* b, size_t n, uint64_t) {
      if (type != "tfra" || n < 16 || Be32(b + 4) != track_id) return;
      const bool wide = b[0] == 1;
      const uint32_t lengths = Be32(b + 8);
      const size_t traf_len = ((lengths >> 4) & 3) + 1, trun_len = ((lengths >> 2) & 3) + 1,
                   sample_len = (lengths & 3) + 1;
      const size_t entry = (wide ? 16 : 8) + traf_len + trun_len + sample_len;
      t.random_access = std::vector<uint32_t>();
      for (uint32_t i = 0; i < Be32(b + 12) && 16 + (i + 1) * entry <= n; ++i) {
        const uint8_t* e = b + 16 + i * entry;
        const uint64_t time = wide ? detail::Be64(e) : Be32(e);
        const uint64_t moof = wide ? detail::Be64(e + 8) : Be32(e + 4);
        e += wide ? 16 : 8;
        const uint32_t traf = detail::BeN(e, traf_len), trun = detail::BeN(e + traf_len, trun_len),
                       sample = detail::BeN(e + traf_len + trun_len, sample_len);
        uint32_t index = 0;
        for (const Place& p : places) {
          if (p.moof == moof && p.traf == traf && p.trun == trun && p.sample == sample && p.time == time) {
            index = p.index;
          }
        }
        t.random_access->push_back(index);
      }
    });
  });
  return found;
}

}  // namespace media_tools
