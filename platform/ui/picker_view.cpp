/*
 * Implements the picker wheel's bookkeeping and touch handling, and the date picker built on one.
 * PickerView keeps a cache of row counts and selections per component. Sync fills the cache lazily
 * from the data source, ReloadAllComponents and ReloadComponent refresh it, and every public query
 * calls Sync first. A touch chooses a column when it begins and turns that column's wheel when it
 * ends, telling the delegate through UserSelectedRow. DatePicker serves as both data source and
 * delegate of its inner picker. ShowDate maps date_, or countdown_ in countdown mode, to calendar
 * fields and then to rows. DidSelectRow maps a turned row back to a clamped value and sends value
 * changed.
 */
#include "platform/ui/picker_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qvt::ui {

// ---------------------------------------------------------------- PickerView

PickerView::PickerView(Rect frame) : View(frame.IsEmpty() ? Rect(frame.origin, {320, kHeight}) : frame) {}

// Only marks the cache stale. Nothing is asked of the source until a later query runs Sync.
void PickerView::SetDataSource(PickerViewDataSource* d) {
  data_source_ = d;
  synced_ = false;
}

// Runs once each time the cache goes stale. rows_ is reset to zeros while selected_ is only
// resized, so earlier selections survive a reload and ReloadComponent then clamps them. New
// components start at row 0. With no source, or a negative component count, there are no
// components.
void PickerView::Sync() {
  if (synced_) return;
  // Set before the source is asked, so a source that calls back into a count query during the
  // reload returns at once instead of recursing into Sync.
  synced_ = true;
  PickerViewDataSource* ds = data_source_.get();
  const int n = ds ? std::max(0, ds->NumberOfComponents(*this)) : 0;
  rows_.assign(static_cast<size_t>(n), 0);
  selected_.resize(static_cast<size_t>(n), 0);
  for (int c = 0; c < n; ++c) ReloadComponent(c);
}

int PickerView::NumberOfComponents() {
  Sync();
  return static_cast<int>(rows_.size());
}

int PickerView::NumberOfRows(int component) {
  Sync();
  // An out-of-range component reports 0 rows rather than indexing past the cache.
  return component >= 0 && component < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(component)] : 0;
}

void PickerView::ReloadAllComponents() {
  // Clearing synced_ forces a full reread; calling Sync alone would return at once.
  synced_ = false;
  Sync();
}

// Works only on components Sync already knows about, and ignores other indices. The old selection
// is clamped into the new count: row 7 with a new count of 5 becomes 4. A count of 0 stores -1,
// which SelectedRow then reports.
void PickerView::ReloadComponent(int component) {
  if (component < 0 || component >= static_cast<int>(rows_.size())) return;
  PickerViewDataSource* ds = data_source_.get();
  const auto c = static_cast<size_t>(component);
  rows_[c] = ds ? std::max(0, ds->NumberOfRows(*this, component)) : 0;
  selected_[c] = rows_[c] == 0 ? -1 : std::clamp(selected_[c], 0, rows_[c] - 1);
}

void PickerView::SelectRow(int row, int component, bool /*animated*/) {
  // NumberOfRows syncs and returns 0 for an invalid component, so the early return also guards the
  // index below. The row is clamped, the delegate is not called, and animated is ignored.
  const int rows = NumberOfRows(component);
  if (rows == 0) return;
  selected_[static_cast<size_t>(component)] = std::clamp(row, 0, rows - 1);
}

int PickerView::SelectedRow(int component) {
  Sync();
  // -1 for an unknown component, the same value stored for an empty one.
  return component >= 0 && component < static_cast<int>(selected_.size()) ? selected_[static_cast<size_t>(component)]
                                                                          : -1;
}

std::string PickerView::TitleForRow(int row, int component) {
  PickerViewDelegate* d = delegate_.get();
  // Titles come from the delegate, not the data source. With no delegate, or a row outside the
  // component, the title is empty.
  return d && row >= 0 && row < NumberOfRows(component) ? d->TitleForRow(*this, row, component) : std::string();
}

