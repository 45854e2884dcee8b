// Decoded pictures and the JPEG (libjpeg-turbo) and PNG (libpng) codecs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qvt {

enum class PixelFormat { kRgb, kRgba };

// 8-bit pixels, rows top to bottom, no padding between rows.
struct Image {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::kRgb;
  std::vector<uint8_t> pixels;

  int channels() const { return format == PixelFormat::kRgba ? 4 : 3; }
  size_t stride() const { return static_cast<size_t>(width) * channels(); }
  bool empty() const { return width <= 0 || height <= 0; }
  // True when the pixel buffer matches the size and format.
  bool valid() const;
};

// Pictures larger than this in either direction, or 64 megapixels in all,
// are refused rather than decoded: the data may come off the network.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

// Nothing when the bytes are not a decodable JPEG. A picture cut short is
// still returned (its missing part grey), as phone platforms show it.
std::optional<Image> DecodeJpeg(std::span<const uint8_t> data,
                                PixelFormat format = PixelFormat::kRgb);
// `quality` from 0 to 1 (1 is the best). Nothing for an invalid image.
std::optional<std::vector<uint8_t>> EncodeJpeg(const Image& image, double quality);

std::optional<Image> DecodePng(std::span<const uint8_t> data,
                               PixelFormat format = PixelFormat::kRgba);
std::optional<std::vector<uint8_t>> EncodePng(const Image& image);

// JPEG or PNG, told apart by their first bytes.
std::optional<Image> DecodeImage(std::span<const uint8_t> data,
                                 PixelFormat format = PixelFormat::kRgba);
std::optional<Image> LoadImageFile(const std::filesystem::path& path,
                                   PixelFormat format = PixelFormat::kRgba);

}  // namespace qvt
