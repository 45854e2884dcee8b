/*
 * Shows one device's messages. For a WVR device it shows a day picker and an hour picker, and its
 * search button pushes a record player with the chosen hour as a span of epoch seconds. For the
 * camera and doorbell types it loads the device's message list, and the card files found by a day
 * search arrive through RemoteFile and are appended to that list. Each pull to refresh steps the
 * search one day further back. `rows_` is a copy of the device's list that the table reads, so
 * every change to the device list must be followed by ReloadRows. `EditArray_` holds the rows
 * picked in edit mode for deletion, and `ClickRow_` holds the row whose save bubble a long press
 * opened.
 */
#include "app/records/cloud_news_controller.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/records/cloud_cells.h"
#include "app/records/record_list_parts.h"
#include "app/records/records_text.h"
#include "app/records/save_to_album.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/media_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;
namespace fs = std::filesystem;

namespace {

// The taps a row's views carry.
enum TapKind { kPictureTap = 0, kVideoTap = 1 };

// Prefers the injected loop and falls back to the process's main loop, so tests can supply their
// own loop.
MainLoop& NewsLoopOf(const AppServices& services) {
  return services.main_loop ? *services.main_loop : MainLoop::Main();
}

// Every date this screen shows or searches comes from this clock: the injected one when present,
// the system clock otherwise.
std::chrono::system_clock::time_point WallNow(const AppServices& services) {
  return services.clock ? services.clock->WallNow() : std::chrono::system_clock::now();
}

// Breaks an instant into local-zone fields with the reentrant localtime_r; the fields are zeroed
// first.
std::tm LocalFields(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

// Packs the fields as year*10000 + month*100 + day, so month and day take two digits each and the
// numbers sort like the days they stand for.
int32_t DateNumber(const std::tm& tm) { return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday; }

// Compares the six clock fields only, ignoring isdst and weekday, to tell whether mktime
// normalised a wanted time into a different one.
bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The instants the zone shows the clock time `want` at: none (a skipped
// time), one, or two (a time the zone has twice), earliest first.
std::vector<int64_t> InstantsOf(const std::tm& want) {
  // Each DST hint gives mktime a chance to resolve the time one way; a time the zone repeats comes
  // back as two different instants.
  std::vector<int64_t> found;
  for (int dst : {1, 0}) {
    std::tm tm = want;
    tm.tm_isdst = dst;
    const std::time_t t = std::mktime(&tm);
    // -1 is mktime's failure value.
    if (t == static_cast<std::time_t>(-1)) continue;
    std::tm back{};
    ::localtime_r(&t, &back);
    // A round trip that does not give back the same clock fields means mktime moved the time, so
    // it does not occur under this hint.
    if (!SameFields(back, want)) continue;
    // Without DST both hints can give the same instant, which is kept only once.
    if (std::find(found.begin(), found.end(), static_cast<int64_t>(t)) == found.end()) found.push_back(t);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A skipped clock time, moved on by the skipped length: the offset in force
// before the change applied to it.
int64_t SkippedInstant(const std::tm& want) {
  // timegm reads the clock fields as if the offset were zero.
  std::tm utc = want;
  const int64_t as_utc = ::timegm(&utc);
  // One day earlier is taken to be before the change.
  const std::time_t before = static_cast<std::time_t>(as_utc - 86400);
  std::tm earlier{};
  ::localtime_r(&before, &earlier);
  // tm_gmtoff is seconds east of UTC. For a zone going from +3600 to +7200 at 02:00, a wanted
  // 02:30 gives 01:30 UTC, which the zone shows as 03:30, one skipped hour later.
  return as_utc - earlier.tm_gmtoff;
}

// `date` is YYYYMMDD. `last` chooses the later of two instants for a repeated time, so an end
// bound covers both occurrences.
std::optional<int64_t> Instant(int32_t date, int32_t hour, int minute, int second, bool last) {
  std::tm want{};
  want.tm_year = date / 10000 - 1900;
  want.tm_mon = date / 100 % 100 - 1;
  want.tm_mday = date % 100;
  want.tm_hour = hour;
  want.tm_min = minute;
  want.tm_sec = second;
  const std::vector<int64_t> found = InstantsOf(want);
  if (!found.empty()) return last ? found.back() : found.front();
  // Only a time the zone skips comes here; a day that does not exist (the
  // 31st of a short month) is no search.
  std::tm check = want;
  // With isdst -1, mktime normalises an impossible day, for example rolling the 31st of a 30-day
  // month into the 1st of the next month.
  check.tm_isdst = -1;
  if (std::mktime(&check) == static_cast<std::time_t>(-1)) return std::nullopt;
  // A changed day or month means the date itself does not exist, so there is no instant rather
  // than a skipped one. A month of 13 is rejected here in the same way.
  if (check.tm_mday != want.tm_mday || check.tm_mon != want.tm_mon) return std::nullopt;
  return SkippedInstant(want);
}

// These types take the message-list path in ViewDidLoad, and the destructor empties their device
// list.
bool IsOtherType(int32_t type) {
  switch (type) {
    case kDeviceCamera:
    case kDeviceAlarmCamera:
    case kDeviceWiredDoorbell:
    case kDeviceBulletCamera:
    case kDeviceOtherCamera:
    case kDeviceBatteryCamera:
    case kDeviceBatteryDoorbell:
      return true;
    default:
      return false;
  }
}

// The leading number of a text, as the card names carry it.
int32_t LeadingNumber(std::string_view text) {
  // An optional sign, then digits up to the first non-digit. No digits gives 0, as in "x" → 0,
  // while "12ab" → 12 and "-7" → -7.
  int64_t value = 0;
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Clamping at INT32_MAX on each digit keeps the int64 from overflowing and keeps the final
    // cast exact.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

// The window runs from hh:00:00 to hh:59:59 as epoch seconds. On a repeated hour it spans both
// occurrences, and on a skipped hour both ends move on by the skipped length. Any bound that
// fails, does not fit int32, or comes out inverted gives nullopt.
std::optional<std::pair<int32_t, int32_t>> WVRSearchWindow(int32_t date, int32_t hour) {
  if (hour < 0 || hour > 23 || date < 10000101 || date > 99991231) return std::nullopt;
  const auto start = Instant(date, hour, 0, 0, false);
  const auto end = Instant(date, hour, 59, 59, true);
  if (!start || !end || *start < INT32_MIN || *end > INT32_MAX || *end < *start) return std::nullopt;
  return std::make_pair(static_cast<int32_t>(*start), static_cast<int32_t>(*end));
}

CardFileKind DoorbellCardFileKind(const std::string& name) {
  const size_t dot = name.find('.');
  // Only an extension of exactly "264" after the first dot marks a remote recording: "a.264"
  // matches, but "a.2640" does not.
  if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, "264") == 0) {
    return {kMsgRemoteRecord, 0};
  }
  // With no dot, substr to npos keeps the whole name as the stem.
  const std::string stem = name.substr(0, dot);
  const size_t underscore = stem.find('_');
  // The number after the first underscore becomes SubType, for example "p_3.jpg" → 3. CellForRow
  // titles any non-zero SubType as a message record and 0 as a PIR alarm.
  const int32_t sub = underscore == std::string::npos ? 0 : LeadingNumber(std::string_view(stem).substr(underscore + 1));
  return {kMsgCardPicture, sub};
}

QVTCloudNewsController::QVTCloudNewsController(const AppServices& services, const ScreenRouter* router)
    : services_(services), router_(router), viewer_(*this) {
  // The nibs must be registered before the table dequeues any cell; the call registers them once
  // per process.
  RegisterRecordCellNibs();
}

QVTCloudNewsController::~QVTCloudNewsController() {
  // Removing the observer stops the notification handler from calling into a destroyed screen.
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  VideoDownload& download = VideoDownload::sharedDownloadManager();
  // The download manager is shared, so the delegate is cleared only when it still points at this
  // screen.
  if (download.delegate() == this) download.setdelegate(nullptr);
  delegates_.reset();
  // For the list types the card files gathered for this screen are dropped from the device.
  if (Device_ && IsOtherType(device_type_)) Device_->setMsgList({});
}

// ---------------------------------------------------------------- opening

void QVTCloudNewsController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  if (services_.notifications) {
    services_.notifications->AddObserver(this, std::string(AppNotification::kDeviceListRefresh),
                                         [this](const Notification&) {
                                           // The handler only posts ShowWarn to the loop, tracked
                                           // by `jobs_`, instead of running it inside the
                                           // notification.
                                           NewsLoopOf(services_).RunAsync([this] { ShowWarn(); }, &jobs_);
                                         });
  }
  // `deviceId_` must be set before the view loads. With no device, the name and type stay at their
  // defaults and the screen gets only its bar.
  Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(deviceId_) : nullptr;
  view()->SetBackgroundColor(Color::White());
  if (Device_) {
    device_name_ = Device_->DeviceName();
    device_type_ = Device_->DeviceType();
  }
  CreateCloudUI();
  // A tap anywhere hides the save bubble and goes on to what it hit.
  auto hide = std::make_shared<TapGestureRecognizer>();
  // Touches still reach the table and buttons under this recognizer.
  hide->SetCancelsTouchesInView(false);
  // Being the delegate lets ShouldReceiveTouch let taps on the bubble's own buttons through.
  hide->SetDelegate(this);
  hide->AddTarget(this, [this](GestureRecognizer&) { HideSaveBubble(); });
  view()->AddGestureRecognizer(hide);
  if (device_type_ == kDeviceWVR) {
    CreateWVRDatePickerUI();
  } else if (IsOtherType(device_type_)) {
    OpenOtherTypes();
  }
}

void QVTCloudNewsController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  // Take is called again on every appearance, including a return from a pushed player.
  if (delegates_) delegates_->Take();
}

void QVTCloudNewsController::CreateCloudUI() {
  auto item = ShowBar("loc_MyNews");
  auto title = MakeTitleLabel(device_name_);
  item->SetTitleView(title);
}

// ---------------------------------------------------------------- WVR search

void QVTCloudNewsController::CreateWVRDatePickerUI() {
  // Row index equals hour (row 0 is "00" plus the localized word), which DidSelectRow and
  // SearchBtnClick rely on.
  HourArray_.clear();
  const std::string hour_text = Localized("loc_Hour");
  for (int h = 0; h < 24; ++h) {
    char number[8];
    std::snprintf(number, sizeof(number), "%02d", h);
    HourArray_.push_back(number + hour_text);
  }
  // `Date_` and `HourRow_` start at the current local day and hour to match the pickers' first
  // selection, because DateChanged fires only on a user change.
  const auto now = WallNow(services_);
  const std::tm tm = LocalFields(now);
  Date_ = DateNumber(tm);
  HourRow_ = tm.tm_hour;

  View& root = *view();
  const Rect b = root.bounds();
  const double mid = b.width() / 2;
  // Both pickers kept on the screen: on a narrow one the day's columns
  // give the hour's the room it needs.
  const double hour_x = std::min(mid + 100, b.width() - kHourPickerWidth);
  const double date_x = std::max(0.0, mid - 190);
  datePicker_ = std::make_shared<DatePicker>(
      Rect(date_x, kBarHeight, std::min(300.0, hour_x - date_x), kPickerHeight));
  datePicker_->SetMode(DatePickerMode::kDate);
  datePicker_->SetDate(now);
  datePicker_->SetOutletName("datePicker");
  datePicker_->AddTarget(this, ControlEvent::kValueChanged, [this] { DateChanged(); });
  root.AddSubview(datePicker_);

  hourPicker_ = std::make_shared<PickerView>(Rect(hour_x, kBarHeight, kHourPickerWidth, kPickerHeight));
  hourPicker_->SetDataSource(this);
  hourPicker_->SetDelegate(this);
  hourPicker_->SetShowsSelectionIndicator(true);
  hourPicker_->SetOutletName("hourPicker");
  root.AddSubview(hourPicker_);
  hourPicker_->ReloadAllComponents();
  hourPicker_->SelectRow(HourRow_, 0);

  // Screens under 500 points wide get the smaller button.
  const bool narrow = Screen::Main().bounds().width() < 500;
  const Size size = narrow ? Size{280, 42} : Size{495, 74};
  searchButton_ = std::make_shared<Button>(Rect({0, 0}, size));
  searchButton_->SetCenter({b.width() / 2, b.height() * 0.7});
  searchButton_->SetTitle(Localized("loc_Search"));
  searchButton_->SetTitleColor(Color::Black());
  searchButton_->SetTitleColor(Color::White(), ControlStates::kHighlighted);
  searchButton_->SetBackgroundImage(ui::Image::Named("search_bar"));
  searchButton_->SetBackgroundImage(ui::Image::Named("search_bar_click"), ControlStates::kHighlighted);
  searchButton_->SetOutletName("searchButton");
  searchButton_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { SearchBtnClick(); });
  root.AddSubview(searchButton_);
}

std::string QVTCloudNewsController::TitleForRow(PickerView& /*picker*/, int row, int /*component*/) {
  // Rows outside the list get an empty title.
  return row >= 0 && static_cast<size_t>(row) < HourArray_.size() ? HourArray_[static_cast<size_t>(row)] : "";
}

void QVTCloudNewsController::DidSelectRow(PickerView& /*picker*/, int row, int /*component*/) {
  // Rows outside 0..23 are ignored, so `HourRow_` always stays a valid hour for WVRSearchWindow.
  if (row >= 0 && row < 24) HourRow_ = row;
}

// The picked instant is read in the local zone as YYYYMMDD.
void QVTCloudNewsController::DateChanged() { Date_ = DateNumber(LocalFields(datePicker_->date())); }

void QVTCloudNewsController::SearchBtnClick() {
  const auto window = WVRSearchWindow(Date_, HourRow_);
  NavigationController* nav = navigation_controller();
  // An impossible or out-of-range day, or a missing navigation controller or router, leaves the
  // tap without effect.
  if (!window || !nav || !router_) return;
  ScreenArgs args;
  args.index = deviceId_;
  args.device_type = device_type_;
  args.start_time = window->first;
  args.end_time = window->second;
  nav->PushViewController(router_->Make(ScreenRole::kWVRRecordPlayer, args), true);
}

void QVTCloudNewsController::ShowWarn() {
  // Only a disconnected device gets the warning. Each call adds a label of its own.
  if (!Device_ || Device_->Status() != kStatusDisconnected) return;
  const Font font = Font::BoldSystem(22);
  const std::string text = Localized("loc_Device") + " " + Localized("loc_DeviceStatusDisconnect");
  const double screen_width = view()->bounds().width();
  // The width is the text plus 10 points, capped at the screen width.
  const double width = std::min(MeasureText(text, font).width + 10, screen_width);
  auto warn = std::make_shared<Warn>();
  warn->label = std::make_shared<Label>(Rect(0, 0, width, 30));
  Label& label = *warn->label;
  label.SetText(text);
  label.SetFont(font);
  label.SetTextColor(Color::White());
  label.SetBackgroundColor(Color::Black());
  label.SetTextAlignment(TextAlignment::kCenter);
  label.SetNumberOfLines(0);
  label.SetCenter({screen_width / 2, view()->bounds().height() / 2});
  label.SetOutletName("warnLabel");
  view()->AddSubview(warn->label);
  view()->BringSubviewToFront(warn->label.get());
  // `warns_` owns each label's Warn while it fades.
  warns_.push_back(warn);
  // Faded in steps of its own timer (a view animation takes its end value
  // at once), each label on its own.
  std::weak_ptr<Warn> weak = warn;
  // The weak pointer keeps the timer from owning the Warn. With 4 steps the alpha goes 0.75, 0.5
  // and 0.25, and on the fourth tick the label is removed and its Warn erased, which drops the
  // last strong reference.
  warn->fade = ScheduleTimer(kWarnFadeTime / kWarnFadeSteps, true, [this, weak] {
    auto w = weak.lock();
    if (!w) return;
    if (++w->step >= kWarnFadeSteps) {
      w->fade.Invalidate();
      w->label->RemoveFromSuperview();
      std::erase(warns_, w);
      return;
    }
    w->label->SetAlpha(1.0 - static_cast<double>(w->step) / kWarnFadeSteps);
  });
}

// ---------------------------------------------------------------- other types

void QVTCloudNewsController::OpenOtherTypes() {
  if (!Device_) return;
  // Order matters here. The list is loaded and copied, today is stored for SearchDay, the table
  // exists before any RemoteFile callback reloads it, and the delegates are registered and taken
  // before the search starts.
  Device_->GetAllMsg();
  rows_ = Device_->MsgList();
  GetDateWith(0);
  EditArray_.clear();
  CreateManageUI();
  CreateRefreshDate();
  delegates_ = std::make_unique<ScreenDelegates>(NewsLoopOf(services_), Device_);
  delegates_->RemoteFile(this);
  delegates_->Take();
  SearchDay();
  VideoDownload::sharedDownloadManager().setServices(services_);
}

std::string QVTCloudNewsController::GetDateWith(int n) {
  // Stores the day `n` days before now for SearchDay and returns its text for the date label.
  const RecordDay day = DayBefore(WallNow(services_), n);
  YearDate_ = day.year;
  MonthDate_ = day.month;
  DayDate_ = day.day;
  return DayText(day);
}

void QVTCloudNewsController::SearchDay() {
  if (!Device_ || !delegates_) return;
  const RecordDay day{YearDate_, MonthDate_, DayDate_};
  // Searches a single day, with start and end equal.
  SearchCardDays(*Device_, *delegates_, day, day);
}

void QVTCloudNewsController::CreateManageUI() {
  View& root = *view();
  const Rect b = root.bounds();
  const double W = b.width(), H = b.height();
  // This button toggles edit mode through RightBtnClick.
  RightBtn_ = MakeManageButton(W, 20);
  RightBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { RightBtnClick(); });
  if (navBar() && navBar()->top_item()) {
    navBar()->top_item()->SetRightBarButtonItem(std::make_shared<BarButtonItem>(RightBtn_));
  }

