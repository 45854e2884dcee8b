// The battery doorbell live view's controls: the portrait controls under
// the picture and the voice-message panel, the landscape bar, resolution
// panel and talk button with their quarter turns, and every action.
#include <numbers>

#include "app/liveview/qvt_battery_db_controller.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The quarter turn, in radians, that every landscape transform uses.
constexpr double kQuarter = std::numbers::pi / 2;
constexpr double kStrip = 56;

// The normal picture is also the highlighted one, so a tap does not flash to another picture. The
// selected picture is set for selected-and-highlighted too, so pressing a selected button keeps
// its selected look.
std::shared_ptr<Button> PictureButton(int tag, const char* picture, const char* selected, Rect frame) {
  auto button = std::make_shared<Button>(frame);
  button->SetTag(tag);
  button->SetImage(ui::Image::Named(picture));
  button->SetImage(ui::Image::Named(picture), ControlStates::kHighlighted);
  if (selected) {
    button->SetImage(ui::Image::Named(selected), ControlStates::kSelected);
    button->SetImage(ui::Image::Named(selected), ControlStates::kSelected | ControlStates::kHighlighted);
  }
  return button;
}

}  // namespace

// ---------------------------------------------------------------- portrait

void QVTBatteryDBController::CreatePortraitUI() {
  View& root = *view();
  root.SetBackgroundColor(DarkScreen());
  const double w = root.bounds().width();
  // The picture area sits under the bar, and its height is 0.592 of the screen width.
  PlayBGView_ = std::make_shared<View>(Rect(0, kBarHeight, w, 0.592 * w));
  PlayBGView_->SetBackgroundColor(Color::Black());
  root.AddSubview(PlayBGView_);

  // Under the picture: listen, snapshot, record, infrared, landscape.
  const double strip_y = PlayBGView_->frame().y() + PlayBGView_->frame().height();
  auto strip = std::make_shared<View>(Rect(0, strip_y, w, kStrip));
  strip->SetBackgroundColor(DarkStrip());
  root.AddSubview(strip);
  // Spreads five buttons across the strip with six equal gaps. Example: w = 375 gives gap = (375 -
  // 250) / 6 ≈ 20.8, so slot 0 starts at 20.8.
  const double gap = (w - 5 * 50) / 6;
  auto slot = [&](int i) { return Rect(gap + (gap + kBarButtonWidth) * i, 6, kBarButtonWidth, kBarButtonHeight); };
  VMonitorBtn_ = PictureButton(kListenTag, "real_sound", "real_sound_on_over", slot(0));
  VMonitorBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { Monitor(static_cast<Button&>(b)); });
  SnapshotBtn_ = PictureButton(kSnapshotTag, "real_snap", nullptr, slot(1));
  SnapshotBtn_->SetImage(ui::Image::Named("real_snap_over"), ControlStates::kHighlighted);
  SnapshotBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Capture(); });
  VRecordBtn_ = PictureButton(kRecordTag, "real_rec", "real_rec_over", slot(2));
  VRecordBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Record(); });
  InfraredBtn_ = PictureButton(kInfraredTag, "bat_ircat_day", "bat_ircat_night", slot(3));
  InfraredBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { Infrared(static_cast<Button&>(b)); });
  LandscapeBtn_ = PictureButton(kLandscapeTag, "db_landscape", nullptr, slot(4));
  LandscapeBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { HorizontalScreen(); });
  for (const auto& b : {VMonitorBtn_, SnapshotBtn_, VRecordBtn_, InfraredBtn_, LandscapeBtn_}) strip->AddSubview(b);

  // Door and voice message either side of the talk button, which is held.
  const double free_top = strip_y + kStrip;
  // The button row sits 40% of the way down the space left under the strip.
  const double row = free_top + (root.bounds().height() - free_top) * 0.4;
  // Door spans w/2-130 to w/2-58 and voice spans w/2+58 to w/2+130, so each stays 8 points clear
  // of the 100-point talk button centred at w/2.
  DoorBtn_ = PictureButton(kDoorTag, "db_door", "db_door_open", Rect(w / 2 - 130, row - 36, 72, 72));
  DoorBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { Lock(static_cast<Button&>(b)); });
  VoiceBtn_ = PictureButton(kVoiceTag, "db_voice", nullptr, Rect(w / 2 + 58, row - 36, 72, 72));
  VoiceBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { ShowVoiceUI(); });
  PressTalkBtn_ = PictureButton(kPressTalkTag, "db_talk", "db_talk", Rect(w / 2 - 50, row - 50, 100, 100));
  PressTalkBtn_->SetImage(ui::Image::Named("db_talk_over"), ControlStates::kHighlighted);
  // Touch down only schedules the start; talk begins after kTalkDelay, so a brief tap released
  // earlier never opens talk.
  PressTalkBtn_->AddTarget(this, ControlEvent::kTouchDown, [this] { TalkBackTouchDown(); });
  PressTalkBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { TalkBackUpInside(); });
  // A finger that slides off the button before lifting ends talk too.
  PressTalkBtn_->AddTarget(this, ControlEvent::kTouchUpOutside, [this] { TalkBackUpInside(); });
  auto talk_title = std::make_shared<Label>(Rect(w / 2 - 100, row + 56, 200, 24), Localized("loc_HoldToTalk"));
  talk_title->SetTextColor(Color::White());
  talk_title->SetFont(Font::System(kCalloutFontSize));
  talk_title->SetTextAlignment(TextAlignment::kCenter);
  // The caption takes no touches. The button's own title is set clear below, so only this label's
  // text shows.
  talk_title->SetUserInteractionEnabled(false);
  PressTalkBtn_->SetTitle(Localized("loc_HoldToTalk"));
  PressTalkBtn_->SetTitle(Localized("loc_HoldToTalk"), ControlStates::kHighlighted);
  PressTalkBtn_->SetTitleColor(Color::Clear());
  PressTalkBtn_->SetTitleColor(Color::Clear(), ControlStates::kHighlighted);
  for (const auto& v : std::initializer_list<std::shared_ptr<View>>{DoorBtn_, VoiceBtn_, PressTalkBtn_, talk_title}) {
    root.AddSubview(v);
  }
}

