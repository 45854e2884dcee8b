#include "app/wvr/wvr_settings_pages.h"

#include <cstring>
#include <string>

#include "app/settings/form_text.h"
#include "app/shell/mytoast.h"
#include "app/shell/vep_hud.h"
#include "app/wvr/wvr_cells.h"
#include "platform/ui/localization.h"
#include "platform/ui/window.h"
#include "sdk/wvr/nas_command.h"

namespace qvt {

using namespace qvt::ui;

// ---------------------------------------------------------------- the WVR form

QVTWVRSettingsForm::QVTWVRSettingsForm(const AppServices& services, int32_t index, Options options)
    : QVTSettingsForm(services, index, options.LeavesOnBackground()) {}

void QVTWVRSettingsForm::SetUpTable(TableView& table) {
  RegisterWVRCellNibs();
  table.RegisterNib(Nib::Named(QVTWVRInfoCell::kNibName), QVTWVRInfoCell::kNibName);
  QVTSettingsForm::SetUpTable(table);
}

std::shared_ptr<ViewController> QVTWVRSettingsForm::MakeOptionPage(const std::string& page) {
  return std::make_shared<QVTWVROptionController>(page, this);
}

void QVTWVRSettingsForm::ReturnOptionWith(int32_t value, const std::string& page_name) {
  QVTSettingsForm::ReturnOptionWith(value, page_name);
}

// ---------------------------------------------------------------- information

QVTWVRDeviceInfoController::QVTWVRDeviceInfoController(const AppServices& services, int32_t InfoIndex)
    : QVTWVRSettingsForm(services, InfoIndex, Options::Titled("loc_DeviceInfo").ReadOnly().TitleSize(150)) {
  Read(kNasGetStatus, status_);
  const tag_STRU_NAS_STATUS_PARAM& s = status_;
  FormSection& rows = Section();
  auto info = [&rows](const char* title, std::function<std::string()> value) {
    rows.Status(title, std::move(value)).Cell(QVTWVRInfoCell::kNibName);
  };
  info("loc_FirmwareVersion", [&s] { return FieldText(s.sys_ver); });
  info("loc_DeviceName", [&s] { return FieldText(s.alias); });
  info("loc_SequenceNumber", [&s] { return FieldText(s.deviceid); });
  // The WVR's alarm state is not shown, whatever the record says.
  info("loc_AlarmStatus", [] { return Localized("loc_None"); });
  info("MAC", [&s] { return FieldText(s.mac); });
  info("Wi-Fi MAC", [&s] { return FieldText(s.wifimac); });
  info("loc_HardDiskNumber", [&s] { return std::to_string(s.harddiskstatus); });
  info("loc_HardDiskPartition", [&s] { return std::to_string(s.hdpartitionnum); });
}

// ---------------------------------------------------------------- users

QVTWVRUserSetController::QVTWVRUserSetController(const AppServices& services, int32_t WVRUserIndex)
    : QVTWVRSettingsForm(services, WVRUserIndex, Options::Titled("loc_UserSetup").Saving().TitleSize(100)) {
  Read(kNasGetUsers, users_, [this] { read_ = users_; });
  struct Account {
    const char* header;
    char* user;
    char* pwd;
    int tag;
  };
  const Account accounts[] = {{"loc_Manager", users_.user3, users_.pwd3, 1},
                              {"loc_Handlers", users_.user2, users_.pwd2, 3}};
  for (const Account& a : accounts) {
    FormSection& section = Section(a.header).HeaderHeight(25);
    section.Text("loc_UserName", a.user, sizeof(users_.user3)).Whole("loc_UserNameTooLong").Tag(a.tag).Keyboard(KeyboardType::kAsciiCapable);
    section.Text("loc_PassWord", a.pwd, sizeof(users_.pwd3)).Tag(a.tag + 1).Secure();
  }
}

void QVTWVRUserSetController::DoneTapped() {
  if (timeout_) return;
  EndEditing();
  if (RefuseTooLong()) return;
  const bool admin_changed = FieldText(users_.user3) != FieldText(read_.user3) ||
                             FieldText(users_.pwd3) != FieldText(read_.pwd3);
  if (!SendOrSay(kNasSetUsers, &users_, sizeof(users_))) return;
  if (!admin_changed) {
    LeaveScreen();
    return;
  }
  // The window takes no touches while the WVR decides (the time-out ends
  // the wait in any case).
  hud_window_ = view()->window();
  if (hud_window_) VepHUD(*hud_window_).showHUDWithText(Localized("loc_PleaseWait"), kVepHUDLoading, false);
  if (services().main_loop) {
    timeout_ = services().main_loop->PerformAfter(kSetTimeout, [this] { Verdict(false); }, &timers_);
  }
}

void QVTWVRUserSetController::ViewDidDisappear(bool animated) {
  QVTWVRSettingsForm::ViewDidDisappear(animated);
  // Sent away while waiting (the app went to the background): the window
  // takes touches again.
  if (timeout_) EndWait("", kVepHUDDismiss);
}

void QVTWVRUserSetController::EndWait(const std::string& text, int hud) {
  timeout_.Invalidate();
  timeout_ = {};
  if (hud_window_) VepHUD(*hud_window_).showHUDWithText(text, hud, true);
  hud_window_ = nullptr;
}

void QVTWVRUserSetController::SetResult(DeviceParamType code, int32_t result) {
  if (code != kNasSetUsers || !timeout_) return;
  Verdict(result == 1);
}

void QVTWVRUserSetController::Verdict(bool accepted) {
  if (!accepted) {
    EndWait("", kVepHUDDismiss);
    mytoast::showWithText(Localized("loc_SettingFailed"));
    return;
  }
  // The WVR takes the new login at the restart its client asks for. The
  // device model stored it as the answer came (before this page heard of
  // it, and also when the page is gone by then); the manager connects with
  // it once the WVR is back.
  read_ = users_;
  EndWait(Localized("loc_SettingSuccess"), kVepHUDSuccess);
  LeaveScreen();
}

}  // namespace qvt
