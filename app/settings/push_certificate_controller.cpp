/*
 * Checks and replaces a camera's push certificate. When the view loads it asks the device for its
 * certificate MD5; PushCert takes the answer and RefreshPushUI compares it with the bundled digest
 * list through CheckPushCert, showing either the done table or an alert. Accepting an alert runs
 * UpdatePushCert, which sends the bundled file described by MakePushCertTransfer. SetParamReturn
 * then follows the transfer answer with a confirm request and its answer, guarded by transferring_
 * and confirming_, and every way out of the page passes through an alert's dismissal.
 */
#include "app/settings/push_certificate_controller.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <strings.h>

#include "app/kit/form_text.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/params.h"
#include "device/push_digests.h"
#include "platform/core/bundle.h"
#include "platform/core/notification_center.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr std::string_view kCertName = "ck";
constexpr int32_t kCertFileType = 3;
constexpr int32_t kConfirmSize = 36;
constexpr const char* kCellId = "PushCertCell";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

PushCertState CheckPushCert(std::string_view camera_md5, const std::vector<std::string>& digests) {
  // An empty camera digest is kMissing before the list is looked at, even when the list is empty.
  if (camera_md5.empty()) return PushCertState::kMissing;
  for (size_t i = 0; i < digests.size(); ++i) {
    const std::string& d = digests[i];
    // Empty entries and entries of another length are skipped; the compare ignores case, so "AB12"
    // matches "ab12".
    if (d.empty() || d.size() != camera_md5.size()) continue;
    if (strncasecmp(d.data(), camera_md5.data(), d.size()) != 0) continue;
    // Only a match on the last entry counts as latest: with three digests, a match at index 2
    // gives kLatest, one at 0 or 1 gives kOlder.
    return i + 1 == digests.size() ? PushCertState::kLatest : PushCertState::kOlder;
  }
  return PushCertState::kUnknown;
}

tagSTRU_TRANSMIT_FILE MakePushCertTransfer(const std::string& path, int32_t size, std::string_view md5) {
  // Zero-initialised, so every field not set below stays zero.
  tagSTRU_TRANSMIT_FILE file{};
  StoreText(path, file.localpath);
  std::memcpy(file.filename, kCertName.data(), kCertName.size());
  file.filetype = kCertFileType;
  file.filesize = size;
  // All 32 digits: the field has no room for a terminator.
  std::memcpy(file.filemd5, md5.data(), std::min(md5.size(), sizeof(file.filemd5)));
  file.forceflag = 1;
  return file;
}

std::string TransferFailureText(int32_t code) {
  static constexpr const char* kTexts[] = {
      "loc_ReadyForTransmission", "loc_BeingTransferred",      "loc_InvalidResults",
      "loc_TransmissionTimeout",  "loc_VersionNotMatch",       "loc_TransferCanceled",
      "loc_DataTransmissionErrors", "loc_TransferDataFailed",  "loc_CheckFailure",
  };
  // Codes 0 to 8 index the table, so 3 gives the timeout text; negative or larger codes,
  // kTransferDone's 9 included, give an empty string.
  if (code < 0 || static_cast<size_t>(code) >= std::size(kTexts)) return {};
  return Localized(kTexts[code]);
}

// ---------------------------------------------------------------- the page

QVTPushCertificateController::QVTPushCertificateController(const AppServices& services, int32_t PushCertIndex)
    : services_(services), index_(PushCertIndex) {
  SetTitle(Localized("loc_PushCertUpdate"));
  if (const auto path = services_.bundle->PathForResource("ck", "pem")) certificate_ = path->string();
  if (const auto path = services_.bundle->PathForResource("PUSH_MD5", "plist")) digests_ = path->string();
  if (services_.device_manager) device_ = services_.device_manager->DeviceAtIndex(index_);
  if (device_ && services_.main_loop) {
    // The adapter exists only when there is both a device and a main loop; every later Take and
    // Return is skipped otherwise.
    delegates_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
    delegates_->IpcParam(this);
  }
}

QVTPushCertificateController::~QVTPushCertificateController() {
  // The observer is removed first, then the adapter, and the alert's delegate is cleared so an
  // alert still on screen stops calling back into this page.
  if (centre_) centre_->RemoveObserver(this);
  delegates_.reset();
  if (alert_) alert_->SetDelegate(nullptr);
}

void QVTPushCertificateController::SetResources(std::string certificate, std::string digests) {
  certificate_ = std::move(certificate);
  digests_ = std::move(digests);
}

