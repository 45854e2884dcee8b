/*
 * Sends the Wi-Fi name and password through a smart-connection sender, then searches the LAN again
 * and again for devices whose answer carries the smart-connection mark. The table has two modes
 * set by isDone_: before Done it shows three form rows, and after Done it shows the devices found.
 * Done starts the sender and a repeating search behind a spinner cover. The first accepted answer
 * stops the repeats, and kResultDelay later the list shows and no more answers are taken. Picking
 * a row passes the device to the delegate and leaves.
 */
#include "app/devicelist/smart_connection_controller.h"

#include <algorithm>

#include "app/devicelist/add_device_view_controller.h"
#include "app/devicelist/search_device_row.h"
#include "app/shell/shared_cells.h"
#include "base/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {
// Reuse identifiers for the show-password switch row, the name and password rows, and the device
// rows.
constexpr const char* kSwitchCell = "SwitchCell";
constexpr const char* kPasswordCell = "PasswordCell";
constexpr const char* kSearchCell = "SearchCell";
}  // namespace

QVTSmartConnectionController::QVTSmartConnectionController(const AppServices& services) : services_(services) {
  RegisterSharedCellNibs();
  RegisterAddDeviceCellNibs();
}

QVTSmartConnectionController::~QVTSmartConnectionController() {
  // The sender sends from Done until here.
  smart_.reset();
  RepeatTimer_.Invalidate();
  // Detached so the search holds no pointer to this controller.
  if (SearchDevice_) SearchDevice_->setSearchDelegate(nullptr);
  CancelTimers();
}

void QVTSmartConnectionController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  // Services may supply a search factory; otherwise a default search is made.
  SearchDevice_ = services_.make_lan_search ? services_.make_lan_search() : std::make_unique<QVTSearchDevice>();
  view()->SetBackgroundColor(Color::White());
  std::shared_ptr<NavigationItem> item = ShowBar("loc_AKeyToAddDevice", kWideBarTitle);
  if (auto* title = dynamic_cast<Label*>(item->title_view().get())) title->SetAdjustsFontSizeToFitWidth(true);
  done_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 60, 40));
  done_->SetTitle(Localized("loc_Done"));
  done_->SetTitleColor(Color::White());
  done_->SetTitleColor(Color::Green(), ControlStates::kHighlighted);
  done_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnDoneClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(done_));

  const Rect b = view()->bounds();
  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight), TableViewStyle::kGrouped);
  table_->SetDataSource(this);
  table_->SetDelegate(this);
  table_->RegisterNib(Nib::Named(QVTMailSwitchCell::kNibName), kSwitchCell);
  table_->RegisterNib(Nib::Named(QVTInputDeviceInfoCell::kNibName), kPasswordCell);
  table_->RegisterNib(Nib::Named(QVTSearchDeviceCell::kNibName), kSearchCell);
  view()->AddSubview(table_);
  auto tap = std::make_shared<TapGestureRecognizer>();
  // Taps still reach the table rows; this tap only ends editing.
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    if (g.state() == kGestureRecognized) view()->EndEditing(true);
  });
  view()->AddGestureRecognizer(tap);
}

TextField* QVTSmartConnectionController::PasswordField() {
  // Null when the table has no cell there, or the cell has no field tagged kPasswordTag; callers
  // then keep password_ as it is.
  TableViewCell* cell = table_ ? table_->CellForRow(IndexPath{0, 1}) : nullptr;
  if (!cell) return nullptr;
  return cell->ViewWithTag<TextField>(kPasswordTag).get();
}

