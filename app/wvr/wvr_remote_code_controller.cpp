/*
 * Shows one remote's four keys as a grid, marks the coded ones from the shared remote list and
 * opens the learning screen for a pressed key. Shown() finds the remote whose Coded number equals
 * arr_index_, and the key marks, the name passed on and the row lookup after an answer all go
 * through it. When the learning screen reports through UpdateCodeStatus, a spinner starts and a
 * delayed Ask for kNasGetAlarmPnpCam follows. Answered copies the record, rebuilds *remotes_ in
 * place so the opener sees it, fixes row_, re-marks the keys and stops the spinner. LeaveScreen
 * tells the delegate only after an answer arrived.
 */
#include "app/wvr/wvr_remote_code_controller.h"

#include <cstring>

#include "app/shell/theme.h"
#include "app/wvr/wvr_coding_controller.h"
#include "device/params.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// For each key: the image name when not coded, the image name when coded, and the localization key
// of its caption.
struct Key {
  const char* picture;
  const char* coded;
  const char* label;
};
// The position here is the key's tag, its grid cell and its index into AlarmCamArr.
constexpr Key kKeys[kWVRRemoteKeys] = {
    {"布防", "已添加布防", "loc_Deployment"},
    {"撤防", "已添加撤防", "loc_Disarm"},
    {"开锁", "已添加开锁", "loc_Doorbell"},
    {"报警", "已添加报警", "loc_EmergencyCall"},
};

}  // namespace

QVTRemoteCodeController::QVTRemoteCodeController(const AppServices& services, int32_t RemoteIndex)
    : QVTSettingsPage(services, RemoteIndex, Options::Titled("loc_TerminalFittings")) {}

// The delayed re-read captures this, so it is invalidated before the page goes.
QVTRemoteCodeController::~QVTRemoteCodeController() { reread_.Invalidate(); }

void QVTRemoteCodeController::setRemoteArray(std::shared_ptr<WVRCodeStatusList> remotes) {
  // A null list becomes an empty one, so remotes_ is never null and every dereference relies on
  // that.
  remotes_ = remotes ? std::move(remotes) : std::make_shared<WVRCodeStatusList>();
}

const QVTWVRCodeStatusModel* QVTRemoteCodeController::Shown() const {
  for (const QVTWVRCodeStatusModel& m : *remotes_) {
    // Matched by Coded number, not by position; the first match wins. Null when no remote has that
    // number, as for a new remote before an answer lists it.
    if (m.Coded == arr_index_) return &m;
  }
  return nullptr;
}

Button* QVTRemoteCodeController::KeyButton(int key) const {
  // Out-of-range keys give null instead of indexing past keys_.
  return key >= 0 && key < kWVRRemoteKeys ? keys_[key].get() : nullptr;
}

bool QVTRemoteCodeController::IsBusy() const { return spinner() && spinner()->IsAnimating(); }

void QVTRemoteCodeController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // The key states come from the list it was given: nothing is asked yet.
  StopSpinner();
  if (spinner()) spinner()->SetStyle(ActivityIndicatorStyle::kGray);
  if (spinner()) spinner()->SetColor(Color::Black());
  if (row_ != -1) {
    arr_index_ = row_ >= 0 && row_ < static_cast<int>(remotes_->size()) ? (*remotes_)[row_].Coded : -1;
  } else {
    // For a new remote arr_index_ is 0 with an empty list, else -1; KeyPressed replaces it with
    // the lowest free number either way.
    arr_index_ = remotes_->empty() ? 0 : -1;
  }

  View& root = *view();
  const Rect b = root.bounds();
  // The grid fills the view below the bar.
  grid_ = std::make_shared<View>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight));
  grid_->SetOutletName("RemoteBgView");
  grid_->SetBackgroundColor(Color::White());
  const double w = grid_->bounds().width();
  const double h = grid_->bounds().height();
  const double side = kPhoneKeySize;
  const QVTWVRCodeStatusModel* shown = row_ != -1 ? Shown() : nullptr;
  for (int key = 0; key < kWVRRemoteKeys; ++key) {
    // Centres sit on thirds of the grid. Example: key 0 at (w/3, h/3), key 3 at column 3 % 2 + 1 =
    // 2 and row 3 / 2 + 1 = 2, so at (2w/3, 2h/3).
    const Point centre{(key % 2 + 1) * w / 3, (key / 2 + 1) * h / 3};
    auto button = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, side, side));
    button->SetCenter(centre);
    button->SetTag(key);
    button->SetOutletName("RemoteKey");
    button->SetImage(ui::Image::Named(kKeys[key].picture));
    button->SetImage(ui::Image::Named(kKeys[key].coded), ControlStates::kSelected);
    // Selected only when the remote has an entry for the key and it equals kAlarmEntryCoded; keys
    // beyond a short AlarmCamArr stay plain.
    button->SetSelected(shown && key < static_cast<int>(shown->AlarmCamArr.size()) &&
                        shown->AlarmCamArr[key] == kAlarmEntryCoded);
    // The tag carries the key index into KeyPressed.
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& c) { KeyPressed(c.tag()); });
    grid_->AddSubview(button);
    // The caption sits 10 points below the key, as wide as it.
    auto label = std::make_shared<Label>(Rect(centre.x - side / 2, centre.y + side / 2 + 10, side, 20),
                                         Localized(kKeys[key].label));
    label->SetTextAlignment(TextAlignment::kCenter);
    // As wide as the key: a longer text is drawn smaller.
    ShrinkToFit(*label);
    grid_->AddSubview(label);
    keys_[key] = std::move(button);
  }
  root.AddSubview(grid_);
  // Keeps the spinner above the grid added after it.
  if (spinner()) root.BringSubviewToFront(spinner());
}