void QVTPushCertificateController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  std::shared_ptr<NavigationItem> item = ShowBar("loc_PushCertUpdate", {170, 30, 20});
  // The long title shrinks into its label rather than losing its end.
  if (auto* title = dynamic_cast<Label*>(item->title_view().get())) title->SetAdjustsFontSizeToFitWidth(true);
  centre_ = services_.notifications;
  centre_->AddObserver(this, std::string(AppNotification::kDeviceListRefresh), [this](const Notification&) {
    // The close is posted to the main loop rather than run in the callback, and ClosePushCertView
    // acts only once the device is no longer online.
    RunOnMain([this] { ClosePushCertView(); });
  });

  const Rect b = root.bounds();
  // The checking banner: the bar picture at 70 %, a small spinner and the text.
  ui::Image picture = ui::Image::Named("refresh_bar_bg");
  // Without the picture the banner falls back to 182 by 42, which puts the 20-point spinner at x
  // 18.2, y 11.
  const double w = picture ? picture.size().width * 0.7 : 182;
  const double h = picture ? picture.size().height * 0.7 : 42;
  auto banner = std::make_shared<ImageView>(Rect(0, 0, w, h));
  banner->SetImage(picture);
  banner->SetCenter(b.Center());
  auto small = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(w / 10, (h - 20) / 2, 20, 20));
  small->StartAnimating();
  banner->AddSubview(small);
  auto text = std::make_shared<Label>(Rect(w / 10 + 24, 0, w - w / 10 - 32, h), Localized("loc_CheckingVersion"));
  text->SetTextColor(Color::Black());
  text->SetFont(Font::System(kSubheadFontSize));
  text->SetTextAlignment(TextAlignment::kCenter);
  text->SetAdjustsFontSizeToFitWidth(true);
  banner->AddSubview(text);
  banner_ = banner;
  root.AddSubview(banner_);

  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                       TableViewStyle::kGrouped);
  table_->RegisterCell(kCellId, [](const std::string& id) {
    return std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, id);
  });
  table_->SetDataSource(this);
  table_->SetDelegate(this);
  // The table stays hidden until ShowTable, and the banner stays up until the first MD5 answer
  // comes in.
  table_->SetHidden(true);
  root.AddSubview(table_);

  spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(0, 0, 100, 100));
  spinner_->SetCenter(b.Center());
  root.AddSubview(spinner_);
  root.BringSubviewToFront(navBar().get());

  if (delegates_) delegates_->Take();
  if (device_) device_->GetFileMD5();
}

void QVTPushCertificateController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  if (delegates_) delegates_->Take();
}

void QVTPushCertificateController::ViewDidDisappear(bool animated) {
  QVTViewController::ViewDidDisappear(animated);
  // A transfer still running keeps reporting to the page while it is up.
  if (delegates_ && !transferring_ && !confirming_) delegates_->Return();
}

std::vector<std::string> QVTPushCertificateController::Digests() const {
  // The list is read from disk on every call; an empty path gives no entries, so a non-empty
  // camera digest then checks as kUnknown.
  return digests_.empty() ? std::vector<std::string>{} : ParsePushDigests(ReadFile(digests_));
}

void QVTPushCertificateController::PushCert(const std::string& md5, int32_t /*deviceId*/) {
  // Only the first answer is used, because RefreshPushUI drops the banner; reports are also
  // ignored while a transfer or confirmation runs or after a completed update.
  if (!banner_ || transferring_ || confirming_ || isUpdate_) return;
  RecordMD5_ = md5;
  RefreshPushUI();
}

void QVTPushCertificateController::RefreshPushUI() {
  if (banner_) banner_->RemoveFromSuperview();
  banner_.reset();
  // kLatest shows the table with the up-to-date texts; every other state asks the user through an
  // alert.
  switch (CheckPushCert(RecordMD5_, Digests())) {
    case PushCertState::kLatest:
      isUpdate_ = false;
      ShowTable();
      break;
    case PushCertState::kOlder:
      ShowAlert(kOlderAlert);
      break;
    case PushCertState::kUnknown:
      ShowAlert(kUnknownAlert);
      break;
    case PushCertState::kMissing:
      ShowAlert(kMissingAlert);
      break;
  }
}

void QVTPushCertificateController::ShowAlert(AlertTag tag, const std::string& message) {
  std::string title = Localized("loc_CertUpdatePrompt");
  std::string text;
  std::string cancel;
  std::vector<std::string> others;
  switch (tag) {
    case kOlderAlert:
    case kMissingAlert:
      text = Localized("loc_PleaseUpdateLatestVersion");
      cancel = Localized("loc_Cancel");
      // This is the only other button, and DidDismissWithButtonIndex treats index 1 of these three
      // alerts as consent to upload.
      others = {Localized(tag == kOlderAlert ? "loc_Update" : "loc_Determine")};
      break;
    case kUnknownAlert:
      title = Localized("loc_UnknownCertUpdate");
      text = Localized("loc_PleaseDecideWhetherToUpgrade");
      cancel = Localized("loc_Cancel");
      others = {Localized("loc_Update")};
      break;
    case kTransferAlert:
      // Transfer and confirm alerts carry only the cancel button, so dismissing them always leaves
      // the page.
      text = message;
      cancel = Localized("loc_Determine");
      break;
    case kConfirmAlert:
      title.clear();
      text = Localized("loc_UpgradeFails");
      cancel = Localized("loc_Determine");
      break;
  }
  // The earlier alert is detached before it is replaced, so its later dismissal is not taken for
  // the new one's.
  if (alert_) alert_->SetDelegate(nullptr);
  alert_ = std::make_shared<AlertView>(title, text, this, cancel, others);
  alert_->SetTag(tag);
  alert_->Show();
}

