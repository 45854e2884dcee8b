/*
 * Runs a collapsible smart-alarm page: one section per zone, and each open section holds one row
 * of code buttons. A button's tag packs zone and code as 4 × zone + code, and both the tap handler
 * and PressedButton unpack it. Tapping an unlearned code starts learning: the button shows state
 * 1, a blink timer alternates its colour and polls the parameters each tick, and a timeout timer
 * ends the attempt. RefreshIntelligenceUI ends learning once the pressed code reads state 2, and
 * GetParamAgain ends it on timeout. TearDown stops the blinking.
 */
#include "app/settings/smart_alarm_controller.h"

#include <numbers>

#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Arrow geometry in each header: a 25-point square whose left edge sits 40 points from the right
// end (x 280 in a 320-point header), 12 points down.
constexpr double kArrowSize = 25;
constexpr double kArrowFromRight = 40;
constexpr double kArrowTop = 12;
constexpr double kTitleLeft = 30;

// Maps a code state to its text key; any state other than 0, 1 or 2 gives null, and the button
// title becomes empty.
const char* StateTextKey(int32_t state) {
  switch (state) {
    case 2: return "loc_Connected";
    case 1: return "loc_Connecting";
    case 0: return "loc_NotConnected";
    default: return nullptr;
  }
}

}  // namespace

// Phase 1 gives the darker orange and any other phase the lighter one; time_ alternates between 1
// and 2.
Color QVTSmartAlarmController::BlinkColor(int phase) {
  return phase == 1 ? Color::RGB(207, 130, 20) : Color::RGB(240, 200, 70);
}

QVTSmartAlarmController::QVTSmartAlarmController(const AppServices& services, int32_t SmartIndex)
    : QVTSmartAlarmPage(services, SmartIndex, Options::Titled("loc_IntelligentAlarm").ReadOnly().TitleSize(200)) {
  // Every zone starts with the angle "0", the closed arrow.
  AngleArray_.fill("0");
}

// Zone 0 buttons show the remote key label whatever their state; other zones show the code counted
// from 1 plus the state text, so code 2 in state 2 reads "3" followed by the connected text.
std::string QVTSmartAlarmController::ButtonTitle(int zone, int code, int32_t state) {
  if (zone == 0) return Localized(RemoteKeyLabel(code));
  const char* key = StateTextKey(state);
  return key ? std::to_string(code + 1) + Localized(key) : std::string();
}

// The cell nib is registered under kCellIdentifier, which CellForRow dequeues by.
void QVTSmartAlarmController::SetUpTable(TableView& table) {
  QVTSmartAlarmPage::SetUpTable(table);
  QVTIntelligentCell::RegisterNib();
  table.RegisterNib(Nib::Named(QVTIntelligentCell::kNibName), kCellIdentifier);
}

// ---------------------------------------------------------------- table

int QVTSmartAlarmController::NumberOfRows(TableView& /*table*/, int section) { return IsOpen(section) ? 1 : 0; }

double QVTSmartAlarmController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) {
  return QVTIntelligentCell::kRowHeight;
}

double QVTSmartAlarmController::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

double QVTSmartAlarmController::HeightForFooter(TableView& /*table*/, int /*section*/) { return kFooterHeight; }

// The button, arrow and label share one tag, kHeaderTagBase + section.
std::shared_ptr<View> QVTSmartAlarmController::ViewForHeader(TableView& table, int section) {
  const double width = table.bounds().width();
  const int tag = kHeaderTagBase + section;
  auto header = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, width, kHeaderHeight));
  header->SetBackgroundColor(Color::White());
  header->SetTag(tag);
  // The whole header is the toggle button; section is captured by value for the tap.
  header->AddTarget(this, ControlEvent::kTouchUpInside, [this, section] { ToggleSection(section); });

  // The arrow and the title take no touches: a tap on them toggles too.
  auto arrow = std::make_shared<ImageView>(Rect(width - kArrowFromRight, kArrowTop, kArrowSize, kArrowSize));
  arrow->SetImageNamed("top_left");
  arrow->SetTag(tag);
  // The angle string is parsed in degrees and converted to radians: "90" gives π/2.
  arrow->SetTransform(Transform::Rotation(std::stod(Angle(section)) * std::numbers::pi / 180));
  header->AddSubview(arrow);

  const std::string title = Localized(SmartZoneAt(section).title_key);
  // The label's width is measured in bold 22, while the text is set at system 17.
  auto label = std::make_shared<Label>(Rect(kTitleLeft, 0, TextWidth(title, Font::BoldSystem(22)), kHeaderHeight), title);
  label->SetFont(Font::System(17));
  label->SetTextColor(Color::Black());
  label->SetTag(tag);
  header->AddSubview(label);
  return header;
}

