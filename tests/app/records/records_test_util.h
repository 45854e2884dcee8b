// What the records screens' tests share: pictures drawn for them, JPEG and
// MP4 files written into the documents folder, and where their PNGs go.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/files.h"
#include "platform/core/image.h"

namespace records_test {

inline std::filesystem::path PictureDir() {
  const auto dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "app" / "records";
  std::filesystem::create_directories(dir);
  return dir;
}

// A picture of diagonal bands in a colour of `seed`, so pictures differ.
inline qvt::Image Bands(int width, int height, int seed) {
  qvt::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
      const bool band = ((x + y) / 24) % 2 == 0;
      p[0] = static_cast<uint8_t>(band ? 40 + 50 * seed : 230);
      p[1] = static_cast<uint8_t>(band ? 120 : 200 - 20 * seed);
      p[2] = static_cast<uint8_t>(band ? 200 - 30 * seed : 90);
    }
  }
  return image;
}

// Writes a JPEG at documents/`relative` and returns its full path.
inline std::filesystem::path WriteJpeg(const std::string& relative, int width, int height, int seed) {
  const auto path = qvt::AppPaths::Documents() / relative;
  std::filesystem::create_directories(path.parent_path());
  const auto jpeg = qvt::EncodeJpeg(Bands(width, height, seed), 85);
  if (!jpeg) return {};
  qvt::WriteFileAtomically(path, std::span<const uint8_t>(*jpeg));
  return path;
}

// A one-second H.264 MP4 at documents/`relative`, made with ffmpeg's test
// source; empty when ffmpeg fails.
inline std::filesystem::path WriteMp4(const std::string& relative) {
  const auto path = qvt::AppPaths::Documents() / relative;
  std::filesystem::create_directories(path.parent_path());
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=duration=1:size=160x120:rate=10 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p '" + path.string() + "'";
  return std::system(command.c_str()) == 0 ? path : std::filesystem::path();
}

}  // namespace records_test
