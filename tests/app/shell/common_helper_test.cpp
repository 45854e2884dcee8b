// The common helpers: the client id kept in the keychain, the formatters,
// checks, JSON clean-up, sizes, random numbers and pictures.
#include "app/shell/common_helper.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/files.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "tests/platform/core/temp_dir.h"

namespace {

using namespace qvt;
using nlohmann::json;

TEST(CommonHelperTest, TheClientIdIsKeptInTheKeychainOverVendorChanges) {
  TempDir dir;
  // The keychain is a JSON file in the temp directory, so reopening the same path sees what
  // earlier calls stored.
  Keychain keychain(dir.path() / "keychain.json");
  std::string vendor = "6A3F0C1E-55B2-4C7D-9E08-1F2A3B4C5D6E";
  auto vendor_id = [&] { return vendor; };
  // The client id is the vendor id lowercased with its hyphens removed. It is stored under the
  // account defaultUser for the given service.
  const std::string id = CommonHelper::getDeviceId(keychain, "org.example.qvt", vendor_id);
  EXPECT_EQ(id, "6a3f0c1e55b24c7d9e081f2a3b4c5d6e");
  EXPECT_EQ(keychain.Password("org.example.qvt", "defaultUser"), id);
  // Once an id is stored, the keychain's value wins over a changed vendor id.
  vendor = "00000000-1111-4222-8333-444444444444";
  EXPECT_EQ(CommonHelper::getDeviceId(keychain, "org.example.qvt", vendor_id), id) << "kept, whatever the vendor id";
  // Read back by another process.
  Keychain reopened(dir.path() / "keychain.json");
  EXPECT_EQ(CommonHelper::getDeviceId(reopened, "org.example.qvt", vendor_id), id);
  // An empty item counts as none.
  keychain.SetPassword("org.example.qvt", "defaultUser", "");
  EXPECT_EQ(CommonHelper::getDeviceId(keychain, "org.example.qvt", vendor_id), "00000000111142228333444444444444");
}

TEST(CommonHelperTest, TheAppsClientIdComesFromThisInstallationsVendorId) {
  TempDir home;
  AppPaths::SetHome(home.path());
  const std::string id = CommonHelper::getDeviceId(Keychain::Default(), Bundle::Main());
  EXPECT_EQ(id.size(), 32u);
  // 32 lowercase hex digits, the shape of a 36-character vendor id without its four hyphens.
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  // Reinstalled: a new vendor id, the keychain's client id.
  ui::Device::Current().ResetIdentifierForVendor();
  EXPECT_EQ(CommonHelper::getDeviceId(Keychain::Default(), Bundle::Main()), id);
  EXPECT_EQ(CommonHelper::AppIdentifier(Bundle::Main()), "org.example.qvt");
}

TEST(CommonHelperTest, Formatters) {
  struct Case {
    int64_t value;
    const char* time;
    const char* bytes;
  };
  // Times truncate at 60, 3600 and 86400, so 3599 gives 59min and 1073741824 / 86400 = 12427.6
  // gives 12427day. Bytes switch unit at each 1024 and show one, two or three decimals for KB, MB
  // and GB; 3599 / 1024 = 3.51 gives 3.5KB.
  const Case cases[] = {
      {0, "0sec", "0B"},           {59, "59sec", "59B"},         {60, "1min", "60B"},
      {1023, "17min", "1023B"},    {1024, "17min", "1.0KB"},     {3599, "59min", "3.5KB"},
      {3600, "1hour", "3.5KB"},    {86399, "23hour", "84.4KB"},  {86400, "1day", "84.4KB"},
      {1048576, "12day", "1.00MB"}, {1073741824, "12427day", "1.000GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommonHelper::timeFormatter(c.value), c.time) << c.value;
    EXPECT_EQ(CommonHelper::bytesToAvaiUnit(c.value), c.bytes) << c.value;
  }
  // 3725 = 3600 + 2 × 60 + 5. Hours are not capped at 24 or at two digits, so 360000 s gives
  // 100:00:00.
  EXPECT_EQ(CommonHelper::secondToHourMinSec(3725), "01:02:05");
  EXPECT_EQ(CommonHelper::secondToHourMinSec(0), "00:00:00");
  EXPECT_EQ(CommonHelper::secondToHourMinSec(360000), "100:00:00");
}

TEST(CommonHelperTest, ChecksAndDigests) {
  EXPECT_TRUE(CommonHelper::isPhoneNumber("13800138000"));
  // A phone number is 11 digits beginning with 1. Ten or twelve digits, a leading 2 or a letter
  // all fail.
  for (const char* no : {"1380013800", "138001380001", "23800138000", "1380013800a", ""}) {
    EXPECT_FALSE(CommonHelper::isPhoneNumber(no)) << no;
  }
  EXPECT_TRUE(CommonHelper::passwordCheck("Abc123"));
  // Letters and digits pass, while an empty string, a space, an underscore or a non-ASCII letter
  // fail.
  for (const char* no : {"", "abc 123", "abc_123", "pässword"}) EXPECT_FALSE(CommonHelper::passwordCheck(no)) << no;
  EXPECT_EQ(CommonHelper::md5Endcode("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The digest stops at the first NUL, so the seven bytes with a NUL after abc hash like abc.
  EXPECT_EQ(CommonHelper::md5Endcode(std::string_view("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");

  // isNullObject is true for a null pointer or a JSON null. isNullString also counts an empty
  // string.
  const json null_value = nullptr, empty = "", text = "x";
  EXPECT_TRUE(CommonHelper::isNullObject(nullptr));
  EXPECT_TRUE(CommonHelper::isNullObject(&null_value));
  EXPECT_FALSE(CommonHelper::isNullObject(&empty));
  EXPECT_TRUE(CommonHelper::isNullString(nullptr));
  EXPECT_TRUE(CommonHelper::isNullString(&null_value));
  EXPECT_TRUE(CommonHelper::isNullString(&empty));
  EXPECT_FALSE(CommonHelper::isNullString(&text));
}

TEST(CommonHelperTest, ChangeTypeCleansNestedNulls) {
  // changeType turns each null, at any depth of objects and arrays, into an empty string and keeps
  // every other value.
  const json raw = {{"name", nullptr}, {"list", {1, nullptr, {{"inner", nullptr}}}}, {"n", 2}, {"s", "t"}};
  const json clean = CommonHelper::changeType(raw);
  EXPECT_EQ(clean, json({{"name", ""}, {"list", {1, "", {{"inner", ""}}}}, {"n", 2}, {"s", "t"}}));
  EXPECT_EQ(CommonHelper::changeType(nullptr), "");
  EXPECT_EQ(CommonHelper::changeType(5), 5);
}

TEST(CommonHelperTest, SizesOfTheCachesAndOfFiles) {
  TempDir dir;
  const auto caches = dir.path() / "Caches";
  // Totals below 1 KB print 0KB. Files in subfolders count, so 136 + 1912 = 2048 bytes gives
  // 2.0KB.
  EXPECT_EQ(CommonHelper::getCachesSize(caches), "0KB") << "missing";
  CreateFolder(caches / "a");
  EXPECT_EQ(CommonHelper::getCachesSize(caches), "0KB") << "empty";
  auto write = [&](const char* name, size_t bytes) {
    ASSERT_TRUE(WriteFileAtomically(caches / name, std::string(bytes, 'x')));
  };
  write("a/one", 136);
  EXPECT_EQ(CommonHelper::getCachesSize(caches), "0KB");
  write("two", 2048 - 136);
  EXPECT_EQ(CommonHelper::getCachesSize(caches), "2.0KB");
  // Adding 2 MiB makes 2099200 bytes, which prints as 2.0MB.
  write("three", 2 * 1048576);
  EXPECT_EQ(CommonHelper::getCachesSize(caches), "2.0MB");
  EXPECT_EQ(CommonHelper::fileSizeAtPath(caches / "two"), 1912);
  EXPECT_EQ(CommonHelper::fileSizeAtPath(caches / "none"), 0);
}

TEST(CommonHelperTest, RandomNumbersStayInTheirRange) {
  // When b is not above a, including b = a - 1, the result is a.
  EXPECT_EQ(CommonHelper::getRandomNumber(5, 3), 5) << "b below a gives a, not a division by zero";
  EXPECT_EQ(CommonHelper::getRandomNumber(5, 4), 5);
  EXPECT_EQ(CommonHelper::getRandomNumber(7, 7), 7);
  bool seen[3] = {};
  // 200 draws over three values are enough to see each of -1, 0 and 1.
  for (int i = 0; i < 200; ++i) {
    const int64_t n = CommonHelper::getRandomNumber(-1, 1);
    ASSERT_GE(n, -1);
    ASSERT_LE(n, 1);
    seen[n + 1] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  // The whole int32 span still yields a value inside it.
  const int64_t wide = CommonHelper::getRandomNumber(INT32_MIN, INT32_MAX);
  EXPECT_GE(wide, INT32_MIN);
  EXPECT_LE(wide, INT32_MAX);
  for (int i = 0; i < 50; ++i) {
    const ui::Color c = CommonHelper::getRandomColor();
    // Each colour channel stays between 0.01 and 0.99, and alpha is always 1.
    for (double v : {c.red, c.green, c.blue}) {
      EXPECT_GE(v, 0.01);
      EXPECT_LE(v, 0.99);
    }
    EXPECT_EQ(c.alpha, 1.0);
  }
  // 10 + 0.25 × (20 - 10) = 12.5.
  EXPECT_DOUBLE_EQ(CommonHelper::lerp(0.25, 10, 20), 12.5);
}

// A picture of black and white columns, 4 pixels wide each.
ui::Image Stripes(int width, int height) {
  qvt::Image pixels{width, height, PixelFormat::kRgb, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // x / 4 numbers the column, and odd columns are white, so a width of 200 gives 25 black and
      // white pairs.
      const uint8_t v = (x / 4) % 2 ? 255 : 0;
      pixels.pixels.insert(pixels.pixels.end(), {v, v, v});
    }
  }
  return ui::Image::FromPixels(std::move(pixels));
}

TEST(CommonHelperTest, Pictures) {
  const ui::Image stripes = Stripes(200, 16);
  const ui::Image blurred = CommonHelper::blurryImage(stripes);
  ASSERT_FALSE(blurred.empty());
  const qvt::Image* b = blurred.pixels();
  ASSERT_EQ(b->format, PixelFormat::kRgba);
  for (int x = 0; x < b->width; ++x) {
    // This reads the red byte of each RGBA pixel in row 8, at (8 × width + x) × 4.
    const int v = b->pixels[(8 * static_cast<size_t>(b->width) + x) * 4];
    // The stripes are smoothed away; near the edges (three passes of 24
    // pixels each side) the extended edge columns weigh more.
    EXPECT_NEAR(v, 128, x >= 72 && x < 128 ? 3 : 80) << "x " << x;
  }
  // Byte 3 is the first pixel's alpha, which is fully opaque.
  EXPECT_EQ(b->pixels[3], 255);

  // OriginImage scales to exactly the given size, ignoring the picture's 200:16 aspect.
  const ui::Image scaled = CommonHelper::OriginImage(stripes, {32, 40});
  ASSERT_FALSE(scaled.empty());
  EXPECT_EQ(scaled.pixels()->width, 32);
  EXPECT_EQ(scaled.pixels()->height, 40);
  // imageCompressForWidth keeps the aspect ratio: 16 × 50 / 200 = 4 rows.
  const ui::Image narrow = CommonHelper::imageCompressForWidth(stripes, 50);
  ASSERT_FALSE(narrow.empty());
  EXPECT_EQ(narrow.pixels()->width, 50);
  EXPECT_EQ(narrow.pixels()->height, 4);
  EXPECT_TRUE(CommonHelper::imageCompressForWidth(ui::Image(), 16).empty());

  // Alpha 0.5 becomes the byte 128.
  const ui::Image dot = CommonHelper::imageWithColor(ui::Color::RGB(255, 128, 0, 0.5));
  ASSERT_EQ(dot.pixels()->width, 1);
  EXPECT_EQ(dot.pixels()->pixels, (std::vector<uint8_t>{255, 128, 0, 128}));

  ui::View view({0, 0, 30, 20});
  view.SetBackgroundColor(ui::Color::RGB(0, 0, 255));
  const ui::Image shot = CommonHelper::getImageFromView(view);
  ASSERT_FALSE(shot.empty());
  ASSERT_EQ(shot.pixels()->width, 30);
  ASSERT_EQ(shot.pixels()->height, 20);
  const qvt::Image* p = shot.pixels();
  // Pixel (15, 10) lies at the view's centre, and its offset is scaled by the image's own channel
  // count.
  const size_t middle = (10 * static_cast<size_t>(p->width) + 15) * static_cast<size_t>(p->channels());
  EXPECT_EQ(p->pixels[middle], 0);
  EXPECT_EQ(p->pixels[middle + 2], 255);
}

}  // namespace
