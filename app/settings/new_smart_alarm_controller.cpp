/*
 * Shows an alarm camera's smart alarm as collapsible table sections, one per zone. Each section's
 * rows are the codes the base page reports in state 2. RefreshIntelligenceUI rebuilds lists_ from
 * those states and reloads the table. A header's add button, or a remote-panel key, starts a learn
 * through StartLearning and then pushes the pairing page. StartRepeatGetParam then polls every two
 * seconds until the code being learned shows state 2, when learning ends and the timer stops.
 */
#include "app/settings/new_smart_alarm_controller.h"

#include <algorithm>

#include "app/settings/code_animation_controller.h"
#include "app/shell/theme.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kHeaderImageSize = 40;
constexpr double kAddSize = 30;
// Button images indexed by code, one per remote key. The learned set is used for the selected
// state.
constexpr const char* kKeyImages[kSmartCodes] = {"布防", "撤防", "开锁", "报警"};
constexpr const char* kLearnedKeyImages[kSmartCodes] = {"已添加布防", "已添加撤防", "已添加开锁", "已添加报警"};

}  // namespace

QVTNewSmartAlarmController::QVTNewSmartAlarmController(const AppServices& services, int32_t SmartIndex)
    : QVTSmartAlarmPage(services, SmartIndex,
                        Options::Titled("loc_IntelligentAlarm").ReadOnly().TitleSize(200).KeepsListeningWhileCovered()) {}

const std::vector<int>& QVTNewSmartAlarmController::Codes(int zone) const {
  // A zone out of range falls back to zone 0's list rather than indexing past lists_.
  return lists_[zone >= 0 && zone < kSmartZones ? zone : 0];
}

int QVTNewSmartAlarmController::NextFreeCode(int zone) const {
  const std::vector<int>& codes = Codes(zone);
  // Returns the lowest code not yet learned: a list of {0, 2} gives 1.
  for (int code = 0; code < kSmartCodes; ++code) {
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) return code;
  }
  return 0;
}

std::string QVTNewSmartAlarmController::HeaderText(int zone) const {
  // With two codes learned, this gives the localized title followed by "  2/4".
  return Localized(SmartZoneAt(zone).title_key) + "  " + std::to_string(Codes(zone).size()) + "/4";
}

void QVTNewSmartAlarmController::SetUpTable(TableView& table) {
  QVTSmartAlarmPage::SetUpTable(table);
  // Registered after the base setup, for the plain row cells.
  table.RegisterClass<TableViewCell>(kCellIdentifier);
}

// ---------------------------------------------------------------- table

int QVTNewSmartAlarmController::NumberOfRows(TableView& /*table*/, int section) {
  // A collapsed section reports no rows.
  return IsOpen(section) ? static_cast<int>(Codes(section).size()) : 0;
}

double QVTNewSmartAlarmController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

double QVTNewSmartAlarmController::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

double QVTNewSmartAlarmController::HeightForFooter(TableView& /*table*/, int /*section*/) { return kFooterHeight; }

std::shared_ptr<View> QVTNewSmartAlarmController::ViewForHeader(TableView& /*table*/, int section) {
  const double width = view()->bounds().width();
  // The header, picture and label share tag kHeaderTagBase + section, while the add button uses
  // kAddTagBase. Both the header and the picture toggle the section.
  const int tag = kHeaderTagBase + section;
  auto header = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, width, kHeaderHeight));
  header->SetBackgroundColor(Color::White());
  header->SetTag(tag);
  header->AddTarget(this, ControlEvent::kTouchUpInside, [this, section] { ToggleSection(section); });

  auto picture = std::make_shared<Button>(ButtonType::kCustom, Rect(20, 10, kHeaderImageSize, kHeaderImageSize));
  picture->SetImage(ui::Image::Named(SmartZoneAt(section).header_image));
  picture->SetTag(tag);
  picture->AddTarget(this, ControlEvent::kTouchUpInside, [this, section] { ToggleSection(section); });
  header->AddSubview(picture);

  // The label stops 60 points short of the right edge, leaving room for the add button at width -
  // 50.
  auto label = std::make_shared<Label>(Rect(70, 0, width - 130, kHeaderHeight), HeaderText(section));
  label->SetFont(Font::System(kCalloutFontSize));
  label->SetTextColor(Color::Black());
  label->SetTag(tag);
  header->AddSubview(label);

  auto add = std::make_shared<Button>(ButtonType::kCustom, Rect(width - 50, 15, kAddSize, kAddSize));
  add->SetImage(ui::Image::Named("添加按钮"));
  add->SetTag(kAddTagBase + section);
  // The add button is hidden once the zone has four codes.
  add->SetHidden(Codes(section).size() >= static_cast<size_t>(kSmartCodes));
  add->AddTarget(this, ControlEvent::kTouchUpInside, [this, section] { AddBtnClick(kAddTagBase + section); });
  header->AddSubview(add);
  return header;
}

