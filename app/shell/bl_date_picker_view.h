// The date sheet: it slides up from the bottom of the screen with a
// year / month / day wheel (1950 to 2050) under a bar with a cancel and a
// confirm button, and hands the chosen date to its delegate (and block) as
// three texts without leading zeros. Turning the year or the month sends
// the finer columns back to their first row; the day column always has the
// length of the chosen month. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/view.h"

namespace qvt {

class BLDatePickerViewDelegate {
 public:
  virtual ~BLDatePickerViewDelegate() = default;
  // The confirm button: "2024", "2", "29".
  virtual void bl_selectedDateResultWithYear(const std::string& /*year*/, const std::string& /*month*/,
                                             const std::string& /*day*/) {}
  virtual void bl_cancelButtonClicked() {}
};

class BLDatePickerView : public ui::View, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
 public:
  using SureBlock = std::function<void(const std::string& year, const std::string& month, const std::string& day)>;

  static constexpr long kFirstYear = 1950;
  static constexpr long kLastYear = 2050;
  static constexpr double kBarHeight = 38;
  static constexpr double kDefaultWheelHeight = 150;
  static constexpr Duration kSlideTime = std::chrono::milliseconds(300);

  // A wheel as wide as `screen` and 150 high.
  explicit BLDatePickerView(const ui::Screen& screen);
  // `frame`'s height is the wheel's; the sheet itself covers the screen.
  BLDatePickerView(const ui::Screen& screen, ui::Rect frame);

  // The days of a month: February has 29 in years divisible by 400, or by 4
  // and not by 100.
  static int DaysInMonth(long year, long month);

  // Preselects a date, without animation. A date outside the wheel is
  // brought into it: the year into 1950 to 2050, the month into 1 to 12,
  // then the day into that month.
  void bl_setUpDefaultDateWithYear(long year, long month, long day);
  // Onto the key window (nothing without one), bar and wheel sliding up in
  // 0.3 s.
  void bl_show();
  // Slides down in 0.3 s, then leaves its window.
  void bl_dismiss();

  // ---- Properties
  void setPickViewDelegate(BLDatePickerViewDelegate* delegate) { pickViewDelegate_ = delegate; }
  void setSureButtonClickBlcok(SureBlock block) { sureButtonClickBlcok_ = std::move(block); }
  // For rows drawn from now on; none: the 14-point system font.
  const std::optional<ui::Font>& titleFont() const { return titleFont_; }
  void setTitleFont(std::optional<ui::Font> font) { titleFont_ = std::move(font); }
  void setPickViewBackgroundColor(const ui::Color& color);
  void setTopViewBackgroundColor(const ui::Color& color);
  void setCancelButtonColor(const ui::Color& color);
  void setSureButtonColor(const ui::Color& color);
  // The dimming of what lies behind (0.3).
  void setBackGAlpha(double alpha);
  double backGAlpha() const { return backGAlpha_; }

  // ---- Parts
  ui::PickerView& pickView() const { return *pickView_; }
  ui::View& topView() const { return *topView_; }
  ui::Button& cancelButton() const { return *cancelButton_; }
  ui::Button& sureButton() const { return *sureButton_; }
  ui::Label& chooseDateLabel() const { return *chooseDateLabel_; }

  // ---- State
  long yearSelectedRow() const { return yearSelectedRow_; }
  long monthSelectedRow() const { return monthSelectedRow_; }
  long daySelectedRow() const { return daySelectedRow_; }
  const std::vector<std::string>& dayArray() const { return dayArray_; }
  const ui::Rect& pickViewFrame() const { return pickViewFrame_; }
  // The titles taken by the last confirm.
  const std::string& selectedYearTitle() const { return selectedYearTitle_; }
  const std::string& selectedMonthTitle() const { return selectedMonthTitle_; }
  const std::string& selectedDayTitle() const { return selectedDayTitle_; }

 private:
  void bl_initData(ui::Rect frame);
  void bl_initSubviews();
  void setUpYMDateDic();
  void RebuildDayArray();
  // Where bar and wheel rest: shown or below the screen.
  void PlaceParts(bool shown);
  void cancelButtonClicked();
  void sureButtonClicked();

  // Wheel data source and delegate.
  int NumberOfComponents(ui::PickerView& picker) override;
  int NumberOfRows(ui::PickerView& picker, int component) override;
  std::string TitleForRow(ui::PickerView& picker, int row, int component) override;
  std::optional<ui::Font> TitleFontForRow(ui::PickerView& picker, int row, int component) override;
  double WidthForComponent(ui::PickerView& picker, int component) override;
  void DidSelectRow(ui::PickerView& picker, int row, int component) override;

  long yearSelectedRow_ = 0;
  long monthSelectedRow_ = 0;
  long daySelectedRow_ = 0;
  std::string selectedYearTitle_, selectedMonthTitle_, selectedDayTitle_;
  const ui::Screen& screen_;
  ui::Rect pickViewFrame_;
  std::vector<std::string> yearArray_, monthArray_, dayArray_;

  std::optional<ui::Font> titleFont_;
  double backGAlpha_ = 0.3;
  SureBlock sureButtonClickBlcok_;
  ui::WeakRef<BLDatePickerViewDelegate> pickViewDelegate_;

  std::shared_ptr<ui::PickerView> pickView_;
  std::shared_ptr<ui::View> topView_;
  std::shared_ptr<ui::Button> cancelButton_;
  std::shared_ptr<ui::Button> sureButton_;
  std::shared_ptr<ui::Label> chooseDateLabel_;
};

}  // namespace qvt