void QVTSmartConnectionController::btnDoneClick() {
  const std::string name = services_.current_wifi_name ? services_.current_wifi_name() : std::string();
  // With no current Wi-Fi name, nothing is sent and the form stays.
  if (name.empty()) return;
  // The field's current text replaces password_.
  if (TextField* field = PasswordField()) password_ = field->text();
  VezudOptions options;
  options.sink = services_.datagram_sink;
  options.clock = services_.clock;
  // Given smart options replace the services' sink and clock as a whole; SmartConnectionRun fills
  // a missing clock.
  if (smart_options_) options = *smart_options_;
  smart_ = std::make_unique<SmartConnectionRun>(services_.clock ? *services_.clock : DefaultClock(), options);
  // On failure the run is dropped and the form stays, so Done can be pressed again.
  if (smart_->StartNow(name, password_) != 0) {
    smart_.reset();
    return;
  }
  view()->EndEditing(true);
  done_->SetHidden(true);
  // This switches to list mode; while delivering_ is true the table shows no rows behind the
  // cover.
  isDone_ = true;
  table_->ReloadData();
  // The cover stops below the bar: Back still leaves while no device answers.
  const Rect b = view()->bounds();
  auto overlay = std::make_shared<View>(Rect(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight)));
  overlay->SetTag(kOverlayTag);
  overlay->SetBackgroundColor(Color::Clear());
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(0, 0, 40, 40));
  spinner->SetCenter(overlay->bounds().Center());
  spinner->StartAnimating();
  overlay->AddSubview(spinner);
  view()->AddSubview(overlay);
  delivering_ = true;
  // The first search runs now, then again every kSearchInterval until an answer is accepted.
  StartSearch();
  RepeatTimer_ = ScheduleTimer(kSearchInterval, true, [this] { StartSearch(); });
}

void QVTSmartConnectionController::StartSearch() {
  if (!SearchDevice_) return;
  SearchDevice_->setSearchDelegate(this);
  SearchDevice_->Search();
}

void QVTSmartConnectionController::SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name,
                                                const std::string& addr, int32_t port, const std::string& deviceId,
                                                int32_t smartConnect) {
  // Only answers marked smartConnect 1 are kept, and the list itself changes only on the main
  // loop.
  if (smartConnect != 1) return;
  QVTSearchDeviceModel model{deviceType, mac, name, addr, port, deviceId};
  RunOnMain([this, model = std::move(model)]() mutable { Append(std::move(model)); });
}

bool QVTSmartConnectionController::Accepts(const QVTSearchDeviceModel& model) {
  for (const QVTSearchDeviceModel& m : DeviceArray_) {
    if (m.DeviceMac == model.DeviceMac) return false;
  }
  // An answer is rejected if its MAC is already listed or its DID is already known to the device
  // manager; without a manager only the MAC is checked.
  return !services_.device_manager || !services_.device_manager->HasDeviceID(model.DeviceID);
}

void QVTSmartConnectionController::Append(QVTSearchDeviceModel model) {
  // Answers are dropped before Done and after the list shows.
  if (!delivering_ || !Accepts(model)) return;
  DebugPrint("----------%s--------", model.DeviceName.c_str());
  DeviceArray_.push_back(std::move(model));
  // Answers that arrive during the result delay are still added, but only the first answer
  // schedules the list.
  if (isFirstFind_) return;
  isFirstFind_ = true;
  RepeatTimer_.Invalidate();
  RepeatTimer_ = Timer();
  // This timer fires once: with the first answer at time t, the list shows at t + kResultDelay.
  ScheduleTimer(kResultDelay, false, [this] { LoadSearchTableData(); });
}

void QVTSmartConnectionController::LoadSearchTableData() {
  // Rows now come from DeviceArray_ and later answers are ignored; the sender keeps sending until
  // destruction.
  delivering_ = false;
  if (SearchDevice_) SearchDevice_->setSearchDelegate(nullptr);
  table_->ReloadData();
  if (auto overlay = view()->ViewWithTag(kOverlayTag)) overlay->RemoveFromSuperview();
}

int QVTSmartConnectionController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  // The list shows once the overlay goes.
  if (isDone_) return delivering_ ? 0 : static_cast<int>(DeviceArray_.size());
  // Form mode shows three rows: network name, password and the show-password switch.
  return 3;
}