std::shared_ptr<TableViewCell> QVTNewSmartAlarmController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  // A failed dequeue is returned as is.
  if (!cell) return cell;
  cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  const std::vector<int>& codes = Codes(path.section);
  // A row beyond the list shows code 0 rather than reading past the end.
  const int code = path.row < static_cast<int>(codes.size()) ? codes[path.row] : 0;
  cell->image_view().SetImageNamed("在线");
  // Zone 0 rows show the key's name. Other zones show their title and code + 1, so code 2 reads as
  // title plus "3".
  cell->text_label().SetText(path.section == 0
                                 ? Localized(RemoteKeyLabel(code))
                                 : Localized(SmartZoneAt(path.section).title_key) + std::to_string(code + 1));
  return cell;
}

void QVTNewSmartAlarmController::RefreshIntelligenceUI() {
  for (int zone = 0; zone < kSmartZones; ++zone) {
    // Lists are rebuilt from scratch in ascending code order, which is what gives Codes its order.
    lists_[zone].clear();
    for (int code = 0; code < kSmartCodes; ++code) {
      if (State(zone, code) == 2) lists_[zone].push_back(code);
    }
  }
  // Once the code being learned shows state 2, learning ends and polling stops. Until then, the
  // timer keeps polling.
  if (isCodeing() && State(ZONE(), SIT()) == 2) {
    EndLearning();
    StopPolling();
  }
  ShowTable();
}

// ---------------------------------------------------------------- learning

void QVTNewSmartAlarmController::AddBtnClick(int tag) {
  const int zone = tag - kAddTagBase;
  // An add tag that maps outside the zones is ignored.
  if (zone < 0 || zone >= kSmartZones) return;
  if (zone == 0) {
    // Zone 0 only opens the panel; learning starts from a key there.
    ShowRemotePanel();
    return;
  }
  // The pairing page is pushed only if StartLearning accepts the request.
  if (!StartLearning(zone, NextFreeCode(zone))) return;
  PushPairingPage();
}

void QVTNewSmartAlarmController::KeyBtnClick(int tag) {
  const int code = tag - kKeyTagBase;
  if (code < 0 || code >= kSmartCodes) return;
  // A key already marked as learned is ignored.
  if (keys_[code] && keys_[code]->selected()) return;
  if (!StartLearning(0, code)) return;
  CloseRemotePanel();
  PushPairingPage();
}

void QVTNewSmartAlarmController::PushPairingPage() {
  if (NavigationController* nav = navigation_controller()) {
    // A fresh pairing page is made for each learn.
    nav->PushViewController(std::make_shared<QVTCodeAnimationController>(), true);
  }
}

void QVTNewSmartAlarmController::StartRepeatGetParam() {
  // Any earlier timer is stopped first, so two never poll at once.
  StopPolling();
  // The pairing page may be over this screen, which keeps listening
  // meanwhile.
  RepeatTimer_ = ScheduleTimer(kPollInterval, true, [this] { GetSmartAlarmParam(); });
}

void QVTNewSmartAlarmController::StopPolling() {
  RepeatTimer_.Invalidate();
  // Resetting to a default Timer makes IsPolling read false.
  RepeatTimer_ = Timer();
}

void QVTNewSmartAlarmController::TearDown() {
  StopPolling();
  CloseRemotePanel();
}

// ---------------------------------------------------------------- remote panel

