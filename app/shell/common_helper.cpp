/*
 * Shared stateless helpers. The client id is read from a keychain, or built from a vendor
 * identifier and written back. Text checks and formatters go through a small snprintf wrapper, and
 * JSON clean-up recurses through changeType, nullDic and nullArr. The picture helpers first turn
 * any image into RGBA with Rgba, then blur it with repeated box passes or resize it bilinearly,
 * and wrap the pixels back into a ui::Image.
 */
#include "app/shell/common_helper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

#include "base/log.h"
#include "base/util.h"
#include "device/push_digests.h"
#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "platform/ui/application.h"
#include "platform/ui/render.h"

namespace qvt {

namespace {

// The identifier when the bundle names none.
constexpr char kFallbackAppIdentifier[] = "org.example.qvt";

// Writes into a fixed 64-byte buffer, so snprintf cuts any output longer than 63 characters at
// that length.
std::string Format(const char* format, auto... args) {
  char text[64];
  std::snprintf(text, sizeof(text), format, args...);
  return text;
}

// An RGBA copy of the image's pixels (empty when it has none).
qvt::Image Rgba(const ui::Image& image) {
  // A null pixel pointer, an invalid bitmap or an empty one all give an empty image, which every
  // caller tests with empty().
  const qvt::Image* pixels = image.pixels();
  if (!pixels || !pixels->valid() || pixels->empty()) return {};
  // Any other format is read as three tightly packed bytes a pixel and gets alpha 255. For
  // example, a 2 x 1 image of 6 bytes becomes 8 bytes.
  if (pixels->format == PixelFormat::kRgba) return *pixels;
  qvt::Image rgba{pixels->width, pixels->height, PixelFormat::kRgba, {}};
  rgba.pixels.resize(static_cast<size_t>(rgba.width) * rgba.height * 4);
  for (size_t i = 0, n = static_cast<size_t>(rgba.width) * rgba.height; i < n; ++i) {
    std::copy_n(&pixels->pixels[i * 3], 3, &rgba.pixels[i * 4]);
    rgba.pixels[i * 4 + 3] = 255;
  }
  return rgba;
}

// One pass of a box filter along rows (`horizontal`) or columns, of
// `radius` on each side, the edge pixels extended.
void BoxPass(qvt::Image& image, int radius, bool horizontal) {
  // Along rows, neighbours are 4 bytes apart and lines are a stride apart; along columns the two
  // steps swap.
  const int lines = horizontal ? image.height : image.width;
  const int length = horizontal ? image.width : image.height;
  const size_t step = horizontal ? 4 : image.stride();
  const size_t line_step = horizontal ? image.stride() : 4;
  const int window = 2 * radius + 1;
  // The line is copied out first because results are written back into the same pixels that the
  // sliding sum still has to read.
  std::vector<uint8_t> line(static_cast<size_t>(length) * 4);
  for (int l = 0; l < lines; ++l) {
    uint8_t* base = image.pixels.data() + static_cast<size_t>(l) * line_step;
    for (int i = 0; i < length; ++i) std::copy_n(base + i * step, 4, &line[static_cast<size_t>(i) * 4]);
    // Indices past either end clamp to the nearest end pixel, which is how the edges are extended.
    auto at = [&](int i, int c) { return line[static_cast<size_t>(std::clamp(i, 0, length - 1)) * 4 + c]; };
    for (int c = 0; c < 4; ++c) {
      int sum = 0;
      // Starting sum for pixel 0: with radius 24 it adds 49 values, and the 24 on the left all
      // repeat pixel 0.
      for (int i = -radius; i <= radius; ++i) sum += at(i, c);
      for (int i = 0; i < length; ++i) {
        // Adding window / 2 rounds the mean, so a sum of 100 over 49 gives 124 / 49 = 2. The sum
        // then slides by adding the pixel that enters on the right and dropping the one that
        // leaves on the left.
        base[i * step + c] = static_cast<uint8_t>((sum + window / 2) / window);
        sum += at(i + radius + 1, c) - at(i - radius, c);
      }
    }
  }
}

// Bilinear resampling of RGBA pixels to a new size.
qvt::Image Resample(const qvt::Image& source, int width, int height) {
  qvt::Image out{width, height, PixelFormat::kRgba, {}};
  out.pixels.resize(static_cast<size_t>(width) * height * 4);
  // Maps output pixel centres into source coordinates. Going from 4 to 2 wide gives sx = 2, so
  // output x = 0 samples fx = 0.5 and blends source pixels 0 and 1 equally.
  const double sx = static_cast<double>(source.width) / width;
  const double sy = static_cast<double>(source.height) / height;
  for (int y = 0; y < height; ++y) {
    // Clamping at 0 keeps the first rows and columns of an enlargement from reaching index -1. The
    // y1 and x1 values stop at the last row and column.
    const double fy = std::max(0.0, (y + 0.5) * sy - 0.5);
    const int y0 = std::min(static_cast<int>(fy), source.height - 1);
    const int y1 = std::min(y0 + 1, source.height - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::max(0.0, (x + 0.5) * sx - 0.5);
      const int x0 = std::min(static_cast<int>(fx), source.width - 1);
      const int x1 = std::min(x0 + 1, source.width - 1);
      const double wx = fx - x0;
      for (int c = 0; c < 4; ++c) {
        // Reads the source as tightly packed RGBA, width * 4 bytes a row.
        auto p = [&](int px, int py) { return source.pixels[(static_cast<size_t>(py) * source.width + px) * 4 + c]; };
        const double top = p(x0, y0) * (1 - wx) + p(x1, y0) * wx;
        const double bottom = p(x0, y1) * (1 - wx) + p(x1, y1) * wx;
        out.pixels[(static_cast<size_t>(y) * width + x) * 4 + c] =
            static_cast<uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
      }
    }
  }
  return out;
}

}  // namespace

std::string CommonHelper::AppIdentifier(const Bundle& bundle) {
  const nlohmann::json identifier = bundle.InfoValue("CFBundleIdentifier");
  // A missing, non-string or empty identifier falls back to the fixed one.
  if (identifier.is_string() && !identifier.get<std::string>().empty()) return identifier.get<std::string>();
  return kFallbackAppIdentifier;
}

std::string CommonHelper::getDeviceId(Keychain& keychain, const Bundle& bundle) {
  // The app identifier is the keychain service. The vendor identifier is fetched only when the
  // keychain holds no usable id.
  return getDeviceId(keychain, AppIdentifier(bundle), [] { return ui::Device::Current().identifierForVendor(); });
}

std::string CommonHelper::getDeviceId(Keychain& keychain, std::string_view service,
                                      const std::function<std::string()>& vendor_identifier) {
  // A stored empty string counts as missing, so a new id is made.
  if (std::optional<std::string> kept = keychain.Password(service, kDeviceIdAccount); kept && !kept->empty()) {
    return *kept;
  }
  std::string id;
  // For example, "AB-12" becomes "ab12".
  for (char c : vendor_identifier()) {
    if (c != '-') id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // A failed write shows next time: the id is made again, the same while
  // the vendor identifier stays.
  keychain.SetPassword(service, kDeviceIdAccount, id);
  return id;
}

bool CommonHelper::getSystemPushStatus() {
  // True when any notification type at all is enabled.
  return ui::Application::Shared().CurrentUserNotificationSettings().types != ui::kUserNotificationTypeNone;
}

std::string CommonHelper::md5Endcode(std::string_view text) {
  return TextMd5Hex(text);
}

bool CommonHelper::isPhoneNumber(std::string_view text) {
  // regex_match must cover the whole text, so the number is exactly eleven digits beginning with
  // 1.
  static const std::regex pattern("^1[0-9]{10}$");
  return std::regex_match(text.begin(), text.end(), pattern);
}

bool CommonHelper::passwordCheck(std::string_view text) {
  // The + needs at least one character, so empty text fails.
  static const std::regex pattern("^[A-Za-z0-9]+$");
  return std::regex_match(text.begin(), text.end(), pattern);
}

bool CommonHelper::isNullString(const nlohmann::json* object) {
  // The null check short-circuits before the pointer is dereferenced.
  return isNullObject(object) || (object->is_string() && object->get_ref<const std::string&>().empty());
}

bool CommonHelper::isNullObject(const nlohmann::json* object) { return object == nullptr || object->is_null(); }

nlohmann::json CommonHelper::changeType(const nlohmann::json& object) {
  // Numbers and booleans fall through unchanged.
  if (object.is_object()) return nullDic(object);
  if (object.is_array()) return nullArr(object);
  if (object.is_string()) return stringToString(object.get<std::string>());
  if (object.is_null()) return nullToString();
  return object;
}

nlohmann::json CommonHelper::nullDic(const nlohmann::json& dictionary) {
  nlohmann::json copy = nlohmann::json::object();
  // Keys are kept and each value is cleaned recursively. For example, {"a":null,"b":[null,1]}
  // becomes {"a":"","b":["",1]}.
  for (auto it = dictionary.begin(); it != dictionary.end(); ++it) copy[it.key()] = changeType(it.value());
  return copy;
}

nlohmann::json CommonHelper::nullArr(const nlohmann::json& array) {
  nlohmann::json copy = nlohmann::json::array();
  for (const nlohmann::json& element : array) copy.push_back(changeType(element));
  return copy;
}

std::string CommonHelper::timeFormatter(int64_t seconds) {
  // Only whole units are kept: 3599 gives "59min" and 7200 gives "2hour".
  if (seconds < 60) return Format("%lldsec", static_cast<long long>(seconds));
  if (seconds < 3600) return Format("%lldmin", static_cast<long long>(seconds / 60));
  if (seconds < 86400) return Format("%lldhour", static_cast<long long>(seconds / 3600));
  return Format("%lldday", static_cast<long long>(seconds / 86400));
}

std::string CommonHelper::bytesToAvaiUnit(int64_t bytes) {
  // The thresholds are powers of 1024. For example, 1536 gives "1.5KB".
  if (bytes < 1024) return Format("%lldB", static_cast<long long>(bytes));
  if (bytes < 1048576) return Format("%.1fKB", bytes / 1024.0);
  if (bytes < 1073741824) return Format("%.2fMB", bytes / 1048576.0);
  return Format("%.3fGB", bytes / 1073741824.0);
}

std::string CommonHelper::secondToHourMinSec(int64_t seconds) {
  // For example, 3725 gives "01:02:05". Hours above 99 print more digits.
  const long long hours = seconds / 3600;
  const long long minutes = seconds % 3600 / 60;
  const long long rest = seconds % 60;
  return Format("%02lld", hours) + ":" + Format("%02lld", minutes) + ":" + Format("%02lld", rest);
}

std::string CommonHelper::getCachesSize() { return getCachesSize(AppPaths::Caches()); }

std::string CommonHelper::getCachesSize(const std::filesystem::path& caches) {
  const uint64_t total = FolderSize(caches);
  // For example, 2048 bytes gives "2.0KB".
  if (total < 137) return "0KB";
  if (total < 1048576) return Format("%.1fKB", total / 1024.0);
  return Format("%.1fMB", total / 1048576.0);
}

int64_t CommonHelper::fileSizeAtPath(const std::filesystem::path& path) {
  return static_cast<int64_t>(FileSize(path));
}

int64_t CommonHelper::getRandomNumber(int32_t a, int32_t b) {
  // b below a would make the range empty (a division by zero at b = a - 1).
  if (b < a) return a;
  // The range is computed in 64 bits so the full int32 span fits. For example, a = 1 and b = 6
  // give 6 possible offsets, chosen by RandomU32 modulo the range.
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(b) - a) + 1;
  return a + static_cast<int64_t>(RandomU32() % range);
}

ui::Color CommonHelper::getRandomColor() {
  auto component = [] { return (1 + RandomU32() % 99) / 100.0; };
  const double red = component();
  const double green = component();
  const double blue = component();
  return {red, green, blue, 1.0};
}

ui::Image CommonHelper::blurryImage(const ui::Image& image) {
  // A box of 49 means a radius of 24 on each side.
  constexpr int kBoxSize = 49;
  qvt::Image pixels = Rgba(image);
  // When there are no pixels, it prints debug lines and returns the original image unchanged.
  if (pixels.empty()) {
    DebugPrint("boxSize:%i", kBoxSize);
    DebugPrint("error from convolution %ld", -1L);
    return image;
  }
  for (int pass = 0; pass < 3; ++pass) {
    // Each pass filters rows, then columns, updating the same buffer in place.
    BoxPass(pixels, kBoxSize / 2, true);
    BoxPass(pixels, kBoxSize / 2, false);
  }
  // The result keeps the source image's scale.
  return ui::Image::FromPixels(std::move(pixels), image.scale());
}

ui::Image CommonHelper::OriginImage(const ui::Image& image, ui::Size size) {
  const int width = static_cast<int>(std::lround(size.width));
  const int height = static_cast<int>(std::lround(size.height));
  qvt::Image pixels = Rgba(image);
  // The size is rounded to whole pixels. A zero or negative side, or one above kMaxImageSide,
  // gives an empty image.
  if (pixels.empty() || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return {};
  return ui::Image::FromPixels(Resample(pixels, width, height));
}

ui::Image CommonHelper::imageCompressForWidth(const ui::Image& image, double width) {
  qvt::Image pixels = Rgba(image);
  // Written as !(width >= 1) so that NaN is rejected too.
  if (pixels.empty() || !(width >= 1)) {
    DebugPrint("scale image fail");
    return {};
  }
  // Keeps the aspect ratio: 400 x 300 at width 200 gives 150, and the height is never below 1.
  const double height = width * pixels.height / pixels.width;
  ui::Image scaled = OriginImage(image, {width, std::max(1.0, height)});
  if (scaled.empty()) DebugPrint("scale image fail");
  return scaled;
}

ui::Image CommonHelper::imageWithColor(const ui::Color& color) {
  // Components are clamped to 0..1, then scaled, so 0.5 gives lround(127.5) = 128.
  auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  qvt::Image pixels{1, 1, PixelFormat::kRgba,
                    {byte(color.red), byte(color.green), byte(color.blue), byte(color.alpha)}};
  return ui::Image::FromPixels(std::move(pixels));
}

ui::Image CommonHelper::getImageFromView(ui::View& view) {
  // One pixel a point, as a plain bitmap context of the view's size.
  qvt::Image picture = ui::RenderView(view, 1);
  // An empty render gives an empty image.
  if (picture.empty()) return {};
  return ui::Image::FromPixels(std::move(picture));
}

}  // namespace qvt
