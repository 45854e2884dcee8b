#include "app/records/new_cloud_controller.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/records/cloud_cells.h"
#include "app/records/records_text.h"
#include "app/records/save_to_album.h"
#include "app/shell/mytoast.h"
#include "device/device_codes.h"
#include "platform/core/dispatch.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/photo_album.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSwitchImages[4][2] = {
    {"消息", "消息_D"},
    {"R-06", "R-04"},
    {"R-05", "R-01"},
    {"照片", "照片_D"},
};
constexpr std::string_view kListTitles[4] = {"loc_AlarmMessage", "loc_LocalVideo", "loc_RemoteVideo", "loc_Picture"};

const Color kPressedGreen = Color::RGB(100, 185, 56);

// "Key:value" as the rows show their texts.
std::string Field(std::string_view key, std::string_view value = {}) {
  return Localized(key) + ":" + std::string(value);
}

// Newest first; messages of the same second by their ids, the later one
// first, so the order does not depend on how the store breaks ties.
void SortNewestFirst(MsgArray& msgs) {
  std::stable_sort(msgs.begin(), msgs.end(), [](const MsgPtr& a, const MsgPtr& b) {
    if (a->HappenDate != b->HappenDate) return a->HappenDate > b->HappenDate;
    return a->MessageID > b->MessageID;
  });
}

// The picture a row of an alarm or a snapshot shows: "index_noicon" without
// a path, nothing for a file that is missing or a path that would leave the
// documents folder.
ui::Image RowPicture(const QVTMsg& msg) {
  if (msg.picPath.empty()) return ui::Image::Named("index_noicon");
  const auto file = DocumentsFile(msg.picPath);
  if (!file) return {};
  return ui::Image::FromFile(*file);
}

MainLoop& LoopOf(const AppServices& services) {
  return services.main_loop ? *services.main_loop : MainLoop::Main();
}

// Card entries newest first by their start time text ("yyyy-MM-dd
// HH:mm:ss" sorts as it reads); equal times in any order.
void SortByHappenDate(MsgArray& msgs) {
  std::stable_sort(msgs.begin(), msgs.end(),
                   [](const MsgPtr& a, const MsgPtr& b) { return a->HappenDate > b->HappenDate; });
}