std::shared_ptr<TableViewCell> QVTSmartConnectionController::CellForRow(TableView& table, IndexPath path) {
  if (isDone_) {
    return SearchDeviceRow(table, path, kSearchCell, DeviceArray_);
  }
  if (path.row == 2) {
    auto cell = std::dynamic_pointer_cast<QVTMailSwitchCell>(table.DequeueReusableCell(kSwitchCell, path));
    if (!cell) return std::make_shared<TableViewCell>();
    cell->MailLabel->SetText(Localized("loc_ShowPassword"));
    cell->MailSwitch->SetOn(isShowPassword_);
    // The reused switch drops this controller's earlier target, so one change runs one handler.
    cell->MailSwitch->RemoveTarget(this);
    cell->MailSwitch->AddTarget(this, ControlEvent::kValueChanged, [this](Control& s) {
      // The typed password is saved first because the reload rebuilds the password field from
      // password_.
      if (TextField* field = PasswordField()) password_ = field->text();
      isShowPassword_ = static_cast<Switch&>(s).on();
      table_->ReloadData();
    });
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QVTInputDeviceInfoCell>(table.DequeueReusableCell(kPasswordCell, path));
  if (!cell) return std::make_shared<TableViewCell>();
  cell->AccessoryBtn->SetHidden(true);
  TextField& field = *cell->DeviceTextField;
  field.SetDelegate(this);
  // Clears an earlier editing target from a reused field before a new one may be added.
  field.RemoveTarget(this);
  if (path.row == 0) {
    cell->DeviceImage->SetImage(ui::Image::Named("camera_set_wifi"));
    cell->DeviceLabel->SetText(Localized("loc_NetworkName"));
    // Tag 0 on the name field makes PasswordField find only the password row's field.
    field.SetTag(0);
    field.SetText(services_.current_wifi_name ? services_.current_wifi_name() : std::string());
    field.SetEnabled(false);
    field.SetSecureTextEntry(false);
  } else {
    cell->DeviceImage->SetImage(ui::Image::Named("add_ipc_pwd"));
    cell->DeviceLabel->SetText(Localized("loc_PassWord"));
    field.SetTag(kPasswordTag);
    field.SetEnabled(true);
    field.SetText(password_);
    field.SetSecureTextEntry(!isShowPassword_);
    field.SetKeyboardType(KeyboardType::kAsciiCapable);
    field.SetAutocorrection(false);
    field.AddTarget(this, ControlEvent::kEditingChanged, [this](Control& f) { password_ = static_cast<TextField&>(f).text(); });
  }
  return cell;
}

std::string QVTSmartConnectionController::TitleForHeader(TableView& /*table*/, int /*section*/) {
  // The header shows only in form mode.
  return isDone_ ? std::string() : Localized("loc_InputWirelessInfo");
}

double QVTSmartConnectionController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return 60; }
double QVTSmartConnectionController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 30; }
double QVTSmartConnectionController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 1; }

// Rows highlight only in list mode.
bool QVTSmartConnectionController::ShouldHighlightRow(TableView& /*table*/, IndexPath /*path*/) { return isDone_; }

void QVTSmartConnectionController::DidSelectRow(TableView& /*table*/, IndexPath path) {
  // Ignored in form mode and for rows outside the list.
  if (!isDone_ || path.row < 0 || static_cast<size_t>(path.row) >= DeviceArray_.size()) return;
  // The model is copied before the delegate call and LeaveScreen.
  const QVTSearchDeviceModel model = DeviceArray_[static_cast<size_t>(path.row)];
  if (QVTSmartConnectionDelegate* d = delegate_.get()) d->PassSCModel(model);
  LeaveScreen();
}

bool QVTSmartConnectionController::ShouldReturn(TextField& field) {
  // Return hides the keyboard.
  field.ResignFirstResponder();
  return true;
}

}  // namespace qvt
