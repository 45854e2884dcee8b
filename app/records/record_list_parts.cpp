/*
 * Builds and fills the pieces the records screens share: row texts and pictures, the "Manage"
 * button, table setup, edit mode's delete bar and save bubble, the pull's date label, and the card
 * search by days. Each helper works only on the views or arrays it is handed and keeps no state,
 * except DateLabelFade, which owns the fade timer. AddRecordEditParts creates the delete bar below
 * the screen, and SlideDeleteBar later moves that same bar in or out. For a card search,
 * SearchCardDays must run before the answers arrive, and SortCardFilesNewestFirst orders the
 * entries once they are in.
 */
#include "app/records/record_list_parts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/records/records_text.h"
#include "app/shell/theme.h"
#include "device/device_codes.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

struct RecordDeleteBar {
  std::shared_ptr<View> view;
  std::shared_ptr<Button> all_select;
  std::shared_ptr<Button> remove;
};

// The bar starts at y = screen.height, fully below the screen, so it is out of sight until
// SlideDeleteBar raises it. Each button is 30% of the width and centred on the quarter or
// three-quarter mark: with W = 400 each is 120 wide, at x = 40 and x = 240.
RecordDeleteBar MakeDeleteBar(Size screen, double height) {
  const double W = screen.width;
  RecordDeleteBar bar;
  bar.view = std::make_shared<View>(Rect(0, screen.height, W, height));
  bar.view->SetBackgroundColor(Color::Black());
  const double button_width = W * 0.3;
  bar.all_select = std::make_shared<Button>(Rect(W * 0.25 - button_width / 2, 0, button_width, height));
  bar.remove = std::make_shared<Button>(Rect(W * 0.75 - button_width / 2, 0, button_width, height));
  bar.all_select->SetTitle(Localized("loc_AllSelect"));
  bar.remove->SetTitle(Localized("loc_Delete"));
  for (const auto& button : {bar.all_select, bar.remove}) {
    button->SetTitleColor(Color::White());
    button->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
    bar.view->AddSubview(button);
  }
  return bar;
}

std::shared_ptr<ImageView> MakeSaveBubble(double screen_width, Size size, Trackable* target,
                                          std::function<void()> save) {
  // The x of screen_width / 2 - 100 centres the bubble only when it is 200 wide, as
  // kRecordSaveBubbleSize is; ShowSaveBubble uses the same offset.
  auto bubble = std::make_shared<ImageView>(Rect({screen_width / 2 - 100, 0}, size));
  bubble->SetImageNamed("气泡");
  bubble->SetUserInteractionEnabled(true);
  // User interaction is turned on because an image view would otherwise not pass touches to its
  // button. The bubble also starts hidden; ShowSaveBubble reveals it.
  bubble->SetHidden(true);
  // The button covers only the top 75% of the bubble's height, and its title may wrap to any
  // number of lines.
  auto button = std::make_shared<Button>(Rect(0, 0, size.width, size.height * 0.75));
  button->SetTitle(Localized("loc_SaveFile"));
  button->SetTitleColor(Color::Black());
  button->title_label().SetNumberOfLines(0);
  button->AddTarget(target, ControlEvent::kTouchUpInside, std::move(save));
  bubble->AddSubview(button);
  return bubble;
}

}  // namespace

std::string RecordField(std::string_view key, std::string_view value) {
  // For example, "loc_Device" with "Cam" gives the localized word, a colon and "Cam". With the
  // default empty value, the text ends in a bare colon, as the "Picture" and "Video" rows show.
  return Localized(key) + ":" + std::string(value);
}

ui::Image RecordRowPicture(const QVTMsg& msg) {
  if (msg.picPath.empty()) return ui::Image::Named("index_noicon");
  const auto file = DocumentsFile(msg.picPath);
  // An empty image is returned, not the "index_noicon" placeholder: a stored path that exists but
  // cannot be resolved shows nothing.
  if (!file) return {};
  return ui::Image::FromFile(*file);
}

