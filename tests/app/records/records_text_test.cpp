// The message tab's status and icon tables, the alarm texts and the paths
// a message may name.
#include <gtest/gtest.h>

#include <string>

#include "app/records/records_text.h"
#include "device/device_codes.h"
#include "platform/core/files.h"
#include "platform/ui/localization.h"

namespace {

using namespace qvt;

// Each status is checked against every type in `types`, so a key that wrongly depends on type, or
// ignores it, fails for some pair. An empty key is expected for statuses with no text, including
// values outside the table such as 65535 and -1.
TEST(CloudStatusKey, IsTheTabsOwnTableOverStatusAndType) {
  struct Case {
    int32_t status;
    const char* mains;    // types other than 8 and 9
    const char* battery;  // types 8 and 9
  };
  const Case cases[] = {
      {0, "loc_DeviceStatusConnecting", "loc_WakingUp"},
      {1, "loc_DeviceStatusErrUserPwd", "loc_DeviceStatusErrUserPwd"},
      {2, "loc_DeviceStatusErrMaxUser", "loc_DeviceStatusErrMaxUser"},
      {3, "loc_DeviceStatusErrStreamID", "loc_DeviceStatusErrStreamID"},
      {4, "loc_DeviceStatusVideoLost", "loc_DeviceStatusVideoLost"},
      {5, "loc_DeviceStatusInvalidID", "loc_DeviceStatusInvalidID"},
      {6, "", ""},
      {7, "", ""},
      {8, "", ""},
      {9, "loc_DeviceStatusOffLine", "loc_Dormancy"},
      {10, "loc_DeviceStatusConnectTimeout", "loc_Dormancy"},
      {11, "loc_DeviceStatusDisconnect", "loc_Dormancy"},
      // Unlike the device list, a battery device checking its login reads
      // the same as any other.
      {12, "loc_DeviceStatusCheckAccount", "loc_DeviceStatusCheckAccount"},
      {100, "loc_DeviceStatusConnected", "loc_DeviceStatusConnected"},
      {101, "loc_DeviceStatusConnectError", "loc_Dormancy"},
      {65535, "", ""},
      {-1, "", ""},
  };
  // Only 8 and 9 are battery types here; 42 appears in no table and still takes the mains column.
  const int32_t types[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 21, 42};
  for (const Case& c : cases) {
    for (int32_t type : types) {
      // For example, status 10 expects "loc_Dormancy" with type 9 but
      // "loc_DeviceStatusConnectTimeout" with type 3.
      const bool battery = type == 8 || type == 9;
      EXPECT_EQ(CloudStatusKey(c.status, type), battery ? c.battery : c.mains)
          << "status " << c.status << " type " << type;
    }
  }
}

// Only types 8 and 9 change icon with status. Every other type returns the same name online and
// offline, and that name is empty for types without an icon.
TEST(CloudTypeIcon, BatteryIconsAreGreyUnlessOnlineAndTypesWithoutIconGetNone) {
  struct Case {
    int32_t type;
    const char* online;
    const char* offline;
  };
  const Case cases[] = {
      {0, "index_icon_ipc", "index_icon_ipc"},
      {1, "index_icon_wvr", "index_icon_wvr"},
      {3, "index_icon_alarmipc", "index_icon_alarmipc"},
      {4, "", ""},
      {5, "index_icon_ipc", "index_icon_ipc"},
      {7, "", ""},
      {8, "index_icon_bat", "index_icon_bat_gray"},
      {9, "index_doorbell", "index_doorbell_grey"},
      {21, "index_icon_qj", "index_icon_qj"},
      {2, "", ""},
      {99, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CloudTypeIcon(c.type, kStatusOnline), c.online) << c.type;
    // The offline column is checked at statuses 0, 11, 12 and 101, so every status other than
    // kStatusOnline, connecting included, is expected to grey the battery icons.
    for (int32_t status : {0, 11, 12, 101}) EXPECT_EQ(CloudTypeIcon(c.type, status), c.offline) << c.type;
  }
  EXPECT_EQ(CloudPlaceholderPicture(1), "index_wvr_icon");
  for (int32_t type : {0, 3, 4, 5, 7, 8, 9, 21}) {
    // Type 1 has its own placeholder yet is not a camera type, so the placeholder is not decided
    // by IsCloudCameraType alone.
    EXPECT_TRUE(IsCloudCameraType(type));
    EXPECT_EQ(CloudPlaceholderPicture(type), "index_noicon");
  }
  for (int32_t type : {1, 2, 6, 22, -1}) EXPECT_FALSE(IsCloudCameraType(type));
  // A type that is neither a camera nor type 1 gets no placeholder name.
  EXPECT_EQ(CloudPlaceholderPicture(2), "");
}

TEST(RecordAlarmText, KeysByCodeWithTheDeviceNameBeforeTheCamerasAndAccessoriesTexts) {
  struct Case {
    int32_t code;
    const char* key;
  };
  const Case cases[] = {
      {1, "loc_PIR_Alarm"},
      {3, "loc_Doorbell_power_is_too_low"},
      {4, "loc_Remove_Alarm"},
      {32, "loc_QVTAlarmTypeMotionStart"},
      {33, "loc_QVTAlarmTypeGPIOStart"},
      {36, "loc_QVTAlarmTypeAudioStart"},
      {37, "loc_QVTAlarmTypeIR"},
      {38, "loc_QVTAlarmTypeDoorSensor"},
      {39, "loc_QVTAlarmTypeSmoke"},
      {40, "loc_QVTAlarmTypeBellitf"},
      {64, "loc_QVTAlarmTypeRemoteControl1"},
      {67, "loc_QVTAlarmTypeRemoteControl4"},
      {68, "loc_QVTAlarmTypeDoorbell1"},
      {75, "loc_QVTAlarmTypeHall4"},
      {76, "loc_QVTAlarmTypeWindow1"},
      {81, "loc_QVTAlarmTypeBalcony2"},
      {86, "loc_QVTAlarmTypeBedroom3"},
      {88, "loc_QVTAlarmTypePatio1"},
      {95, "loc_QVTAlarmTypeOther4"},
  };
  // Codes from 64 on come in runs of four per place. For example, the doorbells start at 68, so 70
  // is the third one (Doorbell3), and the halls end at 75, so the windows start at 76.
  for (const Case& c : cases) EXPECT_EQ(AlarmTypeKey(c.code), c.key) << c.code;
  // Codes in the gaps between the groups, and outside them, have no key. For those,
  // RecordAlarmText returns an empty string, not the device name alone.
  for (int32_t code : {-1, 0, 2, 5, 31, 34, 35, 41, 63, 96, 1000}) {
    EXPECT_EQ(AlarmTypeKey(code), "") << code;
    EXPECT_EQ(RecordAlarmText(code, "Porch"), "") << code;
  }
  // The PIR alarm text stands alone, while camera codes (33) and accessory codes (70) are prefixed
  // by the device name and a space. Expected texts go through ui::Localized, so the checks hold in
  // any language.
  EXPECT_EQ(RecordAlarmText(1, "Porch"), ui::Localized("loc_PIR_Alarm"));
  EXPECT_EQ(RecordAlarmText(33, "Porch"), "Porch " + ui::Localized("loc_QVTAlarmTypeGPIOStart"));
  EXPECT_EQ(RecordAlarmText(70, "Gate"), "Gate " + ui::Localized("loc_QVTAlarmTypeDoorbell3"));
}

TEST(DocumentsFile, NamesOnlyFilesInsideTheDocumentsFolder) {
  const auto documents = AppPaths::Documents();
  // A relative path is joined under AppPaths::Documents().
  EXPECT_EQ(DocumentsFile("3/2026-12-13/Alarm-20261213010203.jpg"),
            documents / "3/2026-12-13/Alarm-20261213010203.jpg");
  // ".." is refused only as a whole path part; a name merely containing two dots is kept.
  EXPECT_EQ(DocumentsFile("a..b/c.jpg"), documents / "a..b/c.jpg");
  // Refused inputs: empty, absolute, a leading "..", a ".." that climbs out after a subfolder, a
  // trailing "..", and an embedded NUL. The last string is built with an explicit length of 10, so
  // the NUL and "/b" stay in it.
  for (const std::string& bad : {std::string(), std::string("/etc/passwd"), std::string("../outside.jpg"),
                                 std::string("3/../../outside.jpg"), std::string("3/..") ,
                                 std::string("3/a.jpg\0/b", 10)}) {
    EXPECT_FALSE(DocumentsFile(bad).has_value()) << bad;
  }
}

}  // namespace
