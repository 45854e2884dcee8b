/*
 * Tests JPEG and PNG encoding and decoding of qvt::Image. Gradient builds a smooth picture laid
 * out by stride() and channels(), and MeanAbsError measures how far a lossy round trip drifts. The
 * JPEG tests check size against quality, the start marker, the RGBA default of DecodeImage,
 * refusal of garbage and oversized headers, and decoding of cut-short data. The PNG test requires
 * an exact round trip.
 */
#include "platform/core/image.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using qvt::Image;
using qvt::PixelFormat;

// A smooth test picture: gradients in each channel.
Image Gradient(int w, int h, PixelFormat format) {
  // Channel 0 ramps with x, channel 1 with y and channel 2 with x + y, each from 0 to 255. When
  // there are four channels, alpha is 255 - x. w and h must both exceed 1, since w - 1 and h - 1
  // are divisors; for example, at w = 64, x = 63 gives 255.
  Image img;
  img.width = w;
  img.height = h;
  img.format = format;
  // Rows are stride() bytes apart, so the buffer holds stride() * h bytes.
  img.pixels.resize(img.stride() * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.pixels[y * img.stride() + x * img.channels()];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<uint8_t>((x + y) * 255 / (w + h - 2));
      if (img.channels() == 4) p[3] = static_cast<uint8_t>(255 - x);
    }
  }
  return img;
}

// Average absolute byte difference. b must hold at least as many bytes as a.
double MeanAbsError(const Image& a, const Image& b) {
  double sum = 0;
  // The uint8_t operands are promoted to int, so the difference can be negative before abs, and
  // never wraps.
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

TEST(Jpeg, EncodesAndDecodesAtTheAskedQuality) {
  const Image src = Gradient(64, 48, PixelFormat::kRgb);
  auto best = qvt::EncodeJpeg(src, 1.0);
  auto low = qvt::EncodeJpeg(src, 0.1);
  ASSERT_TRUE(best && low);
  EXPECT_LT(low->size(), best->size());
  // FF D8 is the JPEG start-of-image marker.
  EXPECT_EQ((*best)[0], 0xFF);
  EXPECT_EQ((*best)[1], 0xD8);

  auto decoded = qvt::DecodeJpeg(*best);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 64);
  EXPECT_EQ(decoded->height, 48);
  EXPECT_TRUE(decoded->valid());
  // An error under 3 on the 0 to 255 scale counts as faithful at quality 1.0.
  EXPECT_LT(MeanAbsError(src, *decoded), 3.0);

  // A JPEG has no alpha, so an opaque 255 fills the fourth channel.
  auto rgba = qvt::DecodeImage(*best);  // by signature, RGBA by default
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->format, PixelFormat::kRgba);
  EXPECT_EQ(rgba->pixels[3], 255);
}

TEST(Jpeg, RejectsWhatIsNoPictureOrTooLarge) {
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
  EXPECT_FALSE(qvt::DecodeJpeg(text));
  EXPECT_FALSE(qvt::DecodeJpeg({}));
  EXPECT_FALSE(qvt::DecodeImage(text));
  // Refused inputs: an empty Image, and one whose buffer is one byte short of stride() * height.
  EXPECT_FALSE(qvt::EncodeJpeg(Image{}, 1.0));
  Image bad = Gradient(8, 8, PixelFormat::kRgb);
  bad.pixels.pop_back();
  EXPECT_FALSE(qvt::EncodeJpeg(bad, 1.0));

  // A header that claims 65535 x 65535 pixels is refused before decoding.
  auto jpeg = qvt::EncodeJpeg(Gradient(16, 16, PixelFormat::kRgb), 0.8);
  ASSERT_TRUE(jpeg);
  bool patched = false;
  // Starts past the two-byte start marker. i + 8 < size keeps all four patched bytes in range.
  for (size_t i = 2; i + 8 < jpeg->size(); ++i) {
    if ((*jpeg)[i] == 0xFF && (*jpeg)[i + 1] == 0xC0) {  // SOF0: len(2) precision(1) h(2) w(2)
      for (size_t k = 5; k < 9; ++k) (*jpeg)[i + k] = 0xFF;
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  EXPECT_FALSE(qvt::DecodeJpeg(*jpeg));
}

TEST(Jpeg, CutShortPictureStillDecodes) {
  auto jpeg = qvt::EncodeJpeg(Gradient(64, 64, PixelFormat::kRgb), 0.9);
  ASSERT_TRUE(jpeg);
  // Keeps only the first two thirds of the bytes; the decoder must still report the full width.
  jpeg->resize(jpeg->size() * 2 / 3);
  auto decoded = qvt::DecodeJpeg(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 64);
}

TEST(Png, RoundTripIsExact) {
  // Odd sizes (33x17) in both formats, decoded back into the format they were encoded from.
  for (PixelFormat format : {PixelFormat::kRgb, PixelFormat::kRgba}) {
    const Image src = Gradient(33, 17, format);
    auto png = qvt::EncodePng(src);
    ASSERT_TRUE(png);
    auto back = qvt::DecodePng(*png, format);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 33);
    EXPECT_EQ(back->height, 17);
    EXPECT_EQ(back->pixels, src.pixels);
  }
  // A signature alone, with no chunks after it, is not a PNG.
  EXPECT_FALSE(qvt::DecodePng(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
}

}  // namespace
