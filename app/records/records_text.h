// The texts and pictures the records screens choose by code: a device's
// status text and type icon on the message tab, the alarm text of an alarm
// message, and the file a message's stored path names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvt {

// The message tab's own status table: unlike the device list, a battery
// device that is checking its login reads "loc_DeviceStatusCheckAccount"
// too. Empty for codes without a text.
std::string_view CloudStatusKey(int32_t status, int32_t deviceType);

// The device types whose rows the message tab fills and whose records the
// browser shows (cameras and doorbells); type 1 (the WVR) has its own
// search page and other types nothing.
bool IsCloudCameraType(int32_t deviceType);

// The type icon of a row: the battery camera and doorbell show a grey icon
// while not online. Empty for types without an icon (4, 7, and every type
// the tab does not fill).
std::string_view CloudTypeIcon(int32_t deviceType, int32_t status);

// The picture a row shows while its device has no snapshot; empty for
// types the tab does not fill.
std::string_view CloudPlaceholderPicture(int32_t deviceType);

// The strings key of an alarm message's sub-type: the battery devices'
// codes 1, 3 and 4, then the shell's alarm table (app/shell/alarm_type_text.h);
// empty for codes without a text.
std::string_view AlarmTypeKey(int32_t subType);
// The alarm text of a row: the text alone for the battery-device codes
// 1, 3 and 4, the device name followed by the text for the camera's and
// the accessories' codes, empty for every other code.
std::string RecordAlarmText(int32_t subType, std::string_view deviceName);

// The file a message's stored path names inside the documents folder;
// nothing for an empty path or one that would leave the folder (absolute,
// a ".." step, a NUL byte).
std::optional<std::filesystem::path> DocumentsFile(std::string_view picPath);

}  // namespace qvt
