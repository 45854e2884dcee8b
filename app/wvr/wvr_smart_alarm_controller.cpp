/*
 * Shows a WVR's paired alarm accessories as one table section per zone, either collapsed or open
 * with a button row and a linkage-channel row. The list_ record is replaced whole by each
 * kNasGetAlarmPnpCam answer; local state changes happen only around a pairing and give way at the
 * next read. A pairing runs from SmartBtnClick through a repeating blink timer and a one-shot end
 * timer to EndPairing, which rereads the list. Button tags encode zone and entry as 4 × zone + n,
 * and CellForRow, PressedButton and the timers share coding_, btn_tag_ and phase_ to find and
 * colour the pairing button.
 */
#include "app/wvr/wvr_smart_alarm_controller.h"

#include <cstring>
#include <numbers>

#include "app/kit/form_text.h"
#include "app/kit/intelligent_cell.h"
#include "app/kit/smart_alarm_page.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_cells.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/nib.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Indexed by zone; zone 0's buttons take remote key labels instead of pairing states.
constexpr const char* kZoneTitles[QVTWVRSmartAlarmController::kZones] = {
    "loc_RemoteControl", "loc_Doorbell", "loc_Hall",    "loc_Window",
    "loc_Balcony",       "loc_Bedroom",  "loc_Patio",   "loc_Other",
};
// Buttons per zone; the 4 in the tag formula depends on this value.
constexpr int kEntries = 4;

// Pairing states: 0 not paired, 1 pairing, 2 paired; any other value has no title.
const char* StateKey(int32_t state) {
  switch (state) {
    case 2: return "loc_HasTheCode";
    case 1: return "loc_TheCodeing";
    case 0: return "loc_NotForCode";
    default: return nullptr;
  }
}

}  // namespace

QVTWVRSmartAlarmController::QVTWVRSmartAlarmController(const AppServices& services, int32_t SmartIndex)
    : QVTSettingsPage(services, SmartIndex,
                      Options::Titled("loc_SmartAlarm").TitleSize(100).Saving().LeavesOnBackground()) {
  // Every zone starts collapsed (open_ all false) with its arrow at 0 degrees.
  angles_.fill("0");
}

// The timers' callbacks capture this, so all three are invalidated with the page.
QVTWVRSmartAlarmController::~QVTWVRSmartAlarmController() {
  blink_.Invalidate();
  pairing_end_.Invalidate();
  reread_.Invalidate();
}

// Phase 1 gives orange and any other phase gives yellow; Blink alternates between the two.
Color QVTWVRSmartAlarmController::BlinkColor(int phase) {
  return phase == 1 ? ZoneLearningOrange() : ZoneBlinkYellow();
}

// Zone 0 ignores the state; for other zones an unknown state gives an empty title.
std::string QVTWVRSmartAlarmController::ButtonTitle(int zone, int entry, int32_t state) {
  if (zone == 0) return Localized(RemoteKeyLabel(entry));
  const char* key = StateKey(state);
  return key ? Localized(key) : std::string();
}

std::string QVTWVRSmartAlarmController::PairingTitle(int entry) {
  // The number stays apart from a word in Latin letters ("3 Pairing").
  return JoinText(std::to_string(entry + 1), Localized("loc_TheCodeing"));
}

// Only channels 0-3 have a label; -1 from LinkChannel shows as empty text.
std::string QVTWVRSmartAlarmController::ChannelText(int32_t channel) {
  static constexpr const char* kChannels[] = {"loc_Channel1", "loc_Channel2", "loc_Channel3", "loc_Channel4"};
  return channel >= 0 && channel < 4 ? Localized(kChannels[channel]) : std::string();
}

// Out-of-range arguments give -1, which ButtonTitle turns into an empty title.
int32_t QVTWVRSmartAlarmController::State(int zone, int entry) const {
  if (zone < 0 || zone >= kZones || entry < 0 || entry >= kEntries) return -1;
  return list_.list[zone][entry].alarmCam;
}

