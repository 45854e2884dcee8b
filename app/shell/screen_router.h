// Screens by role. Screen libraries never link each other: a screen that
// opens another folder's screen asks the router for it by role, and the app
// (app/main) fills the router with a maker per role. A role nobody filled
// yet gets a placeholder titled with the role's name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app_delegate_protocols.h"
#include "platform/ui/view_controller.h"

namespace qvt {

struct AppServices;
class ScreenRouter;

enum class ScreenRole {
  // The three tabs, and the scene-mode screen the app delegate keeps.
  kDeviceListTab,
  kMessagesTab,
  kAboutTab,
  kSceneMode,
  // Laid on the window by the app delegate, which keeps the index it gave
  // and closes the screen when it calls the delegate named here (a screen
  // of another folder needs nothing more of the shell):
  //   camera live view: index, device_id, device_type;
  //     delegates.camera_video (RemoveIPCPlayView)
  //   WVR live view: index, device_id, device_type, alarm (opened from an
  //     alarm); delegates.wvr_video (RemoveWVRPlayView)
  //   wired-doorbell live view: index, device_id, device_type, alarm (the
  //     call was a notice); delegates.doorbell (CloseDoorbellView)
  //   alarm banner: device_id, text (the alarm time; empty: now);
  //     delegates.alarm_notice (CloseAlarmNoticeView, OpenNewPlayViewWith)
  //   doorbell call: index, device_id, device_type, alarm (a notice),
  //     warn_type; delegates.db_alarm_notice (OpenDoorBellViewWith,
  //     CloseDBAlarmNoticeView)
  kCameraLiveView,
  kWVRLiveView,
  kWiredDoorbellLiveView,
  kAlarmBanner,
  kDoorbellCall,  // also presented by the device list
  // Opened by one folder in another.
  kPanoramaLiveView,
  kBatteryDoorbellLiveView,
  kCameraSettings,         // ScreenArgs: index, device_type (else the listed device's)
  kBatteryDeviceSettings,  // keeps its device awake itself while it lives
  kWVRSettings,
  kSmartAlarm,
  kWVRAccessories,
  kSmartPlug,
  kUserSettings,
  kAddDevice,  // also the edit form (ScreenArgs::edit)
  kDeviceManagement,
  kDeviceRecords,
  kWVRRecordSearch,
  kSDCardPlayback,
  kLocalRecordPlayer,
  // The WVR record search page pushes it for one hour of one WVR:
  //   ScreenArgs index (WVRVideoIndex), start_time (StartTime), end_time
  //   (EndTime); the times in seconds since 1970, the first and the last
  //   second of the hour.
  kWVRRecordPlayer,
};
inline constexpr int kScreenRoleCount = static_cast<int>(ScreenRole::kWVRRecordPlayer) + 1;

// How a screen of a role is shown.
enum class ScreenKind { kTab, kKept, kOverlay, kPushed };

struct ScreenRoleInfo {
  ScreenRole role;
  const char* name;        // "camera-live-view": logs, the terminal, the tour
  const char* class_name;  // the screen class that fills the role
  const char* title_key;   // the placeholder's title
  ScreenKind kind;
};
const ScreenRoleInfo& RoleInfo(ScreenRole role);
std::optional<ScreenRole> RoleNamed(std::string_view name);

// The live view a device of `device_type` opens from the device list or an
// alarm, as the app delegate chooses it: the camera live view for types 0,
// 3, 5, 7, 8 and 21, the WVR live view for type 1, none for the others.
std::optional<ScreenRole> LiveViewRoleFor(int32_t device_type);

// What the opener sets on the screen before it shows.
struct ScreenArgs {
  int32_t index = -1;        // device-list position
  int32_t device_id = -1;    // store id (the banner)
  int32_t device_type = -1;
  bool alarm = false;        // opened from an alarm, or a doorbell notice
  bool edit = false;         // the add form in its "Edit" mode
  int32_t warn_type = 0;     // the doorbell call's warning type
  std::string text;          // the banner's alarm time; a file name or path
  int64_t size = 0;          // a record file's size
  // A WVR record window (kWVRRecordPlayer): seconds since 1970.
  int32_t start_time = 0, end_time = 0;
  // The app delegate's protocols; a screen opened by another screen gets
  // that screen's slot here instead (the call screen of the device list).
  AppDelegateLinks delegates;
  const AppServices* services = nullptr;
  const ScreenRouter* router = nullptr;
};

using ScreenMaker = std::function<std::shared_ptr<ui::ViewController>(const ScreenArgs&)>;

class ScreenRouter {
 public:
  ScreenRouter() = default;
  ScreenRouter(const ScreenRouter&) = delete;
  ScreenRouter& operator=(const ScreenRouter&) = delete;

  // Services and router passed to every maker (unless the args name others).
  void SetServices(const AppServices* services) { services_ = services; }

  void Register(ScreenRole role, ScreenMaker maker);
  bool IsBuilt(ScreenRole role) const;
  // The role's screen, or its placeholder when no maker was registered.
  std::shared_ptr<ui::ViewController> Make(ScreenRole role, ScreenArgs args = {}) const;
  // The role's screen only when it is built.
  std::shared_ptr<ui::ViewController> MakeIfBuilt(ScreenRole role, ScreenArgs args = {}) const;

 private:
  ScreenArgs Complete(ScreenArgs args) const;

  std::array<ScreenMaker, kScreenRoleCount> makers_;
  const AppServices* services_ = nullptr;
};

}  // namespace qvt
