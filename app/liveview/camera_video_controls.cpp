// The live view's controls: the top and bottom bars, the panels the bottom
// bar opens (one at a time), listen and press-and-hold talk, pan and tilt,
// preset keys, swipes, pinch zoom and the tap that shows or hides the
// bars; and the picture controls they drive (watch mode, sliders, mirror,
// infrared, defaults).
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/liveview/camera_video_controls.h"
#include "app/shell/theme.h"
#include "device/device_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Builds the second picture's name, for example "real_snap" becomes "real_snap_over".
std::string Over(const char* picture) { return std::string(picture) + "_over"; }

}  // namespace

// Only references are stored here. No view exists until Attach and the create methods run.
CameraVideoControls::CameraVideoControls(const AppServices& services, LiveSession& session, Host& host)
    : services_(services), session_(session), screen_(host) {}

// TearDown returns early when it has already run, so an explicit earlier call and this destructor
// do not repeat the work.
CameraVideoControls::~CameraVideoControls() { TearDown(); }

// This must come before any create method, because they all dereference root_ and video_. The
// views are not owned here.
void CameraVideoControls::Attach(View& root, View& video, GLHostView& picture) {
  root_ = &root;
  video_ = &video;
  picture_ = &picture;
}

void CameraVideoControls::TearDown() {
  if (torn_down_) return;
  // The flag is set first, so AlarmCamParam, Notice and ShowParams ignore callbacks that arrive
  // later.
  torn_down_ = true;
  RecordTimer_.Invalidate();
  FlashTimer_.Invalidate();
  CancelTimers();
}

bool CameraVideoControls::IsBatteryCamera() const {
  // Without a device this is false, so the full screen's rules apply.
  return device() && device()->DeviceType() == kDeviceBatteryCamera;
}

// ---------------------------------------------------------------- building

std::shared_ptr<Button> CameraVideoControls::BarButton(int tag, const char* picture, Rect frame) {
  auto button = std::make_shared<Button>(frame);
  button->SetTag(tag);
  button->SetImage(ui::Image::Named(picture));
  // A selected button shows its "_over" picture, and keeps it while pressed.
  button->SetImage(ui::Image::Named(Over(picture)), ControlStates::kSelected);
  button->SetImage(ui::Image::Named(Over(picture)), ControlStates::kSelected | ControlStates::kHighlighted);
  // No button darkens its picture while pressed.
  button->SetImage(ui::Image::Named(picture), ControlStates::kHighlighted);
  return button;
}

// Every panel starts hidden on root_, so later panels lie above earlier ones. Callers keep the
// pointer and toggle hidden to open and close it.
std::shared_ptr<View> CameraVideoControls::MakePanel(Rect frame) {
  auto panel = std::make_shared<View>(frame);
  panel->SetBackgroundColor(PanelColor());
  panel->SetCornerRadius(8);
  panel->SetClipsToBounds(true);
  panel->SetHidden(true);
  root_->AddSubview(panel);
  return panel;
}

// All panel buttons route to OperationBtn, which dispatches on the tag, so each tag must be unique
// among them. The title turns green while the button is selected.
std::shared_ptr<Button> CameraVideoControls::PanelButton(int tag, const char* title_key, Rect frame) {
  auto button = std::make_shared<Button>(frame);
  button->SetTag(tag);
  button->SetTitle(Localized(title_key));
  button->SetTitleColor(Color::White());
  button->SetTitleColor(AppGreen(), ControlStates::kSelected);
  button->SetTitleColor(AppGreen(), ControlStates::kSelected | ControlStates::kHighlighted);
  button->title_label().SetFont(Font::System(kSmallFontSize));
  // The cast relies on this target being attached only to Buttons.
  button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { OperationBtn(static_cast<Button&>(b)); });
  return button;
}

// The arrow and the label both call ControlsBack. createTopView always builds the bar;
// CreateBatCameraUI builds it only when TopView_ is still null.
void CameraVideoControls::CreateTopBar(double width) {
  TopView_ = std::make_shared<View>(Rect(0, 0, width, kBarHeight));
  TopView_->SetBackgroundColor(ControlBarColor());
  root_->AddSubview(TopView_);
  auto arrow = std::make_shared<Button>(Rect(8, 6, 24, 38));
  arrow->SetImage(ui::Image::Named("add_top_left_esc_over"));
  arrow->SetImage(ui::Image::Named("add_top_left_esc"), ControlStates::kHighlighted);
  arrow->AddTarget(this, ControlEvent::kTouchUpInside, [this] { screen_.ControlsBack(); });
  TopView_->AddSubview(arrow);
  auto back = std::make_shared<Button>(Rect(30, 6, 60, 38));
  back->SetTitle(Localized("loc_Back"));
  back->SetTitleColor(Color::White());
  back->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  back->SetContentHorizontalAlignment(HorizontalAlignment::kLeft);
  back->AddTarget(this, ControlEvent::kTouchUpInside, [this] { screen_.ControlsBack(); });
  TopView_->AddSubview(back);
}

