/*
 * Decodes and encodes 8-bit RGB or RGBA pictures as JPEG through TurboJPEG and as PNG through
 * libpng's simplified API. Each decoder reads the picture's size first and refuses it through
 * SizeAllowed before allocating pixels, so bytes off the network cannot demand an oversized
 * buffer. Each encoder checks the Image with valid() and the same limits. DecodeImage picks a
 * codec by the leading bytes, and LoadImageFile reads a whole file into memory for it.
 */
#include "platform/core/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/files.h"

namespace qvt {

namespace {

// The product is taken in 64 bits so it cannot overflow int. A side of 16384 is allowed alone, but
// 16384 by 4096 is the most with that side: 16384 by 4097 exceeds kMaxImagePixels.
bool SizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         static_cast<int64_t>(width) * height <= kMaxImagePixels;
}

struct TjDeleter {
  void operator()(void* handle) const {
    if (handle) tjDestroy(handle);
  }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

int TjFormat(PixelFormat format) { return format == PixelFormat::kRgba ? TJPF_RGBA : TJPF_RGB; }

bool IsJpeg(std::span<const uint8_t> d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool IsPng(std::span<const uint8_t> d) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return d.size() >= 8 && std::memcmp(d.data(), kSig, 8) == 0;
}

}  // namespace

bool Image::valid() const {
  return !empty() && pixels.size() == stride() * static_cast<size_t>(height);
}

std::optional<Image> DecodeJpeg(std::span<const uint8_t> data, PixelFormat format) {
  if (data.empty()) return std::nullopt;
  TjHandle handle(tjInitDecompress());
  if (!handle) return std::nullopt;
  // The TurboJPEG 2 interface takes non-const buffers but does not write them.
  auto* src = const_cast<unsigned char*>(data.data());
  const unsigned long size = data.size();
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  // Only the header is read here, so a refused size costs no pixel buffer.
  if (tjDecompressHeader3(handle.get(), src, size, &width, &height, &subsamp, &colorspace) != 0) {
    return std::nullopt;
  }
  if (!SizeAllowed(width, height)) return std::nullopt;
  Image image;
  image.width = width;
  image.height = height;
  image.format = format;
  image.pixels.resize(image.stride() * height);
  if (tjDecompress2(handle.get(), src, size, image.pixels.data(), width,
                    static_cast<int>(image.stride()), height, TjFormat(format), 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    return std::nullopt;
  }
  return image;
}

std::optional<std::vector<uint8_t>> EncodeJpeg(const Image& image, double quality) {
  if (!image.valid() || !SizeAllowed(image.width, image.height)) return std::nullopt;
  TjHandle handle(tjInitCompress());
  if (!handle) return std::nullopt;
  // Maps 0 to 1 onto TurboJPEG's 1 to 100: 0.85 gives 85, 0 is raised to 1 and 1.2 is lowered to
  // 100.
  const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  const int rc = tjCompress2(handle.get(), image.pixels.data(), image.width,
                             static_cast<int>(image.stride()), image.height, TjFormat(image.format),
                             &out, &out_size, TJSAMP_420, q, 0);
  std::optional<std::vector<uint8_t>> result;
  if (rc == 0 && out) result.emplace(out, out + out_size);
  tjFree(out);
  return result;
}

std::optional<Image> DecodePng(std::span<const uint8_t> data, PixelFormat format) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) return std::nullopt;
  // The sides are capped before the cast so a value above INT_MAX stays positive and over the
  // limit, and is refused rather than wrapping.
  if (!SizeAllowed(static_cast<int>(std::min<png_uint_32>(png.width, kMaxImageSide + 1)),
                   static_cast<int>(std::min<png_uint_32>(png.height, kMaxImageSide + 1)))) {
    png_image_free(&png);
    return std::nullopt;
  }
  // libpng converts whatever the file holds (grey, palette, 16-bit) into the asked-for 8-bit
  // format.
  png.format = format == PixelFormat::kRgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.format = format;
  image.pixels.resize(image.stride() * image.height);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), static_cast<png_int_32>(image.stride()),
                             nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

std::optional<std::vector<uint8_t>> EncodePng(const Image& image) {
  if (!image.valid() || !SizeAllowed(image.width, image.height)) return std::nullopt;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.format == PixelFormat::kRgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const auto stride = static_cast<png_int_32>(image.stride());
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only measures the encoded size.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), stride, nullptr)) {
    return std::nullopt;
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), stride, nullptr)) {
    return std::nullopt;
  }
  // The second write reports the bytes it used, which the buffer is trimmed to.
  out.resize(size);
  return out;
}

std::optional<Image> DecodeImage(std::span<const uint8_t> data, PixelFormat format) {
  // The JPEG start-of-image marker followed by the start of the next marker.
  if (IsJpeg(data)) return DecodeJpeg(data, format);
  if (IsPng(data)) return DecodePng(data, format);
  return std::nullopt;
}

std::optional<Image> LoadImageFile(const std::filesystem::path& path, PixelFormat format) {
  const auto bytes = ReadFile(path);
  if (!bytes) return std::nullopt;
  return DecodeImage(*bytes, format);
}

}  // namespace qvt
