// Pickers: wheels of rows side by side (components), turned by dragging a
// column (a tap above or below the middle turns to that row); and the date
// picker, a control over a picker whose columns are the parts of a date,
// a time or a countdown.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/text.h"

namespace qvt::ui {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int NumberOfComponents(PickerView& picker) = 0;
  virtual int NumberOfRows(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::string TitleForRow(PickerView& /*picker*/, int /*row*/, int /*component*/) { return {}; }
  // The font a row's title is drawn in, shrunk to fit its column; none:
  // the picker's own.
  virtual std::optional<Font> TitleFontForRow(PickerView& /*picker*/, int /*row*/, int /*component*/) {
    return std::nullopt;
  }
  // A negative width or height: the picker's own (equal columns, 32 points).
  virtual double WidthForComponent(PickerView& /*picker*/, int /*component*/) { return -1; }
  virtual double RowHeightForComponent(PickerView& /*picker*/, int /*component*/) { return -1; }
  // The user turned a wheel to a new row.
  virtual void DidSelectRow(PickerView& /*picker*/, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
 public:
  static constexpr double kRowHeight = 32;
  static constexpr double kHeight = 216;

  explicit PickerView(Rect frame = {});

  void SetDataSource(PickerViewDataSource* d);
  void SetDelegate(PickerViewDelegate* d) { delegate_ = d; }
  PickerViewDelegate* delegate() const { return delegate_.get(); }
  bool shows_selection_indicator() const { return shows_indicator_; }
  void SetShowsSelectionIndicator(bool on) { shows_indicator_ = on; }

  int NumberOfComponents();
  int NumberOfRows(int component);
  // Reads the counts again; selections are kept within them.
  void ReloadAllComponents();
  void ReloadComponent(int component);
  // By code: no delegate call. -1 when the component has no rows.
  void SelectRow(int row, int component, bool animated = false);
  int SelectedRow(int component);
  std::string TitleForRow(int row, int component);
  std::optional<Font> TitleFontForRow(int row, int component);

  // The column of a component, in the picker's bounds.
  Rect RectForComponent(int component);
  double RowHeight(int component);

  void TouchesBegan(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;
  // The selected titles, " | " between columns.
  std::string DisplayText() const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  // A wheel the user turned; by default tells the delegate.
  virtual void UserSelectedRow(int row, int component);

 private:
  void Sync();
  int ComponentAt(Point p);

  WeakRef<PickerViewDataSource> data_source_;
  WeakRef<PickerViewDelegate> delegate_;
  bool shows_indicator_ = false;
  std::vector<int> rows_;      // counts
  std::vector<int> selected_;  // per component
  bool synced_ = false;
  int touch_id_ = -1;
  int touch_component_ = -1;
  Point touch_start_;
};

enum class DatePickerMode { kTime, kDate, kDateAndTime, kCountDownTimer };

// Columns: year, month, day (date); hour, minute (time); all five (date
// and time); hours and minutes (countdown). Turning a column changes the
// date, kept within the minimum and maximum, and sends "value changed".
// Dates are read in the picker's time zone: the machine's unless set.
class DatePicker : public Control, private PickerViewDataSource, private PickerViewDelegate {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  explicit DatePicker(Rect frame = {});

  DatePickerMode mode() const { return mode_; }
  void SetMode(DatePickerMode mode);
  TimePoint date() const { return date_; }
  // As code sets it: no event. Kept within the minimum and maximum.
  void SetDate(TimePoint date, bool animated = false);
  std::optional<TimePoint> minimum_date() const { return minimum_; }
  void SetMinimumDate(std::optional<TimePoint> d);
  std::optional<TimePoint> maximum_date() const { return maximum_; }
  void SetMaximumDate(std::optional<TimePoint> d);
  int minute_interval() const { return minute_interval_; }
  // 1 to 30, dividing 60.
  void SetMinuteInterval(int minutes);
  // Seconds east of UTC; none: the machine's zone.
  void SetTimeZoneOffset(std::optional<std::chrono::seconds> offset);
  // The countdown mode's value, whole minutes.
  std::chrono::seconds countdown_duration() const { return countdown_; }
  void SetCountdownDuration(std::chrono::seconds d);

  // The columns' wheel (the driver turns it).
  PickerView& picker() { return *picker_; }

  // The local calendar fields of the date.
  struct Fields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
    friend bool operator==(const Fields&, const Fields&) = default;
  };
  Fields fields() const { return FieldsOf(date_); }

  void LayoutSubviews() override;
  // "2024-03-05", "07:30", "2024-03-05 07:30" or "1:30".
  std::string DisplayText() const override;

 private:
  enum class Column { kYear, kMonth, kDay, kHour, kMinute };
  std::vector<Column> Columns() const;
  Fields FieldsOf(TimePoint t) const;
  TimePoint FromFields(const Fields& f) const;
  std::chrono::seconds OffsetAt(TimePoint t) const;
  int FirstYear() const;
  int LastYear() const;
  void ShowDate();

  int NumberOfComponents(PickerView& picker) override;
  int NumberOfRows(PickerView& picker, int component) override;
  std::string TitleForRow(PickerView& picker, int row, int component) override;
  void DidSelectRow(PickerView& picker, int row, int component) override;

  std::shared_ptr<PickerView> picker_;
  DatePickerMode mode_ = DatePickerMode::kDateAndTime;
  TimePoint date_;
  std::optional<TimePoint> minimum_;
  std::optional<TimePoint> maximum_;
  int minute_interval_ = 1;
  std::optional<std::chrono::seconds> zone_offset_;
  std::chrono::seconds countdown_{0};
};

}  // namespace qvt::ui