void CameraVideoControls::createTopView() {
  const double width = video_->bounds().width();
  CreateTopBar(width);

  struct Item {
    int tag;
    const char* picture;
  };
  const Item items[] = {{kMoveLeftRightTag, "real_move_leftright"},
                        {kMoveUpDownTag, "real_move_updown"},
                        {kMirrorLeftRightTag, "real_Mirror_leftright"},
                        {kMirrorUpDownTag, "real_Mirror_updown"}};
  std::shared_ptr<Button>* fields[] = {&MoveLeftRightBtn_, &MoveUpDownBtn_, &MirrorLeftRightBtn_,
                                       &MirrorUpDownBtn_};
  for (int i = 0; i < 4; ++i) {
    // Buttons sit 55 apart, counted from 275 left of the right edge. On a 568-wide video they
    // start at 293, 348, 403 and 458, and the alarm button fills the fifth slot at 513.
    auto button = BarButton(items[i].tag, items[i].picture, Rect(width - 275 + 55 * i, 3, kBarButtonWidth, kBarButtonHeight));
    // The first two items are the move buttons and the last two the mirror buttons. The items and
    // fields arrays must keep the same order.
    if (i < 2) {
      button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { MoveButtonClick(static_cast<Button&>(b)); });
    } else {
      button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { MirrorButtonClick(static_cast<Button&>(b)); });
    }
    TopView_->AddSubview(button);
    *fields[i] = button;
  }
  // Other cameras leave AlarmBtn_ null; HideView and NameControls skip it then.
  if (device() && device()->DeviceType() == kDeviceAlarmCamera) {
    AlarmBtn_ = std::make_shared<Button>(Rect(width - 55, 3, kBarButtonWidth, kBarButtonHeight));
    AlarmBtn_->SetTag(kAlarmAccessoryTag);
    AlarmBtn_->SetImage(ui::Image::Named("cam_alarm"));
    AlarmBtn_->SetImage(ui::Image::Named("cam_alarm"), ControlStates::kHighlighted);
    AlarmBtn_->SetImage(ui::Image::Named("cam_alarm_click"), ControlStates::kSelected);
    AlarmBtn_->SetImage(ui::Image::Named("cam_alarm_click"), ControlStates::kSelected | ControlStates::kHighlighted);
    AlarmBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { FunctionBtn(static_cast<Button&>(b)); });
    TopView_->AddSubview(AlarmBtn_);
  }
}

void CameraVideoControls::createBottomView() {
  const Rect area = video_->bounds();
  BottomView_ = std::make_shared<View>(Rect(0, area.height() - kBarHeight, area.width(), kBarHeight));
  BottomView_->SetBackgroundColor(ControlBarColor());
  BottomView_->SetTag(kBottomBarTag);
  root_->AddSubview(BottomView_);

  struct Item {
    int tag;
    const char* picture;
    std::shared_ptr<Button>* field;
  };
  const Item items[] = {{kListenTag, "real_sound_on", &MonitorBtn_},
                        {kSnapshotTag, "real_snap", &SnapshotBtn_},
                        {kRecordTag, "real_rec", &RecordBtn_},
                        {kResolutionTag, "real_resolution", &ResolutionBtn_},
                        {kPresetTag, "real_preinstall", &nPresetBtn_},
                        {kContrastTag, "real_contrast", &ContrastBtn_},
                        {kBrightnessTag, "real_brightness", &BrightnessBtn_},
                        {kDefaultsTag, "real_re", &DefaultsBtn_},
                        {kInfraredTag, "real_ircut", &InfraBtn_}};
  // Nine 50-point slots and ten equal gaps share the width. On a 568-wide video each gap is (568 -
  // 450) / 10 = 11.8.
  const double gap = (area.width() - 9 * 50) / 10;
  for (int i = 0; i < 9; ++i) {
    const Item& item = items[i];
    auto button = BarButton(item.tag, item.picture, Rect(gap + (gap + kBarButtonWidth) * i, 3, kBarButtonWidth, kBarButtonHeight));
    // The snapshot and defaults buttons show their second picture while pressed.
    if (item.tag == kSnapshotTag || item.tag == kDefaultsTag) {
      button->SetImage(ui::Image::Named(Over(item.picture)), ControlStates::kHighlighted);
    }
    // Listen and record toggle device state directly. Every other button goes through FunctionBtn,
    // which treats it as opening a panel.
    if (item.tag == kListenTag || item.tag == kRecordTag) {
      button->AddTarget(this, ControlEvent::kTouchUpInside,
                        [this](Control& b) { MonitorRecordBtnClick(static_cast<Button&>(b)); });
    } else {
      button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { FunctionBtn(static_cast<Button&>(b)); });
    }
    BottomView_->AddSubview(button);
    *item.field = button;
  }
}