  CloudTableView_ = std::make_shared<TableView>(Rect(0, kBarHeight, W, H - kBarHeight));
  SetUpRecordTable(*CloudTableView_, this, this, kRowHeight);
  refresh_ = std::make_shared<RefreshControl>();
  refresh_->AddTarget(this, ControlEvent::kValueChanged, [this] { refreshTableView(); });
  CloudTableView_->SetRefreshControl(refresh_);
  auto press = std::make_shared<LongPressGestureRecognizer>();
  press->AddTarget(this, [this](GestureRecognizer& g) {
    // Only the Began state acts, so one press opens the bubble once.
    if (g.state() == GestureState::kBegan) LongPress(g);
  });
  CloudTableView_->AddGestureRecognizer(press);
  root.AddSubview(CloudTableView_);

  // The delete bar, select-all button and save bubble are built together, with callbacks in that
  // order.
  const RecordEditParts edit = AddRecordEditParts(
      root, {W, H}, kDeleteBarHeight, kSaveBubbleSize, this,
      {[this] { AllSelectBtnClick(); }, [this] { DeleteBtnClick(); }, [this] { SaveBtnClick(); }});
  DeleteView_ = edit.delete_bar;
  AllSelectBtn_ = edit.all_select;
  SaveFileBgView_ = edit.save_bubble;
}