void QVTBatteryDBController::CreateVoicePanel() {
  View& root = *view();
  const double w = root.bounds().width(), h = root.bounds().height();
  constexpr double kPanelHeight = 220;
  // The panel is inset 12 points each side and ends 16 points above the bottom of the view.
  VoiceBGView_ = std::make_shared<View>(Rect(12, h - kPanelHeight - 16, w - 24, kPanelHeight));
  VoiceBGView_->SetBackgroundColor(DarkStrip());
  VoiceBGView_->SetCornerRadius(12);
  VoiceBGView_->SetClipsToBounds(true);
  const double pw = w - 24;
  PromptLabel_ = std::make_shared<Label>(Rect(16, 14, pw - 64, 22), Localized("loc_AutomaticallySendVoice"));
  PromptLabel_->SetTextColor(DarkPromptText());
  PromptLabel_->SetFont(Font::System(kSmallFontSize));
  PromptLabel_->SetAdjustsFontSizeToFitWidth(true);
  HideVoiceBtn_ = PictureButton(kHideVoiceTag, "db_close", nullptr, Rect(pw - 44, 6, 38, 38));
  HideVoiceBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { HideVoiceUI(); });
  VoiceTextLabel_ = std::make_shared<Label>(Rect(16, 48, pw - 32, 84), Localized("loc_MasterBusy"));
  VoiceTextLabel_->SetTextColor(Color::White());
  VoiceTextLabel_->SetFont(Font::System(kLargeFontSize));
  // Zero lines lets the message wrap over as many lines as it needs.
  VoiceTextLabel_->SetNumberOfLines(0);
  VoiceTextLabel_->SetBackgroundColor(DarkField());
  VoiceTextLabel_->SetCornerRadius(8);
  VoiceTextLabel_->SetClipsToBounds(true);
  VoiceTextLabel_->SetTextAlignment(TextAlignment::kCenter);
  SendVoiceBtn_ = std::make_shared<Button>(Rect(pw / 2 - 90, kPanelHeight - 66, 180, 46));
  SendVoiceBtn_->SetTag(kSendVoiceTag);
  SendVoiceBtn_->SetBackgroundImage(ui::Image::Named("db_send_bg"));
  SendVoiceBtn_->SetTitle(Localized("loc_Send"));
  SendVoiceBtn_->SetTitleColor(Color::White());
  SendVoiceBtn_->title_label().SetFont(Font::BoldSystem(kLargeFontSize));
  SendVoiceBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { SendVoice(); });
  for (const auto& v : std::initializer_list<std::shared_ptr<View>>{PromptLabel_, HideVoiceBtn_, VoiceTextLabel_,
                                                                    SendVoiceBtn_}) {
    VoiceBGView_->AddSubview(v);
  }
  // Starts hidden; ShowVoiceUI shows it and HideVoiceUI hides it again.
  VoiceBGView_->SetHidden(true);
  root.AddSubview(VoiceBGView_);
}

