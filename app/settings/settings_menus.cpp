/*
 * Builds the device settings menus and turns a row tap into a pushed settings screen. The base
 * class gets a row's key from its subclass (an icon name or a title key), looks that key up in the
 * subclass's destination table, and pushes MakeSettingsScreen's page for the same device index.
 * The camera menu lists the fixed camera rows, adds the smart-alarm row for alarm cameras, and
 * pops to the root when the app enters the background. The battery menu lists eight rows for a
 * battery doorbell and six for other devices. It keeps the device awake through the relay client
 * from ViewDidLoad until it is destroyed.
 */
#include "app/settings/settings_menus.h"

#include "app/shell/shared_cells.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

// ---------------------------------------------------------------- the device menus

QVTSettingsMenu::QVTSettingsMenu(const AppServices& services, int32_t index) : services_(services), index_(index) {
  // The device is looked up once, here. With no device manager, or no device at the index,
  // device() later returns null.
  if (services_.device_manager) device_ = services_.device_manager->DeviceAtIndex(index_);
}

// A linear scan in table order, where the first equal key wins; a key that matches no entry gives
// nullopt.
std::optional<SettingsScreen> QVTSettingsMenu::ScreenOfKey(const std::string& key) const {
  for (const Destination& d : Destinations()) {
    if (key == d.key) return d.screen;
  }
  return std::nullopt;
}

std::optional<SettingsScreen> QVTSettingsMenu::ScreenOfRow(int row) const {
  // Rows outside [0, number of titles) give nullopt: on a 14-row menu, both -1 and 14 are rejected
  // before any key is read.
  if (row < 0 || static_cast<size_t>(row) >= Titles().size()) return std::nullopt;
  return ScreenOfKey(KeyOfRow(static_cast<size_t>(row)));
}

void QVTSettingsMenu::DidSelectRow(TableView& table, IndexPath path) {
  // The row is deselected even when the tap leads nowhere.
  table.DeselectRow(path, true);
  const std::optional<SettingsScreen> screen = ScreenOfRow(path.row);
  if (!screen) return;
  // Without a navigation controller, the tap does nothing further.
  if (NavigationController* nav = navigation_controller()) {
    nav->PushViewController(MakeSettingsScreen(*screen, services_, index_), true);
  }
}

// ---------------------------------------------------------------- camera menu

namespace {

using S = SettingsScreen;

// One menu row: the image name shown and the title key shown.
struct MenuRow {
  const char* icon;
  const char* title;
};

// Fourteen rows, in display order; an alarm camera gets kAlarmIpcRow inserted at index 2, for
// fifteen.
constexpr MenuRow kCameraRows[] = {
    {"设备信息", "loc_DeviceInfo"},
    {"camera_set_wifi", "loc_WiFiSetup"},
    {"camera_set_user", "loc_UserSetup"},
    {"camera_set_alarm", "loc_TimeSetup"},
    {"camera_set_alarming", "loc_AlarmSetup"},
    {"camera_set_ftp", "loc_FTPSetup"},
    {"camera_set_email", "loc_EmailSetup"},
    {"camera_set_sdcard", "loc_SDcardSetup"},
    {"camera_set_onvif", "loc_OnvifSetup"},
    {"0102", "loc_DDNSSet"},
    {"0101", "loc_AliasSet"},
    {"info_systemset", "loc_SpeechLanguageSetting"},
    {"LED指示灯开关-01", "loc_IndicatorLightSwitch"},
    {"证书_1", "loc_PushCertUpdate"},
};
// Listed only for alarm cameras; its icon key opens the smart alarm.
constexpr MenuRow kAlarmIpcRow = {"AlarmIpc", "loc_IntelligentAlarm"};

// Dispatch by icon name, exactly as the rows pair them.
constexpr QVTSettingsMenu::Destination kCameraDestinations[] = {
    {"设备信息", S::kCamStatus},
    {"camera_set_wifi", S::kWIFISetUp},
    {"camera_set_user", S::kUserSetUp},
    {"camera_set_alarm", S::kDeviceClock},
    {"camera_set_alarming", S::kAlarmSetUp},
    {"camera_set_ftp", S::kFTPSetUp},
    {"camera_set_email", S::kMailSetUp},
    {"camera_set_sdcard", S::kSDCardSetUp},
    {"camera_set_onvif", S::kOnvifSetUp},
    {"0102", S::kDDNSSet},
    {"0101", S::kAliasSet},
    {"info_systemset", S::kLanguageSet},
    {"LED指示灯开关-01", S::kIndicatorSwitch},
    {"证书_1", S::kPushCertificate},
    {"AlarmIpc", S::kSmartAlarm},
    {"0104", S::kAPParameters},
};

// The first six rows suit every battery device; a doorbell adds the last two.
constexpr MenuRow kBatteryRows[] = {
    {"设备信息", "loc_DeviceInfo"},
    {"camera_set_wifi", "loc_WiFiSetup"},
    {"camera_set_user", "loc_UserSetup"},
    {"camera_set_alarming", "loc_AlarmSetup"},
    {"camera_set_sdcard", "loc_SDcardSetup"},
    {"0101", "loc_AliasSet"},
    {"电池门铃UI_横屏设置图标", "loc_LandscapeSettings"},
    {"电池门铃UI_留言留影图标", "loc_MessageSetPictures"},
};
// The count of rows a non-doorbell battery device shows: kBatteryRows[0] through the alias row.
constexpr size_t kBatteryCameraRows = 6;

// Dispatch by title key; the alarm row opens the battery-device alarm.
constexpr QVTSettingsMenu::Destination kBatteryDestinations[] = {
    {"loc_DeviceInfo", S::kCamStatus},
    {"loc_WiFiSetup", S::kWIFISetUp},
    {"loc_UserSetup", S::kUserSetUp},
    {"loc_AlarmSetup", S::kBatAlarmSet},
    {"loc_SDcardSetup", S::kSDCardSetUp},
    {"loc_AliasSet", S::kAliasSet},
    {"loc_LandscapeSettings", S::kLandscapeSet},
    {"loc_MessageSetPictures", S::kMessageSet},
    {"loc_SpeechLanguageSetting", S::kLanguageSet},
};

}  // namespace

