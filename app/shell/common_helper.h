// Class utilities the screens share: the phone's client id (kept in the
// keychain; it names the phone to the push server and is its push alias),
// text checks and formatters, JSON clean-up, file sizes, random numbers
// and small picture helpers. None of them keeps state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/bundle.h"
#include "platform/core/keychain.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qvt {

class CommonHelper {
 public:
  // The keychain account of the client id.
  static constexpr std::string_view kDeviceIdAccount = "defaultUser";

  // The app's fixed reverse-DNS identifier (`bundle`'s identifier): the
  // keychain service of the client id and the push alias type.
  static std::string AppIdentifier(const Bundle& bundle);

  // The client id: the keychain's value when it holds a non-empty one;
  // otherwise the vendor identifier without dashes, lower-cased, which is
  // stored there and returned (also when it could not be stored).
  static std::string getDeviceId(Keychain& keychain, const Bundle& bundle);
  static std::string getDeviceId(Keychain& keychain, std::string_view service,
                                 const std::function<std::string()>& vendor_identifier);

  // Whether the user allows any kind of notice.
  static bool getSystemPushStatus();
  // MD5 of the text up to its first zero byte, 32 lowercase hex digits.
  static std::string md5Endcode(std::string_view text);
  // "1" and ten more digits.
  static bool isPhoneNumber(std::string_view text);
  // Letters and digits only, at least one.
  static bool passwordCheck(std::string_view text);
  // None (a null pointer), the null object, or an empty text.
  static bool isNullString(const nlohmann::json* object);
  // None or the null object.
  static bool isNullObject(const nlohmann::json* object);

  // JSON clean-up: objects and arrays are copied with every value cleaned,
  // the null object becomes "", anything else stays.
  static nlohmann::json changeType(const nlohmann::json& object);
  static nlohmann::json nullDic(const nlohmann::json& dictionary);
  static nlohmann::json nullArr(const nlohmann::json& array);
  static std::string stringToString(const std::string& text) { return text; }
  static std::string nullToString() { return {}; }

  // "59sec", "1min", "1hour", "1day": the largest whole unit below which
  // the time is.
  static std::string timeFormatter(int64_t seconds);
  // "1023B", "1.0KB", "1.00MB", "1.000GB".
  static std::string bytesToAvaiUnit(int64_t bytes);
  // "01:02:05".
  static std::string secondToHourMinSec(int64_t seconds);
  // All files under the caches folder: "0KB" below 137 bytes, then "%.1fKB"
  // below 1 MiB, else "%.1fMB".
  static std::string getCachesSize();
  static std::string getCachesSize(const std::filesystem::path& caches);
  // 0 when the file does not exist.
  static int64_t fileSizeAtPath(const std::filesystem::path& path);

  // A random number from a to b (both included); a when b is below a.
  static int64_t getRandomNumber(int32_t a, int32_t b);
  // Red, green and blue each between 0.01 and 0.99, opaque.
  static ui::Color getRandomColor();
  static double lerp(double t, double lo, double hi) { return (hi - lo) * t + lo; }

  // Three passes of a 49 x 49 box filter, edges extended.
  static ui::Image blurryImage(const ui::Image& image);
  // The image drawn into a new picture of the size (pixels).
  static ui::Image OriginImage(const ui::Image& image, ui::Size size);
  // Scaled to the width, keeping the aspect ratio.
  static ui::Image imageCompressForWidth(const ui::Image& image, double width);
  // A 1 x 1 picture of the colour.
  static ui::Image imageWithColor(const ui::Color& color);
  // The view drawn into a picture of its size.
  static ui::Image getImageFromView(ui::View& view);
};

}  // namespace qvt
