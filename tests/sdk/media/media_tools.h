// Asks the installed ffprobe and ffmpeg about files the media engine wrote:
// they read MP4 on their own, independent of the code under test.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <map>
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

// The flags of every packet of the first stream of `type` ("v" or "a"),
// in decoding order: "K_" for a key frame, "__" otherwise.
inline std::vector<std::string> PacketFlags(const std::string& path, const char* type) {
  const std::string text = Run(std::string("ffprobe -v error -select_streams ") + type +
                               ":0 -show_entries packet=flags -of csv=p=0 " + Quote(path));
  std::vector<std::string> flags;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) flags.push_back(line);
  }
  return flags;
}

// What ffmpeg says while it decodes every frame of every stream: empty when
// all decode cleanly.
inline std::string DecodeErrors(const std::string& path) {
  return Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -f null -");
}

}  // namespace media_tools
