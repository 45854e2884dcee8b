/*
 * Drives a smart alarm page: a grid of zones by remote keys, read whole from one list record, with
 * code learning, per-zone sound switching and a clear-all. Each list answer is copied into
 * SmartParam_ and redrawn. Learn set results lead to clear success or a repeat poll, depending on
 * isClear_ and isCodeing_. Pull-to-refresh and clear-all each run their own timer. The first
 * disappearance that takes the page off its stack tears down polls, timers, flags and the clear
 * HUD.
 */
#include "app/kit/smart_alarm_page.h"

#include <cstring>

#include "app/shell/mytoast.h"
#include "app/shell/vep_hud.h"
#include "platform/ui/localization.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Ordered by zone number, which is also the section order. Each entry pairs a localisation key
// with a short key.
constexpr SmartZone kZones[kSmartZones] = {
    {"loc_RemoteControl", "yk"}, {"loc_Doorbell", "ml"}, {"loc_Hall", "dt"},  {"loc_Window", "ch"},
    {"loc_Balcony", "yt"},       {"loc_Bedroom", "ws"},  {"loc_Patio", "ty"}, {"loc_Other", "qt"},
};
constexpr const char* kRemoteKeys[kSmartCodes] = {"loc_Deployment", "loc_Disarm", "loc_Doorbell",
                                                  "loc_EmergencyCall"};

}  // namespace

// An out-of-range zone, such as -1, falls back to entry 0 instead of indexing outside the table.
const SmartZone& SmartZoneAt(int zone) { return kZones[zone >= 0 && zone < kSmartZones ? zone : 0]; }

// Out-of-range codes fall back to entry 0 in the same way.
const char* RemoteKeyLabel(int code) { return kRemoteKeys[code >= 0 && code < kSmartCodes ? code : 0]; }

QVTSmartAlarmPage::QVTSmartAlarmPage(const AppServices& services, int32_t SmartIndex, Options options)
    : QVTSettingsPage(services, SmartIndex, std::move(options)) {}

int32_t QVTSmartAlarmPage::State(int zone, int code) const {
  // Out-of-range coordinates read as 0 rather than index past the list.
  if (zone < 0 || zone >= kSmartZones || code < 0 || code >= kSmartCodes) return 0;
  return SmartParam_.list[zone][code].alarmCam;
}

void QVTSmartAlarmPage::SetLocalState(int zone, int code, int32_t state) {
  if (zone < 0 || zone >= kSmartZones || code < 0 || code >= kSmartCodes) return;
  // Changes only the local copy; nothing is sent to the device.
  SmartParam_.list[zone][code].alarmCam = state;
}

void QVTSmartAlarmPage::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  setup_ = MakeBarTextButton("loc_SetUP");
  setup_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnSetUpClick(); });
  // This runs after the base's ViewDidLoad, so it takes the right bar slot, replacing any button
  // already there.
  if (NavigationItem* item = navBar()->top_item()) item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(setup_));
}

void QVTSmartAlarmPage::SetUpTable(TableView& table) {
  table.SetTag(kTableTag);
  table.SetDataSource(this);
  table.SetDelegate(this);
  refresh_ = std::make_shared<RefreshControl>();
  refresh_->AddTarget(this, ControlEvent::kValueChanged, [this] { Pulled(); });
  table.SetRefreshControl(refresh_);
}

void QVTSmartAlarmPage::SendFirstRequests() { GetSmartAlarmParam(); }

void QVTSmartAlarmPage::Answered(const DeviceAnswer& answer) {
  // A record shorter than the struct is ignored. A longer one has only its first
  // sizeof(SmartParam_) bytes copied.
  if (answer.code != kListCode || answer.record.empty() || answer.record.size() < sizeof(SmartParam_)) return;
  std::memcpy(&SmartParam_, answer.record.data(), sizeof(SmartParam_));
  RefreshIntelligenceUI();
}

void QVTSmartAlarmPage::SetResult(DeviceParamType code, int32_t result) {
  // Only successful learn results count. Clearing and learning share this code, and isClear_ is
  // checked first.
  if (code != kLearnCode || result != 1) return;
  if (isClear_) {
    ClearSucceeded();
  } else if (isCodeing_) {
    StartRepeatGetParam();
  }
}

bool QVTSmartAlarmPage::StartLearning(int zone, int code) {
  tagSTRU_ALARM_CAM_CODE learn{};
  learn.zone = zone;
  learn.sit = code;
  learn.clearAll = 0;
  // A learn the client refuses never reaches the camera: nothing is
  // learning (nor was learned last), and the screen says so.
  if (!SendOrSay(kLearnCode, learn)) return false;
  // The last learn is kept so ClearAll can reuse its zone and code.
  SetSmart_ = learn;
  ZONE_ = zone;
  SIT_ = code;
  isCodeing_ = true;
  isClear_ = false;
  return true;
}

