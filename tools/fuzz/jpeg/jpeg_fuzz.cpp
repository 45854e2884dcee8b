// libFuzzer target for JPEG pictures as the app decodes them (snapshots,
// alarm pictures and the pictures of the record screens): the input is the
// file's content. It is decoded as the screens load pictures (by its first
// bytes, into RGBA) and as a JPEG into RGB; a picture either gives must
// have a size within the limits and exactly its pixels, and both decodes
// must agree on the size.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <span>

#include "platform/core/image.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "jpeg", what); }

void CheckPicture(const qvt::Image& image) {
  Check(image.valid(), "a picture holds exactly its pixels");
  Check(image.width <= qvt::kMaxImageSide && image.height <= qvt::kMaxImageSide &&
            static_cast<int64_t>(image.width) * image.height <= qvt::kMaxImagePixels,
        "a picture within the limits");
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4096) sum = static_cast<uint8_t>(sum + image.pixels[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto copy = qvt::fuzz::ExactCopy(data, size);
  const std::span<const uint8_t> bytes(copy.get(), size);
  const auto shown = qvt::DecodeImage(bytes, qvt::PixelFormat::kRgba);
  const auto rgb = qvt::DecodeJpeg(bytes, qvt::PixelFormat::kRgb);
  if (shown) CheckPicture(*shown);
  if (rgb) CheckPicture(*rgb);
  if (shown && rgb) Check(shown->width == rgb->width && shown->height == rgb->height, "both decodes agree");
  return 0;
}