void QVTCloudNewsController::CreateRefreshDate() {
  dateLabel_ = MakeDateLabel({view()->bounds().width() / 2, 80});
  view()->AddSubview(dateLabel_);
}

void QVTCloudNewsController::ReloadRows() {
  // With no device the rows become empty.
  rows_ = Device_ ? Device_->MsgList() : MsgArray{};
  if (CloudTableView_) CloudTableView_->ReloadData();
}

void QVTCloudNewsController::RemoteFile(const std::string& name, int32_t total, int32_t number,
                                        const std::string& startDate, const std::string& endDate, int32_t size,
                                        int32_t channel) {
  // On the main loop, so the list and its sort never race the table.
  if (total == 0 || !Device_) return;
  MsgPtr msg = CardFileMsg(name, startDate, endDate, size, channel);
  // Battery doorbell names tell a remote recording from a card picture and give its SubType.
  if (device_type_ == kDeviceBatteryDoorbell) {
    const CardFileKind kind = DoorbellCardFileKind(name);
    msg->MsgType = kind.MsgType;
    msg->SubType = kind.SubType;
  }
  Device_->AppendToMsgList(std::move(msg));
  // Only after the last file is the list sorted, the selection cleared (it may name rows that
  // moved), and the table reloaded.
  if (number == total) {
    MsgArray list = Device_->MsgList();
    SortCardFilesNewestFirst(list);
    Device_->setMsgList(std::move(list));
    EditArray_.clear();
    ReloadRows();
  }
}

