/*
 * Shows the cameras a WVR search reports and hands one chosen camera back to the delegate.
 * Answered fills list_ from the search answer. Tapping a row gives a copy of that camera to the
 * delegate and leaves; leaving any other way gives the delegate null. told_ makes the delegate
 * hear at most once.
 */
#include "app/wvr/wvr_search_device_controller.h"

#include <algorithm>
#include <cstring>

#include "app/kit/form_text.h"
#include "app/shell/theme.h"
#include "device/params.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

QVTWVRSearchDeviceController::QVTWVRSearchDeviceController(const AppServices& services, int32_t SearchIndex,
                                                           WVRSearchDeviceDelegate* delegate)
    : QVTSettingsPage(services, SearchIndex, Options::Titled("loc_SearchDevice").TitleSize(200).LeavesOnBackground()),
      delegate_(delegate) {}

void QVTWVRSearchDeviceController::SetUpTable(TableView& table) {
  table.RegisterCell(kCellIdentifier, [](const std::string& id) {
    return std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, id);
  });
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTWVRSearchDeviceController::SendFirstRequests() { Ask(kNasSearchCamera); }

void QVTWVRSearchDeviceController::Answered(const DeviceAnswer& answer) {
  if (answer.code != kNasSearchCamera || answer.record.empty() || answer.record.size() != sizeof(list_)) return;
  std::memcpy(&list_, answer.record.data(), sizeof(list_));
  ShowTable();
}

// Clamps the reported count to 0 through kNasMaxFoundCameras, so a bad count cannot index outside
// cameras.
int QVTWVRSearchDeviceController::FoundCount() const { return std::clamp(list_.CameraCount, 0, kNasMaxFoundCameras); }

int QVTWVRSearchDeviceController::NumberOfRows(TableView& /*table*/, int /*section*/) { return FoundCount(); }

std::shared_ptr<TableViewCell> QVTWVRSearchDeviceController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  if (!cell) return std::make_shared<TableViewCell>();
  if (path.row < 0 || path.row >= FoundCount()) return cell;
  const tag_STRU_NAS_SEARCH_CAMERA_ITEM& item = list_.cameras[path.row];
  cell->text_label().SetText(FieldText(item.alias));
  cell->text_label().SetFont(Font::BoldSystem(kLargeFontSize));
  cell->detail_text_label().SetText(FieldText(item.ipaddr));
  return cell;
}

void QVTWVRSearchDeviceController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, false);
  // Rows out of range, and any tap after the delegate has been told, do nothing.
  if (told_ || path.row < 0 || path.row >= FoundCount()) return;
  told_ = true;
  // The delegate keeps its own copy; the list goes with this screen.
  const tag_STRU_NAS_SEARCH_CAMERA_ITEM item = list_.cameras[path.row];
  const std::string with = kSelected;
  if (WVRSearchDeviceDelegate* d = delegate_.get()) d->GetSearchDevice(&item, &with);
  // told_ is already set, so the null notice in this class's LeaveScreen would add nothing; the
  // base leaves directly.
  QVTSettingsPage::LeaveScreen();
}

void QVTWVRSearchDeviceController::LeaveScreen() {
  // Leaving without a choice tells the delegate null for both the camera and the text, once.
  if (!told_) {
    told_ = true;
    if (WVRSearchDeviceDelegate* d = delegate_.get()) d->GetSearchDevice(nullptr, nullptr);
  }
  QVTSettingsPage::LeaveScreen();
}

}  // namespace qvt
