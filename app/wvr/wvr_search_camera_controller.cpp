/*
 * Lists the cameras a WVR search reports and lets the user tick which ones its channels should
 * hold. The search request is sent when the page opens, and its answer fills list_, which
 * CellForRow and Tick read through FoundCount. Ticks live in selected_, which starts from the
 * bound list, and are matched by MAC text. WVRDone turns the ticks into a binding record and, once
 * that is sent, writes the result back into the shared bound list.
 */
#include "app/wvr/wvr_search_camera_controller.h"

#include <algorithm>
#include <cstring>

#include "app/kit/form_text.h"
#include "app/shell/mytoast.h"
#include "device/params.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

QVTWVRSearchCameraController::QVTWVRSearchCameraController(const AppServices& services, int32_t Index,
                                                           std::shared_ptr<WVRCameraList> HadCameraArr,
                                                           SearchCameraDelegate* delegate)
    : QVTSettingsPage(services, Index, Options::Titled("loc_OptionalAccessories").Saving()),
      bound_(HadCameraArr ? std::move(HadCameraArr) : std::make_shared<WVRCameraList>()),
      delegate_(delegate),
      selected_(*bound_) {}

void QVTWVRSearchCameraController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // The list shows at once, empty under the spinner, and Done works before
  // the search has answered: the bound cameras stay as ticked.
  table()->SetHidden(false);
  StartSpinner();
  if (Button* done = done_button()) {
    // This page's earlier target is dropped first, so a Done tap runs only WVRDone.
    done->RemoveTarget(this);
    done->AddTarget(this, ControlEvent::kTouchUpInside, [this] { WVRDone(); });
  }
}

void QVTWVRSearchCameraController::SetUpTable(TableView& table) {
  table.RegisterCell(kCellIdentifier, [](const std::string& id) {
    return std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, id);
  });
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTWVRSearchCameraController::SendFirstRequests() { Ask(kNasSearchCamera); }

void QVTWVRSearchCameraController::Answered(const DeviceAnswer& answer) {
  // Only an answer to the search that is exactly one list in size is taken; until one arrives
  // list_ stays zeroed, so the table has no rows.
  if (answer.code != kNasSearchCamera || answer.record.empty() || answer.record.size() != sizeof(list_)) return;
  std::memcpy(&list_, answer.record.data(), sizeof(list_));
  ShowTable();
}

int QVTWVRSearchCameraController::FoundCount() const {
  // Clamps the count the WVR reports, so a negative count or one above kNasMaxFoundCameras never
  // indexes outside cameras.
  return std::clamp(list_.CameraCount, 0, kNasMaxFoundCameras);
}

int QVTWVRSearchCameraController::NumberOfRows(TableView& /*table*/, int /*section*/) { return FoundCount(); }

std::shared_ptr<TableViewCell> QVTWVRSearchCameraController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  if (!cell) return std::make_shared<TableViewCell>();
  if (path.row < 0 || path.row >= FoundCount()) return cell;
  const tag_STRU_NAS_SEARCH_CAMERA_ITEM& item = list_.cameras[path.row];
  cell->text_label().SetText(FieldText(item.alias));
  cell->detail_text_label().SetText(FieldText(item.ipaddr));
  const std::string mac = FieldText(item.mac);
  // Ticks are found by MAC, so a bound camera shows ticked wherever the search lists it.
  const bool ticked = std::any_of(selected_.begin(), selected_.end(), [&](const auto& m) { return m.CamMac == mac; });
  cell->SetAccessoryType(ticked ? TableViewCellAccessory::kCheckmark : TableViewCellAccessory::kNone);
  return cell;
}

void QVTWVRSearchCameraController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, false);
  Tick(path.row);
}

void QVTWVRSearchCameraController::Tick(int row) {
  if (row < 0 || row >= FoundCount()) return;
  const tag_STRU_NAS_SEARCH_CAMERA_ITEM& item = list_.cameras[row];
  // With nothing ticked, the row is added with no limit check.
  if (selected_.empty()) {
    selected_.push_back(CameraModelOf(item));
    table()->ReloadData();
    return;
  }
  const std::string mac = FieldText(item.mac);
  const auto ticked = std::find_if(selected_.begin(), selected_.end(), [&](const auto& m) { return m.CamMac == mac; });
  // A match means this tap unticks the camera.
  const bool unticked = ticked != selected_.end();
  if (unticked) selected_.erase(ticked);
  if (selected_.size() >= kNasChannelCount) {
    mytoast::showWithText(Localized("loc_DevicesHaveBeenAdded"));
    return;
  }
  if (!unticked) selected_.push_back(CameraModelOf(item));
  table()->ReloadData();
}

void QVTWVRSearchCameraController::WVRDone() {
  CameraBinding binding = BindTickedCameras(*bound_, selected_);
  // A login that does not fit, or a write the client refuses: the WVR keeps
  // its binding, and the screen stays and says why.
  if (binding.too_long) {
    mytoast::showWithText(Localized(binding.too_long));
    return;
  }
  if (!SendOrSay(kNasSetCamera, binding.record)) return;
  // The opener's own list shows the new binding at once.
  *bound_ = std::move(binding.bound);
  if (SearchCameraDelegate* d = delegate_.get()) d->UpdateCameraList();
  LeaveScreen();
}

}  // namespace qvt
