// The screens the settings menus open, each by the class that fills it and
// made for the device at an index. A screen whose page is not built yet
// opens as a titled placeholder, so every menu row leads somewhere; a page
// that is built adds its line to MakeSettingsScreen().
#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/ui/label.h"

namespace qvt {

enum class SettingsScreen {
  kCamStatus,        // device information
  kWIFISetUp,        // Wi-Fi
  kUserSetUp,        // users
  kDeviceClock,      // clock
  kAlarmSetUp,       // camera alarm
  kFTPSetUp,         // FTP
  kMailSetUp,        // mail
  kSDCardSetUp,      // SD card
  kOnvifSetUp,       // ONVIF and RTSP
  kDDNSSet,          // DDNS
  kAliasSet,         // alias
  kLanguageSet,      // doorbell voice language
  kIndicatorSwitch,  // indicator light
  kPushCertificate,  // push certificate update
  kSmartAlarm,       // smart alarm (accessory codes)
  kAPParameters,     // access point
  kBatAlarmSet,      // battery-device alarm
  kLandscapeSet,     // battery-doorbell orientation
  kMessageSet,       // battery-doorbell leave-a-message
  kPasswordSet,      // doorbell user's password (no menu row opens it)
};

struct SettingsScreenInfo {
  SettingsScreen screen;
  const char* class_name;  // "QVTWIFISetUpController"
  const char* title_key;   // the placeholder's title
};
const SettingsScreenInfo& SettingsScreenOf(SettingsScreen screen);

std::shared_ptr<ui::ViewController> MakeSettingsScreen(SettingsScreen screen, const AppServices& services,
                                                       int32_t index);

// The stand-in of a page not built yet: its title and a line saying so.
class QVTSettingsPlaceholder : public QVTViewController {
 public:
  QVTSettingsPlaceholder(SettingsScreen screen, int32_t index);
  SettingsScreen screen() const { return screen_; }
  int32_t index() const { return index_; }

 protected:
  void ViewDidLoad() override;

 private:
  SettingsScreen screen_;
  int32_t index_;
  std::shared_ptr<ui::Label> message_;
};

}  // namespace qvt
