/*
 * Runs a device's record browser: alarm messages, local videos, card videos and pictures in four
 * tables, one shown at a time above a bar of four switch buttons. ViewDidLoad finds the device by
 * CloudIndex_, takes the record-file slot through ScreenDelegates, starts the stored-message loads
 * and asks the device for today's card files, which arrive through RemoteFile on the main loop.
 * Each background load hands its sorted list whole to the main thread, and the destructor waits up
 * to 10 s for loads still reading. Edit mode, long-press saving, the picture viewer and the
 * players act only on the list on screen.
 */
#include "app/records/new_cloud_controller.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/records/cloud_cells.h"
#include "app/records/record_list_parts.h"
#include "app/records/records_text.h"
#include "app/records/save_to_album.h"
#include "app/shell/mytoast.h"
#include "app/shell/theme.h"
#include "device/device_codes.h"
#include "platform/core/dispatch.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/photo_album.h"

namespace qvt {

using namespace qvt::ui;
namespace fs = std::filesystem;

namespace {

// Normal and selected image names of the four switch buttons, in the order of the List values,
// since button i shows list i.
constexpr const char* kSwitchImages[4][2] = {
    {"消息", "消息_D"},
    {"R-06", "R-04"},
    {"R-05", "R-01"},
    {"照片", "照片_D"},
};
// Title keys of the four lists in the same order, shown in the bar when a list is switched to.
constexpr std::string_view kListTitles[4] = {"loc_AlarmMessage", "loc_LocalVideo", "loc_RemoteVideo", "loc_Picture"};

// Newest first; messages of the same second by their ids, the later one
// first, so the order does not depend on how the store breaks ties.
void SortNewestFirst(MsgArray& msgs) {
  // Two messages with the same HappenDate and ids 7 and 9 are listed 9 first.
  std::stable_sort(msgs.begin(), msgs.end(), [](const MsgPtr& a, const MsgPtr& b) {
    if (a->HappenDate != b->HappenDate) return a->HappenDate > b->HappenDate;
    return a->MessageID > b->MessageID;
  });
}

MainLoop& LoopOf(const AppServices& services) {
  return *services.main_loop;
}

// The leading digits of a picker's text.
int Number(const std::string& text) {
  int value = 0;
  for (char c : text) {
    // Stops at the first non-digit, so "12x" gives 12 and "" gives 0; once the value passes 100000
    // no more digits are added, keeping it well inside an int.
    if (c < '0' || c > '9' || value > 100000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

QVTNewCloudController::QVTNewCloudController(const AppServices& services, const ScreenRouter* router)
    : services_(services), router_(router), viewer_(*this) {
  RegisterRecordCellNibs();
}

QVTNewCloudController::~QVTNewCloudController() {
  {
    // Waits at most 10 s for background reads still running; main-loop posts already queued check
    // alive_ and do nothing once this object is gone.
    std::unique_lock<std::mutex> lock(loads_->mutex);
    loads_->done.wait_for(lock, std::chrono::seconds(10), [this] { return loads_->running == 0; });
  }
  // Ends the keep-awake request ViewDidLoad made for a battery device.
  if (keeps_awake_ && services_.relay) services_.relay->EndSendSetting();
  // Gives the record-file slot back only if it is still ours.
  delegates_.reset();
}

std::string QVTNewCloudController::JudgeAlarmTypeWith(int32_t subType) const {
  return RecordAlarmText(subType, device_name_);
}

// ---------------------------------------------------------------- opening

void QVTNewCloudController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  view()->SetBackgroundColor(Color::White());

  auto item = ShowBar("loc_AlarmMessage");
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
  // The right bar button toggles edit mode of the list on screen.
  RightBtn_ = MakeManageButton(view()->bounds().width(), 0);
  RightBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { RightBtnClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(RightBtn_));

  CreateMainUI();

  // With no device manager or no device at CloudIndex_, no slot is taken and SearchCard does
  // nothing, since it needs both Device_ and delegates_.
  Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(CloudIndex_) : nullptr;
  if (Device_) {
    device_name_ = Device_->DeviceName();
    delegates_ = std::make_unique<ScreenDelegates>(LoopOf(services_), Device_);
    // Card files this device reports reach RemoteFile here; Take claims the record-file slot, and
    // ViewWillAppear takes it again when the screen comes back.
    delegates_->RemoteFile(this);
    delegates_->Take();
  }
  GetAlarmMsg();
  GetImagesMsg();
  GetLacalVideoMsg();
  // Sets the search day to today before GetRemoteVideoMsg reads it.
  GetDateWith(0);
  GetRemoteVideoMsg();
  // A battery device stays awake while the browser is open.
  if (Device_ && IsBatteryDeviceType(Device_->DeviceType()) && services_.relay) {
    services_.relay->SendSetting(CloudIndex_);
    keeps_awake_ = true;
  }
}

void QVTNewCloudController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  if (delegates_) delegates_->Take();
}

void QVTNewCloudController::CreateMainUI() {
  View& root = *view();
  const Rect b = root.bounds();
  const double W = b.width(), H = b.height();

  BottomBgView_ = std::make_shared<View>(Rect(0, H - kSwitchBarHeight, W, kSwitchBarHeight));
  BottomBgView_->SetBackgroundColor(SwitchBarGrey());
  BottomBgView_->SetOutletName("BottomBgView");
  // Each button has a gap on either side, so neighbours are two gaps apart: for W 320 and a size
  // of 44 the gap is (320 - 176) / 8 = 18, putting the buttons at x 18, 98, 178 and 258.
  const double gap = (W - 4 * kSwitchButtonSize) / 8;
  for (int i = 0; i < 4; ++i) {
    auto button =
        std::make_shared<Button>(Rect(kSwitchButtonSize * i + gap * (2 * i + 1), 2, kSwitchButtonSize, kSwitchButtonSize));
    button->SetTag(i);
    button->SetImage(ui::Image::Named(kSwitchImages[i][0]));
    button->SetImage(ui::Image::Named(kSwitchImages[i][1]), ControlStates::kSelected);
    button->SetImage(ui::Image::Named(kSwitchImages[i][1]), ControlStates::kSelected | ControlStates::kHighlighted);
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this, i] { TabBarBtnClick(i); });
    // The alarm list is the one shown first, so its button starts selected.
    if (i == 0) {
      button->SetSelected(true);
      BeforeBtn_ = button;
    }
    BottomBgView_->AddSubview(button);
  }

