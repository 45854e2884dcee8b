/*
 * Drives a timed listening session in which the WVR learns one accessory or remote key. On load it
 * asks the WVR to search, covers the list with an animation and a countdown label, and polls the
 * heard list once per timer tick. A matching answer or a count of zero calls EndListening, which
 * stops the timer and removes the cover. Selecting a heard row opens a name alert. Confirming it
 * builds a set_alarm_value record from the opener's section, row, slot and key, sends it, notifies
 * the delegate and leaves the screen.
 */
#include "app/wvr/wvr_coding_controller.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/kit/form_text.h"
#include "app/shell/theme.h"
#include "device/params.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The row text of each group, by CodingSection.
const char* GroupKey(int32_t section) {
  // Sections with no entry return null, and RowText then shows an empty string.
  switch (section) {
    case kWVRRemoteGroup: return "loc_RemoteControl";
    case kWVRDoorContactGroup: return "loc_DoorContact";
    case kWVRMotionGroup: return "loc_MotionSensing";
    case kWVRSmokeGroup: return "loc_Smoke";
    case kWVRGasGroup: return "loc_GasInduction";
    default: return nullptr;
  }
}

}  // namespace

QVTWVRCodingController::QVTWVRCodingController(const AppServices& services, int32_t CodingIndex)
    : QVTSettingsPage(services, CodingIndex, Options::Titled("loc_BindingTerminal")) {}

QVTWVRCodingController::~QVTWVRCodingController() { timer_.Invalidate(); }

AttributedText QVTWVRCodingController::CountDownText(int n) {
  const std::string number = std::to_string(n);
  // The key carries the number itself; n = 15 looks up "loc_CountDown15".
  AttributedText text(Localized("loc_CountDown" + number));
  text.SetFont(0, text.text.size(), Font::BoldSystem(kLargeFontSize));
  text.SetColor(0, text.text.size(), CountdownText());
  // The digits are styled only when the localized text contains them; otherwise the whole text
  // keeps the base style.
  const size_t at = text.text.find(number);
  if (at != std::string::npos) {
    text.SetFont(at, number.size(), Font::BoldSystem(kCountdownFontSize));
    text.SetColor(at, number.size(), CountdownNumber());
  }
  return text;
}

void QVTWVRCodingController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // The list is there from the start, under the cover.
  StopSpinner();
  table()->SetHidden(false);

  // The cover takes the table's frame, so it hides exactly the list.
  cover_ = std::make_shared<View>(table()->frame());
  cover_->SetBackgroundColor(Color::White());
  cover_->SetOutletName("TerminalBgView");
  const Rect b = cover_->bounds();
  picture_ = std::make_shared<ImageView>(Rect(0, 0, kPictureSize, kPictureSize));
  picture_->SetCenter(b.Center());
  // The frame names run from "8" to 8 + kFrames - 1, which is "15" with eight frames.
  picture_->SetAnimationImages(ui::Image::NamedFrames("%d", 8, 8 + kFrames - 1));
  picture_->SetAnimationDuration(kLoopTime);
  cover_->AddSubview(picture_);
  picture_->StartAnimating();

  count_label_ = std::make_shared<Label>(Rect(0, 0, b.width(), 70));
  // The label sits 100 points below the centre, under the picture.
  count_label_->SetCenter(Point{b.Center().x, b.Center().y + 100});
  count_label_->SetTextAlignment(TextAlignment::kCenter);
  count_label_->SetNumberOfLines(0);
  count_label_->SetOutletName("CountDownLabel");
  count_label_->SetAttributedText(CountDownText(number_));
  cover_->AddSubview(count_label_);
  view()->AddSubview(cover_);

  // A repeating timer fires every kTick, so each tick polls once and counts down one second.
  timer_ = ScheduleTimer(kTick, true, [this] { Tick(); });
}

void QVTWVRCodingController::SetUpTable(TableView& table) {
  table.RegisterCell(kCellIdentifier, [](const std::string& id) {
    return std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, id);
  });
  table.SetDataSource(this);
  table.SetDelegate(this);
  refresh_ = std::make_shared<RefreshControl>();
  // A pull ends the refresh indicator straight away and sends a single extra poll.
  refresh_->AddTarget(this, ControlEvent::kValueChanged, [this] { Pulled(); });
  table.SetRefreshControl(refresh_);
}

// The WVR listens from now on; what it hears is polled.
void QVTWVRCodingController::SendFirstRequests() { Ask(kNasSearchAlarmDevice); }

void QVTWVRCodingController::Tick() {
  Ask(kNasGetAlarmList);
  // The count never drops below zero. Starting from kCountFrom = 15, the fifteenth tick reaches 0
  // and ends listening.
  number_ = std::max(0, number_ - 1);
  if (count_label_) count_label_->SetAttributedText(CountDownText(number_));
  if (number_ == 0) EndListening();
}

