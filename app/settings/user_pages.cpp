#include "app/settings/user_pages.h"

#include <cstring>
#include <random>
#include <string>

#include "app/kit/form_text.h"
#include "app/kit/settings_cells.h"
#include "app/shell/mytoast.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/params.h"
#include "device/socket_manager.h"
#include "platform/core/notification_center.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Password rows show their text while their switch is on.
std::function<void(TableViewCell&)> SecureUnless(const bool& shown) {
  return [&shown](TableViewCell& cell) {
    if (auto* c = dynamic_cast<QVTFieldRowCell*>(&cell)) c->RowField()->SetSecureTextEntry(!shown);
  };
}

bool AllZero(const void* record, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

NotificationCenter& Notifications(const AppServices& services) {
  return *services.notifications;
}

}  // namespace

// ---------------------------------------------------------------- users

QVTUserSetUpViewController::QVTUserSetUpViewController(const AppServices& services, int32_t UserRow)
    : QVTSettingsForm(services, UserRow, Options::Titled("loc_UserSetup").Saving().TitleSize(150)) {
  tag_STRU_USER_INFO& u = userinfo_;
  Read(CGI_GET_PARAMS_USERS, u);
  // The network record only rides along with a new port; it is written back
  // only when it arrived and holds something (see Answered).
  Read(CGI_GET_PARAMS_NETWORK, NetworkParam_);
  const char* name_cell = QVTUserNameSetUpCell::kNibName;
  const char* password_cell = QVTPassWordSetUpCell::kNibName;
  const auto typed = [this](int tag) { return [this, tag] { FieldTag_ = tag; }; };

  FormSection& admin = Section("loc_Manager");
  admin.Text("loc_UserName", u.user3).Whole("loc_UserNameTooLong").Cell(name_cell).Tag(1).Keyboard(KeyboardType::kAsciiCapable).OnChange(typed(1));
  admin.Text("loc_PassWord", u.pwd3).Cell(password_cell).Tag(2).Secure().Dress(SecureUnless(show1_)).OnChange(typed(2));
  admin.Switch("loc_ShowPassword", [this] { return show1_; }, [this](bool on) { show1_ = on; })
      .Tag(1)
      .Colon(false);

  FormSection& operator_ = Section("loc_Handlers");
  operator_.Text("loc_UserName", u.user2).Whole("loc_UserNameTooLong").Cell(name_cell).Tag(3).Keyboard(KeyboardType::kAsciiCapable).OnChange(typed(3));
  operator_.Text("loc_PassWord", u.pwd2).Cell(password_cell).Tag(4).Secure().Dress(SecureUnless(show2_)).OnChange(typed(4));
  operator_.Switch("loc_ShowPassword", [this] { return show2_; }, [this](bool on) { show2_ = on; })
      .Tag(2)
      .Colon(false);

  // The port write goes first, from BeforeWrites.
  Write(CGI_SET_USERS, u);
  ThenAwait(CGI_SET_USERS, [this](int32_t result) { Saved(result); });
}

QVTUserSetUpViewController::~QVTUserSetUpViewController() {
  if (keeps_awake_ && services().relay) services().relay->EndSendSetting();
}

void QVTUserSetUpViewController::ViewDidLoad() {
  QVTSettingsForm::ViewDidLoad();
  // A sleeping device stays awake while its accounts are edited.
  if (device() && IsBatteryDeviceType(device()->DeviceType()) && services().relay) {
    services().relay->SendSetting(index());
    keeps_awake_ = true;
  }
}

void QVTUserSetUpViewController::Answered(const DeviceAnswer& answer) {
  // The accounts show the table; the network record comes in quietly, so
  // the table never shows before the accounts it holds.
  if (answer.code == CGI_GET_PARAMS_NETWORK) {
    if (answer.record.size() != sizeof(NetworkParam_)) return;
    std::memcpy(&NetworkParam_, answer.record.data(), sizeof(NetworkParam_));
    network_read_ = !AllZero(&NetworkParam_, sizeof(NetworkParam_));
    return;
  }
  QVTSettingsForm::Answered(answer);
}

void QVTUserSetUpViewController::DoneTapped() {
  if (isReboot_) return;
  QVTSettingsForm::DoneTapped();
  // While the save is under way the cover's spinner is the one shown, not
  // a second one over it.
  if (isReboot_) StopSpinner();
}

bool QVTUserSetUpViewController::BeforeWrites() {
  // With an administrator password, over a network record that arrived.
  if (userinfo_.pwd3[0] != '\0' && network_read_) {
    const uint32_t r = random_ ? random_() : std::random_device{}();
    NetworkParam_.port = kFirstPort + static_cast<int32_t>(r % kPortCount);
    // Refused, the accounts do not follow: the camera got nothing, and the
    // page says so rather than half a save.
    if (!SendOrSay(CGI_SET_NETWORK, NetworkParam_)) return false;
  }
  isReboot_ = true;
  Cover(true);
  return true;
}