void FillAlarmCell(QVTCloudEventCell& cell, const QVTMsg& msg, const std::string& device_name) {
  cell.CloudEventTitleLabel->SetText(RecordField("loc_Event", msg.HappenDate));
  cell.CloudEventDeviceLabel->SetText(RecordField("loc_Device", device_name));
  cell.CloudEventRecordLabel->SetText(RecordField("loc_Record", RecordAlarmText(msg.SubType, device_name)));
  cell.CloudEventImageLabel->SetText(RecordField("loc_Picture"));
  cell.CloudEventVideoLabel->SetText(RecordField("loc_Video"));
  cell.CloudEventImage->SetImage(RecordRowPicture(msg));
}

void FillSnapshotCell(QVTCloudPictureCell& cell, const QVTMsg& msg, const std::string& device_name) {
  cell.CloudPictureTitleLabel->SetText(RecordField("loc_TakePhoto", msg.HappenDate));
  cell.CloudPictureDeviceLabel->SetText(RecordField("loc_Device", device_name));
  cell.CloudPictureImageLabel->SetText(RecordField("loc_Picture"));
  cell.CloudPictureImage->SetImage(RecordRowPicture(msg));
}

void FillVideoCell(QVTCloudVideoCell& cell, const QVTMsg& msg, const std::string& device_name,
                   std::string_view where_key) {
  cell.CloudVideoTitleLabel->SetText(RecordField("loc_Videotape", msg.HappenDate));
  // The device line ends with the localized place in brackets, e.g. "Device:Cam(" +
  // Localized(where_key) + ")".
  cell.CloudVideoDeviceLabel->SetText(RecordField("loc_Device", device_name) + "(" + Localized(where_key) + ")");
  cell.CloudVideoLabel->SetText(RecordField("loc_Video"));
}

std::shared_ptr<TableViewCell> ShownRow(std::shared_ptr<TableViewCell> cell, bool editing) {
  // A missing cell becomes a fresh blank cell, returned without the clear background or selection
  // style.
  if (!cell) return std::make_shared<TableViewCell>();
  cell->SetBackgroundColor(Color::Clear());
  cell->SetSelectionStyle(editing ? TableViewCellSelectionStyle::kDefault : TableViewCellSelectionStyle::kNone);
  return cell;
}

void AttachRowTap(View& view, Trackable* target, bool enabled, std::function<void(GestureRecognizer&)> action) {
  // A reused cell already has its tap. Only its enabled flag is updated, and the action passed in
  // this call is dropped, so the first action attached stays in place.
  if (!view.gesture_recognizers().empty()) {
    for (const auto& tap : view.gesture_recognizers()) tap->SetEnabled(enabled);
    return;
  }
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(target, std::move(action));
  tap->SetEnabled(enabled);
  view.AddGestureRecognizer(tap);
}

std::shared_ptr<Button> MakeManageButton(double screen_width, double y) {
  auto button = std::make_shared<Button>();
  button->SetTitle(Localized("loc_Manage"));
  button->SetTitle(Localized("loc_Cancel"), ControlStates::kSelected);
  button->SetTitleColor(Color::White());
  button->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  button->title_label().SetFont(Font::BoldSystem(16));
  // The width fits the wider of the two titles plus 10, so switching to "Cancel" when selected
  // never clips or resizes the button. Its right edge stays 10 points from the screen's right.
  const double width = std::max(MeasureText(Localized("loc_Manage"), Font::BoldSystem(16)).width,
                                MeasureText(Localized("loc_Cancel"), Font::BoldSystem(16)).width) + 10;
  button->SetFrame({screen_width - 10 - width, y, width, 44});
  return button;
}