QVTDeviceSetUpController::QVTDeviceSetUpController(const AppServices& services, int32_t row, int32_t type)
    : QVTSettingsMenu(services, row), type_(type) {
  for (const MenuRow& r : kCameraRows) AddRow(r.icon, r.title);
  // Index 2 puts the row after Wi-Fi, so the user row moves down to index 3.
  if (type_ == kDeviceAlarmCamera) InsertRow(2, kAlarmIpcRow.icon, kAlarmIpcRow.title);
}

void QVTDeviceSetUpController::ViewDidLoad() {
  QVTSettingsMenu::ViewDidLoad();
  // Entering the background pops to the root without animation, taking any pushed settings screen
  // with it.
  Observe(SystemNotification::kDidEnterBackground, [this](const Notification&) { ControllerBackToPreView(); });
}

std::span<const QVTSettingsMenu::Destination> QVTDeviceSetUpController::Destinations() const {
  return kCameraDestinations;
}

void QVTDeviceSetUpController::ControllerBackToPreView() {
  if (NavigationController* nav = navigation_controller()) nav->PopToRootViewController(false);
}

void QVTDeviceSetUpController::CloseSetUpView() {
  const std::shared_ptr<QVTDevice> d = device();
  // A null device, or any status but the two listed, leaves the menu where it is.
  if (d && (d->Status() == kStatusOffline || d->Status() == kStatusDisconnected)) ControllerBackToPreView();
}

// ---------------------------------------------------------------- battery menu

QVTBatteryDoorbellController::QVTBatteryDoorbellController(const AppServices& services, int32_t BatteryIndex)
    : QVTSettingsMenu(services, BatteryIndex) {
  const std::shared_ptr<QVTDevice> d = device();
  // A null device counts as not a doorbell and gets six rows.
  const size_t rows = d && d->DeviceType() == kDeviceBatteryDoorbell ? std::size(kBatteryRows) : kBatteryCameraRows;
  for (size_t i = 0; i < rows; ++i) AddRow(kBatteryRows[i].icon, kBatteryRows[i].title);
}

QVTBatteryDoorbellController::~QVTBatteryDoorbellController() {
  // Only a client obtained in ViewDidLoad is told to end; a menu that never loaded sends nothing.
  if (keep_awake_) keep_awake_->EndSendSetting();
}

void QVTBatteryDoorbellController::ViewDidLoad() {
  QVTSettingsMenu::ViewDidLoad();
  // The client is held in keep_awake_, so the destructor ends the keep-awake on the same client
  // that started it.
  keep_awake_ = services().relay;
  // Starts the keep-awake for this menu's device index.
  if (keep_awake_) keep_awake_->SendSetting(index());
}

std::span<const QVTSettingsMenu::Destination> QVTBatteryDoorbellController::Destinations() const {
  return kBatteryDestinations;
}

}  // namespace qvt
