// The app's own names: notifications passed between the device model and
// the screens, and the keys of the app's settings in the standard user
// defaults. The device model is the lowest layer that uses them; the
// screens take them from here rather than spelling the texts again.
#pragma once

#include <string_view>

#include "platform/core/user_defaults.h"

namespace qvt {

namespace AppNotification {
// Posted on the main thread when the app enters the background, after the
// relay sockets closed and before every device stops; device objects and
// video screens tear down on it.
inline constexpr std::string_view kEnterBackground = "EnterBackground";
inline constexpr std::string_view kDeviceListRefresh = "DeviceListRefresh";
inline constexpr std::string_view kShowAlarmMsg = "ShowAlarmMsg";
inline constexpr std::string_view kWVRShowAlarmMsg = "WVRShowAlarmMsg";
// A battery device's alarm or call; user info {"Index", "warnType",
// "sendtimes"} (numbers).
inline constexpr std::string_view kBatteryDoorBellNotice = "BatteryDoorBellNotice";
// A camera's alarm picture was written and its path stored.
inline constexpr std::string_view kAlarmEvents = "AlarmEvents";
inline constexpr std::string_view kCloseBatteryDBView = "CloseBatteryDBView";
inline constexpr std::string_view kClosePanoramaView = "ClosePanoramaView";
inline constexpr std::string_view kCloseRemoteRecordView = "CloseRemoteRecordView";
inline constexpr std::string_view kCloseLocalRecordView = "CloseLocalRecordView";
inline constexpr std::string_view kCloseOtherView = "CloseOtherView";
inline constexpr std::string_view kHideBarStatus = "HideBarStatus";
inline constexpr std::string_view kAddDeviceRefresh = "AddDeviceRefresh";
inline constexpr std::string_view kEditDeviceRefresh = "EditDeviceRefresh";
inline constexpr std::string_view kAddEditRefresh = "AddEditRefresh";
// A recorder channel's connection dropped (event 11). Posted by the recorder
// object on the channel's client thread; its object is the recorder (the
// QVTDevice), so a screen observes the drops of its own recorder only, and
// the user info {"Channel", "ID"} (numbers) names the channel and the device.
inline constexpr std::string_view kQVTWVRChannelStatus = "QVTWVRChannelStatus";
// The same recorder channel's connection is on line again (event 100),
// posted like kQVTWVRChannelStatus with the same object and user info: a
// screen that lost the channel's stream opens it again.
inline constexpr std::string_view kQVTWVRChannelOnline = "QVTWVRChannelOnline";

// Posted by the device manager, with no object, when a load of the device
// list has ended (every stored device is listed and started or resting), on
// the manager's control queue. The device list sends its first push sync
// then, not with half a list.
inline constexpr std::string_view kDeviceListLoaded = "DeviceListLoaded";

// User-info keys of kBatteryDoorBellNotice.
inline constexpr std::string_view kInfoIndex = "Index";
inline constexpr std::string_view kInfoWarnType = "warnType";
inline constexpr std::string_view kInfoSendTimes = "sendtimes";
// User-info keys of kQVTWVRChannelStatus.
inline constexpr std::string_view kInfoChannel = "Channel";
inline constexpr std::string_view kInfoDeviceID = "ID";
}  // namespace AppNotification

namespace UserDefaultKey {
// Push switch; a missing key counts as on.
inline constexpr std::string_view kRemotePush = "RemotePush";
inline constexpr std::string_view kWhetherPlaySound = "WhetherPlaySound";
inline constexpr std::string_view kPlayRepeatSound = "PlayRepeatSound";
inline constexpr std::string_view kWhetherShowWindow = "WhetherShowWindow";
// A missing key counts as on.
inline constexpr std::string_view kAlarmVibration = "AlarmVibration";
inline constexpr std::string_view kAlarmSound = "AlarmSound";
// The phone's push token (text) of an earlier run and of this one; the
// relay client uses the newer one present as the phone's terminal number.
inline constexpr std::string_view kOldDeviceToken = "OldDeviceToken";
inline constexpr std::string_view kNewDeviceToken = "NewDeviceToken";
// A pushed doorbell notice {"terminalNo", "warnType", "sendtimes"} kept until
// the device list replays or drops it.
inline constexpr std::string_view kBatteryDoorBellNotice = "BatteryDoorBellNotice";
inline constexpr std::string_view kLandscape = "Landscape";
inline constexpr std::string_view kArea = "area";
inline constexpr std::string_view kIsShow = "isShow";
inline constexpr std::string_view kModify = "modify";
inline constexpr std::string_view kAccept = "Accept";
// The app version of the last run (compared with the bundle's short version).
inline constexpr std::string_view kBundleVersion = "CFBundleVersion";
}  // namespace UserDefaultKey

// The app shell's boolean user-default flags, stored in the standard user
// defaults and synchronised at once. A missing flag reads as false.
class UserDefault {
 public:
  static void writeArea(bool value);
  static bool readArea();
  static void writeIshow(bool value);
  static bool readIsshow();
  static void writeIsModify(bool value);
  static bool readIsModify();
};

}  // namespace qvt
