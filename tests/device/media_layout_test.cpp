// The layout of a device's media files below the documents folder.
#include "device/media_layout.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/files.h"
#include "store_fixture.h"

namespace {

namespace Layout = qvt::DeviceMediaLayout;
using qvt_test::StoreTest;

// 2023-11-14 22:13:20 UTC.
const auto kWhen = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

// The same instant is stamped under three POSIX zones, where the sign is inverted. QVT-14 is
// fourteen hours ahead of UTC, so 22:13:20 becomes 12:13:20 the next day. QVT+11 gives 11:13:20
// the same day.
TEST(DeviceMediaLayout, NamesFollowTheLocalDayAndSecond) {
  struct Case {
    const char* zone;
    const char* day;
    const char* time;
  };
  for (const Case c : {Case{"UTC0", "2023-11-14", "20231114221320"},
                       Case{"QVT-14", "2023-11-15", "20231115121320"},
                       Case{"QVT+11", "2023-11-14", "20231114111320"}}) {
    qvt_test::ScopedTimeZone zone(c.zone);
    const Layout::Stamp stamp = Layout::StampAt(kWhen);
    EXPECT_EQ(stamp.day, c.day) << c.zone;
    EXPECT_EQ(stamp.time, c.time) << c.zone;
    // Every path starts with the id, then the day folder; only the prefix and extension after it
    // differ.
    const std::string day = std::string("12/") + c.day;
    EXPECT_EQ(Layout::DayFolder(12, stamp), day);
    EXPECT_EQ(Layout::AlarmPicture(12, stamp), day + "/Alarm-" + c.time + ".jpg");
    EXPECT_EQ(Layout::Snapshot(12, stamp), day + "/Snapshot-" + c.time + ".jpg");
    EXPECT_EQ(Layout::LocalRecord(12, stamp), day + "/LocalRecord-" + c.time + ".mp4");
  }
}

// The card name keeps everything but its last extension, which is replaced by the given one.
// a.h264 becomes a.mp4, pic.001.jpg keeps its inner dots, and a name with no dot just gains the
// extension.
TEST(DeviceMediaLayout, DownloadedFilesKeepTheCardNameAndStayInTheDayFolder) {
  const Layout::Stamp stamp{"2024-06-01", "20240601101010"};
  EXPECT_EQ(Layout::DownloadedFile(3, stamp, "20240601_101010_a.h264", "mp4"),
            "3/2024-06-01/20240601_101010_a.mp4");
  EXPECT_EQ(Layout::DownloadedFile(3, stamp, "pic.001.jpg", "jpg"), "3/2024-06-01/pic.001.jpg");
  EXPECT_EQ(Layout::DownloadedFile(3, stamp, "noext", "mp4"), "3/2024-06-01/noext.mp4");
  // Names that are empty, hold only an extension or dots, or contain a slash, backslash or parent
  // step give no path at all.
  for (const char* bad : {"", ".h264", "../x.h264", "a/b.h264", "..\\x.h264", "...", ".."}) {
    EXPECT_FALSE(Layout::DownloadedFile(3, stamp, bad, "mp4")) << bad;
  }
}

// A documents folder of the test's own.
class MediaLayoutFiles : public StoreTest {};

TEST_F(MediaLayoutFiles, DayFolderIsCreatedOnceAndMarkedExcludedFromBackup) {
  const Layout::Stamp stamp{"2024-06-01", "20240601101010"};
  const auto folder = documents_ / "5" / "2024-06-01";
  Layout::EnsureDayFolder(5, stamp);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(qvt::IsExcludedFromBackup(folder));
  // Only the day folder is marked; the id folder above it is not.
  EXPECT_FALSE(qvt::IsExcludedFromBackup(documents_ / "5"));
  EXPECT_EQ(Layout::FullPath(Layout::DayFolder(5, stamp)), folder);

  // An existing day folder is left as it is.
  const auto other = documents_ / "5" / "2024-06-02";
  ASSERT_TRUE(qvt::CreateFolder(other));
  Layout::EnsureDayFolder(5, {"2024-06-02", "20240602000000"});
  EXPECT_FALSE(qvt::IsExcludedFromBackup(other));

  // Marking a path that does not exist reports failure.
  EXPECT_FALSE(qvt::addSkipBackupAttributeToItemAtURL(documents_ / "missing"));
}

}  // namespace