// ---------------------------------------------------------------- landscape pieces

std::shared_ptr<Button> QVTBatteryDBController::BarButton(int tag, const char* picture, Rect frame) {
  // Bar buttons take their selected picture from the same name plus "_over", e.g. "real_rec" gives
  // "real_rec_over".
  const std::string over = std::string(picture) + "_over";
  auto button = PictureButton(tag, picture, over.c_str(), frame);
  return button;
}

void QVTBatteryDBController::CreateMainUI() {
  // The landscape pieces are built only once. HorizontalScreen, VerticalScreen and TapClick do
  // nothing with the bar until this has run.
  if (HorScrBtmBgView_) return;
  View& root = *view();
  // Sizes come from the screen rather than the view, since these pieces are laid out for the
  // turned, full-screen picture.
  const Size screen = services_.screen->bounds().size;
  const double w = screen.width, h = screen.height;

  // The resolution panel.
  ResSelectBgView_ = std::make_shared<View>(Rect(0, 0, 0.38 * w, 0.35 * h));
  ResSelectBgView_->SetCenter({w / 2, h / 2});
  ResSelectBgView_->SetHidden(true);
  const double pw = ResSelectBgView_->bounds().width(), ph = ResSelectBgView_->bounds().height();
  // The title bar takes a quarter of the panel less 2 points, and three equal rows share the rest.
  // Example: ph = 140 gives top = 33 and rows of about 35.7.
  const double top = ph * 0.25 - 2, row = (ph - top) / 3;
  auto topbar = std::make_shared<ImageView>(Rect(0, 0, pw, top));
  topbar->SetImageNamed("real_resolution_window_topbar");
  ResSelectBgView_->AddSubview(topbar);
  auto title = std::make_shared<Label>(Rect(0, 0, pw, top), Localized("loc_WatchModeSetUp"));
  title->SetTextColor(AppGreen());
  title->SetFont(Font::BoldSystem(kLargeFontSize));
  title->SetTextAlignment(TextAlignment::kCenter);
  title->SetAdjustsFontSizeToFitWidth(true);
  ResSelectBgView_->AddSubview(title);
  const struct {
    int tag;
    const char* key;
    std::shared_ptr<Button>* field;
  } rows[] = {{kHDTag, "loc_HD", &HDButton_}, {kSDTag, "loc_SD", &SDButton_}, {kFluentTag, "loc_Fluent", &FluentButton_}};
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<Button>(Rect(0, top + row * i, pw, row));
    b->SetTag(rows[i].tag);
    b->SetBackgroundImage(ui::Image::Named("real_resolution_window_contantbar"));
    b->SetTitle(Localized(rows[i].key));
    b->SetTitleColor(Color::White());
    b->SetTitleColor(AppGreen(), ControlStates::kSelected);
    b->SetTitleColor(AppGreen(), ControlStates::kSelected | ControlStates::kHighlighted);
    b->title_label().SetAdjustsFontSizeToFitWidth(true);
    b->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& c) { WatchModeBtn(static_cast<Button&>(c)); });
    ResSelectBgView_->AddSubview(b);
    *rows[i].field = b;
  }
  // HD starts selected; WatchModeBtn moves the selection, and StartLocalRecord reads it for the
  // frame rate.
  HDButton_->SetSelected(true);
  root.AddSubview(ResSelectBgView_);

  auto tap = std::make_shared<TapGestureRecognizer>();
  // Taps on the picture still reach the views under it while also running TapClick.
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer&) { TapClick(); });
  RotateView_->AddGestureRecognizer(tap);

  // The landscape bar: a strip as long as the screen, turned on its end.
  HorScrBtmBgView_ = std::make_shared<View>(Rect(-30 - h / 2, h / 2 - 30, h, kSideBar));
  HorScrBtmBgView_->SetBackgroundColor(BatteryBarColor());
  HorScrBtmBgView_->SetHidden(true);
  // Quit sits at the middle with three buttons a step apart on each side. Example: h = 812 gives
  // half = 406 and step = 89, so left buttons at 89, 178 and 267 and right ones at 545, 634 and
  // 723.
  const double half = h / 2, step = (half - 50) / 4;
  auto quit = std::make_shared<Button>(Rect(half - 50, 10, 100, 40));
  quit->SetTag(kQuitTag);
  quit->SetBackgroundImage(ui::Image::Named("db_hangup"));
  quit->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Leave(true); });
  HorScrBtmBgView_->AddSubview(quit);
  auto at = [&](double x) { return Rect(x - 20, 10, 40, 40); };
  auto shrink = PictureButton(kShrinkTag, "db_portrait", nullptr, at(step));
  shrink->AddTarget(this, ControlEvent::kTouchUpInside, [this] { VerticalScreen(); });
  auto snapshot = PictureButton(kHSnapshotTag, "real_snap", nullptr, at(2 * step));
  snapshot->SetImage(ui::Image::Named("real_snap_over"), ControlStates::kHighlighted);
  snapshot->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Capture(); });
  HRecordBtn_ = BarButton(kHRecordTag, "real_rec", at(3 * step));
  HRecordBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Record(); });
  HMonitorBtn_ = PictureButton(kHListenTag, "real_sound", "real_sound_on_over", at(half + 50 + step));
  HMonitorBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { Monitor(static_cast<Button&>(b)); });
  HIntercomBtn_ = BarButton(kHIntercomTag, "db_intercom", at(half + 50 + 2 * step));
  HIntercomBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { TalkBack(static_cast<Button&>(b)); });
  auto resolution = BarButton(kResolutionTag, "real_resolution", at(half + 50 + 3 * step));
  resolution->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Resolution(); });
  for (const auto& b : {shrink, snapshot, HRecordBtn_, HMonitorBtn_, HIntercomBtn_, resolution}) {
    HorScrBtmBgView_->AddSubview(b);
  }
  root.AddSubview(HorScrBtmBgView_);

  // The landscape talk button, held like the portrait one.
  const ui::Image call = ui::Image::Named("real_call");
  // The talk picture keeps its full size on iPad models and is shrunk to 60% elsewhere.
  const double scale = ui::Device::Current().model().starts_with("iPad") ? 1.0 : 0.6;
  CallBtn_ = std::make_shared<Button>(Rect(0, 0, call.size().width * scale, call.size().height * scale));
  CallBtn_->SetTag(kCallTag);
  CallBtn_->SetBackgroundImage(call);
  CallBtn_->SetBackgroundImage(ui::Image::Named("real_call_over"), ControlStates::kHighlighted);
  CallBtn_->SetCenter({0.23 * w, 0.85 * h});
  CallBtn_->SetHidden(true);
  CallBtn_->AddTarget(this, ControlEvent::kTouchDown, [this] { TalkBackTouchDown(); });
  CallBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { TalkBackUpInside(); });
  CallBtn_->AddTarget(this, ControlEvent::kTouchUpOutside, [this] { TalkBackUpInside(); });
  root.AddSubview(CallBtn_);

  Act_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge, Rect(0, 0, 100, 100));
  Act_->SetUserInteractionEnabled(false);
  RotateView_->AddSubview(Act_);
  CenterSpinner();
  // The spinner turns until the picture plays.
  if (!is_playing_) Act_->StartAnimating();

  // With the stored setting at exactly 1, the pieces turn right away. The bar is shown and full
  // screen is set only in the animation's completion.
  if (RotateLandscapeControls()) {
    ResSelectBgView_->SetHidden(true);
    Application::Shared().SetStatusBarHidden(true);
    Animate(
        kTurn,
        [this] {
          for (View* v : {ResSelectBgView_.get(), HorScrBtmBgView_.get(), static_cast<View*>(CallBtn_.get())}) {
            v->SetTransform(Transform::Rotation(kQuarter));
          }
        },
        [this](bool) {
          view()->BringSubviewToFront(HorScrBtmBgView_.get());
          HorScrBtmBgView_->SetHidden(false);
          is_full_screen_ = true;
          FitVideo();
          CenterSpinner();
        });
  }
}

