// Who may log in to a camera and what it is called: the accounts page, the
// alias page and the doorbell's own password page, all on the form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/settings_form.h"
#include "device/params.h"
#include "platform/ui/controls.h"

namespace qvt {

// The administrator (the account the app logs in with) and the operator.
// Done writes the accounts; with an administrator password it first moves
// the camera to a new port from 11000 to 19999 (a port write the client
// refuses ends the save there: nothing else is sent, and the page says the
// setting was not saved). The camera restarts on its own after taking the
// accounts. The device model, not the page, stores the new login and the
// port the camera took, as the acceptance comes (also when the page has gone
// by then); the page uncovers a second later, says the device restarts and
// goes back to the device list three seconds after that.
class QVTUserSetUpViewController : public QVTSettingsForm {
 public:
  static constexpr int kCoverTag = 100;
  static constexpr int32_t kFirstPort = 11000;
  static constexpr int32_t kPortCount = 9000;
  static constexpr Duration kUncoverDelay = std::chrono::seconds(1);
  static constexpr Duration kLeaveDelay = std::chrono::seconds(3);

  QVTUserSetUpViewController(const AppServices& services, int32_t UserRow);
  ~QVTUserSetUpViewController() override;

  int32_t UserRow() const { return index(); }
  const tag_STRU_USER_INFO& userinfo() const { return userinfo_; }
  const tag_STRU_NETWORK_PARAMS& NetworkParam() const { return NetworkParam_; }
  bool isReboot() const { return isReboot_; }
  // The camera took the accounts; the page is on its way out.
  bool Accepted() const { return accepted_; }
  bool CellShowPassword1() const { return show1_; }
  bool CellShowPassword2() const { return show2_; }
  int FieldTag() const { return FieldTag_; }
  // The source of the new port's random number (tests pin it).
  void SetRandom(std::function<uint32_t()> random) { random_ = std::move(random); }

 protected:
  void ViewDidLoad() override;
  void Answered(const DeviceAnswer& answer) override;
  void DoneTapped() override;
  bool BeforeWrites() override;
  // Refused while a save is under way.
  void LeaveScreen() override;

 private:
  void Saved(int32_t result);
  void Cover(bool on);

  tag_STRU_USER_INFO userinfo_{};
  tag_STRU_NETWORK_PARAMS NetworkParam_{};
  bool network_read_ = false;  // a usable 8193 record arrived
  bool isReboot_ = false;
  bool accepted_ = false;
  bool show1_ = false;
  bool show2_ = false;
  int FieldTag_ = 0;
  std::function<uint32_t()> random_;
  std::shared_ptr<ui::View> cover_;
  bool keeps_awake_ = false;
};

// The device's name, on the camera first and in the store once the camera
// took it. The link mode is kept.
class QVTAliasSetController : public QVTSettingsForm {
 public:
  QVTAliasSetController(const AppServices& services, int32_t AliasIndex);

  int32_t AliasIndex() const { return index(); }
  const tag_STRU_STATUS_PARAMS& AliasGetParam() const { return status_; }

 protected:
  void DoneTapped() override;
  void SetResult(DeviceParamType code, int32_t result) override;

 private:
  tag_STRU_STATUS_PARAMS status_{};
  std::string sent_name_;
};

// The password of a doorbell's own user: the old one checked against what
// the doorbell holds, the new one typed twice, sent without waiting.
class QVTPasswordSetController : public QVTSettingsForm {
 public:
  QVTPasswordSetController(const AppServices& services, int32_t PasswordIndex);

  int32_t PasswordIndex() const { return index(); }
  const tagSTRU_DOOR_BELL_USER& OldParam() const { return OldParam_; }
  void UpdatePassword();

 private:
  tagSTRU_DOOR_BELL_USER OldParam_{};
  char old_[sizeof(tagSTRU_DOOR_BELL_USER::password)] = {};
  char new_[sizeof(tagSTRU_DOOR_BELL_USER::password)] = {};
  char confirm_[sizeof(tagSTRU_DOOR_BELL_USER::password)] = {};
};

}  // namespace qvt
