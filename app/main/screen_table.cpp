/*
 * Fills the shell's screen router with one maker per screen role. Each maker receives ScreenArgs
 * and builds a view controller from a copy of the shell's services. It adds whichever of the args'
 * index, text, size, edit flag, delegates or router that screen needs. Some roles take a
 * ready-made function from a screen library; the rest are lambdas that construct the controller
 * and set it up before returning it.
 */
#include "app/main/screen_table.h"

#include "app/devicelist/add_device_view_controller.h"
#include "app/devicelist/device_list_view_controller.h"
#include "app/devicelist/edit_device_view_controller.h"
#include "app/devicelist/wifi_config_controller.h"
#include "app/records/cloud_news_controller.h"
#include "app/records/cloud_view_controller.h"
#include "app/records/local_record_controller.h"
#include "app/records/new_cloud_controller.h"
#include "app/records/remote_playback_controller.h"
#include "app/liveview/liveview_screens.h"
#include "app/liveview/qvt_db_alarm_notice_controller.h"
#include "app/liveview/qvt_doorbell_controller.h"
#include "app/wvr/wvr_screens.h"
#include "app/settings/new_smart_alarm_controller.h"
#include "app/settings/settings_menus.h"
#include "app/settings/settings_screens.h"
#include "app/shell/about_view_controller.h"
#include "app/shell/alarm_notice_controller.h"
#include "app/shell/shell_services.h"
#include "app/wvr/wifi_switch_controller.h"
#include "app/wvr/wvr_set_up_controller.h"
#include "device/device_manager.h"

