/*
 * Builds the date sheet as a dimmed view covering the whole screen, with an orange bar and a
 * three-column wheel kept below the screen until bl_show slides them up. The year and month rows
 * are built once. The day rows are rebuilt from the selected year and month whenever the wheel
 * asks for the day column's row count or a date is preselected. Selections are kept as row
 * indexes, and confirming turns them back into row titles for the delegate and the block before
 * the sheet slides away. The constructor runs bl_initData before bl_initSubviews because the
 * wheel's height and the sheet's width come from what bl_initData stores.
 */
#include "app/shell/bl_date_picker_view.h"

#include <algorithm>

#include "app/shell/theme.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/window.h"

namespace qvt {

using namespace qvt::ui;

namespace {
constexpr double kSheetButtonWidth = 60;
constexpr double kLabelWidth = 100;

// Gives no leading zeros, e.g. 2 becomes "2", so IndexOf can find the wheel's own titles.
std::string Decimal(long n) { return std::to_string(n); }  // "%ld"

std::shared_ptr<Button> BarButton(Rect frame, const char* key) {
  auto button = std::make_shared<Button>(ButtonType::kCustom, frame);
  button->SetTitle(Localized(key));
  button->SetTitleColor(Color::White());
  button->title_label().SetFont(Font::System(kFootnoteFontSize));
  return button;
}

// A title not among the rows falls back to row 0 rather than failing.
long IndexOf(const std::vector<std::string>& rows, const std::string& title) {
  const auto it = std::find(rows.begin(), rows.end(), title);
  return it == rows.end() ? 0 : static_cast<long>(it - rows.begin());
}
}  // namespace

BLDatePickerView::BLDatePickerView(const Screen& screen)
    : BLDatePickerView(screen, Rect(0, 0, screen.bounds().width(), kDefaultWheelHeight)) {}

BLDatePickerView::BLDatePickerView(const Screen& screen, Rect frame) : View(frame), screen_(screen) {
  bl_initData(frame);
  bl_initSubviews();
}

// Any month other than 2, 4, 6, 9 and 11 gets 31, including out-of-range values. For February,
// 1900 gives 28 (divisible by 100, not by 400) and 2000 gives 29.
int BLDatePickerView::DaysInMonth(long year, long month) {
  switch (month) {
    case 2:
      return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

void BLDatePickerView::bl_initData(Rect frame) {
  pickViewFrame_ = frame;
  // Only the given frame's height is kept, for the wheel. The sheet itself takes the screen's
  // bounds.
  SetFrame(screen_.bounds());
  SetBackgroundColor(Color::Black().WithAlpha(backGAlpha_));
  yearSelectedRow_ = monthSelectedRow_ = daySelectedRow_ = 0;
  setUpYMDateDic();
}

void BLDatePickerView::setUpYMDateDic() {
  yearArray_.clear();
  for (long y = kFirstYear; y <= kLastYear; ++y) yearArray_.push_back(Decimal(y));
  monthArray_.clear();
  for (long m = 1; m <= 12; ++m) monthArray_.push_back(Decimal(m));
  RebuildDayArray();
}

void BLDatePickerView::RebuildDayArray() {
  // Clamping keeps a stale index on a real month. For example, year row 74 and month row 1 give
  // February 2024 and 29 day rows.
  const long year = kFirstYear + std::clamp<long>(yearSelectedRow_, 0, kLastYear - kFirstYear);
  const long month = 1 + std::clamp<long>(monthSelectedRow_, 0, 11);
  dayArray_.clear();
  for (long d = 1; d <= DaysInMonth(year, month); ++d) dayArray_.push_back(Decimal(d));
}

void BLDatePickerView::bl_initSubviews() {
  const double width = bounds().width();
  topView_ = std::make_shared<View>(Rect(0, 0, width, kBarHeight));
  topView_->SetBackgroundColor(Color::Orange());
  cancelButton_ = BarButton({0, 0, kSheetButtonWidth, kBarHeight}, "loc_Cancel");
  cancelButton_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { cancelButtonClicked(); });
  sureButton_ = BarButton({width - kSheetButtonWidth, 0, kSheetButtonWidth, kBarHeight}, "loc_Determine");
  sureButton_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { sureButtonClicked(); });
  chooseDateLabel_ = std::make_shared<Label>(Rect((width - kLabelWidth) / 2, 0, kLabelWidth, kBarHeight));
  chooseDateLabel_->SetTextColor(Color::White());
  chooseDateLabel_->SetFont(Font::System(kFootnoteFontSize));
  chooseDateLabel_->SetTextAlignment(TextAlignment::kCenter);
  topView_->AddSubview(cancelButton_);
  topView_->AddSubview(sureButton_);
  topView_->AddSubview(chooseDateLabel_);

  pickView_ = std::make_shared<PickerView>(Rect(0, 0, width, pickViewFrame_.height()));
  pickView_->SetBackgroundColor(WheelGrey());
  pickView_->SetDataSource(this);
  pickView_->SetDelegate(this);
  AddSubview(topView_);
  AddSubview(pickView_);
  // Parks the bar and wheel below the screen so that bl_show has somewhere to slide them from.
  PlaceParts(false);
}

void BLDatePickerView::PlaceParts(bool shown) {
  const double height = screen_.bounds().height();
  const double wheel = pickViewFrame_.height();
  // With a screen 667 high and a 150 wheel, the shown bar sits at 479 and the wheel at 517.
  // Hidden, the bar sits at 667 and the wheel at 705.
  const double bar_y = shown ? height - kBarHeight - wheel : height;
  Rect bar = topView_->frame();
  bar.origin.y = bar_y;
  topView_->SetFrame(bar);
  Rect picker = pickView_->frame();
  picker.origin.y = bar_y + kBarHeight;
  pickView_->SetFrame(picker);
}

void BLDatePickerView::bl_setUpDefaultDateWithYear(long year, long month, long day) {
  // The wheel has no rows outside its range: such a date is brought into it.
  year = std::clamp(year, kFirstYear, kLastYear);
  month = std::clamp(month, 1L, 12L);
  // For example, (2060, 2, 30) becomes 2050, 2, 28, since 2050 is not a leap year.
  day = std::clamp(day, 1L, static_cast<long>(DaysInMonth(year, month)));
  yearSelectedRow_ = IndexOf(yearArray_, Decimal(year));
  monthSelectedRow_ = IndexOf(monthArray_, Decimal(month));
  // This must run after the month row is set and before the day lookup, or the day would be
  // searched in the previous month's list.
  RebuildDayArray();
  daySelectedRow_ = IndexOf(dayArray_, Decimal(day));
  pickView_->ReloadAllComponents();
  // Components 0, 1 and 2 are year, month and day.
  pickView_->SelectRow(static_cast<int>(yearSelectedRow_), 0, false);
  pickView_->SelectRow(static_cast<int>(monthSelectedRow_), 1, false);
  pickView_->SelectRow(static_cast<int>(daySelectedRow_), 2, false);
}

void BLDatePickerView::bl_show() {
  Window* window = Application::Shared().key_window();
  if (!window) return;
  // shared_from_this needs the sheet to be already owned by a shared_ptr.
  window->AddSubview(shared_from_this());
  Animate(kSlideTime, [this] { PlaceParts(true); });
}

void BLDatePickerView::bl_dismiss() {
  Animate(
      kSlideTime, [this] { PlaceParts(false); },
      [this](bool) {
        // The window may hold the last reference.
        ReleaseLater(shared_from_this());
        RemoveFromSuperview();
      });
}

void BLDatePickerView::cancelButtonClicked() {
  if (BLDatePickerViewDelegate* d = pickViewDelegate_.get()) d->bl_cancelButtonClicked();
  bl_dismiss();
}

void BLDatePickerView::sureButtonClicked() {
  // A row outside its list yields an empty title instead of an out-of-range read.
  auto title = [](const std::vector<std::string>& rows, long row) {
    return row >= 0 && row < static_cast<long>(rows.size()) ? rows[static_cast<size_t>(row)] : std::string();
  };
  selectedYearTitle_ = title(yearArray_, yearSelectedRow_);
  selectedMonthTitle_ = title(monthArray_, monthSelectedRow_);
  selectedDayTitle_ = title(dayArray_, daySelectedRow_);
  if (BLDatePickerViewDelegate* d = pickViewDelegate_.get()) {
    d->bl_selectedDateResultWithYear(selectedYearTitle_, selectedMonthTitle_, selectedDayTitle_);
  }
  // The block runs after the delegate, with the same three titles.
  if (sureButtonClickBlcok_) sureButtonClickBlcok_(selectedYearTitle_, selectedMonthTitle_, selectedDayTitle_);
  bl_dismiss();
}

void BLDatePickerView::setPickViewBackgroundColor(const Color& color) { pickView_->SetBackgroundColor(color); }

void BLDatePickerView::setTopViewBackgroundColor(const Color& color) { topView_->SetBackgroundColor(color); }

void BLDatePickerView::setCancelButtonColor(const Color& color) { cancelButton_->SetTitleColor(color); }

void BLDatePickerView::setSureButtonColor(const Color& color) { sureButton_->SetTitleColor(color); }

void BLDatePickerView::setBackGAlpha(double alpha) {
  backGAlpha_ = alpha;
  // The value is stored as well as applied, so backGAlpha() reports what is shown.
  SetBackgroundColor(Color::Black().WithAlpha(alpha));
}

// ---------------------------------------------------------------- the wheel

int BLDatePickerView::NumberOfComponents(PickerView& /*picker*/) { return 3; }

int BLDatePickerView::NumberOfRows(PickerView& /*picker*/, int component) {
  switch (component) {
    case 0:
      return static_cast<int>(yearArray_.size());
    case 1:
      return static_cast<int>(monthArray_.size());
    case 2:
      // Days are rebuilt on every ask, so after a reload the column matches the chosen month's
      // length.
      RebuildDayArray();
      return static_cast<int>(dayArray_.size());
    default:
      return 0;
  }
}

std::string BLDatePickerView::TitleForRow(PickerView& /*picker*/, int row, int component) {
  // Any component other than 0 or 1 reads the day list.
  const std::vector<std::string>* rows = component == 0 ? &yearArray_ : component == 1 ? &monthArray_ : &dayArray_;
  return row >= 0 && row < static_cast<int>(rows->size()) ? (*rows)[static_cast<size_t>(row)] : std::string();
}

std::optional<Font> BLDatePickerView::TitleFontForRow(PickerView& /*picker*/, int /*row*/, int /*component*/) {
  return titleFont_.value_or(Font::System(kSmallFontSize));
}

double BLDatePickerView::WidthForComponent(PickerView& /*picker*/, int /*component*/) {
  return bounds().width() / 3;
}

void BLDatePickerView::DidSelectRow(PickerView& picker, int row, int component) {
  switch (component) {
    case 0:
      yearSelectedRow_ = row;
      // A new year resets month and day, so the wheel shows January 1 of that year.
      monthSelectedRow_ = 0;
      daySelectedRow_ = 0;
      picker.SelectRow(0, 1, false);
      picker.SelectRow(0, 2, false);
      break;
    case 1:
      monthSelectedRow_ = row;
      daySelectedRow_ = 0;
      picker.SelectRow(0, 2, false);
      break;
    case 2:
      daySelectedRow_ = row;
      break;
    default:
      return;
  }
  // Reloading re-asks the row counts, which rebuilds the day list for the new month.
  picker.ReloadAllComponents();
}

}  // namespace qvt