void QVTCloudNewsController::refreshTableView() {
  // `DragCount_` counts the days back and stops at `kMaxDragCount`. Past that, a pull only
  // re-shows the list. Results are appended, so the list keeps every day searched.
  if (DragCount_ < kMaxDragCount) {
    ++DragCount_;
    GetDateWith(DragCount_);
    // The battery devices' cards are not searched back.
    if (!IsBatteryDeviceType(device_type_)) SearchDay();
  }
  // After the delay, DoSomething ends the spinner, reloads the rows and fades in the day's text.
  PerformAfter(kPullEndDelay, [this] { DoSomething(); });
}

void QVTCloudNewsController::DoSomething() {
  if (refresh_) refresh_->EndRefreshing();
  ReloadRows();
  view()->BringSubviewToFront(dateLabel_.get());
  date_fade_.Show(*this, *dateLabel_, GetDateWith(DragCount_), kDateFadeTime, kDateFadeSteps);
}

// ---------------------------------------------------------------- rows

int QVTCloudNewsController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(rows_.size());
}

std::optional<fs::path> QVTCloudNewsController::DownloadedPicture(const QVTMsg& msg) const {
  // The path of the phone's downloaded copy, built from the device's IDs and `picPath`; nullopt
  // with no device or no relative path.
  if (!Device_) return std::nullopt;
  const auto relative = VideoDownload::RelativePath(Device_->ID(), Device_->DeviceID(), msg.picPath, true);
  if (!relative) return std::nullopt;
  return DeviceMediaLayout::FullPath(*relative);
}

