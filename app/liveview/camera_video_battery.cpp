// The battery camera's reduced screen: a top bar with back, listen,
// resolution and infrared, the watch-mode panel, and talk, snapshot and
// record buttons over the picture that come and go with the bar. Listening
// starts a second after the load, talk is a toggle, snapshots take the
// player route and the record button blinks while recording.
#include "app/liveview/camera_video_controls.h"
#include "app/shell/theme.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

std::shared_ptr<Button> PictureButton(int tag, const char* picture, const char* second, ControlState second_state,
                                      Rect frame) {
  auto button = std::make_shared<Button>(frame);
  button->SetTag(tag);
  button->SetImage(ui::Image::Named(picture));
  button->SetImage(ui::Image::Named(second), second_state);
  if (second_state == ControlStates::kSelected) {
    button->SetImage(ui::Image::Named(second), ControlStates::kSelected | ControlStates::kHighlighted);
    button->SetImage(ui::Image::Named(picture), ControlStates::kHighlighted);
  }
  return button;
}

}  // namespace

void CameraVideoControls::CreateBatCameraUI() {
  PerformAfter(kListenDelay, [this] { myDelayMethod(); });
  const Rect area = video_->bounds();
  const double w = area.width(), h = area.height();
  View& root = *root_;

  if (!TopView_) CreateTopBar(w);

  Monitor_ = PictureButton(kBatteryListenTag, "real_sound_on", "real_sound", ControlStates::kSelected,
                           Rect(w - 180, 3, kBarButtonWidth, kBarButtonHeight));
  Monitor_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { MonitorBtnClick(static_cast<Button&>(b)); });
  TopView_->AddSubview(Monitor_);
  ResolutionBtn_ = PictureButton(kResolutionTag, "real_resolution", "real_resolution_over", ControlStates::kSelected,
                                 Rect(w - 120, 3, kBarButtonWidth, kBarButtonHeight));
  ResolutionBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { FunctionBtn(static_cast<Button&>(b)); });
  TopView_->AddSubview(ResolutionBtn_);
  InfraBtn_ = PictureButton(kBatteryInfraredTag, "bat_ircat_day", "bat_ircat_day", ControlStates::kSelected,
                            Rect(w - 60, 3, kBarButtonWidth, kBarButtonHeight));
  InfraBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { Infrared(static_cast<Button&>(b)); });
  TopView_->AddSubview(InfraBtn_);

  // The watch-mode panel under the resolution button.
  constexpr double kPanelWidth = 150, kTitle = 30, kRow = 30;
  WatchModeBgView_ = std::make_shared<View>(Rect(w - 95 - kPanelWidth / 2, kBarHeight, kPanelWidth, kTitle + 3 * kRow));
  WatchModeBgView_->SetBackgroundColor(Color::Clear());
  WatchModeBgView_->SetHidden(true);
  auto title_bar = std::make_shared<ImageView>(Rect(0, 0, kPanelWidth, kTitle));
  title_bar->SetImageNamed("real_resolution_window_topbar");
  WatchModeBgView_->AddSubview(title_bar);
  auto title = std::make_shared<Label>(Rect(0, 0, kPanelWidth, kTitle), Localized("loc_WatchModeSetUp"));
  title->SetTextColor(AppGreen());
  title->SetFont(Font::BoldSystem(kSmallFontSize));
  title->SetTextAlignment(TextAlignment::kCenter);
  WatchModeBgView_->AddSubview(title);
  auto rows = std::make_shared<ImageView>(Rect(0, kTitle, kPanelWidth, 3 * kRow));
  rows->SetImageNamed("real_resolution_window_contantbar");
  WatchModeBgView_->AddSubview(rows);
  HDButton_ = PanelButton(kHDTag, "loc_HD", Rect(0, kTitle, kPanelWidth, kRow));
  SDButton_ = PanelButton(kSDTag, "loc_SD", Rect(0, kTitle + kRow, kPanelWidth, kRow));
  FluentButton_ = PanelButton(kFluentTag, "loc_Fluent", Rect(0, kTitle + 2 * kRow, kPanelWidth, kRow));
  HDButton_->SetSelected(true);
  for (const auto& b : {HDButton_, SDButton_, FluentButton_}) WatchModeBgView_->AddSubview(b);

  // Over the picture: talk on the right, as big as its picture; snapshot
  // and record in a column on the left.
  Talkback_ = PictureButton(kBatteryTalkTag, "real_call", "real_call_over", ControlStates::kSelected,
                            Rect(w - 130, (h - 110) / 2, 110, 110));
  Talkback_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { TalkbackBtnClick(static_cast<Button&>(b)); });
  constexpr double kSide = 50;
  SnapshotButton_ = PictureButton(kBatterySnapshotTag, "cam-icon-photo", "cam-icon-photo2",
                                  ControlStates::kHighlighted, Rect(24, h / 2 - kSide - 10, kSide, kSide));
  SnapshotButton_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { SnapshotBtnClick(); });
  Recording_ = PictureButton(kBatteryRecordTag, "cam-icon-video", "cam-icon-video2", ControlStates::kSelected,
                             Rect(24, h / 2 + 10, kSide, kSide));
  Recording_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { RecordingBtnClick(); });
  for (const auto& b : {Talkback_, SnapshotButton_, Recording_}) {
    b->SetHidden(true);
    root.AddSubview(b);
  }
  // The open panel lies over the talk button, whose column it crosses: its
  // rows take the taps.
  root.AddSubview(WatchModeBgView_);
}

