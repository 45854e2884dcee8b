// The text of a WVR alarm on its live view's tile and in the switch
// question, from the live view's copies of the recorder's channel table
// (8450) and accessory list (8474); a record not received yet is all zero
// and gives empty names.
//
//   32, 33, 36 to 40  the alarm channel camera's alias, a blank, the type's text
//   66, 67            the remote control's doorbell or emergency words
//   68 to 95          the alias of accessory (t - 64) % 4 of zone (t - 64) / 4,
//                     then the happen and alarm words
//   anything else     the camera's alias, then the happen and alarm words
#pragma once

#include <cstdint>
#include <string>

#include "device/params.h"

namespace qvt {

// Also writes the console line "Type = <type> -- AlarmType = <text>".
std::string JudgeWVRAlarmTypeWith(int32_t alarmType, int32_t alarmChannel, const tagNasCameraParam& cameras,
                                  const tagSTRU_WVR_ALARM_DEVICE_LIST& accessories);

}  // namespace qvt
