// A WVR's four channels as rows that open one at a time. An open row
// (QVTChannelManageCell) offers three ways to find a camera: typing (the
// details table), shaking the phone and searching the WVR's network (both
// lead to the WVR's found list, QVTWVRSearchDeviceController). The row
// shows the channel's camera, or the camera picked from the list; "add"
// puts the picked camera on the channel (refused when another channel has
// its address), "delete" empties the channel. Nothing is sent until
// "loc_SaveBack": the whole table goes to the WVR, is read back half a
// second later and the screen pops. A picked camera whose user name or
// password does not fit its channel entry is refused, never cut. A save
// the client refuses keeps the screen, which says so; back once more (with
// nothing added or deleted since) leaves without it.
//
// The table is written back only after the WVR's own table was read: a
// table never read would be all zero and unbind every camera. Add and
// delete wait for it likewise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/settings_page.h"
#include "app/shell/onboarding_views.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_search_device_controller.h"
#include "device/params.h"
#include "platform/ui/controls.h"
#include "platform/ui/object.h"

namespace qvt {

// What a channel row asks of its screen; every method is optional.
class ChannelManagerDelegate {
 public:
  virtual ~ChannelManagerDelegate() = default;
  // The three segments.
  virtual void InputDeviceID() {}
  virtual void YaoYiYao() {}
  virtual void LANSearch() {}
  // The two buttons of the details table.
  virtual void AddDevice() {}
  virtual void DelDevice() {}
};

// The add and delete buttons, the last row of an open channel's details.
class QVTChannelBtnCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTChannelBtnCell";
  static constexpr const char* kIdentifier = "BtnCell";
  using ui::TableViewCell::TableViewCell;

  std::shared_ptr<ui::Button> QVTChannelAddBtn;
  std::shared_ptr<ui::Button> QVTChannelDelBtn;
};

// The six detail texts of a channel: name, host, MAC, port, user, password.
using ChannelFields = std::array<std::string, 6>;

// One channel: its picture and name; while open, the segments, a dividing
// line and the details table (six field rows and the buttons).
class QVTChannelManageCell : public ui::TableViewCell,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::TextFieldDelegate,
                             public QVTNotesViewDelegate {
 public:
  static constexpr const char* kNibName = "QVTChannelManageCell";
  static constexpr const char* kIdentifier = "ChannelCell";
  static constexpr const char* kInputIdentifier = "InputCell";
  static constexpr int kFieldRows = 6;
  static constexpr int kButtonRow = 6;
  static constexpr double kInnerRowHeight = 60;
  static constexpr double kInnerTop = 120;
  static constexpr double kFieldClearance = kKeyboardClearance;
  static constexpr int kAddTag = 0, kDelTag = 1;

  using ui::TableViewCell::TableViewCell;
  ~QVTChannelManageCell() override;
  void AwakeFromNib() override;
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> QVTChannelImage;
  std::shared_ptr<ui::Label> QVTChannelLabel;
  ui::SegmentedControl* QVTSegmented() const { return segmented_.get(); }
  ui::TableView* QVTChannelTable() const { return inner_.get(); }
  ui::View* QVTDividingLine() const { return line_.get(); }
  // The add button of the details table's last row (while it is laid out).
  ui::Button* AddBtn() const;
  QVTNotesView* notes() const { return notes_.get(); }

  ChannelManagerDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(ChannelManagerDelegate* d) { delegate_ = d; }

  // Open: the segments (back at the first), the line and the details show.
  void SetOpen(bool open);
  bool IsOpen() const { return open_; }
  // The six detail texts, shown at once.
  void SetFields(const ChannelFields& fields);
  const ChannelFields& Fields() const { return fields_; }
  // The add button enabled with a blue border, or disabled with a light
  // grey one.
  void SetAddEnabled(bool on);
  bool AddEnabled() const { return add_enabled_; }
  // Back to the first segment with the details shown.
  void ShowDetails();
  // The keyboard height the field rule reckons with, and the platform's
  // "KeyboardWillShow" user info that sets it (its owner passes it on).
  double kbHeight() const { return kb_height_; }
  void KeyboardWillShow(const UserInfo& info);

  // ---- The details table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  // ---- Its fields
  void DidBeginEditing(ui::TextField& field) override;
  void DidEndEditing(ui::TextField& field) override;
  bool ShouldReturn(ui::TextField& field) override;
  // ---- The help overlay
  void CloseNotesView() override;

 private:
  void SegmentChanged();
  void Help(int row);
  ui::TableView* OuterTable() const;
  ui::View* TopView() const;

  ui::WeakRef<ChannelManagerDelegate> delegate_;
  std::shared_ptr<ui::SegmentedControl> segmented_;
  std::shared_ptr<ui::TableView> inner_;
  std::shared_ptr<ui::View> line_;
  std::shared_ptr<QVTNotesView> notes_;
  ChannelFields fields_;
  bool open_ = false;
  bool add_enabled_ = false;
  double kb_height_ = kPhoneKeyboardHeight;
  // The outer table's offset before a field scrolled it.
  std::optional<double> offset_;
};

