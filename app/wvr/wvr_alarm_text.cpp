/*
 * Builds an alarm's display text from its type, using the camera channel table and the accessory
 * list; the public entry logs the text before returning it.
 */
#include "app/wvr/wvr_alarm_text.h"

#include <cstring>

#include "app/shell/alarm_type_text.h"
#include "base/log.h"
#include "platform/ui/localization.h"

namespace qvt {

namespace {

constexpr int32_t kFirstAccessory = 64;
constexpr int32_t kFirstNamedAccessory = 68;  // zones 1-7; zone 0 is the remote control
constexpr int32_t kLastAccessory = 95;
constexpr int32_t kPlacesPerZone = 4;

// A fixed text field up to its first zero byte, at most the field.
template <size_t N>
std::string AlarmFieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its end with no zero byte still yields at most N
  // characters.
  return std::string(field, strnlen(field, N));
}

std::string Text(int32_t type, int32_t channel, const tagNasCameraParam& cameras,
                 const tagSTRU_WVR_ALARM_DEVICE_LIST& accessories) {
  // An out-of-range channel gives an empty camera name instead of reading past the table, so the
  // text then starts with the blank or the happen word.
  const std::string camera =
      channel >= 0 && channel < kNasChannelCount ? AlarmFieldText(cameras.cameras[channel].alias) : std::string();
  switch (type) {
    case 32: case 33: case 36: case 37: case 38: case 39: case 40:
      return camera + " " + ui::Localized(AlarmTypeText(type));
    case 66:
      return ui::Localized("loc_RemoteControl") + " " + ui::Localized("loc_Doorbell") + " " + ui::Localized("loc_Alarm");
    case 67:
      return ui::Localized("loc_RemoteControl") + " " + ui::Localized("loc_EmergencyCall") + " " + ui::Localized("loc_Alarm");
    default:
      break;
  }
  // Types 64 to 67 are never treated as accessories here: 66 and 67 returned above, and 64 and 65
  // fall through to the camera text. Example: type 69 gives n = 5, so zone 1, place 1.
  if (type >= kFirstNamedAccessory && type <= kLastAccessory) {
    const int32_t n = type - kFirstAccessory;
    return AlarmFieldText(accessories.list[n / kPlacesPerZone][n % kPlacesPerZone].alias) + ui::Localized("loc_Happen") +
           ui::Localized("loc_Alarm");
  }
  return camera + ui::Localized("loc_Happen") + ui::Localized("loc_Alarm");
}

}  // namespace

std::string JudgeWVRAlarmTypeWith(int32_t alarmType, int32_t alarmChannel, const tagNasCameraParam& cameras,
                                  const tagSTRU_WVR_ALARM_DEVICE_LIST& accessories) {
  std::string text = Text(alarmType, alarmChannel, cameras, accessories);
  DebugPrint("Type = %d -- AlarmType = %s", alarmType, text.c_str());
  return text;
}

}  // namespace qvt