// The leading digits of a picker's text.
int Number(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 100000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

QVTNewCloudController::QVTNewCloudController(const AppServices& services, const ScreenRouter* router)
    : services_(services), router_(router) {
  RegisterRecordCellNibs();
}

QVTNewCloudController::~QVTNewCloudController() {
  {
    std::unique_lock<std::mutex> lock(loads_->mutex);
    loads_->done.wait_for(lock, std::chrono::seconds(10), [this] { return loads_->running == 0; });
  }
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
  RightBtn_ = std::make_shared<Button>();
  RightBtn_->SetTitle(Localized("loc_Manage"));
  RightBtn_->SetTitle(Localized("loc_Cancel"), ControlStates::kSelected);
  RightBtn_->SetTitleColor(Color::White());
  RightBtn_->SetTitleColor(kPressedGreen, ControlStates::kHighlighted);
  RightBtn_->title_label().SetFont(Font::BoldSystem(16));
  const double width = std::max(MeasureText(Localized("loc_Manage"), Font::BoldSystem(16)).width,
                                MeasureText(Localized("loc_Cancel"), Font::BoldSystem(16)).width) + 10;
  RightBtn_->SetFrame({view()->bounds().width() - 10 - width, 0, width, 44});
  RightBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { RightBtnClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(RightBtn_));

  CreateMainUI();

  Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(CloudIndex_) : nullptr;
  if (Device_) {
    device_name_ = Device_->DeviceName();
    delegates_ = std::make_unique<ScreenDelegates>(LoopOf(services_), Device_);
    delegates_->RemoteFile(this);
    delegates_->Take();
  }
  GetAlarmMsg();
  GetImagesMsg();
  GetLacalVideoMsg();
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
  BottomBgView_->SetBackgroundColor(Color::RGB(200, 200, 205));
  BottomBgView_->SetOutletName("BottomBgView");
  const double gap = (W - 4 * kSwitchButtonSize) / 8;
  for (int i = 0; i < 4; ++i) {
    auto button =
        std::make_shared<Button>(Rect(kSwitchButtonSize * i + gap * (2 * i + 1), 2, kSwitchButtonSize, kSwitchButtonSize));
    button->SetTag(i);
    button->SetImage(ui::Image::Named(kSwitchImages[i][0]));
    button->SetImage(ui::Image::Named(kSwitchImages[i][1]), ControlStates::kSelected);
    button->SetImage(ui::Image::Named(kSwitchImages[i][1]), ControlStates::kSelected | ControlStates::kHighlighted);
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this, i] { TabBarBtnClick(i); });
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
    auto table = std::make_shared<TableView>(remote ? Rect({0, 0}, list_frame.size) : list_frame);
    table->SetDataSource(this);
    table->SetDelegate(this);
    table->SetRowHeight(kRowHeight);
    table->SetSeparatorStyle(TableViewCellSeparatorStyle::kNone);
    table->SetBackgroundColor(Color::Clear());
    table->SetAllowsMultipleSelectionDuringEditing(true);
    table->SetAllowsSelectionDuringEditing(true);
    table->RegisterNib(Nib::Named("QVTCloudEventCell"), "EventCell");
    table->RegisterNib(Nib::Named("QVTCloudVideoCell"), "VideoCell");
    table->RegisterNib(Nib::Named("QVTCloudPictureCell"), "PictureCell");
    if (!remote) {
      auto press = std::make_shared<LongPressGestureRecognizer>();
      const List list = static_cast<List>(i);
      press->AddTarget(this, [this, list](GestureRecognizer& g) {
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
  dateLabel_ = std::make_shared<Label>(Rect({0, 0}, kDateLabelSize));
  dateLabel_->SetCenter({list_frame.width() / 2, 30});
  dateLabel_->SetTextColor(Color::Black());
  dateLabel_->SetTextAlignment(TextAlignment::kCenter);
  dateLabel_->SetHidden(true);
  dateLabel_->SetOutletName("dateLabel");
  remoteVideoView_->AddSubview(dateLabel_);
  creatDatePickerView();
  root.AddSubview(tables_[kAlarmList]);
  root.AddSubview(tables_[kLocalList]);
  root.AddSubview(remoteVideoView_);
  root.AddSubview(tables_[kImageList]);
  tables_[kLocalList]->SetHidden(true);
  remoteVideoView_->SetHidden(true);
  tables_[kImageList]->SetHidden(true);
  root.AddSubview(BottomBgView_);

  DeleteView_ = std::make_shared<View>(Rect(0, H, W, kDeleteBarHeight));
  DeleteView_->SetBackgroundColor(Color::Black());
  const double button_width = W * 0.3;
  AllSelectBtn_ = std::make_shared<Button>(Rect(W * 0.25 - button_width / 2, 0, button_width, kDeleteBarHeight));
  auto delete_button = std::make_shared<Button>(Rect(W * 0.75 - button_width / 2, 0, button_width, kDeleteBarHeight));
  AllSelectBtn_->SetTitle(Localized("loc_AllSelect"));
  delete_button->SetTitle(Localized("loc_Delete"));
  for (Button* button : {AllSelectBtn_.get(), delete_button.get()}) {
    button->SetTitleColor(Color::White());
    button->SetTitleColor(kPressedGreen, ControlStates::kHighlighted);
    DeleteView_->AddSubview(button->shared_from_this());
  }
  AllSelectBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { AllSelectBtnClick(); });
  delete_button->AddTarget(this, ControlEvent::kTouchUpInside, [this] { DeleteBtnClick(); });
  root.AddSubview(DeleteView_);

  SaveFileBgView_ = std::make_shared<ImageView>(Rect({W / 2 - 100, 0}, kSaveBubbleSize));
  SaveFileBgView_->SetImageNamed("气泡");
  SaveFileBgView_->SetUserInteractionEnabled(true);
  SaveFileBgView_->SetHidden(true);
  auto save = std::make_shared<Button>(Rect(0, 0, kSaveBubbleSize.width, kSaveBubbleSize.height * 0.75));
  save->SetTitle(Localized("loc_SaveFile"));
  save->SetTitleColor(Color::Black());
  save->title_label().SetNumberOfLines(0);
  save->AddTarget(this, ControlEvent::kTouchUpInside, [this] { SaveBtnClick(); });
  SaveFileBgView_->AddSubview(save);
  root.AddSubview(SaveFileBgView_);

  // Any tap that is not on the bubble hides it, and goes on to what it hit.
  auto hide = std::make_shared<TapGestureRecognizer>();
  hide->SetCancelsTouchesInView(false);
  hide->SetDelegate(this);
  hide->AddTarget(this, [this](GestureRecognizer&) { HideSaveBubble(); });
  root.AddGestureRecognizer(hide);
}

// ---------------------------------------------------------------- lists

void QVTNewCloudController::LoadList(List list, int32_t msgType) {
  const std::shared_ptr<QVTDevice> device = Device_;
  if (!device) {
    ++loaded_lists_;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(loads_->mutex);
    ++loads_->running;
  }
  MainLoop* loop = &LoopOf(services_);
  std::weak_ptr<int> alive = alive_;
  auto loads = loads_;
  ConcurrentQueue::Global().Async([this, device, list, msgType, loop, alive, loads] {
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
    std::lock_guard<std::mutex> lock(loads->mutex);
    --loads->running;
    loads->done.notify_all();
  });
}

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
  if (!list || path.row < 0 || static_cast<size_t>(path.row) >= lists_[*list].size()) {
    return std::make_shared<TableViewCell>();
  }
  const QVTMsg& msg = *lists_[*list][static_cast<size_t>(path.row)];
  std::shared_ptr<TableViewCell> cell;
  switch (*list) {
    case kAlarmList:
      if (auto c = std::dynamic_pointer_cast<QVTCloudEventCell>(table.DequeueReusableCell("EventCell", path))) {
        FillEventCell(*c, msg);
        cell = c;
      }
      break;
    case kImageList:
      if (auto c = std::dynamic_pointer_cast<QVTCloudPictureCell>(table.DequeueReusableCell("PictureCell", path))) {
        FillPictureCell(*c, msg);
        cell = c;
      }
      break;
    case kLocalList:
    case kRemoteList:
      if (auto c = std::dynamic_pointer_cast<QVTCloudVideoCell>(table.DequeueReusableCell("VideoCell", path))) {
        FillVideoCell(*c, msg, *list == kLocalList);
        cell = c;
      }
      break;
  }
  if (!cell) return std::make_shared<TableViewCell>();
  cell->SetBackgroundColor(Color::Clear());
  cell->SetSelectionStyle(Editing() ? TableViewCellSelectionStyle::kDefault : TableViewCellSelectionStyle::kNone);
  return cell;
}

void QVTNewCloudController::FillEventCell(QVTCloudEventCell& cell, const QVTMsg& msg) {
  cell.CloudEventTitleLabel->SetText(Field("loc_Event", msg.HappenDate));
  cell.CloudEventDeviceLabel->SetText(Field("loc_Device", device_name_));
  cell.CloudEventRecordLabel->SetText(Field("loc_Record", JudgeAlarmTypeWith(msg.SubType)));
  cell.CloudEventImageLabel->SetText(Field("loc_Picture"));
  cell.CloudEventVideoLabel->SetText(Field("loc_Video"));
  cell.CloudEventImage->SetImage(RowPicture(msg));
  AttachTap(*cell.CloudEventImage, true);
}

void QVTNewCloudController::FillPictureCell(QVTCloudPictureCell& cell, const QVTMsg& msg) {
  cell.CloudPictureTitleLabel->SetText(Field("loc_TakePhoto", msg.HappenDate));
  cell.CloudPictureDeviceLabel->SetText(Field("loc_Device", device_name_));
  cell.CloudPictureImageLabel->SetText(Field("loc_Picture"));
  cell.CloudPictureImage->SetImage(RowPicture(msg));
  AttachTap(*cell.CloudPictureImage, true);
}

void QVTNewCloudController::FillVideoCell(QVTCloudVideoCell& cell, const QVTMsg& msg, bool local) {
  cell.CloudVideoTitleLabel->SetText(Field("loc_Videotape", msg.HappenDate));
  std::string device = Field("loc_Device", device_name_);
  device += "(" + Localized(local ? "loc_LocalRecord" : "loc_RemoteVideo") + ")";
  cell.CloudVideoDeviceLabel->SetText(device);
  cell.CloudVideoLabel->SetText(Field("loc_Video"));
  AttachTap(*cell.CloudVideoImage, false);
}

void QVTNewCloudController::AttachTap(View& view, bool picture) {
  // In edit mode a tap anywhere on a row ticks it; the picture and the
  // thumbnail open nothing.
  if (!view.gesture_recognizers().empty()) {  // a reused cell has its tap
    for (const auto& tap : view.gesture_recognizers()) tap->SetEnabled(!Editing());
    return;
  }
  auto tap = std::make_shared<TapGestureRecognizer>();
  if (picture) {
    tap->AddTarget(this, [this](GestureRecognizer& g) { ImageActionTap(g); });
  } else {
    tap->AddTarget(this, [this](GestureRecognizer& g) { VideoActionTap(g); });
  }
  tap->SetEnabled(!Editing());
  view.AddGestureRecognizer(tap);
}

// ---------------------------------------------------------------- switching

void QVTNewCloudController::TabBarBtnClick(int tag) {
  if (tag < 0 || tag > 3 || tag == visible_) return;
  HideSaveBubble();
  // Edit mode belongs to the list on screen: a switch ends it, so a later
  // Delete acts only on rows the user can see.
  if (Editing()) SetEditMode(false);
  for (const auto& sub : BottomBgView_->subviews()) {
    auto button = std::dynamic_pointer_cast<Button>(sub);
    if (!button) continue;
    button->SetSelected(button->tag() == tag);
    if (button->tag() == tag) BeforeBtn_ = button;
  }
  visible_ = static_cast<List>(tag);
  if (lbTitle_) lbTitle_->SetText(Localized(kListTitles[tag]));
  tables_[kAlarmList]->SetHidden(visible_ != kAlarmList);
  tables_[kLocalList]->SetHidden(visible_ != kLocalList);
  remoteVideoView_->SetHidden(visible_ != kRemoteList);
  tables_[kImageList]->SetHidden(visible_ != kImageList);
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
  EditArray_.clear();
  AllSelectBtn_->SetSelected(false);
  TableView& table = VisibleTable();
  table.SetEditing(on, true);
  table.ReloadData();
  SlideDeleteBar(on);
}

void QVTNewCloudController::SlideDeleteBar(bool up) {
  const Rect b = view()->bounds();
  if (up) view()->BringSubviewToFront(DeleteView_.get());
  Animate(kDeleteBarTime, [this, up, b] {
    DeleteView_->SetFrame({0, up ? b.height() - kDeleteBarHeight : b.height(), b.width(), kDeleteBarHeight});
  });
}

void QVTNewCloudController::DidSelectRow(TableView& table, IndexPath path) {
  HideSaveBubble();
  const auto list = ListOf(table);
  if (!list || !Editing() || *list != visible_ || static_cast<size_t>(path.row) >= lists_[*list].size()) {
    table.DeselectRow(path, false);
    return;
  }
  const MsgPtr& msg = lists_[*list][static_cast<size_t>(path.row)];
  if (std::find(EditArray_.begin(), EditArray_.end(), msg) == EditArray_.end()) EditArray_.push_back(msg);
}

void QVTNewCloudController::DidDeselectRow(TableView& table, IndexPath path) {
  const auto list = ListOf(table);
  if (!list || static_cast<size_t>(path.row) >= lists_[*list].size()) return;
  std::erase(EditArray_, lists_[*list][static_cast<size_t>(path.row)]);
}

void QVTNewCloudController::AllSelectBtnClick() {
  AllSelectBtn_->SetSelected(!AllSelectBtn_->selected());
  EditArray_.clear();
  TableView& table = VisibleTable();
  const MsgArray& list = lists_[visible_];
  if (AllSelectBtn_->selected()) {
    for (size_t i = 0; i < list.size(); ++i) {
      table.SelectRow({0, static_cast<int>(i)}, true, TableViewScrollPosition::kNone);
      EditArray_.push_back(list[i]);
    }
  } else {
    for (const IndexPath& path : table.IndexPathsForSelectedRows()) table.DeselectRow(path, true);
  }
}

void QVTNewCloudController::DeleteBtnClick() {
  if (EditArray_.empty()) return;
  auto alert = std::make_shared<AlertView>("", Localized("loc_ConfirmDelete"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->Show();
}

void QVTNewCloudController::ClickedButtonAtIndex(AlertView& /*alert*/, int index) {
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
  if (table.editing()) return;
  const auto path = table.IndexPathForRowAtPoint(press.LocationInView(&table));
  // A press below the last row names no row: no bubble.
  if (!path || static_cast<size_t>(path->row) >= lists_[list].size()) return;
  ClickRow_ = path->row;
  const Rect row = table.RectForRow(*path);
  const double y = row.MinY() + row.height() / 2 - table.content_offset().y;
  SaveFileBgView_->SetFrame({view()->bounds().width() / 2 - 100, y, kSaveBubbleSize.width, kSaveBubbleSize.height});
  view()->BringSubviewToFront(SaveFileBgView_.get());
  SaveFileBgView_->SetHidden(false);
}

void QVTNewCloudController::HideSaveBubble() {
  if (SaveFileBgView_) SaveFileBgView_->SetHidden(true);
}

void QVTNewCloudController::DidScroll(ScrollView& /*scroll_view*/) { HideSaveBubble(); }

bool QVTNewCloudController::ShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& touch) {
  if (!SaveFileBgView_ || SaveFileBgView_->hidden()) return true;
  return !SaveFileBgView_->bounds().Contains(touch.LocationIn(SaveFileBgView_.get()));
}

void QVTNewCloudController::SaveBtnClick() {
  HideSaveBubble();
  const MsgArray& list = lists_[visible_];
  if (visible_ == kRemoteList || ClickRow_ < 0 || static_cast<size_t>(ClickRow_) >= list.size()) return;
  SaveMessageToAlbum(list[static_cast<size_t>(ClickRow_)]->picPath, visible_ == kLocalList);
}

// ---------------------------------------------------------------- players

void QVTNewCloudController::VideoActionTap(GestureRecognizer& tap) {
  HideSaveBubble();
  if ((visible_ != kLocalList && visible_ != kRemoteList) || !router_) return;
  TableView& table = VisibleTable();
  const auto path = table.IndexPathForRowAtPoint(tap.LocationInView(&table));
  if (!path || static_cast<size_t>(path->row) >= lists_[visible_].size()) return;
  const QVTMsg& msg = *lists_[visible_][static_cast<size_t>(path->row)];
  NavigationController* nav = navigation_controller();
  if (!nav) return;
  ScreenArgs args;
  args.index = CloudIndex_;
  if (visible_ == kRemoteList) {
    // The card file by its name on the card and its size in bytes.
    args.text = msg.picPath;
    args.size = msg.RecordSize;
    nav->PushViewController(router_->Make(ScreenRole::kSDCardPlayback, args), false);
    return;
  }
  const auto file = DocumentsFile(msg.picPath);
  if (!file) return;
  args.text = file->string();
  nav->PushViewController(router_->Make(ScreenRole::kLocalRecordPlayer, args), false);
}

// ---------------------------------------------------------------- the card list

std::string QVTNewCloudController::GetDateWith(int n) {
  const auto now = services_.clock ? services_.clock->WallNow() : std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24) * n);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  YearDate_ = tm.tm_year + 1900;
  MonthDate_ = tm.tm_mon + 1;
  DayDate_ = tm.tm_mday;
  char text[40];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", YearDate_, MonthDate_, DayDate_);
  return text;
}