// Out-of-range arguments are ignored.
void QVTWVRSmartAlarmController::SetState(int zone, int entry, int32_t state) {
  if (zone < 0 || zone >= kZones || entry < 0 || entry >= kEntries) return;
  list_.list[zone][entry].alarmCam = state;
}

// A zone's linkage channel is kept in its entry 0.
int32_t QVTWVRSmartAlarmController::LinkChannel(int zone) const {
  return zone >= 0 && zone < kZones ? list_.list[zone][0].link_channel : -1;
}

void QVTWVRSmartAlarmController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // The bar's right button clears every pairing, whether or not the list
  // has come.
  if (Button* clear = done_button()) {
    const std::string title = Localized("loc_ClearAll");
    Rect frame = clear->frame();
    // Widens the button to fit the new title plus 5 points.
    frame.size.width = TextWidth(title, Font::BoldSystem(kBodyFontSize)) + 5;
    clear->SetFrame(frame);
    clear->SetTitle(title);
    // The page's earlier action on this button is removed so a tap runs only ClearAll.
    clear->RemoveTarget(this);
    clear->AddTarget(this, ControlEvent::kTouchUpInside, [this] { ClearAll(); });
  }
}

void QVTWVRSmartAlarmController::SetUpTable(TableView& table) {
  QVTIntelligentCell::RegisterNib();
  RegisterWVRCellNibs();
  // The two cell kinds use separate identifiers, which CellForRow dequeues by row.
  table.RegisterNib(Nib::Named(QVTIntelligentCell::kNibName), kSmartCellIdentifier);
  table.RegisterNib(Nib::Named(QVTWVRInfoCell::kNibName), kInfoCellIdentifier);
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTWVRSmartAlarmController::SendFirstRequests() { Ask(kNasGetAlarmPnpCam); }

void QVTWVRSmartAlarmController::Answered(const DeviceAnswer& answer) {
  // Answers with another code or a record of the wrong size leave list_ as it was.
  if (answer.code != kNasGetAlarmPnpCam || answer.record.empty() || answer.record.size() != sizeof(list_)) return;
  // Replaces the whole list, including the state 2 that EndPairing set locally.
  std::memcpy(&list_, answer.record.data(), sizeof(list_));
  ShowTable();
}

// ---------------------------------------------------------------- table

int QVTWVRSmartAlarmController::NumberOfSections(TableView& /*table*/) { return kZones; }

// A closed zone has no rows; an open one has the button row (0) and the linkage row (1).
int QVTWVRSmartAlarmController::NumberOfRows(TableView& /*table*/, int section) { return IsOpen(section) ? 2 : 0; }

double QVTWVRSmartAlarmController::HeightForRow(TableView& /*table*/, IndexPath path) {
  return path.row == 0 ? kButtonRowHeight : kLinkageRowHeight;
}

double QVTWVRSmartAlarmController::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

double QVTWVRSmartAlarmController::HeightForFooter(TableView& /*table*/, int /*section*/) { return kFooterHeight; }

// The header is a button tagged 100 + section, so a tap on section 3 (tag 103) calls
// RefreshSectionWith(3).
std::shared_ptr<View> QVTWVRSmartAlarmController::ViewForHeader(TableView& table, int section) {
  if (section < 0 || section >= kZones) return nullptr;
  const double width = table.bounds().width();
  const int tag = kHeaderTagBase + section;
  auto header = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, width, kHeaderHeight));
  header->SetBackgroundColor(Color::White());
  header->SetTag(tag);
  header->SetOutletName("ZoneHeader");
  header->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { RefreshSectionWith(b.tag() - kHeaderTagBase); });

  // The title and the arrow take no touches: a tap on them reaches the
  // header.
  const std::string title = Localized(kZoneTitles[section]);
  const Font font = Font::BoldSystem(kBigTitleFontSize);
  // The title starts 30 points in and is exactly as wide as its text.
  auto label = std::make_shared<Label>(Rect(30, 0, TextWidth(title, font), kHeaderHeight), title);
  label->SetFont(font);
  label->SetTextColor(Color::Black());
  header->AddSubview(label);

  auto arrow = std::make_shared<ImageView>(Rect(width - 40, 7, 35, 35));
  arrow->SetImageNamed("top_left");
  // Angle holds degrees as text: "90" becomes pi/2 radians, "0" leaves the arrow unturned.
  arrow->SetTransform(Transform::Rotation(std::stod(Angle(section)) * std::numbers::pi / 180));
  header->AddSubview(arrow);
  return header;
}