  const Rect list_frame(0, kBarHeight, W, H - kBarHeight - kSwitchBarHeight);
  remoteVideoView_ = std::make_shared<View>(list_frame);
  for (int i = 0; i < 4; ++i) {
    const bool remote = i == kRemoteList;
    // The card table sits at the origin of remoteVideoView_, which has the list frame, so it
    // shares that view with the date label and the pull-to-refresh.
    auto table = std::make_shared<TableView>(remote ? Rect({0, 0}, list_frame.size) : list_frame);
    SetUpRecordTable(*table, this, this, kRowHeight);
    // The card list gets no long press, matching SaveBtnClick, which saves nothing from it.
    if (!remote) {
      auto press = std::make_shared<LongPressGestureRecognizer>();
      const List list = static_cast<List>(i);
      press->AddTarget(this, [this, list](GestureRecognizer& g) {
        // Acts once, as the press begins, not again while it is held.
        if (g.state() == GestureState::kBegan) LongPress(list, g);
      });
      table->AddGestureRecognizer(press);
    }
    tables_[i] = table;
  }
  remoteVideoView_->AddSubview(tables_[kRemoteList]);
  refresh_ = std::make_shared<RefreshControl>();
  refresh_->AddTarget(this, ControlEvent::kValueChanged, [this] { PullDownToRefresh(); });
  tables_[kRemoteList]->SetRefreshControl(refresh_);
  dateLabel_ = MakeDateLabel({list_frame.width() / 2, 30});
  remoteVideoView_->AddSubview(dateLabel_);
  creatDatePickerView();
  root.AddSubview(tables_[kAlarmList]);
  root.AddSubview(tables_[kLocalList]);
  root.AddSubview(remoteVideoView_);
  root.AddSubview(tables_[kImageList]);
  // Only the alarm table starts visible, matching the selected first button.
  tables_[kLocalList]->SetHidden(true);
  remoteVideoView_->SetHidden(true);
  tables_[kImageList]->SetHidden(true);
  // Added last so the switch bar lies above the lists.
  root.AddSubview(BottomBgView_);