std::shared_ptr<TableViewCell> QVTCloudNewsController::CellForRow(TableView& table, IndexPath path) {
  // A row outside the list gets a plain empty cell.
  if (path.row < 0 || static_cast<size_t>(path.row) >= rows_.size()) return std::make_shared<TableViewCell>();
  const QVTMsg& msg = *rows_[static_cast<size_t>(path.row)];
  std::shared_ptr<TableViewCell> cell;
  switch (msg.MsgType) {
    case kMsgAlarm:
      if (auto c = std::dynamic_pointer_cast<QVTCloudEventCell>(table.DequeueReusableCell("EventCell", path))) {
        FillAlarmCell(*c, msg, device_name_);
        AttachTap(*c->CloudEventImage, kPictureTap);
        cell = c;
      }
      break;
    case kMsgSnapshot:
    case kMsgCardPicture:
      if (auto c = std::dynamic_pointer_cast<QVTCloudPictureCell>(table.DequeueReusableCell("PictureCell", path))) {
        if (msg.MsgType == kMsgSnapshot) {
          FillSnapshotCell(*c, msg, device_name_);
        } else {
          // A card picture shows its kind by SubType and the downloaded copy when that file
          // exists; otherwise it shows the "index_noicon" placeholder.
          c->CloudPictureTitleLabel->SetText(
              Localized("loc_Event") + ":" +
              Localized(msg.SubType != 0 ? "loc_MessageRecord" : "loc_DoorbellPirAlarm") + ":" + msg.HappenDate);
          c->CloudPictureDeviceLabel->SetText(RecordField("loc_Device", device_name_) + "(" +
                                              Localized("loc_RemotePicture") + ")");
          const auto file = DownloadedPicture(msg);
          std::error_code error;
          c->CloudPictureImage->SetImage(file && fs::is_regular_file(*file, error) ? ui::Image::FromFile(*file)
                                                                                   : ui::Image::Named("index_noicon"));
          c->CloudPictureImageLabel->SetText(RecordField("loc_Picture"));
        }
        AttachTap(*c->CloudPictureImage, kPictureTap);
        cell = c;
      }
      break;
    default:
      // Local and alarm recordings and every other type, remote recordings among them, use the
      // video row.
      if (auto c = std::dynamic_pointer_cast<QVTCloudVideoCell>(table.DequeueReusableCell("VideoCell", path))) {
        const std::string_view where = msg.MsgType == kMsgLocalRecord   ? "loc_LocalRecord"
                                       : msg.MsgType == kMsgAlarmRecord ? "loc_AlarmVideo"
                                                                        : "loc_RemoteVideo";
        FillVideoCell(*c, msg, device_name_, where);
        AttachTap(*c->CloudVideoImage, kVideoTap);
        cell = c;
      }
      break;
  }
  return ShownRow(std::move(cell), Editing());
}