void QVTPushCertificateController::DidDismissWithButtonIndex(AlertView& alert, int index) {
  if (&alert != alert_.get()) return;
  const int tag = alert.tag();
  // alert_ is cleared before acting, because UpdatePushCert may put up a new alert in its place.
  alert_.reset();
  if (index == 1 && (tag == kOlderAlert || tag == kUnknownAlert || tag == kMissingAlert)) {
    UpdatePushCert();
    return;
  }
  LeaveScreen();
}

void QVTPushCertificateController::UpdatePushCert() {
  const std::vector<std::string> digests = Digests();
  // The newest digest is the list's last entry, matching CheckPushCert's kLatest rule; an empty
  // list sends an empty digest.
  const std::string newest = digests.empty() ? std::string() : digests.back();
  std::error_code error;
  // An empty path or a failed size lookup sends size 0 rather than stopping here.
  const auto size = certificate_.empty() ? 0 : std::filesystem::file_size(certificate_, error);
  const tagSTRU_TRANSMIT_FILE file =
      MakePushCertTransfer(certificate_, error ? 0 : static_cast<int32_t>(size), newest);
  if (delegates_) delegates_->Take();
  // A link that cannot transfer (the LAN, a transfer already running)
  // refuses at once: say so rather than spin for ever.
  if (!device_ || !device_->SendPushCert(file)) {
    ShowAlert(kTransferAlert, Localized("loc_TransferDataFailed"));
    return;
  }
  // Set only after the send is accepted, so SetParamReturn ignores upgrade answers that belong to
  // no transfer of this page.
  transferring_ = true;
  if (spinner_) {
    view()->BringSubviewToFront(spinner_.get());
    spinner_->StartAnimating();
  }
}

void QVTPushCertificateController::SetParamReturn(int32_t command, int32_t result, int32_t /*deviceId*/) {
  if (command == CGI_P2P_UPGRADE_FIRMWARE && transferring_) {
    transferring_ = false;
    if (result == kTransferDone) {
      // A 36-byte payload as nine int32 values: the first is 1, the other eight are 0.
      int32_t confirm[kConfirmSize / sizeof(int32_t)] = {1};
      if (delegates_) delegates_->Take();
      if (device_ && device_->SetParam(confirm, CGI_P2P_UPGRADE_CONFIRM, kConfirmSize)) {
        confirming_ = true;
        return;
      }
      // If the confirm request cannot be sent, the spinner stops and the confirm-failed alert ends
      // the flow.
      StopSpinner();
      ShowAlert(kConfirmAlert);
      return;
    }
    StopSpinner();
    // Any other transfer result ends the flow with its code's text; a code outside the table gives
    // an alert with an empty message.
    ShowAlert(kTransferAlert, TransferFailureText(result));
    return;
  }
  if (command == CGI_P2P_UPGRADE_CONFIRM && confirming_) {
    confirming_ = false;
    StopSpinner();
    if (result == kConfirmAccepted) {
      // isUpdate_ switches the cell to the update-complete texts and makes PushCert ignore any
      // later report.
      isUpdate_ = true;
      ShowTable();
    } else {
      ShowAlert(kConfirmAlert);
    }
  }
}

void QVTPushCertificateController::ClosePushCertView() {
  if (!device_ || device_->Status() == kStatusOnline) return;
  // Dismissing with index 0 counts as a cancel, so DidDismissWithButtonIndex leaves the page.
  if (alert_ && alert_->visible()) alert_->DismissWithClickedButtonIndex(0, true);
}

void QVTPushCertificateController::ShowTable() {
  StopSpinner();
  if (!table_) return;
  table_->SetHidden(false);
  // ReloadData makes CellForRow read isUpdate_ again, so the single row shows whichever outcome
  // was reached.
  table_->ReloadData();
}

void QVTPushCertificateController::StopSpinner() {
  if (spinner_) spinner_->StopAnimating();
}

int QVTPushCertificateController::NumberOfSections(TableView&) { return 1; }
int QVTPushCertificateController::NumberOfRows(TableView&, int) { return 1; }
double QVTPushCertificateController::HeightForRow(TableView&, IndexPath) { return kRowHeight; }

std::shared_ptr<TableViewCell> QVTPushCertificateController::CellForRow(TableView& table, IndexPath path) {
  std::shared_ptr<TableViewCell> cell = table.DequeueReusableCell(kCellId, path);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, kCellId);
  cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  cell->image_view().SetImageNamed("证书_2");
  cell->image_view().SetFrame(Rect(20, 20, 50, 50));
  cell->text_label().SetText(Localized(isUpdate_ ? "loc_UpdateComplete" : "loc_YourCertLatestVersion"));
  cell->text_label().SetNumberOfLines(0);
  cell->detail_text_label().SetText(Localized(isUpdate_ ? "loc_WelcomeToUseTheLatestVersion" : "loc_ThankYouForUsed"));
  cell->detail_text_label().SetNumberOfLines(0);
  return cell;
}

}  // namespace qvt