void QVTSmartAlarmPage::OpenSound(bool on) {
  bool refused = false;
  for (int32_t i = 0; i < kSmartZones; ++i) {
    // The record is reset each pass. Zone i uses command kFirstSoundCommand+i, so zone 2 gets
    // kFirstSoundCommand+2.
    SetSound_ = {};
    SetSound_.command = kFirstSoundCommand + i;
    SetSound_.audio_enable = on ? 1 : 0;
    // Send runs before the flag is read, so every zone is sent even after a refusal, and a single
    // toast covers them all.
    refused = !Send(kSoundCode, SetSound_) || refused;
  }
  if (refused) SayNotSaved();
}

void QVTSmartAlarmPage::ClearAll() {
  // Zone and code stay those of the last learn; the camera clears every code.
  SetSmart_.clearAll = 1;
  if (!SendOrSay(kLearnCode, SetSmart_)) return;
  isClear_ = true;
  if (Window* window = view()->window()) VepHUD(*window).showHUDWithText(Localized("loc_ClearData"), kVepHUDLoading, true);
  // Cancelling the earlier timer leaves only the latest clear's timeout to dismiss the HUD.
  clear_timer_.Invalidate();
  clear_timer_ = PerformAfter(kClearTimeout, [this] { EndClearHUD(); });
}

void QVTSmartAlarmPage::EndClearHUD() {
  clear_timer_.Invalidate();
  if (Window* window = view()->window()) VepHUD(*window).showHUDWithText("", kVepHUDDismiss, true);
}

void QVTSmartAlarmPage::ClearSucceeded() {
  isClear_ = false;
  // The list is fetched again so the table shows the cleared state.
  GetSmartAlarmParam();
  EndClearHUD();
  mytoast::showWithText(Localized("loc_ClearSuccess"));
}

void QVTSmartAlarmPage::Pulled() {
  GetSmartAlarmParam();
  // The refresh control stops after kPullTime whether or not an answer came.
  pull_timer_.Invalidate();
  pull_timer_ = PerformAfter(kPullTime, [this] {
    if (refresh_) refresh_->EndRefreshing();
  });
}

void QVTSmartAlarmPage::btnSetUpClick() {
  // The sheet is ignored while the table is still hidden.
  if (IsWaiting()) return;
  WillShowSetUpSheet();
  auto sheet = std::make_shared<ActionSheet>(
      "", this, Localized("loc_Cancel"), "",
      std::vector<std::string>{Localized("loc_OpenSound"), Localized("loc_CloseSound"), Localized("loc_ClearAll")});
  sheet->ShowInView(view().get());
}

// Cancel and any other index fall to default and do nothing.
void QVTSmartAlarmPage::ClickedButtonAtIndex(ActionSheet& /*sheet*/, int index) {
  switch (index) {
    case kOpenSound: OpenSound(true); break;
    case kCloseSound: OpenSound(false); break;
    case kClearAll: ClearAll(); break;
    default: break;
  }
}

void QVTSmartAlarmPage::ToggleSection(int zone) {
  if (zone < 0 || zone >= kSmartZones) return;
  OpenArray_[zone] = !OpenArray_[zone];
  // Flips the zone's open flag and reloads only that section.
  if (TableView* t = table()) t->ReloadSections({zone}, TableViewRowAnimation::kAutomatic);
}

int QVTSmartAlarmPage::NumberOfSections(TableView& /*table*/) { return kSmartZones; }

bool QVTSmartAlarmPage::ShouldHighlightRow(TableView& /*table*/, IndexPath /*path*/) { return false; }

void QVTSmartAlarmPage::ViewWillDisappear(bool animated) {
  QVTSettingsPage::ViewWillDisappear(animated);
  // torn_down_ makes this run once. A page merely covered by a pushed screen is not leaving.
  if (torn_down_ || !IsLeaving()) return;
  torn_down_ = true;
  // Nothing of the screen runs on once it is off its stack: no poll listens
  // again, and a clear-all's HUD does not outlive its time-out.
  const bool clear_hud_up = clear_timer_.IsValid();
  TearDown();
  CancelTimers();
  isCodeing_ = false;
  isClear_ = false;
  if (clear_hud_up) {
    if (Window* window = view()->window()) VepHUD(*window).showHUDWithText("", kVepHUDDismiss, true);
  }
  if (refresh_ && refresh_->refreshing()) refresh_->EndRefreshing();
}

}  // namespace qvt
