/*
 * Maps each screen role to its fixed facts and to the maker the app registered for it. The kRoles
 * table is indexed directly by the role's number, which a compile-time check keeps true, so
 * RoleInfo is a plain array read, while RoleNamed searches the same table by name. A ScreenRouter
 * holds one maker slot per role. Make and MakeIfBuilt both fill in missing services and router
 * through Complete before calling the maker, and Make falls back to a placeholder when the slot is
 * empty.
 */
#include "app/shell/screen_router.h"

#include "app/shell/placeholder_controller.h"

namespace qvt {

namespace {

using R = ScreenRole;
using K = ScreenKind;

constexpr ScreenRoleInfo kRoles[kScreenRoleCount] = {
    {R::kDeviceListTab, "device-list", "QVTDeviceListViewController", "loc_DeviceList", K::kTab},
    {R::kMessagesTab, "messages", "QVTCloudViewController", "loc_MyNews", K::kTab},
    {R::kAboutTab, "about", "QVTAboutViewController", "loc_About", K::kTab},
    {R::kSceneMode, "scene-mode", "QVTSceneModeViewController", "loc_SceneMode", K::kKept},
    {R::kCameraLiveView, "camera-live-view", "QVTCameraVideoController", "loc_LiveView", K::kOverlay},
    {R::kWVRLiveView, "wvr-live-view", "QVTWVRVideoController", "loc_CloudBox", K::kOverlay},
    {R::kWiredDoorbellLiveView, "doorbell-live-view", "QVTDoorbellController", "loc_Doorbell", K::kOverlay},
    {R::kAlarmBanner, "alarm-banner", "QVTAlarmNoticeController", "loc_AlarmMessage", K::kOverlay},
    {R::kDoorbellCall, "doorbell-call", "QVTDBAlarmNoticeController", "loc_DoorbellCall", K::kOverlay},
    {R::kPanoramaLiveView, "panorama-live-view", "QVTPanoramaController", "loc_Panorama", K::kPushed},
    {R::kBatteryDoorbellLiveView, "battery-doorbell-live-view", "QVTBatteryDBController", "loc_BatteryDoorbell",
     K::kPushed},
    {R::kCameraSettings, "camera-settings", "QVTDeviceSetUpController", "loc_SetUP", K::kPushed},
    {R::kBatteryDeviceSettings, "battery-device-settings", "QVTBatteryDoorbellController", "loc_SetUP", K::kPushed},
    {R::kWVRSettings, "wvr-settings", "QVTWVRSetUpController", "loc_SetUP", K::kPushed},
    {R::kSmartAlarm, "smart-alarm", "QVTNewSmartAlarmController", "loc_IntelligentAlarm", K::kPushed},
    {R::kWVRAccessories, "wvr-accessories", "QVTWVRPartsManageController", "loc_PartsManagement", K::kPushed},
    {R::kSmartPlug, "smart-plug", "QVTWIFISwitchController", "loc_IntelligentSwitch", K::kPushed},
    {R::kUserSettings, "user-settings", "QVTUserSetUpViewController", "loc_UserSetup", K::kPushed},
    {R::kAddDevice, "add-device", "QVTAddDeviceViewController", "loc_AddDevice", K::kPushed},
    {R::kDeviceManagement, "device-management", "QVTEditDeviceViewController", "loc_EditOrDeleteDevice", K::kPushed},
    {R::kDeviceRecords, "device-records", "QVTNewCloudController", "loc_MyNews", K::kPushed},
    {R::kWVRRecordSearch, "wvr-record-search", "QVTCloudNewsController", "loc_MyNews", K::kPushed},
    {R::kSDCardPlayback, "sd-card-playback", "QVTRemotePlaybackController", "loc_SDCardVideo", K::kPushed},
    {R::kLocalRecordPlayer, "local-record-player", "QVTLocalRecordController", "loc_LocalVideo", K::kPushed},
    {R::kWVRRecordPlayer, "wvr-record-player", "QVTWVRRemoteVideoController", "loc_RemoteVideo", K::kPushed},
};

// Fails the build if any row is out of place, for example a role added to the enum without its row
// at the same position, since RoleInfo trusts the index.
constexpr bool TableInOrder() {
  for (int i = 0; i < kScreenRoleCount; ++i) {
    if (static_cast<int>(kRoles[i].role) != i) return false;
  }
  return true;
}
static_assert(TableInOrder(), "one row per role, in the order of ScreenRole");

}  // namespace

const ScreenRoleInfo& RoleInfo(ScreenRole role) { return kRoles[static_cast<int>(role)]; }

std::optional<ScreenRole> RoleNamed(std::string_view name) {
  for (const ScreenRoleInfo& info : kRoles) {
    // The comparison is exact and case-sensitive. Each name appears once in the table, so at most
    // one row matches.
    if (name == info.name) return info.role;
  }
  return std::nullopt;
}

std::optional<ScreenRole> LiveViewRoleFor(int32_t device_type) {
  // Any unlisted value, including the -1 that ScreenArgs starts with, gives nullopt.
  switch (device_type) {
    case 0:
    case 3:
    case 5:
    case 7:
    case 8:
    case 21:
      return ScreenRole::kCameraLiveView;
    case 1:
      return ScreenRole::kWVRLiveView;
    default:
      return std::nullopt;
  }
}

// Registering again replaces the earlier maker. An empty function empties the slot, so IsBuilt
// turns false again.
void ScreenRouter::Register(ScreenRole role, ScreenMaker maker) { makers_[static_cast<int>(role)] = std::move(maker); }

bool ScreenRouter::IsBuilt(ScreenRole role) const { return static_cast<bool>(makers_[static_cast<int>(role)]); }

// Only null fields are filled, so args that already name other services or another router keep
// them.
ScreenArgs ScreenRouter::Complete(ScreenArgs args) const {
  if (!args.services) args.services = services_;
  if (!args.router) args.router = this;
  return args;
}

std::shared_ptr<ui::ViewController> ScreenRouter::MakeIfBuilt(ScreenRole role, ScreenArgs args) const {
  const ScreenMaker& maker = makers_[static_cast<int>(role)];
  // An empty slot gives null without building anything.
  return maker ? maker(Complete(std::move(args))) : nullptr;
}

std::shared_ptr<ui::ViewController> ScreenRouter::Make(ScreenRole role, ScreenArgs args) const {
  // args is copied here, not moved, because it is needed again for the placeholder. A registered
  // maker that returns null also ends in the placeholder.
  if (auto screen = MakeIfBuilt(role, args)) return screen;
  return std::make_shared<QVTPlaceholderController>(role, Complete(std::move(args)));
}

}  // namespace qvt