std::optional<Font> PickerView::TitleFontForRow(int row, int component) {
  PickerViewDelegate* d = delegate_.get();
  return d && row >= 0 && row < NumberOfRows(component) ? d->TitleFontForRow(*this, row, component) : std::nullopt;
}

// Lays the columns out left to right, each at full height. Delegate widths of zero or more are
// fixed. Negative widths share equally whatever width the fixed ones leave, never less than zero.
// For example, bounds 320 wide with widths {100, -1, -1} give share = 220/2 = 110, so component 2
// starts at x = 210 and is 110 wide. Fixed widths are not shrunk when they exceed the bounds.
Rect PickerView::RectForComponent(int component) {
  const int n = NumberOfComponents();
  if (component < 0 || component >= n) return {};
  PickerViewDelegate* d = delegate_.get();
  std::vector<double> widths(static_cast<size_t>(n), -1);
  double fixed = 0;
  int flexible = 0;
  for (int c = 0; c < n; ++c) {
    widths[static_cast<size_t>(c)] = d ? d->WidthForComponent(*this, c) : -1;
    if (widths[static_cast<size_t>(c)] < 0) {
      ++flexible;
    } else {
      fixed += widths[static_cast<size_t>(c)];
    }
  }
  const double share = flexible ? std::max(0.0, bounds().width() - fixed) / flexible : 0;
  double x = 0;
  for (int c = 0; c < component; ++c) x += widths[static_cast<size_t>(c)] < 0 ? share : widths[static_cast<size_t>(c)];
  const double w = widths[static_cast<size_t>(component)] < 0 ? share : widths[static_cast<size_t>(component)];
  return {x, 0, w, bounds().height()};
}

double PickerView::RowHeight(int component) {
  PickerViewDelegate* d = delegate_.get();
  const double h = d ? d->RowHeightForComponent(*this, component) : -1;
  // A delegate height of zero or less falls back to kRowHeight.
  return h > 0 ? h : kRowHeight;
}

// Returns the first column containing the point, or -1 when no column does.
int PickerView::ComponentAt(Point p) {
  for (int c = 0; c < NumberOfComponents(); ++c) {
    if (RectForComponent(c).Contains(p)) return c;
  }
  return -1;
}

void PickerView::TouchesBegan(const Touches& touches) {
  // Only one finger is tracked; while touch_id_ is set, other touches are ignored. The component
  // is fixed at touch start, so a drag that wanders into another column still turns the first one.
  if (touches.empty() || touch_id_ >= 0) return;
  touch_id_ = touches.front()->id;
  touch_start_ = touches.front()->LocationIn(this);
  touch_component_ = ComponentAt(touch_start_);
}

// Turns the finger's movement into a row. With h = 32 and a view 216 high (MidY 108), a tap at y =
// 180 is 72 below the middle, and lround(72/32) = 2 moves two rows on. A drag of dy = -70 gives
// lround(-70/32) = -2, so current - (-2) also moves two rows on: dragging up brings later rows to
// the middle.
void PickerView::TouchesEnded(const Touches& touches) {
  for (const Touch* t : touches) {
    if (t->id != touch_id_) continue;
    // Cleared before any early return, so the next touch can start even when nothing changes.
    touch_id_ = -1;
    const int c = touch_component_;
    const int current = SelectedRow(c);
    // A touch that began outside every column, or on a column with no rows, turns nothing.
    if (c < 0 || current < 0) return;
    const Point end = t->LocationIn(this);
    const double h = RowHeight(c);
    const double dy = end.y - touch_start_.y;
    // A tap turns to the row tapped; a drag turns the wheel with the finger.
    const int target = std::abs(dy) < 5 ? current + static_cast<int>(std::lround((end.y - bounds().MidY()) / h))
                                         : current - static_cast<int>(std::lround(dy / h));
    // The count is at least 1 here, because current is not -1.
    const int row = std::clamp(target, 0, NumberOfRows(c) - 1);
    // Landing on the current row is not a change, so the delegate is not called.
    if (row == current) return;
    selected_[static_cast<size_t>(c)] = row;
    // Holds a strong reference while the delegate runs, so a delegate that drops the picker's last
    // owner does not destroy it during this loop.
    auto keep = weak_from_this().lock();
    UserSelectedRow(row, c);
  }
}