void SetUpRecordTable(TableView& table, TableViewDataSource* source, TableViewDelegate* delegate,
                      double row_height) {
  table.SetDataSource(source);
  table.SetDelegate(delegate);
  table.SetRowHeight(row_height);
  table.SetSeparatorStyle(TableViewCellSeparatorStyle::kNone);
  table.SetBackgroundColor(Color::Clear());
  table.SetAllowsMultipleSelectionDuringEditing(true);
  table.SetAllowsSelectionDuringEditing(true);
  // These reuse identifiers are the names the data source must dequeue with; a mismatch finds no
  // registered nib.
  table.RegisterNib(Nib::Named("QVTCloudEventCell"), "EventCell");
  table.RegisterNib(Nib::Named("QVTCloudVideoCell"), "VideoCell");
  table.RegisterNib(Nib::Named("QVTCloudPictureCell"), "PictureCell");
}

RecordEditParts AddRecordEditParts(View& root, Size screen, double bar_height, Size bubble, Trackable* target,
                                   RecordEditActions actions) {
  const RecordDeleteBar bar = MakeDeleteBar(screen, bar_height);
  bar.all_select->AddTarget(target, ControlEvent::kTouchUpInside, std::move(actions.all_select));
  bar.remove->AddTarget(target, ControlEvent::kTouchUpInside, std::move(actions.remove));
  root.AddSubview(bar.view);
  // The bubble is added after the bar, so it lies above it. The returned parts keep the bar, the
  // "AllSelect" button and the bubble, not the "Delete" button.
  RecordEditParts parts{bar.view, bar.all_select, MakeSaveBubble(screen.width, bubble, target, std::move(actions.save))};
  root.AddSubview(parts.save_bubble);
  return parts;
}

void SlideDeleteBar(ViewController& host, View& bar, bool up, double height) {
  View& root = *host.view();
  const Rect b = root.bounds();
  // The bar is raised to the front only when it slides up. Going down, it leaves its place in the
  // stacking order alone.
  if (up) root.BringSubviewToFront(&bar);
  // The block captures `bar` by reference, so the bar must outlive the 500 ms animation. The
  // target y is bounds height minus `height` when up, or the full height when down, which is just
  // off the bottom.
  host.Animate(std::chrono::milliseconds(500), [&bar, up, b, height] {
    bar.SetFrame({0, up ? b.height() - height : b.height(), b.width(), height});
  });
}

void SelectAllRows(TableView& table, const MsgArray& rows, bool all, MsgArray& ticked) {
  // `ticked` is always emptied first, so unticking all leaves it empty. Ticking all refills it in
  // the order of `rows`, with each row selected at section 0, row i.
  ticked.clear();
  if (all) {
    for (size_t i = 0; i < rows.size(); ++i) {
      table.SelectRow({0, static_cast<int>(i)}, true, TableViewScrollPosition::kNone);
      ticked.push_back(rows[i]);
    }
  } else {
    // Only rows the table reports as selected are deselected. `rows` is not consulted on this
    // path.
    for (const IndexPath& path : table.IndexPathsForSelectedRows()) table.DeselectRow(path, true);
  }
}

void ShowSaveBubble(View& root, ImageView& bubble, const Rect& row, double offset) {
  // The bubble's top is set at the row's middle minus the scroll offset: a row at y 300 and 80
  // high, scrolled by 100, gives y = 240.
  const double y = row.MinY() + row.height() / 2 - offset;
  const Size size = bubble.frame().size;
  bubble.SetFrame({root.bounds().width() / 2 - 100, y, size.width, size.height});
  root.BringSubviewToFront(&bubble);
  bubble.SetHidden(false);
}

bool TouchMissesBubble(const ImageView* bubble, const Touch& touch) {
  // With no bubble, or a hidden one, every touch counts as a miss and passes through.
  if (!bubble || bubble->hidden()) return true;
  return !bubble->bounds().Contains(touch.LocationIn(bubble));
}