std::shared_ptr<TableViewCell> QVTSmartAlarmController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  auto* smart = dynamic_cast<QVTIntelligentCell*>(cell.get());
  // A cell of any other class is returned without being filled.
  if (!smart) return cell;
  smart->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  const int zone = path.section;
  smart->PlaceButtons(view()->bounds().width());
  for (int n = 1; n <= kSmartCodes; ++n) {
    Button& button = *smart->Btn(n);
    const int code = n - 1;
    // For example, zone 2 and code 3 give tag 11, and IntelligentBtnClick recovers 11 / 4 = 2 and
    // 11 % 4 = 3.
    const int tag = 4 * zone + code;
    const int32_t state = State(zone, code);
    button.SetTag(tag);
    button.SetTitle(ButtonTitle(zone, code, state));
    const std::optional<Color> colour = QVTIntelligentCell::StateColor(state);
    // A state with no colour gets a clear background.
    button.SetBackgroundColor(colour ? *colour : Color::Clear());
    // Reused cells keep their buttons, so earlier targets are removed first; otherwise one tap
    // would fire the tag of an older row as well.
    button.RemoveTarget(this);
    button.AddTarget(this, ControlEvent::kTouchUpInside, [this, tag] { IntelligentBtnClick(tag); });
  }
  return cell;
}

void QVTSmartAlarmController::ToggleSection(int zone) {
  // Zones outside [0, kSmartZones) are ignored.
  if (zone < 0 || zone >= kSmartZones) return;
  // The angle is set from the state before the base toggles it: an open zone goes to "0" and a
  // closed one to "90".
  AngleArray_[zone] = IsOpen(zone) ? "0" : "90";
  QVTSmartAlarmPage::ToggleSection(zone);
}

// ---------------------------------------------------------------- learning

void QVTSmartAlarmController::IntelligentBtnClick(int tag) {
  const int zone = tag / 4;
  const int code = tag % 4;
  if (zone < 0 || zone >= kSmartZones) return;
  // Only a code in state 0 starts learning; a code that is connecting or connected ignores taps.
  if (State(zone, code) != 0) return;
  // While another code is learning, the tap only shows a wait alert that has no delegate.
  if (isCodeing()) {
    auto alert = std::make_shared<AlertView>("", Localized("loc_PleaseWait"), nullptr, Localized("loc_Determine"));
    alert->Show();
    return;
  }
  // If StartLearning refuses, nothing is marked and no timer starts.
  if (!StartLearning(zone, code)) return;
  ClickBtn_ = tag;
  // Marks the code as connecting locally, so redraws show state 1 before the device reports
  // anything.
  SetLocalState(zone, code, 1);
  if (Button* pressed = PressedButton()) {
    pressed->SetTitle(ButtonTitle(zone, code, 1));
    // StateColor must return a colour for state 1, because it is dereferenced here.
    pressed->SetBackgroundColor(*QVTIntelligentCell::StateColor(1));
  }
  // A new press has its own 15 seconds.
  again_timer_.Invalidate();
  // If the code is not learned in time, GetParamAgain ends the attempt.
  again_timer_ = PerformAfter(kLearnTimeout, [this] { GetParamAgain(); });
}

void QVTSmartAlarmController::StartRepeatGetParam() {
  // Any earlier blink timer is cancelled, so only one runs, and the first tick uses phase 1.
  BgChangeTime_.Invalidate();
  time_ = 1;
  BgChangeTime_ = ScheduleTimer(kBlinkInterval, true, [this] { ChangeButtonBg(); });
  // Buttons in zone 0 show a key label with no state, so only other zones are retitled as
  // connecting.
  if (ZONE() != 0) {
    if (Button* pressed = PressedButton()) pressed->SetTitle(ButtonTitle(ZONE(), SIT(), 1));
  }
}

void QVTSmartAlarmController::ChangeButtonBg() {
  if (Button* pressed = PressedButton()) pressed->SetBackgroundColor(BlinkColor(time_));
  time_ = time_ == 1 ? 2 : 1;
  // Each blink tick also polls the parameters, which is how a learned code gets noticed.
  GetSmartAlarmParam();
}

void QVTSmartAlarmController::StopBlinking() {
  BgChangeTime_.Invalidate();
  // After invalidating, the handle is replaced with an empty Timer.
  BgChangeTime_ = Timer();
}

void QVTSmartAlarmController::RefreshIntelligenceUI() {
  // While blinking, a learned code ends learning and redraws after a delay, and a code still
  // learning skips the redraw so the blinking button is left alone.
  if (IsBlinking()) {
    if (State(ZONE(), SIT()) == 2) {
      EndLearning();
      StopBlinking();
      // Learned: the 15-second end has nothing left to end.
      again_timer_.Invalidate();
      redraw_timer_.Invalidate();
      redraw_timer_ = PerformAfter(kLearnedRedrawDelay, [this] { ShowTable(); });
      return;
    }
    if (isCodeing()) return;
  }
  ShowTable();
}

void QVTSmartAlarmController::GetParamAgain() {
  // Timeout path: learning stops, then the parameters are read once more to show the device's
  // final state.
  EndLearning();
  StopBlinking();
  GetSmartAlarmParam();
}

Button* QVTSmartAlarmController::PressedButton() const {
  TableView* t = table();
  const int zone = ClickBtn_ / 4;
  // Null when there is no table, no press yet (ClickBtn_ is negative), or the pressed zone is
  // closed and its row is not shown.
  if (!t || ClickBtn_ < 0 || !IsOpen(zone)) return nullptr;
  auto* cell = dynamic_cast<QVTIntelligentCell*>(t->CellForRow({zone, 0}));
  // Buttons are numbered from 1, so code c is button c + 1.
  return cell ? cell->Btn(ClickBtn_ % 4 + 1) : nullptr;
}

// Stops the blink timer; the timeout and redraw timers are left as they are.
void QVTSmartAlarmController::TearDown() { StopBlinking(); }

}  // namespace qvt
