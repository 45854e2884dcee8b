// Teaches a WVR one wireless accessory, or one key of a remote control.
//
// On load the screen tells the WVR to listen (search_alarm_device) and lays a
// countdown cover over its list: a picture loop and "15 seconds left", one
// poll of what the WVR heard (get_alarm_list) each second, at most fifteen.
// The first list that names anything, or the end of the count, takes the
// cover off; a pull asks once more. Choosing a heard entry asks for its
// name, then writes it into the WVR's accessory table at the zone and entry
// the opener chose (set_alarm_value), tells the opener and pops. Back sends
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/settings_page.h"
#include "app/wvr/wvr_parts_models.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/object.h"

namespace qvt {

class QVTWVRCodingController : public QVTSettingsPage,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::AlertViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr int kCountFrom = 15;
  static constexpr int kFrames = 8;  // pictures "8" to "15"
  static constexpr Duration kLoopTime = std::chrono::seconds(3);
  static constexpr Duration kTick = std::chrono::seconds(1);
  static constexpr double kPictureSize = 70;

  QVTWVRCodingController(const AppServices& services, int32_t CodingIndex);
  ~QVTWVRCodingController() override;

  // ---- Set before the push.
  // The group: 1 remote controls, 2 door contacts, 3 motion sensors, 4
  // smoke, 5 gas detectors.
  void setCodingSection(int32_t section) { section_ = section; }
  // An existing remote's number 0-3, else -1.
  void setCodingRow(int32_t row) { row_ = row; }
  // The free slot of an accessory group, or the new remote's number.
  void setAddRow(int32_t row) { add_row_ = row; }
  void setRemoteBtnTag(int32_t key) { key_ = key; }
  void setRemoteName(std::string name) { remote_name_ = std::move(name); }
  void setDelegate(WVRCodingDelegate* delegate) { delegate_ = delegate; }

  int32_t CodingIndex() const { return index(); }
  int32_t CodingSection() const { return section_; }
  int32_t CodingRow() const { return row_; }
  int32_t AddRow() const { return add_row_; }
  int32_t RemoteBtnTag() const { return key_; }
  const std::string& RemoteName() const { return remote_name_; }

  // The seconds left; the cover is up while the count runs.
  int Number() const { return number_; }
  bool IsListening() const { return cover_ != nullptr; }
  ui::View* TerminalBgView() const { return cover_.get(); }
  ui::ImageView* CoverPicture() const { return picture_.get(); }
  ui::Label* CountDownLabel() const { return count_label_.get(); }
  ui::Label* lbTitle() const;
  ui::TableView* SmartCodeTable() const { return table(); }
  const tagSTRU_NAS_ALARM_DEVICE_LIST& DeviceList() const { return heard_; }
  // Heard entries listed: count within 0-16.
  int HeardCount() const;
  std::string RowText(int row) const;
  // The record that binds heard entry `row` under `name`.
  NasAlarmValueParam BindingRecord(int row, std::string_view name) const;

  // The countdown text for n: "loc_CountDown<n>", n itself bold in teal.
  static ui::AttributedText CountDownText(int n);

  // ---- Table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  // ---- The name alert
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;

 protected:
  void ViewDidLoad() override;
  void ViewWillDisappear(bool animated) override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;

 private:
  void Tick();
  void Pulled();
  void EndListening();
  void Bind(const std::string& name);

  int32_t section_ = 0;
  int32_t row_ = -1;
  int32_t add_row_ = 0;
  int32_t key_ = 0;
  std::string remote_name_;
  ui::WeakRef<WVRCodingDelegate> delegate_;

  tagSTRU_NAS_ALARM_DEVICE_LIST heard_{};
  int selected_row_ = -1;
  int number_ = kCountFrom;
  Timer timer_;
  std::shared_ptr<ui::View> cover_;
  std::shared_ptr<ui::ImageView> picture_;
  std::shared_ptr<ui::Label> count_label_;
  std::shared_ptr<ui::RefreshControl> refresh_;
};

}  // namespace qvt