void CameraVideoControls::createOperationView() {
  const Rect area = video_->bounds();
  const double w = area.width(), h = area.height();
  View& root = *root_;

  // Talk: press and hold, offered while listening.
  CallBtn_ = std::make_shared<Button>(Rect(w - 130, (h - 110) / 2, 110, 110));
  CallBtn_->SetTag(kTalkTag);
  CallBtn_->SetImage(ui::Image::Named("real_call"));
  CallBtn_->SetImage(ui::Image::Named("real_call_over"), ControlStates::kHighlighted);
  CallBtn_->SetHidden(true);
  // Touching down only schedules talk after kTalkDelay; buttonTouchUpInside stops talk and cancels
  // that schedule.
  CallBtn_->AddTarget(this, ControlEvent::kTouchDown, [this] { buttonTouchDown(); });
  CallBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { buttonTouchUpInside(); });
  root.AddSubview(CallBtn_);

  // The panels sit above the bottom bar, in the middle.
  const double panel_bottom = h - kBarHeight - 8;
  // Each slider panel is 320 by 56, centred just above the bottom bar. The slider runs from 0 to
  // 255 and starts at 128, matching the label's "128/255". ChangeValue updates the label live;
  // FinalValue sends the value once the finger lifts.
  auto slider_panel = [&](int tag, std::shared_ptr<View>* panel, std::shared_ptr<Slider>* slider,
                          std::shared_ptr<Label>* label) {
    *panel = MakePanel(Rect((w - 320) / 2, panel_bottom - 56, 320, 56));
    *slider = std::make_shared<Slider>(Rect(16, 12, 210, 31));
    (*slider)->SetTag(tag);
    (*slider)->SetMinimumValue(0);
    (*slider)->SetMaximumValue(255);
    (*slider)->SetValue(128);
    (*slider)->AddTarget(this, ControlEvent::kValueChanged, [this](Control& s) { ChangeValue(static_cast<Slider&>(s)); });
    // A finger let go past the slider's end (outside it) has set the end's
    // value, which is sent as a release on it is.
    (*slider)->AddTarget(this, ControlEvent::kTouchUpInside | ControlEvent::kTouchUpOutside | ControlEvent::kTouchCancel,
                         [this](Control& s) { FinalValue(static_cast<Slider&>(s)); });
    (*panel)->AddSubview(*slider);
    *label = std::make_shared<Label>(Rect(236, 12, 72, 31), "128/255");
    (*label)->SetTextColor(Color::White());
    (*label)->SetFont(Font::System(kSubheadFontSize));
    (*panel)->AddSubview(*label);
  };
  // The slider tags are the only thing ChangeValue and FinalValue use to tell the two sliders
  // apart.
  slider_panel(kContrastSliderTag, &ContrastBgImage_, &ContrastSlider_, &ContrastLabel_);
  slider_panel(kBrightnessSliderTag, &BrightnessBgImage_, &BrightnessSlider_, &BrightnessLabel_);

  // ShowDefaults shows this panel for kDefaultsNoticeTime.
  DefaultBgImage_ = MakePanel(Rect((w - 200) / 2, panel_bottom - 50, 200, 50));
  auto defaults = std::make_shared<Label>(Rect(0, 0, 200, 50), Localized("loc_DefaultValue"));
  defaults->SetTextColor(Color::White());
  defaults->SetTextAlignment(TextAlignment::kCenter);
  DefaultBgImage_->AddSubview(defaults);

  // Each titled panel is 200 wide with its bottom edge at panel_bottom and a 32-high title strip
  // on top.
  auto titled_panel = [&](const char* title_key, double height) {
    auto panel = MakePanel(Rect((w - 200) / 2, panel_bottom - height, 200, height));
    auto title = std::make_shared<Label>(Rect(0, 0, 200, 32), Localized(title_key));
    title->SetTextColor(Color::White());
    title->SetFont(Font::BoldSystem(kSubheadFontSize));
    title->SetTextAlignment(TextAlignment::kCenter);
    title->SetBackgroundColor(PanelTitleBackground());
    panel->AddSubview(title);
    return panel;
  };
  // A height of 112 fits the title plus buttons at 36 and 72, each 34 high, ending at 106.
  InfraredBgView_ = titled_panel("loc_InfraredSwitchSetUp", 112);
  InfraredOpenBtn_ = PanelButton(kInfraredOpenTag, "loc_InfraredOpen", Rect(10, 36, 180, 34));
  InfraredCloseBtn_ = PanelButton(kInfraredCloseTag, "loc_InfraredClose", Rect(10, 72, 180, 34));
  // Close starts selected until setvalue applies the camera's reported ircut.
  InfraredCloseBtn_->SetSelected(true);
  InfraredBgView_->AddSubview(InfraredOpenBtn_);
  InfraredBgView_->AddSubview(InfraredCloseBtn_);

  // A height of 142 fits three 34-high buttons at 36, 70 and 104, ending at 138.
  WatchModeBgView_ = titled_panel("loc_WatchModeSetUp", 142);
  HDButton_ = PanelButton(kHDTag, "loc_HD", Rect(10, 36, 180, 34));
  SDButton_ = PanelButton(kSDTag, "loc_SD", Rect(10, 70, 180, 34));
  FluentButton_ = PanelButton(kFluentTag, "loc_Fluent", Rect(10, 104, 180, 34));
  HDButton_->SetSelected(true);
  for (const auto& b : {HDButton_, SDButton_, FluentButton_}) WatchModeBgView_->AddSubview(b);

  PresetBgImage_ = MakePanel(Rect((w - 260) / 2, 56, 260, panel_bottom - 56));
  // The 46 points of the call/set row are removed and the rest split into four rows. For a
  // 200-high panel each row is 38.5 and each key 34.5.
  const double key_height = (PresetBgImage_->bounds().height() - 46) / 4;
  PresetCallBtn_ = PanelButton(kPresetCallTag, "loc_PresetCall", Rect(6, 4, 120, 36));
  PresetSetBtn_ = PanelButton(kPresetSetTag, "loc_PresetSet", Rect(134, 4, 120, 36));
  PresetCallBtn_->SetSelected(true);
  PresetBgImage_->AddSubview(PresetCallBtn_);
  PresetBgImage_->AddSubview(PresetSetBtn_);
  // The 16 keys form a 4 by 4 grid, with tags from kFirstPresetKeyTag up in reading order. Key 6
  // is row 1, column 1, at x = 71.
  for (int n = 1; n <= 16; ++n) {
    const int row = (n - 1) / 4, column = (n - 1) % 4;
    auto key = PanelButton(kFirstPresetKeyTag + n - 1, "", Rect(10 + column * 61, 44 + row * key_height, 56, key_height - 4));
    key->SetTitle(std::to_string(n));
    key->SetBorderWidth(1);
    key->SetBorderColor(PresetKeyBorder());
    key->SetCornerRadius(4);
    PresetBgImage_->AddSubview(key);
  }

  // Arrows take no touches, so taps and swipes still reach the gestures beneath; FlashArrow shows
  // them briefly.
  auto arrow = [&](const char* picture, Rect frame) {
    auto v = std::make_shared<ImageView>(ui::Image::Named(picture));
    v->SetFrame(frame);
    v->SetHidden(true);
    v->SetUserInteractionEnabled(false);
    root.AddSubview(v);
    return v;
  };
  UpDirection_ = arrow("ctrl_up_cl", Rect(w / 2 - 50, kBarHeight + 10, 100, 100));
  DownDirection_ = arrow("ctrl_down_cl", Rect(w / 2 - 50, h - kBarHeight - 110, 100, 100));
  LeftDirection_ = arrow("ctrl_left_cl", Rect(30, h / 2 - 50, 100, 100));
  RightDirection_ = arrow("ctrl_right_cl", Rect(w - 130, h / 2 - 50, 100, 100));

  // The alarm line on the left under the top bar, the record clock on the
  // right.
  AlarmNotice_ = std::make_shared<Label>(Rect(12, kBarHeight + 6, w - 24 - 150, 30));
  // The label is 150 narrower than the margins allow, so it ends at w - 162, exactly where
  // RecordLabel_ begins.
  AlarmNotice_->SetTextColor(Color::Red());
  AlarmNotice_->SetFont(Font::BoldSystem(kTitleFontSize));
  AlarmNotice_->SetUserInteractionEnabled(false);
  root.AddSubview(AlarmNotice_);
  RecordLabel_ = std::make_shared<Label>(Rect(w - 162, kBarHeight + 6, 150, 30));
  RecordLabel_->SetTextColor(Color::Red());
  RecordLabel_->SetFont(Font::BoldSystem(kBigTitleFontSize));
  RecordLabel_->SetTextAlignment(TextAlignment::kRight);
  RecordLabel_->SetUserInteractionEnabled(false);
  RecordLabel_->SetHidden(true);
  root.AddSubview(RecordLabel_);
  RecordingRemind_ = MakeRecordReminder();
  root.AddSubview(RecordingRemind_);
  // Other cameras leave AlarmIPCView_ null; AccessoryKey, FunctionBtn and BringBarsToFront check
  // for that.
  if (device() && device()->DeviceType() == kDeviceAlarmCamera) createAlarmIPCView();
}

