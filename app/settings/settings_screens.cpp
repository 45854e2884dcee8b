/*
 * Maps each SettingsScreen to its descriptive row and to a page built for a device index. kScreens
 * holds one row per enumerator in enum order, which a compile-time check enforces, so
 * SettingsScreenOf can index it directly. MakeSettingsScreen switches on the screen and builds the
 * page class with the services and index. Every enumerator has a case, and the default hands any
 * other value to QVTSettingsPlaceholder. The placeholder takes its title from kScreens and shows a
 * centred grey message.
 */
#include "app/settings/settings_screens.h"

#include "app/settings/alarm_set_up_controller.h"
#include "app/settings/cam_status_controller.h"
#include "app/settings/camera_service_pages.h"
#include "app/settings/device_clock_controller.h"
#include "app/settings/onvif_ap_pages.h"
#include "app/settings/sd_card_set_up_controller.h"
#include "app/settings/smart_alarm_controller.h"
#include "app/settings/wifi_setup_controller.h"
#include "app/settings/doorbell_settings.h"
#include "app/settings/push_certificate_controller.h"
#include "app/settings/user_pages.h"
#include "app/shell/theme.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

using S = SettingsScreen;

// Row i must describe the enumerator whose value is i; class_name names the page class as text,
// and title_key is the title the placeholder uses.
constexpr SettingsScreenInfo kScreens[] = {
    {S::kCamStatus, "QVTCamStatusController", "loc_DeviceInfo"},
    {S::kWIFISetUp, "QVTWIFISetUpController", "loc_WiFiSetup"},
    {S::kUserSetUp, "QVTUserSetUpViewController", "loc_UserSetup"},
    {S::kDeviceClock, "QVTDeviceClockController", "loc_TimeSetup"},
    {S::kAlarmSetUp, "QVTAlarmSetUpController", "loc_AlarmSetup"},
    {S::kFTPSetUp, "QVTFTPSetUpController", "loc_FTPSetup"},
    {S::kMailSetUp, "QVTMailSetUpController", "loc_EmailSetup"},
    {S::kSDCardSetUp, "QVTSDCardSetUpController", "loc_SDcardSetup"},
    {S::kOnvifSetUp, "QVTOnvifSetUpController", "loc_OnvifSetup"},
    {S::kDDNSSet, "QVTDDNSSetController", "loc_DDNSSet"},
    {S::kAliasSet, "QVTAliasSetController", "loc_AliasSet"},
    {S::kLanguageSet, "QVTLanguageSetController", "loc_SpeechLanguageSetting"},
    {S::kIndicatorSwitch, "IndicatorSwitchController", "loc_IndicatorLightSwitch"},
    {S::kPushCertificate, "QVTPushCertificateController", "loc_PushCertUpdate"},
    {S::kSmartAlarm, "QVTSmartAlarmController", "loc_IntelligentAlarm"},
    {S::kAPParameters, "QVTAPParametersController", "loc_APParameters"},
    {S::kBatAlarmSet, "QVTBatAlarmSetController", "loc_AlarmSetup"},
    {S::kLandscapeSet, "QVTLandscapeSetController", "loc_LandscapeSettings"},
    {S::kMessageSet, "QVTMessageSetController", "loc_MessageSetPictures"},
    {S::kPasswordSet, "QVTPasswordSetController", "loc_PasswordSet"},
};

// Evaluated at compile time: swapping two rows, such as kFTPSetUp and kMailSetUp, makes the
// static_assert fail and stops the build.
constexpr bool InOrder() {
  for (size_t i = 0; i < std::size(kScreens); ++i) {
    if (static_cast<size_t>(kScreens[i].screen) != i) return false;
  }
  return true;
}
static_assert(InOrder(), "one row per screen, in the order of SettingsScreen");

}  // namespace

// A direct index, with no search, which relies on the order InOrder checks.
const SettingsScreenInfo& SettingsScreenOf(SettingsScreen screen) { return kScreens[static_cast<size_t>(screen)]; }

std::shared_ptr<ViewController> MakeSettingsScreen(SettingsScreen screen, const AppServices& services,
                                                   int32_t index) {
  // Each of the twenty enumerators has its own case, so the default is taken only by a value
  // outside the enumeration.
  switch (screen) {
    case S::kCamStatus:
      return std::make_shared<QVTCamStatusController>(services, index);
    case S::kWIFISetUp:
      return std::make_shared<QVTWIFISetUpController>(services, index);
    case S::kMailSetUp:
      return std::make_shared<QVTMailSetUpController>(services, index);
    case S::kFTPSetUp:
      return std::make_shared<QVTFTPSetUpController>(services, index);
    case S::kDDNSSet:
      return std::make_shared<QVTDDNSSetController>(services, index);
    case S::kAlarmSetUp:
      return std::make_shared<QVTAlarmSetUpController>(services, index);
    case S::kDeviceClock:
      return std::make_shared<QVTDeviceClockController>(services, index);
    case S::kOnvifSetUp:
      return std::make_shared<QVTOnvifSetUpController>(services, index);
    case S::kAPParameters:
      return std::make_shared<QVTAPParametersController>(services, index);
    case S::kSDCardSetUp:
      return std::make_shared<QVTSDCardSetUpController>(services, index);
    case S::kLanguageSet:
      return std::make_shared<QVTLanguageSetController>(services, index);
    case S::kIndicatorSwitch:
      return std::make_shared<IndicatorSwitchController>(services, index);
    case S::kBatAlarmSet:
      return std::make_shared<QVTBatAlarmSetController>(services, index);
    case S::kLandscapeSet:
      return std::make_shared<QVTLandscapeSetController>(services, index);
    case S::kMessageSet:
      return std::make_shared<QVTMessageSetController>(services, index);
    case S::kUserSetUp:
      return std::make_shared<QVTUserSetUpViewController>(services, index);
    case S::kAliasSet:
      return std::make_shared<QVTAliasSetController>(services, index);
    case S::kPushCertificate:
      return std::make_shared<QVTPushCertificateController>(services, index);
    case S::kPasswordSet:
      return std::make_shared<QVTPasswordSetController>(services, index);
    case S::kSmartAlarm:
      return std::make_shared<QVTSmartAlarmController>(services, index);
    default:
      return std::make_shared<QVTSettingsPlaceholder>(screen, index);
  }
}

QVTSettingsPlaceholder::QVTSettingsPlaceholder(SettingsScreen screen, int32_t index)
    : screen_(screen), index_(index) {
  // The title is set at construction, before the view loads, from the screen's table row.
  SetTitle(Localized(SettingsScreenOf(screen_).title_key));
}

void QVTSettingsPlaceholder::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  // The bar uses the same title key as the controller title.
  ShowBar(SettingsScreenOf(screen_).title_key, {200, 30, 20});
  const Rect b = root.bounds();
  // The label is 80 points high and centred vertically: in a 320 × 568 view it spans x 20 to 300
  // and y 244 to 324.
  message_ = std::make_shared<Label>(Rect(20, b.height() / 2 - 40, b.width() - 40, 80), Localized("loc_NotBuiltYet"));
  message_->SetTextColor(Color::Gray());
  message_->SetFont(Font::System(kSubheadFontSize));
  message_->SetTextAlignment(TextAlignment::kCenter);
  // Zero lines lets the message wrap over as many lines as it needs.
  message_->SetNumberOfLines(0);
  root.AddSubview(message_);
}

}  // namespace qvt