  const RecordEditParts edit = AddRecordEditParts(
      root, {W, H}, kDeleteBarHeight, kSaveBubbleSize, this,
      {[this] { AllSelectBtnClick(); }, [this] { DeleteBtnClick(); }, [this] { SaveBtnClick(); }});
  DeleteView_ = edit.delete_bar;
  AllSelectBtn_ = edit.all_select;
  SaveFileBgView_ = edit.save_bubble;

  // Any tap that is not on the bubble hides it, and goes on to what it hit.
  auto hide = std::make_shared<TapGestureRecognizer>();
  hide->SetCancelsTouchesInView(false);
  // Its delegate turns away touches on the bubble, so the bubble's own Save button still gets
  // them.
  hide->SetDelegate(this);
  hide->AddTarget(this, [this](GestureRecognizer&) { HideSaveBubble(); });
  root.AddGestureRecognizer(hide);
}

// ---------------------------------------------------------------- lists

void QVTNewCloudController::LoadList(List list, int32_t msgType) {
  // The task holds its own copy of the device pointer, so the device stays alive while it reads.
  const std::shared_ptr<QVTDevice> device = Device_;
  if (!device) {
    // With no device the list counts as loaded at once and stays empty.
    ++loaded_lists_;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(loads_->mutex);
    // Counted before the task is queued, so the destructor waits for it even if it has not started
    // yet.
    ++loads_->running;
  }
  MainLoop* loop = &LoopOf(services_);
  // The weak alive token tells the main-loop post whether this screen still exists; loads is
  // shared so the counter outlives the screen.
  std::weak_ptr<int> alive = alive_;
  auto loads = loads_;
  ConcurrentQueue::Global().Async([this, device, list, msgType, loop, alive, loads] {
    // Read and sorted on the background queue, off the main thread.
    MsgArray msgs = device->ReadMessagesOfType(msgType);
    SortNewestFirst(msgs);
    // The tables may be drawing meanwhile: the list reaches its table whole,
    // on the main thread.
    loop->RunAsync([this, alive, list, msgs = std::move(msgs)]() mutable {
      if (alive.expired()) return;
      lists_[list] = std::move(msgs);
      ++loaded_lists_;
      tables_[list]->ReloadData();
    });
    // The count drops once the list is posted, not when it lands, so the destructor's wait covers
    // only the reading.
    std::lock_guard<std::mutex> lock(loads->mutex);
    --loads->running;
    loads->done.notify_all();
  });
}

// Maps a table back to its list by pointer; a table of any other screen gives nothing.
std::optional<QVTNewCloudController::List> QVTNewCloudController::ListOf(const TableView& table) const {
  for (int i = 0; i < 4; ++i) {
    if (tables_[i].get() == &table) return static_cast<List>(i);
  }
  return std::nullopt;
}

int QVTNewCloudController::NumberOfRows(TableView& table, int /*section*/) {
  const auto list = ListOf(table);
  return list ? static_cast<int>(lists_[*list].size()) : 0;
}

std::shared_ptr<TableViewCell> QVTNewCloudController::CellForRow(TableView& table, IndexPath path) {
  const auto list = ListOf(table);
  // A row outside the list gets a plain blank cell.
  if (!list || path.row < 0 || static_cast<size_t>(path.row) >= lists_[*list].size()) {
    return std::make_shared<TableViewCell>();
  }
  const QVTMsg& msg = *lists_[*list][static_cast<size_t>(path.row)];
  std::shared_ptr<TableViewCell> cell;
  switch (*list) {
    case kAlarmList:
      // Picture cells get a tap that opens the viewer; video cells get one that opens the player.
      if (auto c = std::dynamic_pointer_cast<QVTCloudEventCell>(table.DequeueReusableCell("EventCell", path))) {
        FillAlarmCell(*c, msg, device_name_);
        AttachTap(*c->CloudEventImage, true);
        cell = c;
      }
      break;
    case kImageList:
      if (auto c = std::dynamic_pointer_cast<QVTCloudPictureCell>(table.DequeueReusableCell("PictureCell", path))) {
        FillSnapshotCell(*c, msg, device_name_);
        AttachTap(*c->CloudPictureImage, true);
        cell = c;
      }
      break;
    case kLocalList:
    case kRemoteList:
      if (auto c = std::dynamic_pointer_cast<QVTCloudVideoCell>(table.DequeueReusableCell("VideoCell", path))) {
        FillVideoCell(*c, msg, device_name_, *list == kLocalList ? "loc_LocalRecord" : "loc_RemoteVideo");
        AttachTap(*c->CloudVideoImage, false);
        cell = c;
      }
      break;
  }
  return ShownRow(std::move(cell), Editing());
}

void QVTNewCloudController::AttachTap(View& view, bool picture) {
  if (picture) {
    AttachRowTap(view, this, !Editing(), [this](GestureRecognizer& g) { ImageActionTap(g); });
  } else {
    AttachRowTap(view, this, !Editing(), [this](GestureRecognizer& g) { VideoActionTap(g); });
  }
}

// ---------------------------------------------------------------- switching

void QVTNewCloudController::TabBarBtnClick(int tag) {
  // A tag outside 0 to 3, or that of the list already shown, does nothing.
  if (tag < 0 || tag > 3 || tag == visible_) return;
  HideSaveBubble();
  // Edit mode belongs to the list on screen: a switch ends it, so a later
  // Delete acts only on rows the user can see.
  if (Editing()) SetEditMode(false);
  for (const auto& sub : BottomBgView_->subviews()) {
    auto button = std::dynamic_pointer_cast<Button>(sub);
    if (!button) continue;
    // Only the button with the tag ends up selected, and it becomes BeforeBtn_.
    button->SetSelected(button->tag() == tag);
    if (button->tag() == tag) BeforeBtn_ = button;
  }
  visible_ = static_cast<List>(tag);
  if (lbTitle_) lbTitle_->SetText(Localized(kListTitles[tag]));
  tables_[kAlarmList]->SetHidden(visible_ != kAlarmList);
  tables_[kLocalList]->SetHidden(visible_ != kLocalList);
  remoteVideoView_->SetHidden(visible_ != kRemoteList);
  tables_[kImageList]->SetHidden(visible_ != kImageList);
  // On the card list a battery device's right button is hidden, so it offers no edit mode there;
  // switching to any other list shows it again.
  if (visible_ == kRemoteList) {
    if (Device_ && IsBatteryDeviceType(Device_->DeviceType())) RightBtn_->SetHidden(true);
  } else {
    RightBtn_->SetHidden(false);
  }
}

// ---------------------------------------------------------------- edit mode

void QVTNewCloudController::RightBtnClick() {
  HideSaveBubble();
  SetEditMode(!Editing());
}

void QVTNewCloudController::SetEditMode(bool on) {
  RightBtn_->SetSelected(on);
  // Entering or leaving edit mode drops the selection and the all-select state alike.
  EditArray_.clear();
  AllSelectBtn_->SetSelected(false);
  TableView& table = VisibleTable();
  table.SetEditing(on, true);
  table.ReloadData();
  SlideDeleteBar(*this, *DeleteView_, on, kDeleteBarHeight);
}

void QVTNewCloudController::DidSelectRow(TableView& table, IndexPath path) {
  HideSaveBubble();
  const auto list = ListOf(table);
  // A selection is recorded only in edit mode on the list shown; any other tap just loses its
  // highlight.
  if (!list || !Editing() || *list != visible_ || static_cast<size_t>(path.row) >= lists_[*list].size()) {
    table.DeselectRow(path, false);
    return;
  }
  const MsgPtr& msg = lists_[*list][static_cast<size_t>(path.row)];
  // A row selected twice is kept once.
  if (std::find(EditArray_.begin(), EditArray_.end(), msg) == EditArray_.end()) EditArray_.push_back(msg);
}

void QVTNewCloudController::DidDeselectRow(TableView& table, IndexPath path) {
  const auto list = ListOf(table);
  if (!list || static_cast<size_t>(path.row) >= lists_[*list].size()) return;
  // Removes the row's message from the selection, matched by pointer.
  std::erase(EditArray_, lists_[*list][static_cast<size_t>(path.row)]);
}

void QVTNewCloudController::AllSelectBtnClick() {
  AllSelectBtn_->SetSelected(!AllSelectBtn_->selected());
  SelectAllRows(VisibleTable(), lists_[visible_], AllSelectBtn_->selected(), EditArray_);
}

void QVTNewCloudController::DeleteBtnClick() {
  // With nothing selected, no confirmation is shown.
  if (EditArray_.empty()) return;
  auto alert = std::make_shared<AlertView>("", Localized("loc_ConfirmDelete"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->Show();
}

void QVTNewCloudController::ClickedButtonAtIndex(AlertView& /*alert*/, int index) {
  // Only button index 1, the one after Cancel, deletes.
  if (index == 1) DeleteSelected();
}

void QVTNewCloudController::DeleteSelected() {
  MsgArray& list = lists_[visible_];
  for (const MsgPtr& msg : EditArray_) {
    // Card entries only leave the list; the device keeps its files.
    if (visible_ != kRemoteList) {
      if (services_.device_manager) services_.device_manager->RemoveMessage(msg->MessageID);
      // A file that is gone already is no error; a path that would leave
      // the documents folder is never deleted, the row goes all the same.
      if (const auto file = DocumentsFile(msg->picPath)) {
        std::error_code error;
        fs::remove(*file, error);
      }
    }
    // The row leaves this screen's list in every case, matched by pointer.
    std::erase(list, msg);
  }
  EditArray_.clear();
  AllSelectBtn_->SetSelected(false);
  VisibleTable().ReloadData();
}

// ---------------------------------------------------------------- saving

void QVTNewCloudController::LongPress(List list, GestureRecognizer& press) {
  if (list != visible_) return;
  TableView& table = VisibleTable();
  // No bubble while the list is in edit mode.
  if (table.editing()) return;
  const auto path = table.IndexPathForRowAtPoint(press.LocationInView(&table));
  // A press below the last row names no row: no bubble.
  if (!path || static_cast<size_t>(path->row) >= lists_[list].size()) return;
  // The row is kept for SaveBtnClick, which checks it again against the list, since the list may
  // change in between.
  ClickRow_ = path->row;
  ShowSaveBubble(*view(), *SaveFileBgView_, table.RectForRow(*path), table.content_offset().y);
}

void QVTNewCloudController::HideSaveBubble() {
  if (SaveFileBgView_) SaveFileBgView_->SetHidden(true);
}

// Any scroll hides the bubble, which would otherwise stay over a row that has moved.
void QVTNewCloudController::DidScroll(ScrollView& /*scroll_view*/) { HideSaveBubble(); }

bool QVTNewCloudController::ShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& touch) {
  // False for a touch on the bubble, so the root's hiding tap lets it through to the bubble's
  // button.
  return TouchMissesBubble(SaveFileBgView_.get(), touch);
}

void QVTNewCloudController::SaveBtnClick() {
  HideSaveBubble();
  const MsgArray& list = lists_[visible_];
  // Nothing is saved from the card list, or for a row that is no longer in the list.
  if (visible_ == kRemoteList || ClickRow_ < 0 || static_cast<size_t>(ClickRow_) >= list.size()) return;
  SaveMessageToAlbum(list[static_cast<size_t>(ClickRow_)]->picPath, visible_ == kLocalList);
}

// ---------------------------------------------------------------- players

void QVTNewCloudController::VideoActionTap(GestureRecognizer& tap) {
  HideSaveBubble();
  // Only the two video lists open a player, and only when there is a router to make it.
  if ((visible_ != kLocalList && visible_ != kRemoteList) || !router_) return;
  TableView& table = VisibleTable();
  const auto path = table.IndexPathForRowAtPoint(tap.LocationInView(&table));
  if (!path || static_cast<size_t>(path->row) >= lists_[visible_].size()) return;
  NavigationController* nav = navigation_controller();
  if (!nav) return;
  // The last argument is true for a card row and false for a local one.
  OpenRecordPlayer(*nav, *router_, CloudIndex_, *lists_[visible_][static_cast<size_t>(path->row)],
                   visible_ == kRemoteList);
}

// ---------------------------------------------------------------- the picture viewer

void QVTNewCloudController::ImageActionTap(GestureRecognizer& tap) {
  HideSaveBubble();
  if (visible_ != kAlarmList && visible_ != kImageList) return;
  auto* picture = dynamic_cast<ImageView*>(tap.view());
  // Only a row's picture, marked with kRowPictureTag, opens the viewer.
  if (!picture || picture->tag() != kRowPictureTag) return;
  // Only a picture of a row of the list on screen.
  if (!picture->IsDescendantOf(tables_[visible_].get())) return;
  viewer_.Open(*picture);
}

// ---------------------------------------------------------------- the card list

std::string QVTNewCloudController::GetDateWith(int n) {
  // The day n days before now on the wall clock (0 today, 1 yesterday) becomes the search day; its
  // text is returned for the date label.
  const RecordDay day = DayBefore(services_.clock->WallNow(), n);
  YearDate_ = day.year;
  MonthDate_ = day.month;
  DayDate_ = day.day;
  return DayText(day);
}

void QVTNewCloudController::GetRemoteVideoMsg() {
  // A one-day search, since the start and end are the same day.
  SearchCard(YearDate_, MonthDate_, DayDate_, YearDate_, MonthDate_, DayDate_);
}

void QVTNewCloudController::GetRemoteVideoMsgForDate() {
  SearchCard(YearDate_, MonthDate_, DayDate_, YearDateEnd_, MonthDateEnd_, DayDateEnd_);
}

void QVTNewCloudController::SearchCard(int y0, int m0, int d0, int y1, int m1, int d1) {
  if (!Device_ || !delegates_) return;
  SearchCardDays(*Device_, *delegates_, {y0, m0, d0}, {y1, m1, d1});
}

void QVTNewCloudController::RemoteFile(const std::string& name, int32_t total, int32_t number,
                                       const std::string& startDate, const std::string& endDate, int32_t size,
                                       int32_t channel) {
  // On the main loop: the table reads this list.
  if (total == 0) return;
  // The list is never cleared here, so each pull adds an older day's files to those already shown.
  lists_[kRemoteList].push_back(CardFileMsg(name, startDate, endDate, size, channel));
  // Sorted and redrawn once, when the last file arrives: with a total of 3, numbers 1 and 2 only
  // append, and 3 sorts and reloads.
  if (number == total) {
    SortCardFilesNewestFirst(lists_[kRemoteList]);
    RefreshVideoTableData();
  }
}

void QVTNewCloudController::RefreshVideoTableData() { tables_[kRemoteList]->ReloadData(); }

void QVTNewCloudController::PullDownToRefresh() {
  // Each pull goes one more day back, up to 30; past that the pull only ends the spinner and shows
  // the date again.
  if (DragCount_ < kMaxDragCount) {
    ++DragCount_;
    GetDateWith(DragCount_);
    GetRemoteVideoMsg();
  }
  // The spinner ends after a second, however long the search takes.
  PerformAfter(kPullEndDelay, [this] { DoSomething(); });
}

void QVTNewCloudController::DoSomething() {
  refresh_->EndRefreshing();
  remoteVideoView_->BringSubviewToFront(dateLabel_.get());
  // Shows the day last searched and fades it over 2 s in 10 steps.
  date_fade_.Show(*this, *dateLabel_, GetDateWith(DragCount_), kDateFadeTime, kDateFadeSteps);
}

void QVTNewCloudController::creatDatePickerView() {
  // The picker starts on today.
  datePickerView_ = std::make_shared<BLDatePickerView>(*services_.screen);
  datePickerView_->setPickViewDelegate(this);
  GetDateWith(0);
  datePickerView_->bl_setUpDefaultDateWithYear(YearDate_, MonthDate_, DayDate_);
}

void QVTNewCloudController::startDateAction(int tag) {
  // 1 picks the start day; any other tag picks the end day when the picker reports back.
  dateType_ = tag;
  if (datePickerView_) datePickerView_->bl_show();
}

void QVTNewCloudController::bl_selectedDateResultWithYear(const std::string& year, const std::string& month,
                                                          const std::string& day) {
  const std::string text = year + "-" + month + "-" + day;
  if (dateType_ == 1) {
    // Number keeps only the leading digits, so picker text with trailing characters still gives
    // its number.
    YearDate_ = Number(year);
    MonthDate_ = Number(month);
    DayDate_ = Number(day);
    if (chooseDateView_) chooseDateView_->startDate->SetText(text);
  } else {
    YearDateEnd_ = Number(year);
    MonthDateEnd_ = Number(month);
    DayDateEnd_ = Number(day);
    if (chooseDateView_) chooseDateView_->endDate->SetText(text);
  }
}

}  // namespace qvt