void QVTNewSmartAlarmController::ShowRemotePanel() {
  // The panel is built the first time it is needed and reused afterwards.
  if (!RemoteCtlBgView_) MakeRemotePanel();
  const std::vector<int>& learned = Codes(0);
  // Every mark is cleared before the learned ones are set, so marks from an earlier read do not
  // linger.
  for (int code = 0; code < kSmartCodes; ++code) keys_[code]->SetSelected(false);
  for (int code : learned) {
    if (code >= 0 && code < kSmartCodes) keys_[code]->SetSelected(true);
  }
  // The panel is added only if it is not already in the view, then brought above the table.
  if (!RemoteCtlBgView_->superview()) view()->AddSubview(RemoteCtlBgView_);
  view()->BringSubviewToFront(RemoteCtlBgView_.get());
}

void QVTNewSmartAlarmController::CloseRemotePanel() {
  if (RemoteCtlBgView_) RemoteCtlBgView_->RemoveFromSuperview();
}

void QVTNewSmartAlarmController::MakeRemotePanel() {
  const Rect b = view()->bounds();
  const double width = b.width();
  // The panel covers the view below the bar height.
  const Rect area(0, kBarHeight, width, b.height() - kBarHeight);
  RemoteCtlBgView_ = std::make_shared<View>(area);
  RemoteCtlBgView_->SetBackgroundColor(Color::Clear());
  RemoteCtlBgView_->SetOutletName("RemoteCtlBgView");

  // A translucent shade fills the panel area; a tap on it, outside the box, closes the panel.
  auto shade = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, area.width(), area.height()));
  shade->SetBackgroundColor(Color::Black());
  shade->SetAlpha(0.4);
  shade->AddTarget(this, ControlEvent::kTouchUpInside, [this] { CloseRemotePanel(); });
  RemoteCtlBgView_->AddSubview(shade);

  // The box is a square 80% of the width, centred at 40% of the area's height.
  const double side = 0.8 * width;
  PartsBgView_ = std::make_shared<View>(Rect(0, 0, side, side));
  PartsBgView_->SetCenter({width / 2, 0.4 * area.height()});
  PartsBgView_->SetBackgroundColor(Color::White());
  PartsBgView_->SetCornerRadius(8);
  PartsBgView_->SetOutletName("PartsBgView");
  RemoteCtlBgView_->AddSubview(PartsBgView_);

  auto title = std::make_shared<Label>(Rect(30, 0, side - 60, 50), Localized("loc_PleaseSelectParts"));
  title->SetTextColor(AppGreen());
  title->SetTextAlignment(TextAlignment::kCenter);
  ShrinkToFit(*title);
  PartsBgView_->AddSubview(title);
  auto line = std::make_shared<View>(Rect(0, 50, side, 1));
  line->SetBackgroundColor(AppGreen());
  PartsBgView_->AddSubview(line);

  // Keys are a quarter of the box and centred on a thirds grid: codes 0 and 1 on row 1, codes 2
  // and 3 on row 2. At width 375 the box is 300, each key is 75, and the centres sit at 100 and
  // 200.
  const double key = side / 4;
  for (int code = 0; code < kSmartCodes; ++code) {
    const int column = code % 2 + 1;
    const int row = code / 2 + 1;
    auto button = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, key, key));
    button->SetCenter({column * side / 3, row * side / 3});
    button->SetTag(kKeyTagBase + code);
    button->SetImage(ui::Image::Named(kKeyImages[code]));
    button->SetImage(ui::Image::Named(kLearnedKeyImages[code]), ControlStates::kSelected);
    const int tag = kKeyTagBase + code;
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this, tag] { KeyBtnClick(tag); });
    PartsBgView_->AddSubview(button);
    keys_[code] = button;

    const Rect f = button->frame();
    // Each key's name sits 5 points below it and reaches 20 points past it on each side.
    auto label = std::make_shared<Label>(Rect(f.MinX() - 20, f.MaxY() + 5, f.width() + 40, 20),
                                         Localized(RemoteKeyLabel(code)));
    // The font size is 3% of the view's width.
    label->SetFont(Font::System(0.03 * width));
    label->SetTextAlignment(TextAlignment::kCenter);
    label->SetTextColor(Color::Black());
    PartsBgView_->AddSubview(label);
  }
}

}  // namespace qvt