// Exactly 1 turns the controls at the start (any other non-zero value
// turns only the picture, as the stored setting has always done).
bool QVTBatteryDBController::RotateLandscapeControls() {
  if (!device_ || !services_.defaults) return false;
  const nlohmann::json all = services_.defaults->GetDictionary(UserDefaultKey::kLandscape);
  const auto it = all.find(device_->DeviceID());
  // The stored value is compared as a double, so both 1 and 1.0 count, while a string "1" does
  // not.
  return it != all.end() && it->is_number() && it->get<double>() == 1;
}

void QVTBatteryDBController::CenterSpinner() {
  if (Act_) Act_->SetCenter(RotateView_->bounds().Center());
}

ui::Button* QVTBatteryDBController::ButtonWithTag(int tag) const {
  // The fixed buttons are searched first. The bar's subviews are then searched for buttons kept
  // nowhere else (quit, shrink, snapshot, resolution). The first view with the tag decides, and a
  // non-button view with that tag gives null.
  for (const auto& b : {VMonitorBtn_, SnapshotBtn_, VRecordBtn_, InfraredBtn_, LandscapeBtn_, DoorBtn_, PressTalkBtn_,
                        VoiceBtn_, SendVoiceBtn_, HideVoiceBtn_, HDButton_, SDButton_, FluentButton_, HRecordBtn_,
                        HMonitorBtn_, HIntercomBtn_, CallBtn_}) {
    if (b && b->tag() == tag) return b.get();
  }
  if (HorScrBtmBgView_) {
    for (const auto& v : HorScrBtmBgView_->subviews()) {
      if (v->tag() == tag) return dynamic_cast<Button*>(v.get());
    }
  }
  return nullptr;
}

