// The accessory panel of a camera with wireless alarm accessories (type 3):
// eight rows of four keys, one row per kind of accessory, coloured from the
// camera's accessory list and sending the accessory command; and the red
// alarm line every camera screen shows for 30 s after an alarm of its
// device.
#include <cstdio>
#include <string>

#include "app/liveview/camera_video_controls.h"
#include "app/shell/alarm_type_text.h"
#include "app/shell/theme.h"
#include "base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The accessory command: {key tag, 0}.
constexpr int32_t kAccessoryControlCommand = 10004;
// Eight rows of four make 32 accessory keys. Their tags run from kFirstAccessoryKeyTag in
// row-major order, so row r, column c has tag kFirstAccessoryKeyTag + 4r + c. RefreshAlarmCamUI
// and AlarmIPCBtnClick depend on that mapping.
constexpr int kAccessoryRows = 8;
constexpr int kAccessoryColumns = 4;
// There is one localization key per row, in row order. The array length is tied to kAccessoryRows,
// so a new row needs a new key here.
constexpr const char* kRowKeys[kAccessoryRows] = {"loc_RemoteControl", "loc_Doorbell", "loc_Hall",
                                                  "loc_Window",        "loc_Balcony",  "loc_Bedroom",
                                                  "loc_Patio",         "loc_Other"};

}  // namespace

// The panel is built hidden, centred in the video bounds just under the top bar, and added to
// root_. FunctionBtn later shows it through the alarm button. createOperationView calls this only
// for alarm cameras.
void CameraVideoControls::createAlarmIPCView() {
  const Rect area = video_->bounds();
  constexpr double kRow = 24, kLabelWidth = 112, kKey = 40, kGap = 6, kPad = 8;
  // With the constants below, the width is 8 + 112 + 4 * (40 + 6) + 8 = 312 and the height is 24 *
  // 9 + 8 = 224.
  const double width = kPad + kLabelWidth + kAccessoryColumns * (kKey + kGap) + kPad;
  const double height = kRow * (kAccessoryRows + 1) + kPad;
  // x centres the panel in the video bounds: on a 568-wide video it is (568 - 312) / 2 = 128.
  AlarmIPCView_ = std::make_shared<View>(Rect((area.width() - width) / 2, kBarHeight + 2, width, height));
  AlarmIPCView_->SetHidden(true);
  AlarmIPCView_->SetClipsToBounds(true);
  auto background = std::make_shared<ImageView>(Rect(0, 0, width, height));
  background->SetImageNamed("center_bar");
  AlarmIPCView_->AddSubview(background);

  auto title_bar = std::make_shared<ImageView>(Rect(0, 0, width, kRow));
  title_bar->SetImageNamed("top_bar");
  AlarmIPCView_->AddSubview(title_bar);
  auto title = std::make_shared<Label>(Rect(0, 0, width, kRow), Localized("loc_PresetSet"));
  title->SetTextColor(Color::White());
  title->SetFont(Font::BoldSystem(kSubheadFontSize));
  title->SetTextAlignment(TextAlignment::kCenter);
  AlarmIPCView_->AddSubview(title);

  for (int row = 0; row < kAccessoryRows; ++row) {
    // Row r sits one title row lower plus half the padding. Row 0 starts at 24 + 4 = 28 and row 7
    // at 196. Row 7's 22-high keys start at 197 and end at 219, inside the 224 height.
    const double y = kRow * (row + 1) + kPad / 2;
    auto bar = std::make_shared<ImageView>(Rect(kPad, y + 1, kLabelWidth, kRow - 2));
    bar->SetImageNamed("txtbar");
    AlarmIPCView_->AddSubview(bar);
    auto label = std::make_shared<Label>(Rect(kPad + 6, y + 1, kLabelWidth - 8, kRow - 2), Localized(kRowKeys[row]));
    label->SetTextColor(Color::White());
    label->SetFont(Font::System(kFootnoteFontSize));
    label->SetAdjustsFontSizeToFitWidth(true);
    AlarmIPCView_->AddSubview(label);
    for (int column = 0; column < kAccessoryColumns; ++column) {
      auto key = std::make_shared<Button>(
          Rect(kPad + kLabelWidth + kGap + column * (kKey + kGap), y + 1, kKey, kRow - 2));
      key->SetTag(kFirstAccessoryKeyTag + kAccessoryColumns * row + column);
      key->SetBackgroundImage(ui::Image::Named("set"));
      key->SetBackgroundImage(ui::Image::Named("set_mo"), ControlStates::kHighlighted);
      char text[8];
      // The eight-byte buffer easily holds the titles "1" to "4".
      std::snprintf(text, sizeof(text), "%d", column + 1);
      key->SetTitle(text);
      key->SetTitleColor(Color::White());
      key->title_label().SetFont(Font::BoldSystem(kFootnoteFontSize));
      key->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { AlarmIPCBtnClick(static_cast<Button&>(b)); });
      AlarmIPCView_->AddSubview(key);
    }
  }
  // The panel goes onto root_ after the views added before it, so it lies above them;
  // BringBarsToFront raises it again later.
  root_->AddSubview(AlarmIPCView_);
}

