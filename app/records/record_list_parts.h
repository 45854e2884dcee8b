// The parts the records screens' message lists share: the texts and
// pictures of the rows, the bar's "Manage" button, the tables, the delete
// bar of edit mode, the save bubble, the pull's date label and the card
// search by days.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/records/cloud_cells.h"
#include "app/shell/screen_router.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "device/msg.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace qvt {

// "Key:value" as the rows show their texts.
std::string RecordField(std::string_view key, std::string_view value = {});

// The picture an alarm or snapshot row shows: "index_noicon" without a
// path, nothing for a file that is missing or a path that would leave the
// documents folder.
ui::Image RecordRowPicture(const QVTMsg& msg);

// The rows' texts (and the alarm and snapshot rows' pictures); the screens
// attach the taps.
void FillAlarmCell(QVTCloudEventCell& cell, const QVTMsg& msg, const std::string& device_name);
void FillSnapshotCell(QVTCloudPictureCell& cell, const QVTMsg& msg, const std::string& device_name);
// `where_key` names where the recording is kept ("loc_LocalRecord", ...).
void FillVideoCell(QVTCloudVideoCell& cell, const QVTMsg& msg, const std::string& device_name,
                   std::string_view where_key);

// A row as the lists show it: clear behind, its highlight on a tick only
// in edit mode; a blank cell for one that could not be made.
std::shared_ptr<ui::TableViewCell> ShownRow(std::shared_ptr<ui::TableViewCell> cell, bool editing);

// Gives a row's picture or thumbnail its tap, once (a reused cell keeps
// its tap); in edit mode (`enabled` false) the tap opens nothing, so a tap
// anywhere on the row ticks it.
void AttachRowTap(ui::View& view, ui::Trackable* target, bool enabled,
                  std::function<void(ui::GestureRecognizer&)> action);

// The bar's "Manage" button ("Cancel" while selected, in edit mode) at
// the right of a screen `screen_width` wide, `y` down the bar.
std::shared_ptr<ui::Button> MakeManageButton(double screen_width, double y);

// A list of rows `row_height` high, several of them ticked in edit mode,
// with the three row cells registered.
void SetUpRecordTable(ui::TableView& table, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate,
                      double row_height);

// Edit mode's black bar with "AllSelect" and "Delete", just below a
// screen of `screen` size, `bar_height` high, and the bubble a long press
// on a row shows with its "SaveFile" button (hidden at first), both added
// to `root` with their buttons' actions.
struct RecordEditParts {
  std::shared_ptr<ui::View> delete_bar;
  std::shared_ptr<ui::Button> all_select;
  std::shared_ptr<ui::ImageView> save_bubble;
};
struct RecordEditActions {
  std::function<void()> all_select, remove, save;
};
RecordEditParts AddRecordEditParts(ui::View& root, ui::Size screen, double bar_height, ui::Size bubble,
                                   ui::Trackable* target, RecordEditActions actions);
// Slides the bar up into the screen's bottom, or down out of sight.
void SlideDeleteBar(ui::ViewController& host, ui::View& bar, bool up, double height);

// Edit mode's ticks: "AllSelect" ticks every row of `rows` (`all`) or
// unticks the table's ticked rows; `ticked` keeps the rows ticked.
void SelectAllRows(ui::TableView& table, const MsgArray& rows, bool all, MsgArray& ticked);

// The size of the bubble that tells a picture was saved.
inline constexpr ui::Size kRecordSaveBubbleSize{200, 50};
// Shows the bubble over the middle of `row` (in the table's content,
// scrolled by `offset`).
void ShowSaveBubble(ui::View& root, ui::ImageView& bubble, const ui::Rect& row, double offset);
// The bubble's hiding tap lets through every touch but those on it.
bool TouchMissesBubble(const ui::ImageView* bubble, const ui::Touch& touch);

// Pushes the player of a recording row: the card player for a card file
// (by its name on the card and its size in bytes), else the local player
// for its file in the documents folder (none for a path that would leave
// the folder).
void OpenRecordPlayer(ui::NavigationController& nav, const ScreenRouter& router, int32_t index, const QVTMsg& msg,
                      bool on_card);

// The label that shows the day a pull has reached, centred on `center`.
std::shared_ptr<ui::Label> MakeDateLabel(ui::Point center);
// Shows `text` on the label and fades it out over `time` in `steps` steps
// of a timer of its own: an animation here takes its end value at once,
// and the label would never be seen.
class DateLabelFade {
 public:
  void Show(ui::TimerHost& host, ui::Label& label, const std::string& text, Duration time, int steps);

 private:
  Timer timer_;
  int step_ = 0;
};

// A day as the card search takes it.
struct RecordDay {
  int year = 0, month = 0, day = 0;
};
// The day `days_back` days before `now` in the phone's zone.
RecordDay DayBefore(std::chrono::system_clock::time_point now, int days_back);
// "yyyy-MM-dd".
std::string DayText(const RecordDay& day);
// Asks `device` for its card files from the start of `from` to the end of
// `to`; takes the record-file slot first, so no answer goes elsewhere.
void SearchCardDays(QVTDevice& device, ScreenDelegates& delegates, const RecordDay& from, const RecordDay& to);
// Card entries newest first by their start time text ("yyyy-MM-dd
// HH:mm:ss" sorts as it reads); equal times in any order.
void SortCardFilesNewestFirst(MsgArray& msgs);

}  // namespace qvt