// ---------------------------------------------------------------- sound and talk

void CameraVideoControls::myDelayMethod() {
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  if (!camera) return;
  if (Talkback_->selected()) {
    Talkback_->SetSelected(false);
    camera->StopTalk();
  }
  camera->OpenAudio(1);
  Monitor_->SetSelected(false);
}

void CameraVideoControls::MonitorBtnClick(Button& button) {
  button.SetSelected(!button.selected());
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  if (!camera) return;
  if (button.selected()) {
    camera->CloseAudio();
    return;
  }
  // Listening again ends talking.
  if (Talkback_->selected()) {
    Talkback_->SetSelected(false);
    camera->StopTalk();
  }
  camera->OpenAudio(1);
}

void CameraVideoControls::TalkbackBtnClick(Button& button) {
  button.SetSelected(!button.selected());
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  if (!camera) return;
  // As the press-and-hold talk does: no sound while talking, and the
  // listen button shows it muted until talk ends.
  if (button.selected()) {
    camera->CloseAudio();
    Monitor_->SetSelected(true);
    camera->StartTalk();
  } else {
    camera->StopTalk();
    camera->OpenAudio(1);
    Monitor_->SetSelected(false);
  }
}

// ---------------------------------------------------------------- infrared

void CameraVideoControls::Infrared(Button& button) {
  if (!screen_.ControlsPlaying() || !device()) return;
  // Flipped here; the next parameter answer has the last word.
  const bool night = infrared_switch_ == 0;
  infrared_switch_ = night ? 1 : 0;
  SendCameraControl(*device(), CameraControl::kInfrared, infrared_switch_);
  const ui::Image picture = ui::Image::Named(night ? "bat_ircat_night" : "bat_ircat_day");
  button.SetImage(picture);
  button.SetImage(picture, ControlStates::kSelected);
}

// ---------------------------------------------------------------- snapshot and recording

void CameraVideoControls::SnapshotBtnClick() {
  if (!session_.saver()->isSnapshoting()) session_.saver()->CapturePicturesAsync();
}

void CameraVideoControls::RecordingBtnClick() {
  if (session_.isLocalRecording()) {
    StopLocalRecord();
    return;
  }
  StartLocalRecord();
  if (session_.isLocalRecording() && !FlashTimer_.IsValid()) {
    FlashTimer_ = ScheduleTimer(kRecordBlink, true, [this] { Flash(); });
  }
}

void CameraVideoControls::Flash() { Recording_->SetSelected(!Recording_->selected()); }

}  // namespace qvt
