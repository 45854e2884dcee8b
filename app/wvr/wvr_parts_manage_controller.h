// Everything bound to one WVR, in six collapsible groups of at most four:
// the cameras on its channels, then its remote controls, door contacts,
// motion sensors, smoke and gas detectors. A group's header opens and
// closes it and carries an add button (hidden at four); a long press on an
// entry lays the delete / rename menu over the screen.
//
// The screen reads the channel table, the accessory list and the status (for
// the cameras' online state) when it loads; every answer is copied on the
// client thread and the lists are rebuilt from the copy on the main thread.
// The table stays hidden, and the add buttons inert, until the answers they
// need have come. A delete or rename goes out at once (a camera as the last
// channel table with that channel emptied, an accessory as one
// set_alarm_value per coded key) and the list is read again a second later.
//
// The add button of the cameras opens the WVR's found cameras, which works on
// this screen's own camera list and reports back with UpdateCameraList. The
// screen claims the WVR's parameter slot before every request it sends, and
// a re-read that falls due while another screen is on top waits until this
// one shows again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/kit/settings_page.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_parts_models.h"
#include "app/wvr/wvr_popup_view_controller.h"
#include "device/params.h"
#include "platform/core/main_loop.h"
#include "platform/ui/alert.h"

namespace qvt {

class QVTWVRPartsManageController : public QVTSettingsPage,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::AlertViewDelegate,
                                    public PopupDelegate,
                                    public SearchCameraDelegate,
                                    public RemoteCodeDelegate,
                                    public WVRCodingDelegate {
 public:
  static constexpr double kHeaderHeight = kFoldingHeaderHeight;
  static constexpr double kFooterHeight = kSectionGap;
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr Duration kEditRereadDelay = std::chrono::seconds(1);
  static constexpr Duration kStatusRereadDelay = std::chrono::seconds(5);
  static constexpr Duration kCodingRereadDelay = std::chrono::milliseconds(1500);
  // Alert tags: the pop-up menu's codes.
  enum Edit : int32_t { kDeleteCamera = 0, kDeleteRemote = 1, kDeleteAccessory = 2, kRenameRemote = 3, kRenameAccessory = 4 };
  // What opens the remote's keys and the learning screen, once they exist:
  // (section, row) with row -1 for a group's add button (the new entry goes
  // to LowestFreeSlot of the group's list), else the tapped remote's row.
  // The opener's screen reports back through this screen's delegate
  // methods. Unset: nothing opens.
  using CodingOpener = std::function<std::shared_ptr<ui::ViewController>(int section, int row)>;

  QVTWVRPartsManageController(const AppServices& services, int32_t PartsIndex);
  ~QVTWVRPartsManageController() override;

  int32_t PartsIndex() const { return index(); }
  const tagNasCameraParam& WVRCameraParam() const { return camera_param_; }
  const tag_STRU_NAS_STATUS_PARAM& WVRCameraStatus() const { return camera_status_; }
  const tagSTRU_WVR_ALARM_DEVICE_LIST& WVRCodeList() const { return code_list_; }
  // The camera list itself: the found-camera screen rewrites it in place.
  const std::shared_ptr<WVRCameraList>& WVRCameraArray() const { return cameras_; }
  // The remote list itself: the remote's key screen rebuilds it in place.
  const std::shared_ptr<WVRCodeStatusList>& RemoteArray() const { return remotes_; }
  // The list of an accessory group (sections 1-5).
  const WVRCodeStatusList& CodeListOf(int section) const;
  // Entries of a group (either kind).
  int CountOf(int section) const;
  bool IsOpen(int section) const;
  bool AddCamera() const { return add_camera_; }
  bool AllowEditing() const { return allow_editing_; }
  int AddSection() const { return add_section_; }
  QVTPopupViewController* Popup() const { return popup_.get(); }
  ui::TableView* ManagerTable() const { return table(); }
  void setCodingOpener(CodingOpener opener) { coding_opener_ = std::move(opener); }
  // The opener of the remote's key screen and the learning screen.
  void UseCodingScreens();

  // Header actions, by section.
  void OpenOrCloseSection(int section);
  void AddButtonTapped(int section);
  // A long press on a row, as it begins.
  void LongPressRow(ui::IndexPath path);

  // ---- Table
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  std::shared_ptr<ui::View> ViewForHeader(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

  // ---- PopupDelegate
  void RemovePopupView() override;
  void EditAccessoriesWith(int32_t code) override;
  // ---- Alerts
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;
  // ---- The screens it opens
  void UpdateCameraList() override;
  void UpdateRemoteCodeParam() override;
  void UpdateCodeStatus() override;

 protected:
  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;

 private:
  WVRCodeStatusList* MutableCodeListOf(int section);
  // Asks now when this screen shows, else when it shows again.
  void Reread(DeviceParamType code);
  void RereadAfter(Duration delay, DeviceParamType code, bool spinner = false);
  void Push(std::shared_ptr<ui::ViewController> screen);
  void Apply(int32_t edit, const std::string& typed);

  std::shared_ptr<WVRCameraList> cameras_ = std::make_shared<WVRCameraList>();
  std::array<WVRCodeStatusList, kWVRGroupCount> codes_;  // index 0 and 1 unused
  std::shared_ptr<WVRCodeStatusList> remotes_ = std::make_shared<WVRCodeStatusList>();
  tagNasCameraParam camera_param_{};
  tag_STRU_NAS_STATUS_PARAM camera_status_{};
  tagSTRU_WVR_ALARM_DEVICE_LIST code_list_{};
  bool status_read_ = false;
  std::array<bool, 8> open_{};
  bool add_camera_ = false;
  bool allow_editing_ = false;
  int add_section_ = 0;
  // The long-pressed entry, as it was when pressed: an answer may rebuild
  // the lists while the menu or its alert is up.
  int path_section_ = -1;
  std::optional<QVTWVRCameraModel> pressed_camera_;
  std::optional<QVTWVRCodeStatusModel> pressed_code_;
  std::shared_ptr<QVTPopupViewController> popup_;
  std::set<DeviceParamType> pending_;  // re-reads waiting for the screen to show
  CodingOpener coding_opener_;
  TimerOwner timers_;
};

}  // namespace qvt