class QVTWVRChannelManageController : public QVTSettingsPage,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ChannelManagerDelegate,
                                      public WVRSearchDeviceDelegate,
                                      public QVTYaoYiYaoDelegate {
 public:
  static constexpr int kChannels = 4;
  static constexpr double kClosedHeight = 60;
  static constexpr double kOpenHeight = 540;
  static constexpr double kHeaderHeight = kSectionGap;
  static constexpr double kFooterHeight = kLineFooterHeight;
  static constexpr Duration kFillDelay = std::chrono::milliseconds(500);
  static constexpr Duration kRereadDelay = std::chrono::milliseconds(500);

  QVTWVRChannelManageController(const AppServices& services, int32_t ChannelIndex);
  ~QVTWVRChannelManageController() override;

  int32_t ChannelIndex() const { return index(); }
  const tagNasCameraParam& ChannelParam() const { return param_; }
  const tag_STRU_NAS_SEARCH_CAMERA_ITEM& SearchParam() const { return pick_; }
  // The WVR's table has been read: only then is it written back.
  bool HasRead() const { return read_; }
  int Section() const { return section_; }
  bool IsOpen(int channel) const { return channel >= 0 && channel < kChannels && open_[channel]; }
  ui::TableView* ChannelManageTable() const { return table(); }
  QVTYaoYiYaoController* ShakeScreen() const { return shake_.get(); }
  // The open channel's row, when laid out.
  QVTChannelManageCell* OpenCell() const;
  // The six texts a channel entry or a picked camera shows.
  static ChannelFields FieldsOf(const __NasCamera& camera);
  static ChannelFields FieldsOf(const tag_STRU_NAS_SEARCH_CAMERA_ITEM& item);

  // A row tapped.
  void OpenChannel(int channel);

  // ---- Table
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  // ---- The open row
  void InputDeviceID() override;
  void YaoYiYao() override;
  void LANSearch() override;
  void AddDevice() override;
  void DelDevice() override;
  // ---- The found list and the shake
  void GetSearchDevice(const tag_STRU_NAS_SEARCH_CAMERA_ITEM* item, const std::string* with) override;
  void SearchDevice() override;

 protected:
  void ViewDidLoad() override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  // "loc_SaveBack".
  void LeaveScreen() override;

 private:
  void RemoveShakeView();
  void OpenSearchList();
  void ShowFields(const ChannelFields& fields);
  void Tell(const char* key);

  tagNasCameraParam param_{};
  tag_STRU_NAS_SEARCH_CAMERA_ITEM pick_{};
  bool read_ = false;
  bool leaving_ = false;
  // The last save was refused (and said so) and nothing changed since.
  bool refused_ = false;
  int section_ = 0;
  std::array<bool, kChannels> open_{};
  // What the open row shows, and whether its add button is enabled.
  ChannelFields fields_;
  bool add_enabled_ = false;
  bool filled_ = false;
  std::shared_ptr<QVTYaoYiYaoController> shake_;
  Timer fill_;
  Timer reread_;
  // The last "KeyboardWillShow" user info (null before the first).
  UserInfo keyboard_;
};

}  // namespace qvt
