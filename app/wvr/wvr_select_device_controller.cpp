/*
 * Builds the accessory picker. It asks the WVR once for its alarm accessory list, copies a
 * correctly sized answer into codes_, splits that record into unbound_ and bound_, and shows them
 * as a two-section table. Tapping an unbound row chooses it at once. Tapping a bound row remembers
 * the row and shows a confirm alert, and only button 1 of that alert chooses it. Choosing hands
 * name, zone and sit to the delegate and asks the presenter to dismiss. Leaving the screen clears
 * the delegate first, so Back reports nothing.
 */
#include "app/wvr/wvr_select_device_controller.h"

#include <array>
#include <cstring>

#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {
// Row pictures by zone; zones 5-7 have none.
constexpr std::array<const char*, 5> kHeaderImgArr = {"遥控", "门磁", "红外感应", "烟感", "燃气检测"};
}  // namespace

QVTSelectDeviceController::QVTSelectDeviceController(const AppServices& services, int32_t BoundIndex)
    : QVTSettingsPage(services, BoundIndex, Options::Titled("loc_SelectDevice").ReadOnly()) {}

QVTSelectDeviceController::~QVTSelectDeviceController() = default;

void QVTSelectDeviceController::ViewWillAppear(bool animated) {
  QVTSettingsPage::ViewWillAppear(animated);
  Application::Shared().SetStatusBarHidden(false);
}

void QVTSelectDeviceController::SetUpTable(TableView& table) {
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTSelectDeviceController::SendFirstRequests() { Ask(kNasGetAlarmPnpCam); }

void QVTSelectDeviceController::Answered(const DeviceAnswer& answer) {
  // An answer is taken only when it carries this screen's code and is exactly the record's size.
  // An empty or short answer, or one for another code, leaves codes_ and both lists as they were.
  if (answer.record.empty() || answer.code != kNasGetAlarmPnpCam || answer.record.size() != sizeof(codes_)) return;
  std::memcpy(&codes_, answer.record.data(), sizeof(codes_));
  RefreshBoundUI();
}

void QVTSelectDeviceController::RefreshBoundUI() {
  // Both lists come from codes_ before the table reloads, so the rows follow the last accepted
  // answer.
  SplitAccessories(codes_, &unbound_, &bound_);
  ShowTable();
}

int QVTSelectDeviceController::NumberOfSections(TableView& /*table*/) { return 2; }

int QVTSelectDeviceController::NumberOfRows(TableView& /*table*/, int section) {
  if (section == kUnboundSection) return static_cast<int>(unbound_.size());
  if (section == kBoundSection) return static_cast<int>(bound_.size());
  return 0;
}

std::string QVTSelectDeviceController::TitleForHeader(TableView& /*table*/, int section) {
  // Every section other than the unbound one gets the bound header.
  return Localized(section == kUnboundSection ? "loc_UnboundEquipment" : "loc_OtherScenesOfEquipmentBound");
}

double QVTSelectDeviceController::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

double QVTSelectDeviceController::HeightForFooter(TableView& /*table*/, int /*section*/) { return kFooterHeight; }

std::shared_ptr<TableViewCell> QVTSelectDeviceController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, kCellIdentifier);
  const WVRBoundList& list = path.section == kUnboundSection ? unbound_ : bound_;
  // A row outside the list gets the cell back with no image or text set.
  if (path.row < 0 || path.row >= static_cast<int>(list.size())) return cell;
  const QVTWVRBoundModel& m = list[static_cast<size_t>(path.row)];
  // Only zones 0-4 index the picture table. For example, zone 2 gets the third picture. Zone 6 or
  // a negative zone gets an empty image, which also clears a picture a reused cell still carries.
  const bool has_picture = m.Zone >= 0 && m.Zone < static_cast<int32_t>(kHeaderImgArr.size());
  cell->image_view().SetImage(has_picture ? ui::Image::Named(kHeaderImgArr[static_cast<size_t>(m.Zone)]) : ui::Image());
  cell->text_label().SetText(m.Name);
  return cell;
}

void QVTSelectDeviceController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (path.section == kUnboundSection) {
    if (path.row >= 0 && path.row < static_cast<int>(unbound_.size())) Choose(unbound_[static_cast<size_t>(path.row)]);
    return;
  }
  if (path.row < 0 || path.row >= static_cast<int>(bound_.size())) return;
  // The row is kept for ClickedButtonAtIndex, which checks it against bound_ again because the
  // list may be rebuilt while the alert is up.
  SelectRow_ = path.row;
  auto alert = std::make_shared<AlertView>("", Localized("loc_ForceBoundDevice"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->Show();
}

void QVTSelectDeviceController::ClickedButtonAtIndex(AlertView& /*alert*/, int index) {
  // Only button index 1 goes on to choose. Any other index, or a kept row no longer inside bound_,
  // does nothing.
  if (index != 1 || SelectRow_ < 0 || SelectRow_ >= static_cast<int>(bound_.size())) return;
  Choose(bound_[static_cast<size_t>(SelectRow_)]);
}

void QVTSelectDeviceController::Choose(const QVTWVRBoundModel& m) {
  const QVTWVRBoundModel chosen = m;  // the lists may go with the screen
  // The delegate pointer is cleared before the call, so a later tap or LeaveScreen cannot report a
  // second time. The local copy still makes this call.
  SelectDeviceDelegate* to = delegate_;
  delegate_ = nullptr;
  if (to) to->ReturnDeviceName(chosen.Name, chosen.Zone, chosen.Sit);
  // Dismissal goes through the presenter; without one, the screen stays.
  if (ViewController* presenter = presenting_view_controller()) presenter->DismissViewController(true);
}

void QVTSelectDeviceController::LeaveScreen() {
  delegate_ = nullptr;
  if (ViewController* presenter = presenting_view_controller()) presenter->DismissViewController(true);
}

}  // namespace qvt