void QVTCloudNewsController::AttachTap(View& view, int kind) {
  if (kind == kPictureTap) {
    // The tap gets !Editing(). After each edit toggle the delayed reload in RightBtnClick refills
    // the cells with the new state.
    AttachRowTap(view, this, !Editing(), [this](GestureRecognizer& g) { PictureTap(g); });
  } else {
    AttachRowTap(view, this, !Editing(), [this](GestureRecognizer& g) { VideoActionTap(g); });
  }
}

std::optional<size_t> QVTCloudNewsController::RowOfTap(GestureRecognizer& tap) const {
  TableView& table = *CloudTableView_;
  // Maps the tap's point in the table to a row, giving nullopt outside the rows.
  const auto path = table.IndexPathForRowAtPoint(tap.LocationInView(&table));
  if (!path || path->row < 0 || static_cast<size_t>(path->row) >= rows_.size()) return std::nullopt;
  return static_cast<size_t>(path->row);
}

void QVTCloudNewsController::PictureTap(GestureRecognizer& tap) {
  HideSaveBubble();
  const auto row = RowOfTap(tap);
  auto* picture = dynamic_cast<ImageView*>(tap.view());
  if (!row || !picture) return;
  const QVTMsg& msg = *rows_[*row];
  // A card picture not yet on the phone starts a download instead of opening the viewer.
  // DownloadFinish reloads the table so the row shows the picture, and the next tap opens it.
  if (msg.MsgType == kMsgCardPicture) {
    const auto file = DownloadedPicture(msg);
    std::error_code error;
    if (!file || !fs::is_regular_file(*file, error)) {
      DownloadImage(msg);
      return;
    }
  }
  // The viewer gets the tapped picture view, which carries `kRowPictureTag`.
  viewer_.Open(*picture);
}