void QVTRemoteCodeController::KeyPressed(int key) {
  // While the spinner turns, a re-read is pending and presses are dropped.
  if (IsBusy() || key < 0 || key >= kWVRRemoteKeys) return;
  auto coding = std::make_shared<QVTWVRCodingController>(services(), index());
  coding->setRemoteBtnTag(key);
  coding->setCodingSection(section_);
  coding->setDelegate(this);
  if (row_ != -1) {
    // An existing remote passes its own number and, when found, its alias.
    coding->setCodingRow(arr_index_);
    if (const QVTWVRCodeStatusModel* shown = Shown()) coding->setRemoteName(shown->Alias);
  } else {
    // A new remote takes the lowest number no remote has.
    arr_index_ = LowestFreeSlot(*remotes_);
    // Setting arr_index_ now lets Answered match the new remote by number and give it a row_.
    coding->setCodingRow(-1);
    coding->setAddRow(arr_index_);
  }
  // A set pusher takes precedence; with neither a pusher nor a navigation controller, nothing is
  // pushed, though arr_index_ has already been chosen.
  if (pusher_) {
    pusher_(std::move(coding));
  } else if (NavigationController* nav = navigation_controller()) {
    nav->PushViewController(std::move(coding), true);
  }
}

void QVTRemoteCodeController::UpdateCodeStatus() {
  // The spinner makes IsBusy true, so key presses wait until Answered stops it.
  StartSpinner();
  // The previous re-read is invalidated before reread_ is replaced, so repeated reports leave one
  // timer in reread_.
  reread_.Invalidate();
  // The learning screen gave the slot back as it went; Ask claims it again.
  reread_ = PerformAfter(kRereadDelay, [this] { Ask(kNasGetAlarmPnpCam); });
}

void QVTRemoteCodeController::Answered(const DeviceAnswer& answer) {
  // Other codes, empty records and records of any other size than the struct are ignored, so the
  // copy never reads past the record or leaves part of code_list_ stale.
  if (answer.code != kNasGetAlarmPnpCam || answer.record.empty() || answer.record.size() != sizeof(code_list_)) return;
  // The whole struct is copied, then the list is overwritten in place so the shared_ptr the opener
  // holds sees the new remotes.
  std::memcpy(&code_list_, answer.record.data(), sizeof(code_list_));
  *remotes_ = RemoteControls(code_list_);
  // A new remote becomes existing once listed: row_ becomes the index whose Coded equals
  // arr_index_, the last such index if several match; with none, row_ stays -1.
  if (row_ == -1) {
    for (size_t i = 0; i < remotes_->size(); ++i) {
      if ((*remotes_)[i].Coded == arr_index_) row_ = static_cast<int32_t>(i);
    }
  } else if (const QVTWVRCodeStatusModel* shown = Shown()) {
    // Shown() points into *remotes_, so subtracting data() gives its index in the rebuilt list,
    // where it may have moved.
    row_ = static_cast<int32_t>(shown - remotes_->data());
  }
  // From now on LeaveScreen notifies the delegate.
  got_answer_ = true;
  MarkKeys();
  StopSpinner();
}

void QVTRemoteCodeController::MarkKeys() {
  // Exactly the keys the latest answer reports coded.
  const QVTWVRCodeStatusModel* shown = Shown();
  for (int key = 0; key < kWVRRemoteKeys; ++key) {
    // Keys not built yet, before ViewDidLoad, are skipped.
    if (!keys_[key]) continue;
    keys_[key]->SetSelected(shown && key < static_cast<int>(shown->AlarmCamArr.size()) &&
                            shown->AlarmCamArr[key] == kAlarmEntryCoded);
  }
}

void QVTRemoteCodeController::LeaveScreen() {
  // Without an answer on this screen, the delegate is not asked to re-read.
  if (got_answer_) {
    if (RemoteCodeDelegate* d = delegate_.get()) d->UpdateRemoteCodeParam();
  }
  // Cancels a pending re-read before the page leaves.
  reread_.Invalidate();
  QVTSettingsPage::LeaveScreen();
}

}  // namespace qvt
