// The WVR's settings pages on the one form of the settings pages: each
// addresses its WVR by its place in the device list, talks to it through
// the WVR parameter delegate, and leaves to the device list when the app
// goes to the background.
//
// The information page shows the WVR's status record (firmware, name, DID,
// both MAC addresses, the disk counts) and sends nothing. The users page
// edits the administrator (third) and operator (second) accounts; the first
// goes back as read. When the administrator's pair changed, Done waits (the
// HUD, with a time-out) for the WVR's verdict: a refusal or none keeps the
// page with "loc_SettingFailed", an acceptance pops. The device model, not
// the page, stores an accepted login for the device (as the answer comes,
// also when the page has gone meanwhile), so the app still logs in after
// the WVR restarts. Any other change pops at once.
#pragma once

#include <cstdint>
#include <string>

#include "app/settings/settings_form.h"
#include "app/wvr/wvr_option_page.h"
#include "platform/core/main_loop.h"
#include "platform/ui/window.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

// The form with the WVR pages' cells, option pages and leaving rule.
class QVTWVRSettingsForm : public QVTSettingsForm, public QVTWVROptionDelegate {
 public:
  QVTWVRSettingsForm(const AppServices& services, int32_t index, Options options);

  void ReturnOptionWith(int32_t value, const std::string& page_name) override;

 protected:
  void SetUpTable(ui::TableView& table) override;
  std::shared_ptr<ui::ViewController> MakeOptionPage(const std::string& page) override;
};

class QVTWVRDeviceInfoController : public QVTWVRSettingsForm {
 public:
  QVTWVRDeviceInfoController(const AppServices& services, int32_t InfoIndex);

  int32_t InfoIndex() const { return index(); }
  const tag_STRU_NAS_STATUS_PARAM& StatusParam() const { return status_; }

 private:
  tag_STRU_NAS_STATUS_PARAM status_{};
};

class QVTWVRUserSetController : public QVTWVRSettingsForm {
 public:
  // How long Done waits for the verdict on a new administrator login.
  static constexpr Duration kSetTimeout = std::chrono::seconds(15);

  QVTWVRUserSetController(const AppServices& services, int32_t WVRUserIndex);

  int32_t WVRUserIndex() const { return index(); }
  const tag_STRU_NAS_USER_INFO& UserParam() const { return users_; }
  // Waiting for the verdict on a new administrator login.
  bool IsAwaitingVerdict() const { return static_cast<bool>(timeout_); }

 protected:
  void DoneTapped() override;
  void ViewDidDisappear(bool animated) override;
  void SetResult(DeviceParamType code, int32_t result) override;

 private:
  void Verdict(bool accepted);
  // Ends the wait: the timer off, the HUD as `hud` and touches on again.
  void EndWait(const std::string& text, int hud);

  tag_STRU_NAS_USER_INFO users_{};
  tag_STRU_NAS_USER_INFO read_{};  // as the WVR answered
  Timer timeout_;
  TimerOwner timers_;
  ui::Window* hud_window_ = nullptr;  // the app's window: it outlives the page
};

}  // namespace qvt
