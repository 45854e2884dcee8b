// The record browser of one camera or doorbell: its alarm messages, local
// recordings, card recordings and snapshots in four lists behind a switch
// bar at the bottom. The three phone lists are read from the store once,
// off the main thread, each handed to its table whole. Rows are selected
// and deleted with their files in edit mode, saved to the photo album from
// a bubble a long press shows, and an alarm picture or a snapshot opens
// full screen in the picture viewer (pinch and pan, springing back when a
// gesture ends). While the browser is open a battery device is kept awake.
//
// The card list asks the device for today's files when the browser opens
// and for one more day back at each pull, up to 30 days; the answers come
// on the main loop, are added to the list and sorted newest first once a
// day's last file is in. Its entries are never stored: edit mode only takes
// them off the list. A range search (date picker and ChooseDateView) is
// built but nothing opens it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/records/choose_date_view.h"
#include "app/records/record_list_parts.h"
#include "app/records/record_picture_viewer.h"
#include "app/shell/app_services.h"
#include "app/shell/bl_date_picker_view.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "device/msg.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTNewCloudController : public QVTViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::AlertViewDelegate,
                              public ui::GestureRecognizerDelegate,
                              public QVTDeviceRemoteFile,
                              public BLDatePickerViewDelegate {
 public:
  // The lists, by the tag of their switch button.
  enum List : int { kAlarmList = 0, kLocalList = 1, kRemoteList = 2, kImageList = 3 };

  static constexpr double kSwitchBarHeight = 49;
  static constexpr double kSwitchButtonSize = 45;
  static constexpr double kDeleteBarHeight = 50;
  static constexpr double kRowHeight = 180;
  static constexpr ui::Size kSaveBubbleSize{200, 50};
  // The card list: days a pull may go back, the pull's end, the date
  // label's fade and size.
  static constexpr int kMaxDragCount = 30;
  static constexpr Duration kPullEndDelay = std::chrono::seconds(1);
  static constexpr Duration kDateFadeTime = std::chrono::seconds(2);
  static constexpr int kDateFadeSteps = 10;

  QVTNewCloudController(const AppServices& services, const ScreenRouter* router);
  // Ends the keep-awake it asked for and gives back the record-file slot
  // if it still holds it.
  ~QVTNewCloudController() override;

  void setCloudIndex(int32_t index) { CloudIndex_ = index; }
  int32_t CloudIndex() const { return CloudIndex_; }

  // The alarm text of an alarm row.
  std::string JudgeAlarmTypeWith(int32_t subType) const;

  // ---- Reading the state (tests, the tour)
  const MsgArray& AlarmArray() const { return lists_[kAlarmList]; }
  const MsgArray& LocalVideoArray() const { return lists_[kLocalList]; }
  const MsgArray& RemoteVideoArray() const { return lists_[kRemoteList]; }
  const MsgArray& ImageArray() const { return lists_[kImageList]; }
  const MsgArray& EditArray() const { return EditArray_; }
  // The phone lists read so far (each is read once).
  int LoadedLists() const { return loaded_lists_; }
  static constexpr int kPhoneLists = 3;
  List VisibleList() const { return visible_; }
  ui::TableView* TableOf(List list) const { return tables_[list].get(); }
  bool Editing() const { return RightBtn_ && RightBtn_->selected(); }
  ui::View* SaveFileBgView() const { return SaveFileBgView_.get(); }
  ui::View* DeleteView() const { return DeleteView_.get(); }
  ui::View* BottomBgView() const { return BottomBgView_.get(); }
  ui::Button* RightBtn() const { return RightBtn_.get(); }
  ui::ImageView* fullImageView() const { return viewer_.picture(); }
  ui::View* fullBgView() const { return viewer_.backdrop(); }
  double OriginalWidth() const { return viewer_.OriginalWidth(); }
  double OriginalHeight() const { return viewer_.OriginalHeight(); }
  const ui::Rect& frame_first() const { return viewer_.frame_first(); }
  // The card list.
  int DragCount() const { return DragCount_; }
  int YearDate() const { return YearDate_; }
  int MonthDate() const { return MonthDate_; }
  int DayDate() const { return DayDate_; }
  ui::Label* dateLabel() const { return dateLabel_.get(); }
  ui::View* remoteVideoView() const { return remoteVideoView_.get(); }
  BLDatePickerView* datePickerView() const { return datePickerView_.get(); }
  ChooseDateView* chooseDateView() const { return chooseDateView_.get(); }

  // ---- Actions, as the controls call them
  void TabBarBtnClick(int tag);
  void RightBtnClick();
  void AllSelectBtnClick();
  void DeleteBtnClick();
  void SaveBtnClick();
  // The card list's pull control, and its end 1 s later.
  void PullDownToRefresh();
  void DoSomething();
  // The day `n` days before now ("yyyy-MM-dd"), kept in YearDate,
  // MonthDate and DayDate.
  std::string GetDateWith(int n);
  // The range search: the picker for the start (tag 1) or end day, and the
  // search from the start day to the end day.
  void startDateAction(int tag);
  void GetRemoteVideoMsgForDate();
  void bl_selectedDateResultWithYear(const std::string& year, const std::string& month,
                                     const std::string& day) override;
  // A panel for the range search (made only by whoever wants one).
  void setChooseDateView(std::shared_ptr<ChooseDateView> panel) { chooseDateView_ = std::move(panel); }

  // ---- Table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void DidDeselectRow(ui::TableView& table, ui::IndexPath path) override;
  void DidScroll(ui::ScrollView& scroll_view) override;
  // ---- Alert ("loc_ConfirmDelete")
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;
  // ---- The bubble's hiding tap lets through every touch but those on it.
  bool ShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
  // It runs beside the taps on the rows' pictures and thumbnails.
  bool ShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override { return true; }
  // ---- Card files (the card list fills itself from these).
  void RemoteFile(const std::string& name, int32_t total, int32_t number, const std::string& startDate,
                  const std::string& endDate, int32_t size, int32_t channel) override;

 protected:
  void ViewDidLoad() override;
  // Takes the record-file slot again (a screen pushed on top may have
  // taken it meanwhile).
  void ViewWillAppear(bool animated) override;

 private:
  void CreateMainUI();
  // Reads a phone list off the main thread; the main thread takes it whole.
  void LoadList(List list, int32_t msgType);
  void GetAlarmMsg() { LoadList(kAlarmList, kMsgAlarm); }
  void GetLacalVideoMsg() { LoadList(kLocalList, kMsgLocalRecord); }
  void GetImagesMsg() { LoadList(kImageList, kMsgSnapshot); }
  void GetRemoteVideoMsg();
  void SearchCard(int y0, int m0, int d0, int y1, int m1, int d1);
  void RefreshVideoTableData();
  void creatDatePickerView();

  std::optional<List> ListOf(const ui::TableView& table) const;
  ui::TableView& VisibleTable() const { return *tables_[visible_]; }
  void SetEditMode(bool on);
  void HideSaveBubble();
  void LongPress(List list, ui::GestureRecognizer& press);
  void AttachTap(ui::View& view, bool picture);
  void VideoActionTap(ui::GestureRecognizer& tap);
  void DeleteSelected();

  // Opens the picture viewer on a row's picture.
  void ImageActionTap(ui::GestureRecognizer& tap);

  AppServices services_;
  const ScreenRouter* router_;
  int32_t CloudIndex_ = 0;
  std::shared_ptr<QVTDevice> Device_;
  std::string device_name_;
  std::unique_ptr<ScreenDelegates> delegates_;
  bool keeps_awake_ = false;

  std::array<MsgArray, 4> lists_;
  std::array<std::shared_ptr<ui::TableView>, 4> tables_;
  MsgArray EditArray_;
  List visible_ = kAlarmList;
  int ClickRow_ = 0;
  int loaded_lists_ = 0;

  std::shared_ptr<ui::Label> lbTitle_;
  std::shared_ptr<ui::Button> RightBtn_;
  std::shared_ptr<ui::View> BottomBgView_;
  std::shared_ptr<ui::Button> BeforeBtn_;
  std::shared_ptr<ui::View> remoteVideoView_;
  std::shared_ptr<ui::View> DeleteView_;
  std::shared_ptr<ui::Button> AllSelectBtn_;
  std::shared_ptr<ui::ImageView> SaveFileBgView_;

  RecordPictureViewer viewer_;

  int DragCount_ = 0;
  int YearDate_ = 0, MonthDate_ = 0, DayDate_ = 0;
  int YearDateEnd_ = 0, MonthDateEnd_ = 0, DayDateEnd_ = 0;
  int dateType_ = 0;
  std::shared_ptr<BLDatePickerView> datePickerView_;
  std::shared_ptr<ChooseDateView> chooseDateView_;
  std::shared_ptr<ui::Label> dateLabel_;
  std::shared_ptr<ui::RefreshControl> refresh_;
  DateLabelFade date_fade_;

  // The list reads on the global queue; the browser waits for them at its
  // end, so none posts to a main loop that is going.
  struct Loads {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
  };
  std::shared_ptr<Loads> loads_ = std::make_shared<Loads>();
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace qvt