std::shared_ptr<TableViewCell> QVTWVRSmartAlarmController::CellForRow(TableView& table, IndexPath path) {
  const int zone = path.section;
  if (path.row == 1) {
    auto cell = table.DequeueReusableCell(kInfoCellIdentifier, path);
    if (auto* info = dynamic_cast<QVTWVRInfoCell*>(cell.get())) {
      info->RowTitle()->SetText(Localized("loc_LinkageChannel"));
      // Reads the channel from the zone's entry 0, so it reflects the last accepted write or read.
      info->RowValue()->SetText(ChannelText(LinkChannel(zone)));
      info->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    }
    return cell;
  }
  auto cell = table.DequeueReusableCell(kSmartCellIdentifier, path);
  auto* smart = dynamic_cast<QVTIntelligentCell*>(cell.get());
  // A dequeued cell of any other type is returned untouched.
  if (!smart) return cell;
  smart->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  smart->PlaceButtons(view()->bounds().width());
  for (int n = 1; n <= kEntries; ++n) {
    Button& button = *smart->Btn(n);
    // For example zone 2 with button 3 gives tag 11, which SmartBtnClick decodes back to zone 2,
    // entry 2.
    const int tag = 4 * zone + n;
    const int32_t state = State(zone, n - 1);
    button.SetTag(tag);
    button.SetTitle(ButtonTitle(zone, n - 1, state));
    const std::optional<Color> colour = QVTIntelligentCell::StateColor(state);
    button.SetBackgroundColor(colour ? *colour : Color::Clear());
    // Dequeued cells are reused, so the old action is removed before the new one is added;
    // otherwise one tap would run several actions.
    button.RemoveTarget(this);
    button.AddTarget(this, ControlEvent::kTouchUpInside, [this, tag] { SmartBtnClick(tag); });
  }
  // The button still pairing keeps its title and blink over a redraw.
  if (coding_ && btn_tag_ > 0 && (btn_tag_ - 1) / 4 == zone) {
    Button& pressed = *smart->Btn((btn_tag_ - 1) % 4 + 1);
    if (zone != 0) pressed.SetTitle(PairingTitle((btn_tag_ - 1) % 4));
    pressed.SetBackgroundColor(BlinkColor(phase_ == 1 ? 2 : 1));
  }
  return cell;
}

void QVTWVRSmartAlarmController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  // While pairing, a tap on any row only shows the wait alert.
  if (coding_) {
    PleaseWait();
    return;
  }
  if (path.row != 1) return;
  // Remembers the zone so that ReturnOptionWith writes that zone's channel.
  record_section_ = path.section;
  auto page = std::make_shared<QVTWVROptionController>("SmartAlarm", this);
  if (NavigationController* nav = navigation_controller()) nav->PushViewController(std::move(page), true);
}

void QVTWVRSmartAlarmController::RefreshSectionWith(int zone) {
  if (zone < 0 || zone >= kZones) return;
  // Toggles the open flag and the arrow together, then reloads only that section.
  open_[zone] = !open_[zone];
  angles_[zone] = angles_[zone] == "0" ? "90" : "0";
  if (table()) table()->ReloadSections({zone}, TableViewRowAnimation::kFade);
}

// ---------------------------------------------------------------- pairing

