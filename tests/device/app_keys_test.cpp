// The app shell's flags in the standard user defaults.
#include <gtest/gtest.h>

#include "device/app_keys.h"
#include "platform/core/files.h"
#include "tests/platform/core/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qvt::UserDefaults;
namespace Key = qvt::UserDefaultKey;

// The app shell's flag writer stores "isShow" in the standard user defaults
// at once; the flags live in the app's private folder.
TEST(UserDefault, WriteIshowStoresTheFlagInTheStandardDefaults) {
  TempDir dir;
  qvt::AppPaths::SetHome(dir.path());
  EXPECT_FALSE(qvt::UserDefault::readIsshow());
  qvt::UserDefault::writeIshow(true);
  qvt::UserDefault::writeArea(true);
  EXPECT_TRUE(qvt::UserDefault::readIsshow());
  const fs::path file = UserDefaults::StandardFile();
  EXPECT_EQ(file.parent_path().parent_path(), dir.path() / "Library");
  UserDefaults on_disk(file);
  EXPECT_TRUE(on_disk.GetBool(Key::kIsShow));
  EXPECT_TRUE(on_disk.GetBool(Key::kArea));
  EXPECT_FALSE(on_disk.Has(Key::kModify));
  qvt::UserDefault::writeIshow(false);
  EXPECT_FALSE(UserDefaults(file).GetBool(Key::kIsShow, true));
}

}  // namespace