void QVTBatteryDBController::UpdateUI() {
  if (InfraredBtn_) InfraredBtn_->SetSelected(infrared_switch_ != 0);
}

// ---------------------------------------------------------------- resolution

bool QVTBatteryDBController::SelectedMode(StreamMode* mode) const {
  // Always answers true. Fluent is the fallback when neither HD nor SD is selected, including
  // before those buttons are built.
  if (HDButton_ && HDButton_->selected()) {
    *mode = StreamMode::kHD;
  } else if (SDButton_ && SDButton_->selected()) {
    *mode = StreamMode::kSD;
  } else {
    *mode = StreamMode::kFluent;
  }
  return true;
}

void QVTBatteryDBController::WatchModeBtn(Button& button) {
  if (!is_playing_ || !device_) return;
  const int tag = button.tag();
  const StreamMode mode = tag == kHDTag ? StreamMode::kHD : tag == kSDTag ? StreamMode::kSD : StreamMode::kFluent;
  // Tapping the mode already selected leaves the stream and the panel as they are. Another mode
  // reopens the stream and hides the panel.
  if (!button.selected()) {
    session_.ReopenStream(mode, false);
    ResSelectBgView_->SetHidden(true);
  }
  for (Button* b : {HDButton_.get(), SDButton_.get(), FluentButton_.get()}) b->SetSelected(b == &button);
}

void QVTBatteryDBController::Resolution() {
  if (!is_playing_) return;
  // Each tap flips the panel, and a shown panel is raised above everything else.
  ResSelectBgView_->SetHidden(!ResSelectBgView_->hidden());
  if (!ResSelectBgView_->hidden()) view()->BringSubviewToFront(ResSelectBgView_.get());
}

// ---------------------------------------------------------------- listen and talk

void QVTBatteryDBController::Monitor(Button& button) {
  // Ignored during talk, because talk has closed audio and will reopen it by the listen buttons'
  // state when it ends.
  if (!is_playing_ || is_talk_backing_) return;
  CameraOperations* camera = device_ ? device_->AsCamera() : nullptr;
  const bool on = !button.selected();
  // Both listen buttons mirror the new state so portrait and landscape agree. They flip even when
  // no camera is there to open audio.
  button.SetSelected(on);
  for (Button* b : {VMonitorBtn_.get(), HMonitorBtn_.get()}) {
    if (b) b->SetSelected(on);
  }
  if (!camera) return;
  if (on) {
    camera->OpenAudio(1);
  } else {
    camera->CloseAudio();
  }
}

