// Alarm types as the user reads them: the text key of each alarm type code,
// and the alarm texts of the banner, the live views and the message screens.
//
// Codes 64 to 95 are eight groups of four wireless accessories (group
// (code - 64) / 4, slot (code - 64) % 4); group 0 are remote controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct tagNasCameraParam;
struct tagSTRU_WVR_ALARM_DEVICE_LIST;

namespace qvt {

// The "loc_" key of an alarm type; empty for a code without text (34, 35,
// 41 to 63, below 32, above 95).
std::string_view AlarmTypeText(int32_t alarmType);

// The device's name, a space and the type's text; "" for a type without
// text.
std::string JudgeAlarmTypeWith(std::string_view deviceName, int32_t alarmType);

// A WVR's alarm text from its camera list and its accessory list (null:
// not received yet), or nothing when the text on show stays as it is:
//   32, 33, 36 to 40  the alias of the alarm channel's camera, a space and
//                     the type's text (channel 0 to 3 and a camera list only)
//   66, 67            the remote control's doorbell or emergency words
//   68 to 95          the accessory's alias, then the happen and alarm words
//                     (an accessory list only)
//   anything else     nothing
std::optional<std::string> WVRAlarmText(int32_t alarmType, int32_t channel, const tagNasCameraParam* cameras,
                                        const tagSTRU_WVR_ALARM_DEVICE_LIST* accessories);

}  // namespace qvt
