// The accessory picker of the scene editor: the WVR's learned accessories in
// two groups, those no scene holds and those another scene holds already
// (the WVR's bound flag; a remote by its first learned key). Choosing one
// of the second group asks first. The choice goes back to the editor with
// ReturnDeviceName:Zone:Sit:; the picker itself sends nothing but the read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/settings_page.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_scene_models.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"

namespace qvt {

class SelectDeviceDelegate {
 public:
  virtual ~SelectDeviceDelegate() = default;
  virtual void ReturnDeviceName(const std::string& /*name*/, int32_t /*zone*/, int32_t /*sit*/) {}
};

class QVTSelectDeviceController : public QVTSettingsPage,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::AlertViewDelegate {
 public:
  static constexpr double kHeaderHeight = kTitledHeaderHeight;
  static constexpr double kFooterHeight = kLineFooterHeight;
  static constexpr const char* kCellIdentifier = "Cell";
  enum Section : int { kUnboundSection = 0, kBoundSection = 1 };

  QVTSelectDeviceController(const AppServices& services, int32_t BoundIndex);
  ~QVTSelectDeviceController() override;

  int32_t BoundIndex() const { return index(); }
  SelectDeviceDelegate* delegate() const { return delegate_; }
  void setDelegate(SelectDeviceDelegate* delegate) { delegate_ = delegate; }
  const WVRBoundList& UnBoundArr() const { return unbound_; }
  const WVRBoundList& BoundArr() const { return bound_; }
  ui::TableView* DeviceTable() const { return table(); }

  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::string TitleForHeader(ui::TableView& table, int section) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;

 protected:
  void ViewWillAppear(bool animated) override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  void LeaveScreen() override;

 private:
  void RefreshBoundUI();
  void Choose(const QVTWVRBoundModel& m);

  SelectDeviceDelegate* delegate_ = nullptr;
  tagSTRU_WVR_ALARM_DEVICE_LIST codes_{};
  WVRBoundList unbound_, bound_;
  int SelectRow_ = -1;
};

}  // namespace qvt
