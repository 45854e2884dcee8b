// The device management screen behind the device list's edit button: a row
// per listed device (snapshot, type icon, name, status) with an edit button
// (the add form in "Edit" mode) and a delete button. A confirmed deletion
// undoes the device's push registration (at once when it is online with a
// stored token, else as a pending deletion for the app delegate's deferred
// job), takes a battery doorbell off the relay servers, covers the list for
// a second, then tells the push server and removes the device. Back and
// Done are ignored meanwhile. Main thread throughout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/core/main_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

// Registers the row's nib recipe (once).
void RegisterEditDeviceCellNib();

class QVTEditDeviceCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTEditDeviceCell";
  static constexpr const char* kReuseIdentifier = "EditCell";
  static constexpr double kRowHeight = 70;

  using ui::TableViewCell::TableViewCell;
  static std::shared_ptr<QVTEditDeviceCell> FromNib();
  // The name shrinks its text to fit (the status too, over its two lines).
  void AwakeFromNib() override;

  std::shared_ptr<ui::ImageView> DeviceImage;
  std::shared_ptr<ui::ImageView> TypeImage;
  std::shared_ptr<ui::Label> NameLabel;
  std::shared_ptr<ui::Label> StatusLabel;
  std::shared_ptr<ui::Button> EditDeviceBtn;
  std::shared_ptr<ui::Button> DeleteDeviceBtn;
};

class QVTEditDeviceViewController : public QVTViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::AlertViewDelegate {
 public:
  // How long the list stays covered before the device goes.
  static constexpr Duration kDeleteTime = std::chrono::seconds(1);
  static constexpr double kHeaderHeight = 30;
  static constexpr int kCoverTag = 100;
  static constexpr double kSpinnerSize = 100;

  explicit QVTEditDeviceViewController(const AppServices& services);
  ~QVTEditDeviceViewController() override;

  // The status key of this screen (only the battery doorbell has words of
  // its own, for 0 and 11); empty for codes without text.
  static std::string_view StatusKey(int32_t status, int32_t type);
  // Its localised text.
  static std::string JudgeListStatuWith(int32_t status, int32_t type);

  // ---- State, for tests
  ui::TableView* EditDeviceView() const { return EditDeviceView_.get(); }
  int32_t RecordDeviceID() const { return RecordDeviceID_; }
  bool isDeleting() const { return isDeleting_; }
  ui::View* bgView() const { return bgView_.get(); }

  // ---- Operations
  void RefreshView();
  void btnDoneClick();
  // Opens the add form in "Edit" mode for the device at `row`.
  void EditDeviceBtnClick(int32_t row);
  // Asks before deleting the device with this store id.
  void DeleteDeviceBtnClick(int32_t deviceId);
  void ChangeMainThread();
  void CreateDeviceUI();
  void DeleteDevice();
  void deleteDeviceToServer();

  // ---- ui::AlertViewDelegate
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;

  // ---- ui::TableViewDataSource, ui::TableViewDelegate
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  std::string TitleForHeader(ui::TableView& table, int section) override;

 protected:
  void ViewDidLoad() override;
  // Back: ignored while deleting; else posts "EditDeviceRefresh" and pops.
  void LeaveScreen() override;

 private:
  QVTDeviceManager& manager() const { return *services_.device_manager; }
  void createInterface();
  void DrawRow(QVTEditDeviceCell& cell, int32_t row);
  // Stops pushes (online) or leaves a pending deletion (not online).
  void UndoPushRegistration(QVTDevice& device);

  AppServices services_;
  std::shared_ptr<ui::TableView> EditDeviceView_;
  std::shared_ptr<ui::View> bgView_;
  int32_t RecordDeviceID_ = -1;
  bool isDeleting_ = false;
};

}  // namespace qvt