void QVTBatteryDBController::TalkBack(Button& button) {
  if (!is_playing_) return;
  button.SetSelected(!button.selected());
  // The landscape talk button is visible exactly while the intercom button is selected.
  CallBtn_->SetHidden(!button.selected());
  if (!CallBtn_->hidden()) view()->BringSubviewToFront(CallBtn_.get());
}

void QVTBatteryDBController::TalkBackTouchDown() {
  if (!is_playing_) return;
  // A pending start is cancelled first, so repeated touch downs leave at most one scheduled start.
  talk_timer_.Invalidate();
  talk_timer_ = PerformAfter(kTalkDelay, [this] { lazyButtontouchDown(); });
}

void QVTBatteryDBController::lazyButtontouchDown() {
  CameraOperations* camera = device_ ? device_->AsCamera() : nullptr;
  if (!camera) return;
  is_talk_backing_ = true;
  // Listening is closed before talk starts. TalkBackUpInside reopens it if either listen button is
  // still selected.
  camera->CloseAudio();
  camera->StartTalk();
}

void QVTBatteryDBController::TalkBackUpInside() {
  // Talk that started ends even when the picture went meanwhile.
  if (!is_playing_ && !is_talk_backing_ && !talk_timer_.IsValid()) return;
  // Cancelling the pending start means a release before kTalkDelay never starts talk. StopTalk is
  // still sent in that case.
  talk_timer_.Invalidate();
  CameraOperations* camera = device_ ? device_->AsCamera() : nullptr;
  if (camera) {
    camera->StopTalk();
    if ((VMonitorBtn_ && VMonitorBtn_->selected()) || (HMonitorBtn_ && HMonitorBtn_->selected())) {
      camera->OpenAudio(1);
    }
  }
  // Cleared after stopping, so Monitor and the turns accept taps again.
  is_talk_backing_ = false;
}

// ---------------------------------------------------------------- door, infrared, voice message

void QVTBatteryDBController::Lock(Button& button) {
  if (!is_playing_ || !device_) return;
  button.SetSelected(!button.selected());
  // The new selected state is sent as 1, unselected as 0. The button flips before the send, and
  // the send's result is not checked.
  const int32_t open = button.selected() ? 1 : 0;
  device_->SetParam(&open, kDoorCommand, sizeof(open));
}

void QVTBatteryDBController::Infrared(Button& button) {
  if (!is_playing_ || !device_) return;
  button.SetSelected(!button.selected());
  // Kept in infrared_switch_ so UpdateUI can redraw the button later. The value sent is the same 1
  // or 0.
  infrared_switch_ = button.selected() ? 1 : 0;
  SendCameraControl(*device_, CameraControl::kInfrared, infrared_switch_);
}

void QVTBatteryDBController::ShowVoiceUI() {
  if (!is_playing_) return;
  VoiceBGView_->SetHidden(false);
  // The picture and the turned landscape pieces are raised after the panel, so in landscape they
  // stay above it.
  view()->BringSubviewToFront(VoiceBGView_.get());
  // The picture stays above the panel in landscape.
  view()->BringSubviewToFront(RotateView_.get());
  for (View* v : {ResSelectBgView_.get(), HorScrBtmBgView_.get(), static_cast<View*>(CallBtn_.get())}) {
    if (v) view()->BringSubviewToFront(v);
  }
}

void QVTBatteryDBController::HideVoiceUI() { VoiceBGView_->SetHidden(true); }

void QVTBatteryDBController::SendVoice() {
  if (!device_) return;
  // The command carries a four-byte zero as its payload.
  const int32_t message = 0;
  device_->SetParam(&message, kVoiceMessageCommand, sizeof(message));
}

// ---------------------------------------------------------------- snapshot and recording

void QVTBatteryDBController::Capture() {
  if (!is_playing_) return;
  // A tap while a snapshot is still being taken is ignored rather than starting another.
  if (!session_.saver()->isSnapshoting()) session_.saver()->CapturePicturesAsync();
}

void QVTBatteryDBController::Record() {
  if (!is_playing_) return;
  if (isLocalRecording()) {
    StopLocalRecord();
  } else {
    StartLocalRecord();
  }
}