// Any cancellation drops the tracked finger and leaves the selection as it was.
void PickerView::TouchesCancelled(const Touches& /*touches*/) { touch_id_ = -1; }

void PickerView::UserSelectedRow(int row, int component) {
  if (PickerViewDelegate* d = delegate_.get()) d->DidSelectRow(*this, row, component);
}

std::string PickerView::DisplayText() const {
  // Const only on the outside: reading counts may run Sync, which fills the cache. An empty
  // component adds the empty title of row -1.
  auto* self = const_cast<PickerView*>(this);
  std::string out;
  for (int c = 0; c < self->NumberOfComponents(); ++c) {
    if (c > 0) out += " | ";
    out += self->TitleForRow(self->SelectedRow(c), c);
  }
  return out;
}

void PickerView::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  auto* self = const_cast<PickerView*>(this);
  std::string rows;
  for (int c = 0; c < self->NumberOfComponents(); ++c) {
    // Builds, for example, rows=3/12,0/31: each component's selected row over its count.
    rows += (c ? "," : "") + std::to_string(self->SelectedRow(c)) + "/" + std::to_string(self->NumberOfRows(c));
  }
  out.push_back("rows=" + rows);
}

// ---------------------------------------------------------------- DatePicker

namespace {

// Uses chrono's last day of the month, so February follows leap years: (2024, 2) gives 29 and
// (2023, 2) gives 28.
int DaysInMonth(int year, int month) {
  const std::chrono::year_month_day_last last{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                                              std::chrono::last};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

}  // namespace

DatePicker::DatePicker(Rect frame)
    : Control(frame.IsEmpty() ? Rect(frame.origin, {320, PickerView::kHeight}) : frame),
      picker_(std::make_shared<PickerView>(bounds())),
      date_(std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now())) {
  picker_->SetInternal(true);
  picker_->SetDataSource(this);
  picker_->SetDelegate(this);
  AddSubview(picker_);
  ShowDate();
}

void DatePicker::LayoutSubviews() { picker_->SetFrame(bounds()); }

// Time and countdown share the hour and minute columns; date-and-time falls through to all five.
std::vector<DatePicker::Column> DatePicker::Columns() const {
  switch (mode_) {
    case DatePickerMode::kDate:
      return {Column::kYear, Column::kMonth, Column::kDay};
    case DatePickerMode::kTime:
    case DatePickerMode::kCountDownTimer:
      return {Column::kHour, Column::kMinute};
    case DatePickerMode::kDateAndTime:
      break;
  }
  return {Column::kYear, Column::kMonth, Column::kDay, Column::kHour, Column::kMinute};
}

std::chrono::seconds DatePicker::OffsetAt(TimePoint t) const {
  // A set offset applies at every instant. Otherwise localtime_r's tm_gmtoff gives the machine
  // zone's offset at t, which changes across daylight-saving transitions.
  if (zone_offset_) return *zone_offset_;
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return std::chrono::seconds(tm.tm_gmtoff);
}

DatePicker::Fields DatePicker::FieldsOf(TimePoint t) const {
  using namespace std::chrono;
  // Shifts the instant by the offset, then splits it into a civil day and minutes since midnight.
  // For example, 23:30 UTC with +3600 s is 00:30 on the next day, so hour 0 and minute 30. Seconds
  // are dropped.
  const auto local = floor<seconds>(t) + OffsetAt(t);
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const auto rest = duration_cast<minutes>(local - day);
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(rest.count() / 60),
          static_cast<int>(rest.count() % 60)};
}

DatePicker::TimePoint DatePicker::FromFields(const Fields& f) const {
  using namespace std::chrono;
  // Treats the fields as if they were UTC. The offset is looked up first at that value, then at
  // the instant the first guess names, because near a zone change the two offsets can differ. With
  // a fixed +7200 s offset, 10:00 local gives the guess 08:00 UTC and the result 08:00 UTC.
  const sys_days day{year{f.year} / month{static_cast<unsigned>(f.month)} / std::chrono::day{static_cast<unsigned>(f.day)}};
  const TimePoint local = day + hours{f.hour} + minutes{f.minute};
  // The zone's offset at the wanted moment, found in two steps.
  const TimePoint guess = local - OffsetAt(local);
  return local - OffsetAt(guess);
}