void QVTNewCloudController::GetRemoteVideoMsg() {
  SearchCard(YearDate_, MonthDate_, DayDate_, YearDate_, MonthDate_, DayDate_);
}

void QVTNewCloudController::GetRemoteVideoMsgForDate() {
  SearchCard(YearDate_, MonthDate_, DayDate_, YearDateEnd_, MonthDateEnd_, DayDateEnd_);
}

void QVTNewCloudController::SearchCard(int y0, int m0, int d0, int y1, int m1, int d1) {
  if (!Device_ || !delegates_) return;
  _Search_File_t request{};
  request.start = {y0, m0, d0, 0, 0, 0};
  request.end = {y1, m1, d1, 23, 59, 59};
  request.file_mode = 0;
  request.file_index = 0;
  // The slot first, so no answer of this search goes elsewhere.
  delegates_->Take();
  Device_->SearchRecordFile(request);
}

void QVTNewCloudController::RemoteFile(const std::string& name, int32_t total, int32_t number,
                                       const std::string& startDate, const std::string& endDate, int32_t size,
                                       int32_t channel) {
  // On the main loop: the table reads this list.
  if (total == 0) return;
  auto msg = std::make_shared<QVTMsg>();
  msg->MessageID = 0;
  msg->MsgType = kMsgRemoteRecord;
  msg->SubType = -1;
  msg->picPath = name;
  msg->HappenDate = startDate;
  msg->EndDate = endDate;
  msg->RecordSize = size;
  msg->Channel = channel;
  lists_[kRemoteList].push_back(std::move(msg));
  if (number == total) {
    SortByHappenDate(lists_[kRemoteList]);
    RefreshVideoTableData();
  }
}