void OpenRecordPlayer(NavigationController& nav, const ScreenRouter& router, int32_t index, const QVTMsg& msg,
                      bool on_card) {
  ScreenArgs args;
  args.index = index;
  if (on_card) {
    // A card recording is addressed by its stored name and size as they are, with no
    // documents-folder check; only the local path goes through DocumentsFile.
    args.text = msg.picPath;
    args.size = msg.RecordSize;
    nav.PushViewController(router.Make(ScreenRole::kSDCardPlayback, args), false);
    return;
  }
  const auto file = DocumentsFile(msg.picPath);
  // When the path cannot be resolved, nothing is pushed and the tap does nothing.
  if (!file) return;
  args.text = file->string();
  nav.PushViewController(router.Make(ScreenRole::kLocalRecordPlayer, args), false);
}

std::shared_ptr<Label> MakeDateLabel(Point center) {
  auto label = std::make_shared<Label>(Rect(0, 0, 180, 30));
  label->SetCenter(center);
  label->SetTextColor(Color::Black());
  label->SetTextAlignment(TextAlignment::kCenter);
  // It lies over the list's first row: a badge of its own hides the row's
  // text below it.
  label->SetBackgroundColor(Color::RGB(242, 242, 247));
  label->SetCornerRadius(15);
  label->SetBorderWidth(0.5);
  label->SetBorderColor(Color::RGB(199, 199, 204));
  label->SetClipsToBounds(true);
  label->SetHidden(true);
  label->SetOutletName("dateLabel");
  return label;
}

void DateLabelFade::Show(TimerHost& host, Label& label, const std::string& text, Duration time, int steps) {
  label.SetText(text);
  label.SetAlpha(1);
  label.SetHidden(false);
  // Any earlier fade is stopped first, so a second Show restarts the fade from full alpha instead
  // of running two timers.
  timer_.Invalidate();
  step_ = 0;
  // The tick is time / steps, so `steps` must be positive. The job holds `this` and `label` by
  // reference, so both must outlive the timer. With 10 steps, alpha goes 0.9, 0.8 … 0.1, and on
  // the 10th tick the label hides with its alpha put back to 1 for the next Show.
  timer_ = host.ScheduleTimer(time / steps, true, [this, &label, steps] {
    if (++step_ >= steps) {
      timer_.Invalidate();
      label.SetHidden(true);
      label.SetAlpha(1);
      return;
    }
    label.SetAlpha(1.0 - static_cast<double>(step_) / steps);
  });
}

RecordDay DayBefore(std::chrono::system_clock::time_point now, int days_back) {
  // The offset is whole 24-hour spans, not calendar days, converted to local time afterwards.
  // Across a daylight-saving change the result can therefore land an hour off midnight.
  const std::time_t t = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24) * days_back);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, hence the +1900 and +1. This gives a plain year,
  // month 1–12 and day 1–31.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string DayText(const RecordDay& day) {
  char text[40];
  // Zero-padding keeps the text at a fixed width, so month 3 prints as "03".
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

void SearchCardDays(QVTDevice& device, ScreenDelegates& delegates, const RecordDay& from, const RecordDay& to) {
  _Search_File_t request{};
  // The range runs from 00:00:00 on `from` to 23:59:59 on `to`, so both end days are searched in
  // full.
  request.start = {from.year, from.month, from.day, 0, 0, 0};
  request.end = {to.year, to.month, to.day, 23, 59, 59};
  request.file_mode = 0;
  request.file_index = 0;
  // The slot is taken before the request is sent, so even an immediate answer reaches this screen.
  delegates.Take();
  device.SearchRecordFile(request);
}

void SortCardFilesNewestFirst(MsgArray& msgs) {
  // This is a plain string comparison, which matches time order only while every HappenDate has
  // the same fixed-width "yyyy-MM-dd HH:mm:ss" form. stable_sort keeps equal times in their
  // incoming order.
  std::stable_sort(msgs.begin(), msgs.end(),
                   [](const MsgPtr& a, const MsgPtr& b) { return a->HappenDate > b->HappenDate; });
}

}  // namespace qvt