void QVTBatteryDBController::StartLocalRecord() {
  // The frame rate follows the selected resolution button. All three buttons must exist, which
  // CreateMainUI ensures.
  const int32_t rate = RecordFrameRate(HDButton_->selected(), SDButton_->selected(), FluentButton_->selected());
  // No file could be made in the device's folder: nothing runs.
  if (!session_.saver()->StartLocalRecord(CameraWidth(), CameraHeight(), rate)) return;
  RecordTimer_.Invalidate();
  // A repeating timer flips both record buttons every kRecordBlink to blink them. StopLocalRecord
  // cancels it and clears them.
  RecordTimer_ = ScheduleTimer(kRecordBlink, true, [this] { ShowRecording(); });
}

void QVTBatteryDBController::ShowRecording() {
  for (Button* b : {VRecordBtn_.get(), HRecordBtn_.get()}) {
    if (b) b->SetSelected(!b->selected());
  }
}

void QVTBatteryDBController::StopLocalRecord() {
  for (Button* b : {VRecordBtn_.get(), HRecordBtn_.get()}) {
    if (b) b->SetSelected(false);
  }
  RecordTimer_.Invalidate();
  // Stored with its row, or the file deleted when the recorder failed.
  session_.saver()->StopLocalRecord();
}

// ---------------------------------------------------------------- turns

void QVTBatteryDBController::HorizontalScreen() {
  // No turn while talking, nor before CreateMainUI has built the landscape pieces.
  if (is_talk_backing_ || !HorScrBtmBgView_) return;
  ResSelectBgView_->SetHidden(true);
  Application::Shared().SetStatusBarHidden(true);
  View& root = *view();
  Animate(
      kTurn,
      [this, &root] {
        RotateView_->SetTransform(Transform::Rotation(kQuarter));
        RotateView_->SetCenter(root.bounds().Center());
        // Width and height are swapped so that, after the quarter turn, the picture spans the
        // screen's full height and width.
        RotateView_->SetBounds({0, 0, root.bounds().height(), root.bounds().width()});
        for (View* v : {ResSelectBgView_.get(), HorScrBtmBgView_.get(), static_cast<View*>(CallBtn_.get())}) {
          v->SetTransform(Transform::Rotation(kQuarter));
        }
        FitVideo();
        CenterSpinner();
      },
      [this](bool) {
        view()->BringSubviewToFront(HorScrBtmBgView_.get());
        HorScrBtmBgView_->SetHidden(false);
        is_full_screen_ = true;
        CenterSpinner();
      });
}

void QVTBatteryDBController::VerticalScreen() {
  if (is_talk_backing_ || !HorScrBtmBgView_) return;
  // Leaving landscape turns the intercom off and hides its talk button. The bar and talk button
  // keep their turn, hidden, while only the panel's transform is reset.
  HIntercomBtn_->SetSelected(false);
  CallBtn_->SetHidden(true);
  ResSelectBgView_->SetHidden(true);
  HorScrBtmBgView_->SetHidden(true);
  Application::Shared().SetStatusBarHidden(false);
  Animate(
      kTurn,
      [this] {
        RotateView_->SetTransform(Transform::Identity());
        RotateView_->SetFrame(PlayBGView_->frame());
        ResSelectBgView_->SetTransform(Transform::Identity());
        FitVideo();
        CenterSpinner();
      },
      [this](bool) {
        is_full_screen_ = false;
        CenterSpinner();
      });
}

void QVTBatteryDBController::TapClick() {
  if (is_full_screen_ && HorScrBtmBgView_) {
    const double h = view()->bounds().height();
    // A bar with a negative x is out of view, so the tap slides it in to x 0; otherwise it slides
    // out to -kSideBar.
    const bool out = HorScrBtmBgView_->frame().x() < 0;
    Animate(kBarSlide, [this, out, h] {
      HorScrBtmBgView_->SetFrame(out ? Rect(0, 0, kSideBar, h) : Rect(-kSideBar, 0, kSideBar, h));
    });
  }
  // Any tap on the picture hides the resolution panel, in portrait as well.
  if (ResSelectBgView_) ResSelectBgView_->SetHidden(true);
}

void QVTBatteryDBController::SelfViewTapClick() {
  if (ResSelectBgView_) ResSelectBgView_->SetHidden(true);
}

}  // namespace qvt
