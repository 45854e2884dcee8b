// A device's page of the message tab beside the record browser.
//
// For a WVR it is the record search: a day and an hour of it, and "Search"
// pushes the WVR record player (the router's kWVRRecordPlayer role, which
// the WVR screens fill: app/records does not link them) for that hour of
// the phone's zone. A "DeviceListRefresh" while the WVR is disconnected
// lays a label over the page that fades out in 4 s.
//
// For cameras and doorbells it is one list of the device's stored messages
// and its card records (the browser's cells, viewer geometry and album
// saving), with a pull back day by day, edit and delete, and the download
// of a battery doorbell's card picture through VideoDownload. The message
// tab opens the browser for those types; this list is reached only when
// something pushes the page for them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/records/record_list_parts.h"
#include "app/records/record_picture_viewer.h"
#include "app/records/video_download.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "app/shell/theme.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "device/msg.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/table_view.h"

namespace qvt {

// The first and the last second of hour `hour` of day `date` (yyyyMMdd) in
// the phone's zone, as seconds since 1970. An hour the zone skips (a
// daylight-saving change forward) is read as the zone reads those clock
// times: moved on by the skipped length; an hour the zone has twice reaches
// from the first one's start to the second one's end. Nothing for a day or
// hour that does not exist, or a time beyond 32 bits.
std::optional<std::pair<int32_t, int32_t>> WVRSearchWindow(int32_t date, int32_t hour);

// What a card file of a battery doorbell is: `MsgType` 3 when the part of
// its name after the first "." is "264", else 5 (a picture) with the
// leading number of the part after the first "_" of the name before its
// first "." as `SubType` (0 without one).
struct CardFileKind {
  int32_t MsgType = 0;
  int32_t SubType = 0;
};
CardFileKind DoorbellCardFileKind(const std::string& name);

class QVTCloudNewsController : public QVTViewController,
                               public ui::PickerViewDataSource,
                               public ui::PickerViewDelegate,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::AlertViewDelegate,
                               public ui::GestureRecognizerDelegate,
                               public QVTDeviceRemoteFile,
                               public DownloadFinishDelegate {
 public:
  static constexpr double kPickerHeight = 216;
  static constexpr double kHourPickerWidth = 64;
  static constexpr Duration kWarnFadeTime = std::chrono::seconds(4);
  static constexpr int kWarnFadeSteps = 8;
  static constexpr double kRowHeight = kRecordRowHeight;
  static constexpr double kDeleteBarHeight = kToolBarHeight;
  static constexpr int kMaxDragCount = 30;
  static constexpr Duration kPullEndDelay = std::chrono::seconds(1);
  static constexpr Duration kDateFadeTime = std::chrono::seconds(2);
  static constexpr int kDateFadeSteps = 10;
  static constexpr ui::Size kSaveBubbleSize = kRecordSaveBubbleSize;

  QVTCloudNewsController(const AppServices& services, const ScreenRouter* router);
  // Gives back the record-file slot if it still holds it, empties the
  // device's MsgList and stops observing.
  ~QVTCloudNewsController() override;

  void setdeviceId(int32_t index) { deviceId_ = index; }
  int32_t deviceId() const { return deviceId_; }

  // ---- The WVR search (read by tests and the tour)
  const std::vector<std::string>& HourArray() const { return HourArray_; }
  int32_t Date() const { return Date_; }
  int32_t HourRow() const { return HourRow_; }
  ui::DatePicker* datePicker() const { return datePicker_.get(); }
  ui::PickerView* hourPicker() const { return hourPicker_.get(); }
  ui::Button* searchButton() const { return searchButton_.get(); }
  // The fading warnings on the page now.
  size_t WarnLabelCount() const { return warns_.size(); }
  void SearchBtnClick();
  void ShowWarn();

  // ---- The other types
  const MsgArray& Rows() const { return rows_; }
  const MsgArray& EditArray() const { return EditArray_; }
  ui::TableView* CloudTableView() const { return CloudTableView_.get(); }
  ui::Button* RightBtn() const { return RightBtn_.get(); }
  ui::View* DeleteView() const { return DeleteView_.get(); }
  ui::View* SaveFileBgView() const { return SaveFileBgView_.get(); }
  ui::Label* dateLabel() const { return dateLabel_.get(); }
  ui::View* fullBgView() const { return viewer_.backdrop(); }
  ui::ImageView* fullImageView() const { return viewer_.picture(); }
  int DragCount() const { return DragCount_; }
  bool Editing() const { return RightBtn_ && RightBtn_->selected(); }
  std::string GetDateWith(int n);
  void RightBtnClick();
  void AllSelectBtnClick();
  void DeleteBtnClick();
  void SaveBtnClick();
  void refreshTableView();
  void DoSomething();
  // The downloaded copy of a card picture row: <Documents>/ID/DID/stem.jpg,
  // nothing for a name or DID that cannot name a file there.
  std::optional<std::filesystem::path> DownloadedPicture(const QVTMsg& msg) const;
  void DownloadImage(const QVTMsg& msg);

  // ---- Pickers
  int NumberOfComponents(ui::PickerView&) override { return 1; }
  int NumberOfRows(ui::PickerView&, int) override { return static_cast<int>(HourArray_.size()); }
  std::string TitleForRow(ui::PickerView& picker, int row, int component) override;
  // Shrunk to the narrow hour column.
  std::optional<ui::Font> TitleFontForRow(ui::PickerView&, int, int) override { return ui::Font::System(kCalloutFontSize); }
  void DidSelectRow(ui::PickerView& picker, int row, int component) override;
  // ---- Table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void DidDeselectRow(ui::TableView& table, ui::IndexPath path) override;
  void DidScroll(ui::ScrollView& scroll_view) override;
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;
  bool ShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
  bool ShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override { return true; }
  // ---- Card files (main loop) and the download's end (main loop).
  void RemoteFile(const std::string& name, int32_t total, int32_t number, const std::string& startDate,
                  const std::string& endDate, int32_t size, int32_t channel) override;
  void DownloadFinish() override;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;

 private:
  void CreateCloudUI();
  void CreateWVRDatePickerUI();
  void DateChanged();
  // Other types.
  void OpenOtherTypes();
  void CreateManageUI();
  void CreateRefreshDate();
  void SearchDay();
  void ReloadRows();
  void HideSaveBubble();
  void LongPress(ui::GestureRecognizer& press);
  std::optional<size_t> RowOfTap(ui::GestureRecognizer& tap) const;
  void AttachTap(ui::View& view, int kind);
  void PictureTap(ui::GestureRecognizer& tap);
  void VideoActionTap(ui::GestureRecognizer& tap);
  void DeleteSelected();

  AppServices services_;
  const ScreenRouter* router_;
  int32_t deviceId_ = 0;
  std::shared_ptr<QVTDevice> Device_;
  std::string device_name_;
  int32_t device_type_ = -1;
  std::unique_ptr<ScreenDelegates> delegates_;
  TimerOwner jobs_;

  // WVR.
  std::vector<std::string> HourArray_;
  int32_t Date_ = 0;
  int32_t HourRow_ = 0;
  std::shared_ptr<ui::DatePicker> datePicker_;
  std::shared_ptr<ui::PickerView> hourPicker_;
  std::shared_ptr<ui::Button> searchButton_;
  struct Warn {
    std::shared_ptr<ui::Label> label;
    Timer fade;
    int step = 0;
  };
  std::vector<std::shared_ptr<Warn>> warns_;

  // Other types.
  MsgArray rows_;
  MsgArray EditArray_;
  int YearDate_ = 0, MonthDate_ = 0, DayDate_ = 0;
  int DragCount_ = 0;
  int ClickRow_ = 0;
  double OFFSET_ = 0;
  std::shared_ptr<ui::TableView> CloudTableView_;
  std::shared_ptr<ui::Button> RightBtn_;
  std::shared_ptr<ui::View> DeleteView_;
  std::shared_ptr<ui::Button> AllSelectBtn_;
  std::shared_ptr<ui::ImageView> SaveFileBgView_;
  std::shared_ptr<ui::Label> dateLabel_;
  std::shared_ptr<ui::RefreshControl> refresh_;
  DateLabelFade date_fade_;
  RecordPictureViewer viewer_;
};

}  // namespace qvt