namespace qvt {

namespace {

// What the screens run on: the shell's services, which the router hands to
// every maker.
AppServices ScreenServices(const ScreenArgs& args) { return *args.services; }

// The type the opener gave, else the listed device's.
int32_t DeviceTypeOf(const ScreenArgs& args, const AppServices& services) {
  // A non-negative device_type from the opener wins; any negative value falls back to the device
  // list, so device_type -1 with index 2 reads the type of the device at position 2.
  if (args.device_type >= 0) return args.device_type;
  const DevicePtr device = services.device_manager->DeviceAtIndex(args.index);
  // An empty pointer at that index gives -1, which is then passed on as the type.
  return device ? device->DeviceType() : -1;
}

}  // namespace

// The lambdas below are handed to Register rather than called here, so ScreenArgs are only read
// when the router invokes a maker.
void FillScreenTable(ScreenRouter& screens) {
  // One line per role as the screen libraries come.
  screens.Register(ScreenRole::kAboutTab, MakeAboutScreen);
  screens.Register(ScreenRole::kDeviceListTab, [](const ScreenArgs& args) {
    return std::make_shared<QVTDeviceListViewController>(ScreenServices(args), args.router,
                                                         args.delegates.device_list, args.delegates);
  });
  // The explicit return type lets the two branches return different controller types through the
  // common base.
  screens.Register(ScreenRole::kAddDevice, [](const ScreenArgs& args) -> std::shared_ptr<ui::ViewController> {
    // With edit set, index picks the device and ForEditing's controller is returned as is, without
    // the wizard maker attached below.
    if (args.edit) return QVTAddDeviceViewController::ForEditing(ScreenServices(args), args.index);
    auto form = std::make_shared<QVTAddDeviceViewController>(ScreenServices(args));
    // The maker captures its own copy of the services rather than args, and each call builds a
    // fresh Wi-Fi config wizard and hands it the callback that takes a QVTSearchDeviceModel.
    form->setWizardMaker([services = ScreenServices(args)](std::function<void(const QVTSearchDeviceModel&)> back) {
      auto wizard = std::make_shared<QVTWIFIConfigController>(services);
      wizard->ReceiveModel(std::move(back));
      return wizard;
    });
    return form;
  });
  screens.Register(ScreenRole::kDeviceManagement, [](const ScreenArgs& args) {
    return std::make_shared<QVTEditDeviceViewController>(ScreenServices(args));
  });
  screens.Register(ScreenRole::kAlarmBanner, MakeAlarmNoticeScreen);
  screens.Register(ScreenRole::kCameraLiveView, MakeCameraLiveView);
  screens.Register(ScreenRole::kBatteryDoorbellLiveView, MakeBatteryDoorbellLiveView);
  screens.Register(ScreenRole::kPanoramaLiveView, MakePanoramaLiveView);
  screens.Register(ScreenRole::kWVRLiveView, MakeWVRLiveView);
  screens.Register(ScreenRole::kWVRAccessories, MakeWVRAccessories);
  screens.Register(ScreenRole::kWiredDoorbellLiveView, MakeWiredDoorbellLiveView);
  screens.Register(ScreenRole::kDoorbellCall, MakeDoorbellCallScreen);
  screens.Register(ScreenRole::kWVRRecordPlayer, MakeWVRRecordPlayer);
  screens.Register(ScreenRole::kCameraSettings, [](const ScreenArgs& args) {
    // Services are copied once, so the same copy feeds both the type lookup and the controller.
    const AppServices services = ScreenServices(args);
    return std::make_shared<QVTDeviceSetUpController>(services, args.index, DeviceTypeOf(args, services));
  });
  screens.Register(ScreenRole::kUserSettings, [](const ScreenArgs& args) {
    return MakeSettingsScreen(SettingsScreen::kUserSetUp, ScreenServices(args), args.index);
  });
  screens.Register(ScreenRole::kBatteryDeviceSettings, [](const ScreenArgs& args) {
    return std::make_shared<QVTBatteryDoorbellController>(ScreenServices(args), args.index);
  });
  screens.Register(ScreenRole::kWVRSettings, [](const ScreenArgs& args) {
    return std::make_shared<QVTWVRSetUpController>(ScreenServices(args), args.index);
  });
  screens.Register(ScreenRole::kSmartAlarm, [](const ScreenArgs& args) {
    return std::make_shared<QVTNewSmartAlarmController>(ScreenServices(args), args.index);
  });
  screens.Register(ScreenRole::kSmartPlug, [](const ScreenArgs& args) {
    return std::make_shared<QVTWIFISwitchController>(ScreenServices(args), args.index);
  });
  screens.Register(ScreenRole::kMessagesTab, [](const ScreenArgs& args) {
    // The messages tab and the records browser are the makers here that receive the router; the
    // player screens below get only services and their args.
    return std::make_shared<QVTCloudViewController>(ScreenServices(args), args.router);
  });
  screens.Register(ScreenRole::kDeviceRecords, [](const ScreenArgs& args) {
    auto browser = std::make_shared<QVTNewCloudController>(ScreenServices(args), args.router);
    // The index is set after construction instead of through the constructor.
    browser->setCloudIndex(args.index);
    return browser;
  });
  screens.Register(ScreenRole::kWVRRecordSearch, [](const ScreenArgs& args) {
    auto page = std::make_shared<QVTCloudNewsController>(ScreenServices(args), args.router);
    page->setdeviceId(args.index);
    return page;
  });
  screens.Register(ScreenRole::kSDCardPlayback, [](const ScreenArgs& args) {
    auto player = std::make_shared<QVTRemotePlaybackController>(ScreenServices(args));
    player->setRemoteIndex(args.index);
    // For this role text carries the remote name, while for the local player below it carries a
    // file path.
    player->setRemoteName(args.text);
    // size is narrowed to int32_t for setRemoteSize.
    player->setRemoteSize(static_cast<int32_t>(args.size));
    return player;
  });
  screens.Register(ScreenRole::kLocalRecordPlayer, [](const ScreenArgs& args) {
    auto player = std::make_shared<QVTLocalRecordController>(ScreenServices(args));
    player->setVideoPath(args.text);
    return player;
  });
}

}  // namespace qvt
