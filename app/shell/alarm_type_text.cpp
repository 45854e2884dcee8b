/*
 * Maps alarm type codes to localisation keys and builds alarm sentences from them. AlarmTypeText
 * is the single lookup: one table covers the device's own codes 32 to 40, and a group-by-slot
 * table covers accessory codes 64 to 95. JudgeAlarmTypeWith puts a device name before the
 * localised key. WVRAlarmText instead takes names from the WVR's camera and accessory records.
 */
#include "app/shell/alarm_type_text.h"

#include <array>
#include <cstring>

#include "platform/ui/localization.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

namespace {

// Codes 64 to 95 are 32 codes, 8 groups of 4 slots, matching kAccessoryKeys and the accessory
// record's list.
constexpr int32_t kFirstAccessory = 64;
constexpr int32_t kLastAccessory = 95;
constexpr int32_t kAccessorySlots = 4;

// Codes 32 to 40 (the device's own alarms).
constexpr std::array<std::string_view, 9> kDeviceAlarmKeys = {
    "loc_QVTAlarmTypeMotionStart",  // 32
    "loc_QVTAlarmTypeGPIOStart",    // 33
    "",                             // 34
    "",                             // 35
    "loc_QVTAlarmTypeAudioStart",   // 36
    "loc_QVTAlarmTypeIR",           // 37
    "loc_QVTAlarmTypeDoorSensor",   // 38
    "loc_QVTAlarmTypeSmoke",        // 39
    "loc_QVTAlarmTypeBellitf",      // 40
};

// One key of four per accessory group, by slot.
constexpr std::array<std::array<std::string_view, kAccessorySlots>, 8> kAccessoryKeys = {{
    {"loc_QVTAlarmTypeRemoteControl1", "loc_QVTAlarmTypeRemoteControl2", "loc_QVTAlarmTypeRemoteControl3",
     "loc_QVTAlarmTypeRemoteControl4"},
    {"loc_QVTAlarmTypeDoorbell1", "loc_QVTAlarmTypeDoorbell2", "loc_QVTAlarmTypeDoorbell3",
     "loc_QVTAlarmTypeDoorbell4"},
    {"loc_QVTAlarmTypeHall1", "loc_QVTAlarmTypeHall2", "loc_QVTAlarmTypeHall3", "loc_QVTAlarmTypeHall4"},
    {"loc_QVTAlarmTypeWindow1", "loc_QVTAlarmTypeWindow2", "loc_QVTAlarmTypeWindow3", "loc_QVTAlarmTypeWindow4"},
    {"loc_QVTAlarmTypeBalcony1", "loc_QVTAlarmTypeBalcony2", "loc_QVTAlarmTypeBalcony3",
     "loc_QVTAlarmTypeBalcony4"},
    {"loc_QVTAlarmTypeBedroom1", "loc_QVTAlarmTypeBedroom2", "loc_QVTAlarmTypeBedroom3",
     "loc_QVTAlarmTypeBedroom4"},
    {"loc_QVTAlarmTypePatio1", "loc_QVTAlarmTypePatio2", "loc_QVTAlarmTypePatio3", "loc_QVTAlarmTypePatio4"},
    {"loc_QVTAlarmTypeOther1", "loc_QVTAlarmTypeOther2", "loc_QVTAlarmTypeOther3", "loc_QVTAlarmTypeOther4"},
}};

// An alias field: text up to its first zero byte, at most the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to the end with no zero byte yields exactly N
  // characters.
  return std::string(field, strnlen(field, N));
}

}  // namespace

std::string_view AlarmTypeText(int32_t alarmType) {
  // For example, 37 is index 5, the IR key, while 34 and 35 hit empty entries and give no text.
  if (alarmType >= 32 && alarmType < 32 + static_cast<int32_t>(kDeviceAlarmKeys.size())) {
    return kDeviceAlarmKeys[static_cast<size_t>(alarmType - 32)];
  }
  if (alarmType >= kFirstAccessory && alarmType <= kLastAccessory) {
    const int32_t n = alarmType - kFirstAccessory;
    // For example, 77 gives n 13, which is group 3 slot 1, the second window key.
    return kAccessoryKeys[static_cast<size_t>(n / kAccessorySlots)][static_cast<size_t>(n % kAccessorySlots)];
  }
  return {};
}

std::string JudgeAlarmTypeWith(std::string_view deviceName, int32_t alarmType) {
  const std::string_view key = AlarmTypeText(alarmType);
  // No key means no sentence; the device name is never returned alone.
  if (key.empty()) return {};
  return std::string(deviceName) + " " + ui::Localized(key);
}

std::optional<std::string> WVRAlarmText(int32_t alarmType, int32_t channel, const tagNasCameraParam* cameras,
                                        const tagSTRU_WVR_ALARM_DEVICE_LIST* accessories) {
  switch (alarmType) {
    case 32: case 33: case 36: case 37: case 38: case 39: case 40:
      // Camera alarms need the camera list and a channel inside the record's array, or the caller
      // keeps its text.
      if (!cameras || channel < 0 || channel >= kNasChannelCount) return std::nullopt;
      return FieldText(cameras->cameras[channel].alias) + " " + ui::Localized(AlarmTypeText(alarmType));
    // 66 and 67 are remote-control slots 2 and 3, and they get fixed words instead of an alias.
    case 66:
      return ui::Localized("loc_RemoteControl") + " " + ui::Localized("loc_Doorbell") + " " + ui::Localized("loc_Alarm");
    case 67:
      return ui::Localized("loc_RemoteControl") + " " + ui::Localized("loc_EmergencyCall") + " " + ui::Localized("loc_Alarm");
    default:
      break;
  }
  // Codes 64 and 65, 34, 35, 41 to 63 and anything out of range reach here with no text. So does
  // any accessory code before its list has arrived.
  if (alarmType < 68 || alarmType > kLastAccessory || !accessories) return std::nullopt;
  const int32_t n = alarmType - kFirstAccessory;
  // For example, 70 gives n 6, which is list[1][2]. The alias and the two words are joined without
  // spaces.
  const auto& entry = accessories->list[n / kAccessorySlots][n % kAccessorySlots];
  return FieldText(entry.alias) + ui::Localized("loc_Happen") + ui::Localized("loc_Alarm");
}

}  // namespace qvt