void QVTWVRCodingController::Pulled() {
  if (refresh_) refresh_->EndRefreshing();
  Ask(kNasGetAlarmList);
}

Label* QVTWVRCodingController::lbTitle() const {
  NavigationItem* item = navBar() ? navBar()->top_item() : nullptr;
  return item ? dynamic_cast<Label*>(item->title_view().get()) : nullptr;
}

void QVTWVRCodingController::EndListening() {
  // The timer is invalidated before the cover check, so polling stops even when the cover is
  // already gone. Repeat calls do nothing further.
  timer_.Invalidate();
  if (!cover_) return;
  if (picture_) picture_->StopAnimating();
  cover_->RemoveFromSuperview();
  cover_.reset();
  // The title changes only on the call that actually removes the cover.
  if (Label* title = lbTitle()) title->SetText(Localized("loc_OptionalAccessories"));
}

void QVTWVRCodingController::Answered(const DeviceAnswer& answer) {
  // Any other answer code, or a record whose size does not match the list struct exactly, is
  // ignored.
  if (answer.code != kNasGetAlarmList || answer.record.empty() || answer.record.size() != sizeof(heard_)) return;
  std::memcpy(&heard_, answer.record.data(), sizeof(heard_));
  // The first list of heard accessories ends the count early.
  EndListening();
  if (table()) table()->ReloadData();
}

// A device count outside 0 to kNasMaxAlarmKeys is clamped, so row numbers always index within
// KeyValue.
int QVTWVRCodingController::HeardCount() const { return std::clamp(heard_.count, 0, kNasMaxAlarmKeys); }

std::string QVTWVRCodingController::RowText(int row) const {
  // For an existing remote every row shows its name. Otherwise row 0 in the door group reads the
  // localized door-contact text plus "1".
  if (section_ == kWVRRemoteGroup && row_ != -1) return remote_name_;
  const char* key = GroupKey(section_);
  return key ? Localized(key) + std::to_string(row + 1) : std::string();
}

int QVTWVRCodingController::NumberOfRows(TableView& /*table*/, int /*section*/) { return HeardCount(); }

std::shared_ptr<TableViewCell> QVTWVRCodingController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  // If no reusable cell is available, a blank cell is shown.
  if (!cell) return std::make_shared<TableViewCell>();
  cell->text_label().SetText(RowText(path.row));
  return cell;
}

void QVTWVRCodingController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  // The row is checked against the current count, since a later answer may have shortened the
  // list.
  if (path.row < 0 || path.row >= HeardCount()) return;
  selected_row_ = path.row;
  auto alert = std::make_shared<AlertView>("", Localized("loc_AliasSet"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->SetAlertViewStyle(AlertViewStyle::kPlainTextInput);
  if (TextField* field = alert->TextFieldAtIndex(0)) field->SetText(RowText(path.row));
  alert->Show();
}

void QVTWVRCodingController::ClickedButtonAtIndex(AlertView& alert, int index) {
  // Index 1 is the "loc_Determine" button; cancel is index 0.
  if (index != 1) return;
  const TextField* field = alert.TextFieldAtIndex(0);
  Bind(field ? field->text() : std::string());
}

NasAlarmValueParam QVTWVRCodingController::BindingRecord(int row, std::string_view name) const {
  NasAlarmValueParam r{};
  // A row out of range leaves modulevalue zero.
  if (row >= 0 && row < kNasMaxAlarmKeys) r.modulevalue = heard_.KeyValue[row];
  r.zone = ZoneOfGroup(section_);
  // A remote key's entry is kWVRRemoteKeys times the remote's number, plus the key; remote 2, key
  // 1 gives 2 * kWVRRemoteKeys + 1. Existing remotes use row_ and new ones use add_row_. Other
  // groups use the free slot add_row_.
  r.sit = section_ == kWVRRemoteGroup ? kWVRRemoteKeys * (row_ != -1 ? row_ : add_row_) + key_ : add_row_;
  StoreText(name, r.modulealias);  // 31 bytes at most, cut on a character boundary
  // Clear stays zero, so the record binds rather than removes.
  r.clear = 0;
  return r;
}

void QVTWVRCodingController::Bind(const std::string& name) {
  if (selected_row_ < 0 || selected_row_ >= HeardCount()) return;
  // Refused: nothing was bound; the list stays for another try.
  if (!SendOrSay(kNasSetAlarmValue, BindingRecord(selected_row_, name))) return;
  // The delegate is a weak reference; if it is gone, the screen still leaves.
  if (WVRCodingDelegate* d = delegate_.get()) d->UpdateCodeStatus();
  LeaveScreen();
}

void QVTWVRCodingController::ViewWillDisappear(bool animated) {
  QVTSettingsPage::ViewWillDisappear(animated);
  // A screen pushed on top keeps the countdown running; only leaving the stack ends it.
  if (!IsLeaving()) return;
  // Off the stack: the count and the pictures stop with the screen.
  EndListening();
}

}  // namespace qvt