Button* CameraVideoControls::AccessoryKey(int tag) const {
  // Returns null when no panel was built (any camera other than an alarm camera) or when the tag
  // is outside the accessory range. The search covers only the panel's direct subviews.
  if (!AlarmIPCView_ || tag < kFirstAccessoryKeyTag || tag > kLastAccessoryKeyTag) return nullptr;
  for (const auto& v : AlarmIPCView_->subviews()) {
    // dynamic_cast yields null if a view that is not a button carries the tag.
    if (v->tag() == tag) return dynamic_cast<Button*>(v.get());
  }
  return nullptr;
}

void CameraVideoControls::AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& list) {
  if (torn_down_) return;
  // The list is kept as a whole so that RefreshAlarmCamUI can read every row and column; reports
  // that arrive after TearDown are dropped above.
  AlarmCamParam_ = list;
  RefreshAlarmCamUI();
}

void CameraVideoControls::RefreshAlarmCamUI() {
  // Only reported keys change; nothing is reset.
  for (int row = 0; row < kAccessoryRows; ++row) {
    for (int column = 0; column < kAccessoryColumns; ++column) {
      // Only entries whose alarmCam is 2 turn their key green. A key that turned green on an
      // earlier report stays green.
      if (AlarmCamParam_.list[row][column].alarmCam != 2) continue;
      // This uses the same arithmetic as createAlarmIPCView: row 1, column 2 maps to
      // kFirstAccessoryKeyTag + 6.
      if (Button* key = AccessoryKey(kFirstAccessoryKeyTag + kAccessoryColumns * row + column)) {
        key->SetTitleColor(AppGreen());
      }
    }
  }
}

void CameraVideoControls::AlarmIPCBtnClick(Button& key) {
  const int tag = key.tag();
  // The range check keeps any other button's tag from being sent as an accessory command.
  if (tag < kFirstAccessoryKeyTag || tag > kLastAccessoryKeyTag) return;
  // The key's tag itself becomes the command value, and audio_enable is 0, as the command
  // constant's note says.
  AlarmIPCParam_.command = tag;
  AlarmIPCParam_.audio_enable = 0;
  // Without a device nothing is sent, but the panel still closes below.
  if (device()) device()->SetParam(&AlarmIPCParam_, kAccessoryControlCommand, sizeof(AlarmIPCParam_));
  AlarmIPCView_->SetHidden(true);
  // The panel closed: its button says so, as a tap on the picture does.
  if (AlarmBtn_) AlarmBtn_->SetSelected(false);
  // Clearing the pointer stops FunctionBtn from treating this closed panel as the one still open.
  if (BeforeView_ == AlarmIPCView_.get()) BeforeView_ = nullptr;
}

// ---------------------------------------------------------------- alarm line

std::string CameraVideoControls::JudgeAlarmTypeWith(int32_t alarmType) const {
  // Without a device the text is empty, so Notice shows a blank line.
  const std::string text = device() ? qvt::JudgeAlarmTypeWith(device()->DeviceName(), alarmType) : std::string();
  DebugPrint("alarm-%s", text.c_str());
  return text;
}

void CameraVideoControls::AlarmNotice() {
  // Notice touches views, so it is queued on the main thread no matter which thread reports the
  // alarm.
  RunOnMain([this] { Notice(); });
}

void CameraVideoControls::Notice() {
  if (torn_down_) return;
  // The status bar is hidden before the check below, so battery camera screens hide it too.
  Application::Shared().SetStatusBarHidden(true);
  // The battery camera's screen has no alarm line.
  if (!AlarmNotice_ || !device()) return;
  // Raising the label keeps it above panels and overlays added after it.
  root_->BringSubviewToFront(AlarmNotice_.get());
  AlarmNotice_->SetText(JudgeAlarmTypeWith(device()->AlarmType()));
  // Each notice clears the line 30 s after itself, whatever came since.
  PerformAfter(kAlarmNoticeTime, [this] { HideAlarmMsg(); });
}

void CameraVideoControls::HideAlarmMsg() {
  // The text is cleared rather than the label hidden, so the next Notice only has to set new text.
  if (AlarmNotice_) AlarmNotice_->SetText("");
}

}  // namespace qvt