void QVTWVRSmartAlarmController::PleaseWait() {
  auto alert = std::make_shared<AlertView>("", Localized("loc_PleaseWait"), nullptr, Localized("loc_Determine"));
  alert->Show();
}

void QVTWVRSmartAlarmController::SmartBtnClick(int tag) {
  // Accepts tags 1 to 32, which covers eight zones of four buttons.
  if (tag < 1 || tag > 4 * kZones) return;
  if (coding_) {
    PleaseWait();
    return;
  }
  const int zone = (tag - 1) / 4;
  const int entry = (tag - 1) % 4;
  // Only an unpaired entry (state 0) starts pairing; pairing or paired entries are ignored.
  if (State(zone, entry) != 0) return;
  // A refused write never reaches the WVR: nothing pairs.
  const tagSTRU_WVR_ALARM_DEVICE_CODE code{zone, entry, 0};
  if (!SendOrSay(kNasSetAlarmCam, code)) return;
  code_ = code;
  coding_ = true;
  btn_tag_ = tag;
  SetState(zone, entry, 1);
  // Any earlier timers are stopped before being replaced, so only one end timer and one blink
  // timer run.
  pairing_end_.Invalidate();
  pairing_end_ = PerformAfter(kPairingTime, [this] { EndPairing(); });
  blink_.Invalidate();
  phase_ = 2;  // amber now, light amber at the first blink
  blink_ = ScheduleTimer(kBlinkInterval, true, [this] { Blink(); });
  // If the zone is collapsed there is no button to colour now; CellForRow applies the pairing look
  // once the zone is drawn.
  if (Button* pressed = PressedButton()) {
    if (zone != 0) pressed->SetTitle(PairingTitle(entry));
    pressed->SetBackgroundColor(BlinkColor(1));
  }
}

// Starting from phase_ 2, the first tick shows yellow and the next one orange.
void QVTWVRSmartAlarmController::Blink() {
  if (Button* pressed = PressedButton()) pressed->SetBackgroundColor(BlinkColor(phase_));
  phase_ = phase_ == 1 ? 2 : 1;
}

void QVTWVRSmartAlarmController::EndPairing() {
  coding_ = false;
  blink_.Invalidate();
  // code_ still holds the zone and entry sent by SmartBtnClick.
  SetState(code_.zone, code_.sit, 2);
  // The WVR's own states replace the local guess.
  Ask(kNasGetAlarmPnpCam);
}

void QVTWVRSmartAlarmController::ClearAll() {
  // Sends code_ with the clear flag set; its zone and entry fields keep whatever code_ last held.
  code_.clearAll = 1;
  if (!SendOrSay(kNasSetAlarmCam, code_)) return;
  // A second ClearAll restarts the reread delay, so only one reread follows.
  reread_.Invalidate();
  reread_ = PerformAfter(kClearRereadDelay, [this] { Ask(kNasGetAlarmPnpCam); });
}

Button* QVTWVRSmartAlarmController::PressedButton() const {
  TableView* t = table();
  const int zone = (btn_tag_ - 1) / 4;
  // Null when there is no table, no pairing tag yet, or the zone is collapsed.
  if (!t || btn_tag_ < 1 || !IsOpen(zone)) return nullptr;
  auto* cell = dynamic_cast<QVTIntelligentCell*>(t->CellForRow({zone, 0}));
  return cell ? cell->Btn((btn_tag_ - 1) % 4 + 1) : nullptr;
}

void QVTWVRSmartAlarmController::ReturnOptionWith(int32_t value, const std::string& /*page_name*/) {
  // The zone comes from the row tapped in DidSelectRow.
  if (record_section_ < 0 || record_section_ >= kZones) return;
  // The row shows the WVR's channel until a write of another goes out.
  if (!SendOrSay(kNasAlarmCamControl, NasAlarmCamControlParam{kLinkCommandBase + record_section_, value})) return;
  // Stored locally only after the client accepted the write.
  list_.list[record_section_][0].link_channel = value;
  if (table()) table()->ReloadData();
}

}  // namespace qvt