// Without limits, the year wheel runs from 1970 to 2099. A minimum or maximum makes it start or
// end at that limit's local year.
int DatePicker::FirstYear() const { return minimum_ ? FieldsOf(*minimum_).year : 1970; }
int DatePicker::LastYear() const { return maximum_ ? FieldsOf(*maximum_).year : 2099; }

void DatePicker::SetMode(DatePickerMode mode) {
  // The mode decides the columns, so ShowDate reloads them.
  mode_ = mode;
  ShowDate();
}

void DatePicker::SetDate(TimePoint date, bool /*animated*/) {
  // Clamped against the minimum first, then the maximum.
  if (minimum_ && date < *minimum_) date = *minimum_;
  if (maximum_ && date > *maximum_) date = *maximum_;
  date_ = date;
  ShowDate();
}

void DatePicker::SetMinimumDate(std::optional<TimePoint> d) {
  minimum_ = d;
  // Goes through SetDate so the current date is clamped to the new limit and the wheels are
  // refreshed; the year span depends on the limits.
  SetDate(date_);
}

void DatePicker::SetMaximumDate(std::optional<TimePoint> d) {
  maximum_ = d;
  SetDate(date_);
}

void DatePicker::SetMinuteInterval(int minutes) {
  // Values outside 1..30, or that do not divide 60, are ignored. For example, 7 is refused, while
  // 15 gives four minute rows: 00, 15, 30, 45.
  if (minutes < 1 || minutes > 30 || 60 % minutes != 0) return;
  minute_interval_ = minutes;
  ShowDate();
}

void DatePicker::SetTimeZoneOffset(std::optional<std::chrono::seconds> offset) {
  // The same instant shows different fields in another zone, so the wheels are refreshed.
  zone_offset_ = offset;
  ShowDate();
}

void DatePicker::SetCountdownDuration(std::chrono::seconds d) {
  // Floored to whole minutes and clamped to 0..23:59, the range the two wheels can show. For
  // example, 90 s becomes 1 minute.
  countdown_ = std::clamp(std::chrono::floor<std::chrono::minutes>(d), std::chrono::minutes(0),
                          std::chrono::minutes(23 * 60 + 59));
  ShowDate();
}

void DatePicker::ShowDate() {
  // The reload comes first because the day count depends on the month and the year span on the
  // limits. In countdown mode, hour and minute come from countdown_. Minutes are divided by the
  // interval, rounding down: 07:37 with a 15-minute interval selects row 2, titled 30. SelectRow
  // clamps, so a year before FirstYear selects row 0.
  picker_->ReloadAllComponents();
  const Fields f = fields();
  const std::vector<Column> columns = Columns();
  const bool countdown = mode_ == DatePickerMode::kCountDownTimer;
  const auto total = std::chrono::duration_cast<std::chrono::minutes>(countdown_).count();
  for (size_t c = 0; c < columns.size(); ++c) {
    int row = 0;
    switch (columns[c]) {
      case Column::kYear:
        row = f.year - FirstYear();
        break;
      case Column::kMonth:
        row = f.month - 1;
        break;
      case Column::kDay:
        row = f.day - 1;
        break;
      case Column::kHour:
        row = countdown ? static_cast<int>(total / 60) : f.hour;
        break;
      case Column::kMinute:
        row = (countdown ? static_cast<int>(total % 60) : f.minute) / minute_interval_;
        break;
    }
    picker_->SelectRow(row, static_cast<int>(c));
  }
}

int DatePicker::NumberOfComponents(PickerView& /*picker*/) { return static_cast<int>(Columns().size()); }

// The day count follows the month of the current date, and ShowDate's reload picks up a new month.
// The year count is never negative.
int DatePicker::NumberOfRows(PickerView& /*picker*/, int component) {
  const std::vector<Column> columns = Columns();
  if (component < 0 || component >= static_cast<int>(columns.size())) return 0;
  switch (columns[static_cast<size_t>(component)]) {
    case Column::kYear:
      return std::max(0, LastYear() - FirstYear() + 1);
    case Column::kMonth:
      return 12;
    case Column::kDay: {
      const Fields f = fields();
      return DaysInMonth(f.year, f.month);
    }
    case Column::kHour:
      return 24;
    case Column::kMinute:
      return 60 / minute_interval_;
  }
  return 0;
}