void QVTCloudNewsController::DownloadImage(const QVTMsg& msg) {
  // The shared manager is set up anew on each call, with type 1 here, and this screen as delegate
  // for DownloadFinish.
  VideoDownload& download = VideoDownload::sharedDownloadManager();
  download.setServices(services_);
  download.setDownloadIndex(deviceId_);
  download.setFileName(msg.picPath);
  download.setTotalSize(msg.RecordSize);
  download.setDownloadType(1);
  download.setdelegate(this);
  download.StartDownload();
}

void QVTCloudNewsController::DownloadFinish() {
  // On the main loop already: the list shows the picture now on the phone.
  if (CloudTableView_) CloudTableView_->ReloadData();
}

void QVTCloudNewsController::VideoActionTap(GestureRecognizer& tap) {
  HideSaveBubble();
  const auto row = RowOfTap(tap);
  NavigationController* nav = navigation_controller();
  if (!row || !nav || !router_) return;
  const QVTMsg& msg = *rows_[*row];
  // The last argument is true for everything except local and alarm recordings.
  OpenRecordPlayer(*nav, *router_, deviceId_, msg, msg.MsgType != kMsgLocalRecord && msg.MsgType != kMsgAlarmRecord);
}

// ---------------------------------------------------------------- edit mode

void QVTCloudNewsController::RightBtnClick() {
  HideSaveBubble();
  // Turning edit mode either way clears the selection and the select-all state.
  const bool on = !Editing();
  RightBtn_->SetSelected(on);
  EditArray_.clear();
  AllSelectBtn_->SetSelected(false);
  CloudTableView_->SetEditing(on, true);
  SlideDeleteBar(*this, *DeleteView_, on, kDeleteBarHeight);
  // The reload waits 300 ms, until the editing animation has run, so the cells are rebuilt with
  // the new tap state.
  PerformAfter(std::chrono::milliseconds(300), [this] { CloudTableView_->ReloadData(); });
}

void QVTCloudNewsController::DidSelectRow(TableView& table, IndexPath path) {
  HideSaveBubble();
  // Outside edit mode a selection is undone at once.
  if (!Editing() || path.row < 0 || static_cast<size_t>(path.row) >= rows_.size()) {
    table.DeselectRow(path, false);
    return;
  }
  const MsgPtr& msg = rows_[static_cast<size_t>(path.row)];
  // A row already picked is not added twice.
  if (std::find(EditArray_.begin(), EditArray_.end(), msg) == EditArray_.end()) EditArray_.push_back(msg);
}

void QVTCloudNewsController::DidDeselectRow(TableView& /*table*/, IndexPath path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= rows_.size()) return;
  std::erase(EditArray_, rows_[static_cast<size_t>(path.row)]);
}