void QVTUserSetUpViewController::Saved(int32_t result) {
  if (result != 1) {
    // Nothing changed on the camera: the page is editable again.
    isReboot_ = false;
    Cover(false);
    return;
  }
  accepted_ = true;
  // The login (and the port the camera took) were stored by the device
  // model as the answer came, before this page heard of it.
  PerformAfter(kUncoverDelay, [this] {
    Cover(false);
    PerformAfter(kLeaveDelay, [this] {
      isReboot_ = false;
      mytoast::showWithText(Localized("loc_device_restart"));
      Notifications(services()).Post(AppNotification::kEditDeviceRefresh);
      LeaveToRoot(true);
    });
  });
}

void QVTUserSetUpViewController::Cover(bool on) {
  View* root = view_if_loaded();
  if (!root) return;
  if (!on) {
    if (cover_) cover_->RemoveFromSuperview();
    cover_.reset();
    return;
  }
  if (cover_) return;
  const Rect b = root->bounds();
  cover_ = std::make_shared<View>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight));
  cover_->SetTag(kCoverTag);
  cover_->SetBackgroundColor(Color::Clear());
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray,
                                                     Rect(0, 0, kSpinnerSize, kSpinnerSize));
  spinner->SetCenter({cover_->bounds().width() / 2, cover_->bounds().height() / 2});
  cover_->AddSubview(spinner);
  spinner->StartAnimating();
  root->AddSubview(cover_);
}

void QVTUserSetUpViewController::LeaveScreen() {
  if (isReboot_) return;
  QVTSettingsForm::LeaveScreen();
}

// ---------------------------------------------------------------- alias

QVTAliasSetController::QVTAliasSetController(const AppServices& services, int32_t AliasIndex)
    : QVTSettingsForm(services, AliasIndex,
                      Options::Titled("loc_AliasSet").Saving().TitleSize(150).ShowsTableAtOnce()) {
  Read(CGI_GET_STATUS, status_);
  Section().Text("loc_Alias", status_.alias).Cell(QVTUserNameSetUpCell::kNibName).Tag(1);
}

void QVTAliasSetController::DoneTapped() {
  EndEditing();
  // The camera's alias record holds 63 bytes of text.
  char record[64] = {};
  StoreText(FieldText(status_.alias), record);
  const std::string name = FieldText(record);
  if (name.empty()) return;
  if (SendOrSay(CGI_SET_ALIAS, record)) sent_name_ = name;
}

void QVTAliasSetController::SetResult(DeviceParamType code, int32_t result) {
  if (code != CGI_SET_ALIAS || result != 1) return;
  QVTDevice* d = device();
  if (!d || !services().device_manager) return;
  services().device_manager->ModifyDevice(sent_name_, d->DeviceID(), d->IP(), d->port(), d->Username(),
                                          d->Password(), d->LinkMode(), d->DeviceType(), d->ID());
  Notifications(services()).Post(AppNotification::kAddEditRefresh);
  LeaveScreen();
}

// ---------------------------------------------------------------- doorbell password

QVTPasswordSetController::QVTPasswordSetController(const AppServices& services, int32_t PasswordIndex)
    : QVTSettingsForm(services, PasswordIndex, Options::Titled("loc_PasswordSet").TitleSize(150)) {
  Read(CGI_GET_DOORBELL_USER, OldParam_);
  const char* cell = QVTMailFieldCell::kNibName;
  const auto placeholder = [](const char* key) {
    return [key](TableViewCell& cell) {
      if (auto* c = dynamic_cast<QVTFieldRowCell*>(&cell)) c->RowField()->SetPlaceholder(key ? Localized(key) : "");
    };
  };
  FormSection& rows = Section();
  rows.Text("loc_OldPassword", old_).Cell(cell).Secure().Dress(placeholder(nullptr));
  rows.Text("loc_NewPassword", new_).Cell(cell).Secure().Dress(placeholder("loc_PleaseInputNewpassword"));
  rows.Text("loc_ConfirmNewPassword", confirm_).Cell(cell).Secure().Dress(placeholder("loc_EnterTheNewPasswordAgain"));
  rows.Button("loc_Determine", [this] { UpdatePassword(); })
      .Cell(QVTTimeButtonCell::kNibName)
      .Dress(QVTTimeButtonCell::Rounded);
}

void QVTPasswordSetController::UpdatePassword() {
  EndEditing();
  if (RefuseTooLong()) return;
  if (FieldText(old_) != FieldText(OldParam_.password)) {
    mytoast::showWithText(Localized("loc_OldPassword") + " " + Localized("loc_Error"));
    return;
  }
  if (FieldText(new_) != FieldText(confirm_)) {
    mytoast::showWithText(Localized("loc_NewPasswordsDoNotMatch"));
    return;
  }
  StoreText(FieldText(confirm_), OldParam_.password);
  if (!SendOrSay(CGI_SET_DOORBELL_USER, OldParam_)) return;
  LeaveScreen();
}

}  // namespace qvt
