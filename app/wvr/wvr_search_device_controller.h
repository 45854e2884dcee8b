// The cameras a WVR finds on its network, for one channel of the channel
// screen: each found camera by name and address under a turning spinner
// until the WVR answers. Tapping a camera hands it to the delegate with
// "Selected" and pops; Back hands it nothing and pops.
#pragma once

#include <cstdint>
#include <string>

#include "app/kit/settings_page.h"
#include "device/params.h"
#include "platform/ui/object.h"

namespace qvt {

class WVRSearchDeviceDelegate {
 public:
  virtual ~WVRSearchDeviceDelegate() = default;
  // The camera picked (or none) and the word that came with it (or none).
  virtual void GetSearchDevice(const tag_STRU_NAS_SEARCH_CAMERA_ITEM* /*item*/, const std::string* /*with*/) {}
};

class QVTWVRSearchDeviceController : public QVTSettingsPage,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr const char* kSelected = "Selected";

  QVTWVRSearchDeviceController(const AppServices& services, int32_t SearchIndex, WVRSearchDeviceDelegate* delegate);

  int32_t SearchIndex() const { return index(); }
  const tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST& ListModel() const { return list_; }
  // Found cameras listed: CameraCount within 0-32.
  int FoundCount() const;
  ui::TableView* WVRSearchTable() const { return table(); }
  ui::ActivityIndicator* SearchAct() const { return spinner(); }

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  void LeaveScreen() override;

 private:
  ui::WeakRef<WVRSearchDeviceDelegate> delegate_;
  tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST list_{};
  bool told_ = false;
};

}  // namespace qvt
