// The cameras a WVR finds on its network, to be bound to its channels. The
// WVR searches when the screen opens (the client then fetches the result by
// itself); the list shows each found camera with a tick for those chosen,
// the bound cameras ticked from the start, at most four at a time.
//
// Done writes the channel table the ticks describe (BindTickedCameras): a
// bound camera keeps its channel while ticked and leaves it when not, a
// newly ticked one takes the lowest free channel. The bound list it was
// given (the accessories screen's own) becomes the new binding, the
// delegate hears UpdateCameraList and the screen pops. Done works before
// the search has answered; Back leaves the binding as it was. A camera
// whose login does not fit its channel entry, or a write the client
// refuses, keeps the screen with its message and the binding as it was.
#pragma once

#include <cstdint>
#include <memory>

#include "app/kit/settings_page.h"
#include "app/wvr/wvr_parts_models.h"
#include "device/params.h"
#include "platform/ui/object.h"

namespace qvt {

class QVTWVRSearchCameraController : public QVTSettingsPage,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";

  QVTWVRSearchCameraController(const AppServices& services, int32_t Index,
                               std::shared_ptr<WVRCameraList> HadCameraArr, SearchCameraDelegate* delegate);

  int32_t Index() const { return index(); }
  const std::shared_ptr<WVRCameraList>& HadCameraArr() const { return bound_; }
  const WVRCameraList& SelectedArray() const { return selected_; }
  const tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST& List() const { return list_; }
  // Found cameras listed: CameraCount within 0-32.
  int FoundCount() const;
  ui::TableView* WVRSearchCamTable() const { return table(); }

  // Done: the binding is written, the delegate told, the screen pops.
  void WVRDone();

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;

 private:
  void Tick(int row);

  std::shared_ptr<WVRCameraList> bound_;
  ui::WeakRef<SearchCameraDelegate> delegate_;
  WVRCameraList selected_;
  tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST list_{};
};

}  // namespace qvt