// Null controls are skipped, so one table serves both the full screen and the battery camera
// screen. Only views built before this call get a name.
void CameraVideoControls::NameControls() {
  const std::pair<View*, const char*> named[] = {
      {TopView_.get(), "TopView"},
      {BottomView_.get(), "BottomView"},
      {MonitorBtn_.get(), "MonitorBtn"},
      {SnapshotBtn_.get(), "SnapshotBtn"},
      {RecordBtn_.get(), "RecordBtn"},
      {ResolutionBtn_.get(), "ResolutionBtn"},
      {nPresetBtn_.get(), "nPresetBtn"},
      {ContrastBtn_.get(), "ContrastBtn"},
      {BrightnessBtn_.get(), "BrightnessBtn"},
      {DefaultsBtn_.get(), "DefaultsBtn"},
      {InfraBtn_.get(), "InfraBtn"},
      {MoveLeftRightBtn_.get(), "MoveLeftRightBtn"},
      {MoveUpDownBtn_.get(), "MoveUpDownBtn"},
      {MirrorLeftRightBtn_.get(), "MirrorLeftRightBtn"},
      {MirrorUpDownBtn_.get(), "MirrorUpDownBtn"},
      {AlarmBtn_.get(), "AlarmBtn"},
      {CallBtn_.get(), "CallBtn"},
      {ContrastBgImage_.get(), "ContrastBgImage"},
      {ContrastSlider_.get(), "ContrastSlider"},
      {ContrastLabel_.get(), "ContrastLabel"},
      {BrightnessBgImage_.get(), "BrightnessBgImage"},
      {BrightnessSlider_.get(), "BrightnessSlider"},
      {BrightnessLabel_.get(), "BrightnessLabel"},
      {DefaultBgImage_.get(), "DefaultBgImage"},
      {InfraredBgView_.get(), "InfraredBgView"},
      {InfraredOpenBtn_.get(), "InfraredOpenBtn"},
      {InfraredCloseBtn_.get(), "InfraredCloseBtn"},
      {WatchModeBgView_.get(), "WatchModeBgView"},
      {HDButton_.get(), "HDButton"},
      {SDButton_.get(), "SDButton"},
      {FluentButton_.get(), "FluentButton"},
      {PresetBgImage_.get(), "PresetBgImage"},
      {PresetCallBtn_.get(), "PresetCallBtn"},
      {PresetSetBtn_.get(), "PresetSetBtn"},
      {UpDirection_.get(), "UpDirection"},
      {DownDirection_.get(), "DownDirection"},
      {LeftDirection_.get(), "LeftDirection"},
      {RightDirection_.get(), "RightDirection"},
      {RecordLabel_.get(), "RecordLabel"},
      {RecordingRemind_.get(), "RecordingRemind"},
      {AlarmNotice_.get(), "AlarmNotice"},
      {AlarmIPCView_.get(), "AlarmIPCView"},
      // The battery camera's own set.
      {Monitor_.get(), "Monitor"},
      {Talkback_.get(), "Talkback"},
      {SnapshotButton_.get(), "SnapshotButton"},
      {Recording_.get(), "Recording"},
  };
  for (const auto& [control, name] : named) {
    if (control) control->SetOutletName(name);
  }
}