void QVTNewCloudController::RefreshVideoTableData() { tables_[kRemoteList]->ReloadData(); }

void QVTNewCloudController::PullDownToRefresh() {
  if (DragCount_ < kMaxDragCount) {
    ++DragCount_;
    GetDateWith(DragCount_);
    GetRemoteVideoMsg();
  }
  PerformAfter(kPullEndDelay, [this] { DoSomething(); });
}

void QVTNewCloudController::DoSomething() {
  refresh_->EndRefreshing();
  remoteVideoView_->BringSubviewToFront(dateLabel_.get());
  dateLabel_->SetText(GetDateWith(DragCount_));
  dateLabel_->SetAlpha(1);
  dateLabel_->SetHidden(false);
  // The fade in steps of its own: an animation here takes its end value at
  // once, and the label would never be seen.
  date_fade_.Invalidate();
  date_fade_step_ = 0;
  date_fade_ = ScheduleTimer(kDateFadeTime / kDateFadeSteps, true, [this] {
    if (++date_fade_step_ >= kDateFadeSteps) {
      date_fade_.Invalidate();
      dateLabel_->SetHidden(true);
      dateLabel_->SetAlpha(1);
      return;
    }
    dateLabel_->SetAlpha(1.0 - static_cast<double>(date_fade_step_) / kDateFadeSteps);
  });
}

void QVTNewCloudController::creatDatePickerView() {
  datePickerView_ = std::make_shared<BLDatePickerView>();
  datePickerView_->setPickViewDelegate(this);
  GetDateWith(0);
  datePickerView_->bl_setUpDefaultDateWithYear(YearDate_, MonthDate_, DayDate_);
}

void QVTNewCloudController::startDateAction(int tag) {
  dateType_ = tag;
  if (datePickerView_) datePickerView_->bl_show();
}

void QVTNewCloudController::bl_selectedDateResultWithYear(const std::string& year, const std::string& month,
                                                          const std::string& day) {
  const std::string text = year + "-" + month + "-" + day;
  if (dateType_ == 1) {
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