void QVTCloudNewsController::AllSelectBtnClick() {
  // The button toggles even outside edit mode, but rows are selected only in it.
  AllSelectBtn_->SetSelected(!AllSelectBtn_->selected());
  if (!Editing()) return;
  SelectAllRows(*CloudTableView_, rows_, AllSelectBtn_->selected(), EditArray_);
}

void QVTCloudNewsController::DeleteBtnClick() {
  // With nothing picked, no alert is shown.
  if (EditArray_.empty()) return;
  auto alert = std::make_shared<AlertView>("", Localized("loc_ConfirmDelete"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  // Tag 100 marks this alert for ClickedButtonAtIndex, where index 1 is the confirm button and 0
  // is cancel.
  alert->SetTag(100);
  alert->Show();
}

void QVTCloudNewsController::ClickedButtonAtIndex(AlertView& alert, int index) {
  if (alert.tag() == 100 && index == 1) DeleteSelected();
}

void QVTCloudNewsController::DeleteSelected() {
  if (!Device_) return;
  // Works on a copy and removes each picked message by pointer identity. The error_code overloads
  // keep failed removals from throwing.
  MsgArray list = Device_->MsgList();
  for (const MsgPtr& msg : EditArray_) {
    std::error_code error;
    if (msg->MessageID > 0) {
      // A stored message: its row and its file on the phone.
      if (services_.device_manager) services_.device_manager->RemoveMessage(msg->MessageID);
      // A RecordSize of -100 keeps the file on disk.
      if (const auto file = DocumentsFile(msg->picPath); file && msg->RecordSize != -100) fs::remove(*file, error);
    } else if (msg->MsgType == kMsgCardPicture) {
      // A card picture's copy we downloaded; the card keeps its file.
      if (const auto file = DownloadedPicture(*msg)) fs::remove(*file, error);
    }
    std::erase(list, msg);
  }
  // The trimmed list goes back to the device before ReloadRows copies it again.
  Device_->setMsgList(std::move(list));
  EditArray_.clear();
  AllSelectBtn_->SetSelected(false);
  ReloadRows();
}

// ---------------------------------------------------------------- saving

void QVTCloudNewsController::LongPress(GestureRecognizer& press) {
  if (Editing()) return;
  TableView& table = *CloudTableView_;
  const auto path = table.IndexPathForRowAtPoint(press.LocationInView(&table));
  // Negative rows wrap to huge size_t values and are rejected here as well.
  if (!path || static_cast<size_t>(path->row) >= rows_.size()) return;
  // Remote recording rows get no save bubble.
  if (rows_[static_cast<size_t>(path->row)]->MsgType == kMsgRemoteRecord) return;
  // `ClickRow_` keeps the row for SaveBtnClick, and `OFFSET_` places the bubble against the
  // scrolled table.
  ClickRow_ = path->row;
  ShowSaveBubble(*view(), *SaveFileBgView_, table.RectForRow(*path), OFFSET_);
}

void QVTCloudNewsController::HideSaveBubble() {
  if (SaveFileBgView_) SaveFileBgView_->SetHidden(true);
}

void QVTCloudNewsController::DidScroll(ScrollView& scroll_view) {
  // After scrolling the bubble no longer sits over its row, so it is hidden.
  OFFSET_ = scroll_view.content_offset().y;
  HideSaveBubble();
}

bool QVTCloudNewsController::ShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& touch) {
  // Keeps the tap-to-hide recognizer off touches on the bubble.
  return TouchMissesBubble(SaveFileBgView_.get(), touch);
}

void QVTCloudNewsController::SaveBtnClick() {
  HideSaveBubble();
  // The row is checked again because the list may have reloaded since the long press.
  if (ClickRow_ < 0 || static_cast<size_t>(ClickRow_) >= rows_.size()) return;
  const QVTMsg& msg = *rows_[static_cast<size_t>(ClickRow_)];
  // Alarm and snapshot messages pass false, while local and alarm recordings pass true. Every
  // other type is not saved.
  switch (msg.MsgType) {
    case kMsgAlarm:
    case kMsgSnapshot:
      SaveMessageToAlbum(msg.picPath, false);
      break;
    case kMsgLocalRecord:
    case kMsgAlarmRecord:
      SaveMessageToAlbum(msg.picPath, true);
      break;
    default:
      break;
  }
}

}  // namespace qvt