void CameraVideoControls::AddGestures() {
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(this, [this](GestureRecognizer&) { FullScreenSingleClick(); });
  video_->AddGestureRecognizer(tap);
  // Every recognizer is kept in video_gestures_ so that DisableVideoGestures can turn them all off
  // together.
  video_gestures_.push_back(tap);
  for (const int direction : {SwipeDirection::kUp, SwipeDirection::kDown, SwipeDirection::kLeft, SwipeDirection::kRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->SetDirection(direction);
    // The direction is captured by value, so each recognizer reports its own direction.
    swipe->AddTarget(this, [this, direction](GestureRecognizer&) { Swipe(direction); });
    video_->AddGestureRecognizer(swipe);
    video_gestures_.push_back(swipe);
  }
  pinch_ = std::make_shared<PinchGestureRecognizer>();
  pinch_->AddTarget(this, [this](GestureRecognizer& g) { Pinch(static_cast<PinchGestureRecognizer&>(g)); });
  video_->AddGestureRecognizer(pinch_);
  video_gestures_.push_back(pinch_);
}

void CameraVideoControls::DisableVideoGestures() {
  for (const auto& g : video_gestures_) g->SetEnabled(false);
}

// ---------------------------------------------------------------- what the screen tells

void CameraVideoControls::MarkStreamMode(int width) {
  // The stream width picks the mode: 320 is Fluent, 640 is SD and 1280 is HD. Any other width
  // leaves the selection as it is.
  Button* pick = width == 320 ? FluentButton_.get() : width == 640 ? SDButton_.get() : width == 1280 ? HDButton_.get() : nullptr;
  if (!pick) return;
  // Exactly one of the three buttons ends up selected.
  for (Button* b : {HDButton_.get(), SDButton_.get(), FluentButton_.get()}) b->SetSelected(b == pick);
}

void CameraVideoControls::SelectWatchMode(StreamMode mode) {
  SDButton_->SetSelected(mode == StreamMode::kSD);
  HDButton_->SetSelected(mode == StreamMode::kHD);
  FluentButton_->SetSelected(mode == StreamMode::kFluent);
}

void CameraVideoControls::ShowParams(const tag_STRU_CAMERA_PARAMS& params) {
  if (torn_down_) return;
  // The camera's report overwrites local guesses, such as Infrared's flip, before setvalue redraws
  // everything.
  infrared_switch_ = params.ircut;
  contrast_ = params.vcontrast;
  brightness_ = params.vbright;
  flip_ = params.flip;
  setvalue();
}

void CameraVideoControls::setvalue() {
  char text[32];
  std::printf("InfraredSwitch == %d------------------\n", infrared_switch_);
  const bool night = infrared_switch_ != 0;
  const ui::Image picture = ui::Image::Named(night ? "bat_ircat_night" : "bat_ircat_day");
  // The same picture is set for the normal and selected states, so only the reported value decides
  // what the button shows.
  InfraBtn_->SetImage(picture);
  InfraBtn_->SetImage(picture, ControlStates::kSelected);
  // The battery camera's screen has no panels or mirror buttons.
  if (!BrightnessLabel_) return;
  std::snprintf(text, sizeof(text), "%d/255", brightness_);
  BrightnessLabel_->SetText(text);
  BrightnessSlider_->SetValue(brightness_);
  std::snprintf(text, sizeof(text), "%d/255", contrast_);
  ContrastLabel_->SetText(text);
  ContrastSlider_->SetValue(contrast_);
  InfraredOpenBtn_->SetSelected(night);
  InfraredCloseBtn_->SetSelected(!night);
  // flip_ uses 2 for left-right and 1 for up-down, the encoding MirrorButtonClick sends: 3 selects
  // both and 0 neither. Any other value leaves both buttons unchanged.
  switch (flip_) {
    case 3:
      MirrorLeftRightBtn_->SetSelected(true);
      MirrorUpDownBtn_->SetSelected(true);
      break;
    case 2:
      MirrorLeftRightBtn_->SetSelected(true);
      MirrorUpDownBtn_->SetSelected(false);
      break;
    case 1:
      MirrorLeftRightBtn_->SetSelected(false);
      MirrorUpDownBtn_->SetSelected(true);
      break;
    case 0:
      MirrorLeftRightBtn_->SetSelected(false);
      MirrorUpDownBtn_->SetSelected(false);
      break;
    default:
      break;
  }
}

// Every road out of the screen stores a running recording first.
void CameraVideoControls::StopRunningRecording() {
  if (session_.isLocalRecording()) StopLocalRecord();
}

// Every top-bar and bottom-bar button is deselected, including the back arrow, which is harmless.
// Open panels stay as they are.
void CameraVideoControls::ResetControlBars() {
  if (TopView_) {
    for (const auto& v : TopView_->subviews()) {
      if (auto* b = dynamic_cast<Button*>(v.get())) b->SetSelected(false);
    }
  }
  if (BottomView_) {
    // Listening is checked before the loop below deselects MonitorBtn_. Once that happens, the
    // audio state could no longer be read.
    if (MonitorBtn_ && MonitorBtn_->selected()) {
      if (CameraOperations* camera = device() ? device()->AsCamera() : nullptr) camera->CloseAudio();
      CallBtn_->SetHidden(true);
    }
    for (const auto& v : BottomView_->subviews()) {
      if (auto* b = dynamic_cast<Button*>(v.get())) b->SetSelected(false);
    }
  }
  StopRunningRecording();
}

// This only cancels a talk that has not started yet. A talk already running goes on.
void CameraVideoControls::CancelTalk() { talk_timer_.Invalidate(); }

void CameraVideoControls::SetBarsHidden(bool hidden) {
  TopView_->SetHidden(hidden);
  BottomView_->SetHidden(hidden);
}

// The bars return to their shown frames, top at 0 and bottom at height - kBarHeight, without
// animation. The next tap in FullScreenSingleClick then sees them as shown.
void CameraVideoControls::PlaceBars() {
  const double height = video_->bounds().height();
  SetBarsHidden(false);
  for (auto [bar, y] : {std::pair{TopView_.get(), 0.0}, std::pair{BottomView_.get(), height - kBarHeight}}) {
    Rect frame = bar->frame();
    frame.origin.y = y;
    bar->SetFrame(frame);
  }
}

void CameraVideoControls::BringBarsToFront() {
  // Each view raised lands on top, so order matters: arrows rise above the panels, and the alarm
  // line and accessory panel end above everything. Views not built on this screen are null and
  // skipped.
  for (View* v : std::initializer_list<View*>{
           TopView_.get(), BottomView_.get(), CallBtn_.get(), ContrastBgImage_.get(), BrightnessBgImage_.get(),
           DefaultBgImage_.get(), InfraredBgView_.get(), WatchModeBgView_.get(), PresetBgImage_.get(),
           UpDirection_.get(), DownDirection_.get(), LeftDirection_.get(), RightDirection_.get(),
           AlarmNotice_.get(), AlarmIPCView_.get()}) {
    if (v) root_->BringSubviewToFront(v);
  }
}

void CameraVideoControls::BringOverlaysToFront() {
  for (View* v : {static_cast<View*>(RecordLabel_.get()), static_cast<View*>(Talkback_.get()),
                  static_cast<View*>(SnapshotButton_.get()), static_cast<View*>(Recording_.get())}) {
    if (v) root_->BringSubviewToFront(v);
  }
  // The battery camera's watch-mode panel opens over its talk button.
  if (IsBatteryCamera() && WatchModeBgView_) root_->BringSubviewToFront(WatchModeBgView_.get());
}

// ---------------------------------------------------------------- bottom bar

void CameraVideoControls::FunctionBtn(Button& button) {
  // While nothing plays, taps leave the button's state untouched.
  if (!screen_.ControlsPlaying()) return;
  button.SetSelected(!button.selected());
  // Opening a panel closes the one opened before.
  if (&button != BeforeButton_) {
    if (BeforeButton_) BeforeButton_->SetSelected(false);
    if (BeforeView_) BeforeView_->SetHidden(true);
    BeforeButton_ = &button;
    BeforeView_ = nullptr;
  }
  // The panel's visibility follows the button's new state. It is recorded as BeforeView_ only
  // while open.
  auto toggle_panel = [&](View& panel) {
    panel.SetHidden(!button.selected());
    BeforeView_ = button.selected() ? &panel : nullptr;
  };
  switch (button.tag()) {
    case kSnapshotTag:
      // The next picture is kept, unless the player route is at work.
      if (!session_.saver()->isSnapshoting()) session_.saver()->RequestSnapshot();
      break;
    case kResolutionTag:
      // The watch mode cannot change during recording: the button reverts and a reminder appears
      // instead of the panel.
      if (session_.isLocalRecording()) {
        button.SetSelected(false);
        ShowReminder("loc_PleaseStopRecordingAndOperation");
        break;
      }
      toggle_panel(*WatchModeBgView_);
      break;
    case kAlarmAccessoryTag:
      // The alarm button exists only when the panel does, but the check keeps a stray tag from
      // dereferencing null.
      if (AlarmIPCView_) toggle_panel(*AlarmIPCView_);
      break;
    case kPresetTag: toggle_panel(*PresetBgImage_); break;
    case kContrastTag: toggle_panel(*ContrastBgImage_); break;
    case kBrightnessTag: toggle_panel(*BrightnessBgImage_); break;
    case kDefaultsTag: ShowDefaults(); break;
    case kInfraredTag: toggle_panel(*InfraredBgView_); break;
    default: break;
  }
}

// Listen and record toggle device state themselves and stay out of FunctionBtn's BeforeButton_
// bookkeeping.
void CameraVideoControls::MonitorRecordBtnClick(Button& button) {
  if (!screen_.ControlsPlaying()) return;
  button.SetSelected(!button.selected());
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  if (button.tag() == kListenTag) {
    if (button.selected()) {
      if (camera) camera->OpenAudio(1);
      // The talk button is offered only while listening.
      CallBtn_->SetHidden(false);
    } else {
      if (camera) camera->CloseAudio();
      CallBtn_->SetHidden(true);
    }
  }
  if (button.tag() == kRecordTag) {
    if (button.selected()) {
      // The watch-mode panel closes before recording starts, in line with FunctionBtn refusing to
      // open it during recording.
      if (!WatchModeBgView_->hidden()) {
        WatchModeBgView_->SetHidden(true);
        ResolutionBtn_->SetSelected(false);
        if (BeforeView_ == WatchModeBgView_.get()) BeforeView_ = nullptr;
      }
      StartLocalRecord();
    } else {
      StopLocalRecord();
    }
  }
}

// ---------------------------------------------------------------- talk

void CameraVideoControls::buttonTouchDown() {
  // Any start still pending is cancelled, so a quick second press does not schedule a second talk.
  talk_timer_.Invalidate();
  talk_timer_ = PerformAfter(kTalkDelay, [this] { lazyButtontouchDown(); });
}

void CameraVideoControls::lazyButtontouchDown() {
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  if (!camera) return;
  // Sound is closed before talk starts, as TalkbackBtnClick does on the battery camera screen.
  camera->CloseAudio();
  camera->StartTalk();
}

void CameraVideoControls::buttonTouchUpInside() {
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  if (camera) {
    camera->StopTalk();
    camera->OpenAudio(1);
  }
  // A press shorter than the delay never starts talk.
  talk_timer_.Invalidate();
}

// ---------------------------------------------------------------- top bar

void CameraVideoControls::MoveButtonClick(Button& button) {
  if (!screen_.ControlsPlaying()) return;
  button.SetSelected(!button.selected());
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  if (!camera) return;
  // The button's new state picks the command, so each tap sends the other command of its pair.
  if (button.tag() == kMoveUpDownTag) camera->PtzControl(button.selected() ? 26 : 27);
  if (button.tag() == kMoveLeftRightTag) camera->PtzControl(button.selected() ? 28 : 29);
}

void CameraVideoControls::MirrorButtonClick(Button& button) {
  if (!screen_.ControlsPlaying()) return;
  button.SetSelected(!button.selected());
  // Both buttons are read after the toggle, so the value always carries both axes. Left-right
  // alone gives 2, up-down alone 1, and both 3.
  const bool left_right = MirrorLeftRightBtn_->selected(), up_down = MirrorUpDownBtn_->selected();
  const int32_t value = (left_right ? 2 : 0) | (up_down ? 1 : 0);
  if (device()) SendCameraControl(*device(), CameraControl::kMirror, value);
}

// ---------------------------------------------------------------- panels

void CameraVideoControls::OperationBtn(Button& button) {
  const int tag = button.tag();
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  // Open and Close behave as a pair. Only a tap that selects a button sends the infrared command;
  // deselecting one just passes the selection to the other.
  if (tag == kInfraredOpenTag || tag == kInfraredCloseTag) {
    Button& other = tag == kInfraredOpenTag ? *InfraredCloseBtn_ : *InfraredOpenBtn_;
    button.SetSelected(!button.selected());
    if (button.selected()) {
      // The read-back lets the camera's answer, through ShowParams, correct the buttons if the
      // command did not take.
      StartReadBackTimer();
      if (device()) SendCameraControl(*device(), CameraControl::kInfrared, tag == kInfraredOpenTag ? 1 : 0);
      other.SetSelected(false);
    } else {
      other.SetSelected(true);
    }
    return;
  }
  if (tag == kHDTag || tag == kSDTag || tag == kFluentTag) {
    const StreamMode mode = tag == kHDTag ? StreamMode::kHD : tag == kSDTag ? StreamMode::kSD : StreamMode::kFluent;
    SwitchStream(button, mode);
    return;
  }
  // Call and Set exclude each other, and the choice decides what the preset keys send below.
  if (tag == kPresetCallTag || tag == kPresetSetTag) {
    PresetCallBtn_->SetSelected(tag == kPresetCallTag);
    PresetSetBtn_->SetSelected(tag == kPresetSetTag);
    return;
  }
  if (tag >= kFirstPresetKeyTag && tag <= kLastPresetKeyTag) {
    const int k = tag - kFirstPresetKeyTag;  // preset k + 1
    // Key k + 1 sends 30 + 2k in Set mode and 31 + 2k in Call mode. Key 3 sends 34 or 35.
    if (camera) camera->PtzControl(PresetSetBtn_->selected() ? 30 + 2 * k : 31 + 2 * k);
    // The key lights up blue and fades back to clear.
    button.SetBackgroundColor(Color::Blue());
    Button* key = &button;
    // The raw pointer is safe to capture only while the key lives, which it does as a subview of
    // PresetBgImage_.
    Animate(kKeyFlash, [key] { key->SetBackgroundColor(Color::Clear()); });
  }
}

void CameraVideoControls::SwitchStream(Button& pressed, StreamMode mode) {
  // The stream switches only when the pressed mode was not already selected. Tapping the current
  // mode just keeps it selected below.
  if (!pressed.selected() && device()) {
    if (CameraOperations* camera = device()->AsCamera()) {
      camera->CloseStream();
      camera->OpenStream(static_cast<int32_t>(mode));
    }
    SendStreamPreset(*device(), mode, services_.sleep);
    WatchModeBgView_->SetHidden(true);
    if (BeforeView_ == WatchModeBgView_.get()) BeforeView_ = nullptr;
    // The new stream starts without sound until listening is turned on again.
    if (BottomView_) {
      for (const auto& b : BottomView_->subviews()) {
        // This also deselects the listen and record buttons; the talk button hides right after.
        if (auto* button = dynamic_cast<Button*>(b.get())) button->SetSelected(false);
      }
    }
    if (CallBtn_) CallBtn_->SetHidden(true);
    // The battery camera's resolution button closes with its panel.
    if (IsBatteryCamera()) ResolutionBtn_->SetSelected(false);
  }
  // This runs in both cases, so the pressed mode is always the only one selected.
  for (Button* b : {HDButton_.get(), SDButton_.get(), FluentButton_.get()}) b->SetSelected(b == &pressed);
}

void CameraVideoControls::ChangeValue(Slider& slider) {
  if (slider.tag() != kContrastSliderTag && slider.tag() != kBrightnessSliderTag) return;
  char text[32];
  // The cast truncates, so a slider at 127.8 reads "127/255".
  std::snprintf(text, sizeof(text), "%d/255", static_cast<int>(slider.value()));
  (slider.tag() == kContrastSliderTag ? ContrastLabel_ : BrightnessLabel_)->SetText(text);
}

void CameraVideoControls::FinalValue(Slider& slider) {
  const int32_t value = static_cast<int32_t>(slider.value());
  int32_t param = 0;
  switch (slider.tag()) {
    case kContrastSliderTag: param = CameraControl::kContrast; break;
    case kBrightnessSliderTag: param = CameraControl::kBrightness; break;
    case 202: param = 25; break;
    case 203: param = 24; break;
    default: break;
  }
  // A zero param means the tag matched no case, and nothing is sent. The read-back below still
  // starts.
  if (param && device()) SendCameraControl(*device(), param, value);
  StartReadBackTimer();
}

void CameraVideoControls::StartReadBackTimer() {
  // Each change restarts the delay, so a quick series of changes leads to one read-back after the
  // last of them.
  read_back_timer_.Invalidate();
  read_back_timer_ = PerformAfter(kReadBackDelay, [this] { screen_.ControlsReadBack(); });
}

void CameraVideoControls::ShowDefaults() {
  DefaultBgImage_->SetHidden(false);
  // The panel hides after kDefaultsNoticeTime and HideDefaultBgImage then reads back, so the
  // sliders show the camera's restored values.
  PerformAfter(kDefaultsNoticeTime, [this] { HideDefaultBgImage(); });
  if (device()) SendCameraControl(*device(), CameraControl::kDefaults, 0);
}

void CameraVideoControls::HideDefaultBgImage() {
  DefaultBgImage_->SetHidden(true);
  screen_.ControlsReadBack();
}

// ---------------------------------------------------------------- gestures

void CameraVideoControls::FullScreenSingleClick() {
  // The grid's tiles take their own taps.
  if (screen_.ControlsInGrid()) return;
  // HideTopViewAndBottomView moves the top bar to y = -kBarHeight, so a negative y means the bars
  // are hidden.
  if (TopView_->frame().y() < 0) {
    ShowTopViewAndBottomView();
  } else {
    HideTopViewAndBottomView();
  }
  // Every tap also closes any open panel, whether the bars appear or disappear.
  HideView();
}

void CameraVideoControls::Swipe(int direction) {
  // In the grid a swipe moves nothing; an enlarged tile's camera moves.
  if (!screen_.ControlsPlaying() || screen_.ControlsInGrid()) return;
  CameraOperations* camera = device() ? device()->AsCamera() : nullptr;
  int32_t command = 0;
  View* arrow = nullptr;
  switch (direction) {
    // Each swipe sends its own command and flashes the arrow on the opposite side: an upward swipe
    // shows the lower arrow.
    case SwipeDirection::kUp: command = 2; arrow = DownDirection_.get(); break;
    case SwipeDirection::kDown: command = 0; arrow = UpDirection_.get(); break;
    case SwipeDirection::kLeft: command = 6; arrow = RightDirection_.get(); break;
    case SwipeDirection::kRight: command = 4; arrow = LeftDirection_.get(); break;
    default: return;
  }
  if (camera) camera->PtzControl(command);
  // The arrow flashes even when no camera is reachable.
  FlashArrow(*arrow);
}

void CameraVideoControls::FlashArrow(View& arrow) {
  arrow.SetHidden(false);
  arrow.SetAlpha(1);
  View* a = &arrow;
  // When the fade ends, alpha returns to 1 while the view hides, so the next flash starts fully
  // visible.
  Animate(kArrowFade, [a] { a->SetAlpha(0); }, [a](bool) {
    a->SetAlpha(1);
    a->SetHidden(true);
  });
}

void CameraVideoControls::Pinch(PinchGestureRecognizer& pinch) {
  // The single view's renderer is the one it scales: gone in four-view mode.
  if (!screen_.ControlsPlaying() || screen_.ControlsSingleViewEnded()) {
    // Resetting the scale to 1 on every event makes pinch.scale() the step since the last event,
    // not the total.
    pinch.SetScale(1);
    return;
  }
  // Zoom accumulates over the gesture, within its bounds, about the centre.
  const double scale = std::clamp(view_scale_ * pinch.scale(), kMinZoom, kMaxZoom);
  pinch.SetScale(1);
  if (scale == view_scale_) return;
  const Rect frame = picture_->frame();
  const double factor = scale / view_scale_;
  const Point centre = frame.Center();
  // The frame grows by the step ratio about its own centre: with a factor of 1.2, 400 by 300
  // becomes 480 by 360.
  const Size size{frame.width() * factor, frame.height() * factor};
  picture_->SetFrame({centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height});
  view_scale_ = scale;
  // The GL view is given the host's new size at the origin, so it keeps filling it.
  if (gl::GLView* gl_view = picture_->gl_view()) gl_view->SetFrame({0, 0, size.width, size.height});
}

// ---------------------------------------------------------------- bars and panels

void CameraVideoControls::HideTopViewAndBottomView() {
  const double height = video_->bounds().height();
  Animate(kBarsAnimation, [this, height] {
    // Moving the top bar off screen leaves it at y = -kBarHeight, which FullScreenSingleClick
    // reads as hidden.
    TopView_->SetFrame({0, -kBarHeight, TopView_->frame().width(), kBarHeight});
    if (BottomView_) BottomView_->SetFrame({0, height, BottomView_->frame().width(), kBarHeight});
  });
}

void CameraVideoControls::ShowTopViewAndBottomView() {
  const double height = video_->bounds().height();
  Animate(kBarsAnimation, [this, height] {
    TopView_->SetFrame({0, 0, TopView_->frame().width(), kBarHeight});
    if (BottomView_) BottomView_->SetFrame({0, height - kBarHeight, BottomView_->frame().width(), kBarHeight});
  });
}

void CameraVideoControls::HideView() {
  const std::pair<Button*, View*> panels[] = {{AlarmBtn_.get(), AlarmIPCView_.get()},
                                              {ContrastBtn_.get(), ContrastBgImage_.get()},
                                              {BrightnessBtn_.get(), BrightnessBgImage_.get()},
                                              {ResolutionBtn_.get(), WatchModeBgView_.get()},
                                              {nPresetBtn_.get(), PresetBgImage_.get()},
                                              {InfraBtn_.get(), InfraredBgView_.get()}};
  for (const auto& [button, panel] : panels) {
    // The battery camera's infrared button opens no panel.
    if (!button || !panel || !button->selected()) continue;
    button->SetSelected(false);
    panel->SetHidden(true);
  }
  // BeforeButton_ is kept. Its button is now deselected, so pressing it again simply reopens its
  // panel.
  BeforeView_ = nullptr;
  if (DefaultBgImage_) DefaultBgImage_->SetHidden(true);
  // The battery camera's buttons over the picture come and go with the bar.
  for (Button* b : {Talkback_.get(), SnapshotButton_.get(), Recording_.get()}) {
    // These buttons flip rather than being set. They start hidden while the bars show, so the
    // first tap, which hides the bars, shows them.
    if (b) b->SetHidden(!b->hidden());
  }
}

}  // namespace qvt