// Titles follow the same row mapping as ShowDate and DidSelectRow. Year rows count from FirstYear,
// month and day rows from 1, and hour rows from 0. Minute rows go in steps of the interval with
// two digits: row 3 at interval 5 reads 15.
std::string DatePicker::TitleForRow(PickerView& /*picker*/, int row, int component) {
  const std::vector<Column> columns = Columns();
  if (component < 0 || component >= static_cast<int>(columns.size())) return {};
  char text[16];
  switch (columns[static_cast<size_t>(component)]) {
    case Column::kYear:
      std::snprintf(text, sizeof text, "%d", FirstYear() + row);
      break;
    case Column::kMonth:
    case Column::kDay:
      std::snprintf(text, sizeof text, "%d", row + 1);
      break;
    case Column::kHour:
      std::snprintf(text, sizeof text, "%d", row);
      break;
    case Column::kMinute:
      std::snprintf(text, sizeof text, "%02d", row * minute_interval_);
      break;
  }
  return text;
}

// Reached only from the user's turns. Countdown mode replaces the hour or minute part of
// countdown_. The date modes replace one field, pull the day into the new month, convert back to
// an instant and clamp it to the limits. In both cases the wheels are redrawn and value changed is
// sent.
void DatePicker::DidSelectRow(PickerView& /*picker*/, int row, int component) {
  const std::vector<Column> columns = Columns();
  if (component < 0 || component >= static_cast<int>(columns.size())) return;
  const Column column = columns[static_cast<size_t>(component)];
  if (mode_ == DatePickerMode::kCountDownTimer) {
    auto total = std::chrono::duration_cast<std::chrono::minutes>(countdown_).count();
    // For example, 1:45 (105 min) with the minute column turned to row 2 at interval 15 gives 60 +
    // 30 = 90 minutes. Turning the hour to row 0 keeps 45 minutes.
    total = column == Column::kHour ? row * 60 + total % 60 : total / 60 * 60 + row * minute_interval_;
    // A turn never leaves the countdown below one minute, so turning to 0:00 stores 0:01.
    countdown_ = std::chrono::minutes(std::max<int64_t>(1, total));
  } else {
    Fields f = fields();
    switch (column) {
      case Column::kYear:
        f.year = FirstYear() + row;
        break;
      case Column::kMonth:
        f.month = row + 1;
        break;
      case Column::kDay:
        f.day = row + 1;
        break;
      case Column::kHour:
        f.hour = row;
        break;
      case Column::kMinute:
        f.minute = row * minute_interval_;
        break;
    }
    // Keeps the day valid after a month or year change: 31 March turned to February 2023 becomes
    // 28 February.
    f.day = std::min(f.day, DaysInMonth(f.year, f.month));
    TimePoint t = FromFields(f);
    if (minimum_ && t < *minimum_) t = *minimum_;
    // Out of range, the date becomes the limit's exact instant, which ShowDate then displays.
    if (maximum_ && t > *maximum_) t = *maximum_;
    date_ = t;
  }
  ShowDate();
  SendActionsForControlEvents(ControlEvent::kValueChanged);
}

// Prints the fields of date_, except in countdown mode, which prints countdown_ with no leading
// zero on the hour: 90 minutes prints 1:30.
std::string DatePicker::DisplayText() const {
  const Fields f = fields();
  char text[40];
  switch (mode_) {
    case DatePickerMode::kDate:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
      break;
    case DatePickerMode::kTime:
      std::snprintf(text, sizeof text, "%02d:%02d", f.hour, f.minute);
      break;
    case DatePickerMode::kDateAndTime:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", f.year, f.month, f.day, f.hour, f.minute);
      break;
    case DatePickerMode::kCountDownTimer: {
      const auto total = std::chrono::duration_cast<std::chrono::minutes>(countdown_).count();
      std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
      break;
    }
  }
  return text;
}

}  // namespace qvt::ui
