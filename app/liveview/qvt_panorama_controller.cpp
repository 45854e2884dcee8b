/*
 * Runs the live view of one panorama camera. The constructor gives the live session a sink
 * callback. That callback builds the fisheye view when the first picture arrives, and it sets
 * isPlaying_, which most buttons wait for. ViewDidLoad finds the device by PanoramaIndex_,
 * attaches the session, opens the HD stream and then lays out the screen. Mode buttons and the
 * extension panel send display modes to the fisheye view through MyGLView. Mount and cruise picks
 * are also kept for a view not yet made. Closing is split between ClosePanoramaView and TearDown,
 * and the closing_ and torn_down_ flags make each one run once.
 */
#include "app/liveview/qvt_panorama_controller.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/kit/stream_presets.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/msg.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Side of the mode-bar buttons, the panel buttons and the four small controls; the mode bar's
// spacing is derived from it.
constexpr double kButtonSide = 40;
constexpr double kTalkSide = 60;

// Sets the normal picture and the picture for other_state. For a selected state it also maps
// highlighted to the normal picture and selected plus highlighted to the other picture, so
// pressing a button keeps the picture of its current selection.
std::shared_ptr<Button> ImageButton(int tag, const char* normal, const char* other, ControlState other_state,
                                    Rect frame) {
  auto button = std::make_shared<Button>(frame);
  button->SetTag(tag);
  button->SetImage(ui::Image::Named(normal));
  button->SetImage(ui::Image::Named(other), other_state);
  if (other_state == ControlStates::kSelected) {
    button->SetImage(ui::Image::Named(other), ControlStates::kSelected | ControlStates::kHighlighted);
    button->SetImage(ui::Image::Named(normal), ControlStates::kHighlighted);
  }
  return button;
}

}  // namespace

// ---------------------------------------------------------------- the extension panel

std::shared_ptr<PanoramiExtensionView> PanoramiExtensionView::Create(Rect frame) {
  auto panel = std::make_shared<PanoramiExtensionView>(frame);
  panel->SetBackgroundColor(PanoramaPanelColor());
  panel->SetCornerRadius(6);
  // Two columns of three: mount, cruise, stream; what the camera starts
  // with is shown chosen.
  const char* pictures[6] = {"qj_side_nomal", "qj_top_pressed", "cruise_nomal",
                             "no_curise_press", "qj_hd_press", "qj_sd_normal"};
  // Addresses of the six fields, so the loop can store each new button in its own member.
  std::shared_ptr<Button>* buttons[6] = {&panel->firstButton, &panel->secondButton, &panel->thirdButton,
                                         &panel->fourButton, &panel->fiveButton, &panel->sixButton};
  for (int i = 0; i < 6; ++i) {
    // Two columns at x 0 and 40, rows 50 apart from y 8: i=0 gives (0,8), i=3 gives (40,58), i=5
    // gives (40,108), so the last row ends at 148 inside the 160 height.
    const Rect at(i % 2 == 0 ? 0 : 40, 8 + (i / 2) * 50.0, kButtonSide, kButtonSide);
    auto button = std::make_shared<Button>(at);
    // Tags 1 to 6 are what buttonClick switches on and what ExtensionClick receives.
    button->SetTag(i + 1);
    button->SetImage(ui::Image::Named(pictures[i]));
    // The handler captures the raw pointer rather than the shared_ptr, so a button held by the
    // panel never holds the panel through its own handler.
    PanoramiExtensionView* self = panel.get();
    button->AddTarget(self, ControlEvent::kTouchUpInside, [self](Control& b) { self->buttonClick(static_cast<Button&>(b)); });
    panel->AddSubview(button);
    *buttons[i] = std::move(button);
  }
  // Stays hidden until ResolutionBtnClick toggles it.
  panel->SetHidden(true);
  return panel;
}

// Tags come in exclusive pairs: 1 and 2 for mount, 3 and 4 for cruise, 5 and 6 for stream. Each
// case shows the pressed picture on the tapped button and the normal one on its partner. Other
// tags change no picture but are still passed to the callback.
void PanoramiExtensionView::buttonClick(Button& button) {
  auto set = [](const std::shared_ptr<Button>& b, const char* picture) { b->SetImage(ui::Image::Named(picture)); };
  switch (button.tag()) {
    case 1: set(firstButton, "qj_side_pressed"); set(secondButton, "qj_top_nomal"); break;
    case 2: set(firstButton, "qj_side_nomal"); set(secondButton, "qj_top_pressed"); break;
    case 3: set(thirdButton, "cruise_press"); set(fourButton, "no_curise_nomal"); break;
    case 4: set(thirdButton, "cruise_nomal"); set(fourButton, "no_curise_press"); break;
    case 5: set(fiveButton, "qj_hd_press"); set(sixButton, "qj_sd_normal"); break;
    case 6: set(fiveButton, "qj_hd_normal"); set(sixButton, "qj_sd_press"); break;
    default: break;
  }
  // The callback may be empty; the pictures change either way.
  if (panoramiExtensionClick) panoramiExtensionClick(button.tag());
}

// ---------------------------------------------------------------- the screen

int32_t QVTPanoramaController::ModeOfTag(int tag) {
  // 0 marks a tag that is no display mode, and ModeBtnClick stops on it.
  switch (tag) {
    case kFourTag: return kPanoramaFourViews;
    case kTwoTag: return kPanoramaTwoViews;
    case kBowlTag: return kPanoramaBowl;
    case kCylinderTag: return kPanoramaCylinder;
    case kBallTag: return kPanoramaBall;
    default: return 0;
  }
}

QVTPanoramaController::QVTPanoramaController(const AppServices& services)
    : services_(services), session_(services) {
  // The channel argument is ignored; every picture reaching the sink goes to CreateGLView, which
  // the header places on the main loop.
  session_.UseSink([this](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
    return CreateGLView(std::move(picture), width, height);
  });
  // Created here so SwitchStream always has a queue; TearDown resets it, and WaitStreamQueue
  // treats the missing queue as idle.
  stream_queue_ = std::make_unique<SerialQueue>("panorama-stream");
}

// TearDown's own guard makes this a no-op when it already ran.
QVTPanoramaController::~QVTPanoramaController() { TearDown(); }

int QVTPanoramaController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

void QVTPanoramaController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  // Keeps the display from sleeping while the live picture is watched.
  Application::Shared().SetIdleTimerDisabled(true);
  // Observers are added only when a notification center exists; TearDown removes them under the
  // same check.
  if (NotificationCenter* center = services_.notifications) {
    center->AddObserver(this, std::string(AppNotification::kEnterBackground),
                        [this](const Notification&) { ClosePanoramaView(); });
    center->AddObserver(this, std::string(AppNotification::kClosePanoramaView),
                        [this](const Notification&) { ClosePanoramaView(); });
    center->AddObserver(this, std::string(AppNotification::kDeviceListRefresh),
                        [this](const Notification&) { MonitorDeviceStatus(); });
  }
  View& root = *view();
  root.SetBackgroundColor(Color::White());

  // PanoramaIndex_ starts at -1, so setPanoramaIndex must be called before the view loads. Without
  // a device manager the device is null: no stream opens, no picture arrives, isPlaying_ stays
  // false and the guarded buttons do nothing.
  Panorama_Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(PanoramaIndex_) : nullptr;
  session_.Attach(Panorama_Device_);
  session_.UseSaver();
  if (Panorama_Device_) {
    session_.TakePictureSlot();
    session_.OpenStream(StreamMode::kHD);
  }

  // The bar starts untitled and gets a title view with the device name, or an empty name without a
  // device.
  auto item = ShowBar("");
  item->SetTitleView(MakeTitleLabel(Panorama_Device_ ? Panorama_Device_->DeviceName() : std::string()));

  auto single = std::make_shared<TapGestureRecognizer>();
  // Taps still reach the buttons, while any tap on the screen also hides the resolution panel.
  single->SetCancelsTouchesInView(false);
  single->AddTarget(this, [this](GestureRecognizer&) {
    if (WatchModeBgView_) WatchModeBgView_->SetHidden(true);
  });
  root.AddGestureRecognizer(single);

  // Built after the session is attached, because the layout binds host_ to the session's camera
  // channel.
  CreateMainView();
}

// Stacks, from the bar down: the clock line, a square W by W picture area, the mode bar, then one
// row of controls. On a 320-wide screen, play_y is kBarHeight plus 20 and bar_y is play_y plus
// 320.
void QVTPanoramaController::CreateMainView() {
  View& root = *view();
  const Size screen = services_.screen->bounds().size;
  const double W = screen.width;
  const double top = kBarHeight;

  TimeLabel_ = std::make_shared<Label>(Rect(0, top, W, kClockLineHeight));
  TimeLabel_->SetBackgroundColor(Color::Black());
  TimeLabel_->SetTextColor(Color::White());
  TimeLabel_->SetFont(Font::System(kSubheadFontSize));
  TimeLabel_->SetTextAlignment(TextAlignment::kCenter);
  root.AddSubview(TimeLabel_);
  // Filled once at once, so the label is not blank for the first tick; the repeating timer is
  // cancelled in ClosePanoramaView and TearDown.
  RepeatTime();
  Timer_ = ScheduleTimer(kClockTick, true, [this] { RepeatTime(); });

  const double play_y = top + kClockLineHeight;
  PlayView_ = std::make_shared<View>(Rect(0, play_y, W, W));
  PlayView_->SetBackgroundColor(Color::Black());
  root.AddSubview(PlayView_);
  // Hidden until CreateGLView attaches the fisheye view to it.
  host_ = std::make_shared<PanoramaHostView>(Rect(0, 0, W, W));
  host_->SetBackgroundColor(Color::Black());
  host_->SetHidden(true);
  PlayView_->AddSubview(host_);
  session_.Show(LiveVideoSink::kCameraChannel, host_);
  // Centred in the square and spinning until the first picture stops it.
  PanoramaAct_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge, Rect(0, 0, 100, 100));
  PanoramaAct_->SetCenter({W / 2, W / 2});
  PlayView_->AddSubview(PanoramaAct_);
  PanoramaAct_->StartAnimating();
  // Right-aligned in a 220-wide frame that ends 10 from the right edge of the picture.
  RecordLabel_ = std::make_shared<Label>(Rect(W - 230, 6, 220, 22));
  RecordLabel_->SetTextColor(Color::Red());
  RecordLabel_->SetTextAlignment(TextAlignment::kRight);
  RecordLabel_->SetBackgroundColor(Color::Clear());
  RecordLabel_->SetHidden(true);
  PlayView_->AddSubview(RecordLabel_);

  // The mode bar: tags 10 to 14, evenly spaced.
  const double bar_y = play_y + W;
  auto bar = std::make_shared<View>(Rect(0, bar_y, W, kModeBarHeight));
  bar->SetBackgroundColor(Color::Black());
  root.AddSubview(bar);
  // Five buttons and six equal gaps: W=320 gives (320-200)/6 = 20, so buttons start at x 20, 80,
  // 140, 200 and 260.
  const double gap = (W - 5 * kButtonSide) / 6;
  struct ModeButton {
    int tag;
    const char* normal;
    const char* pressed;
    std::shared_ptr<Button>* member;
  };
  const ModeButton modes[] = {
      {kFourTag, "qj_four_screen_normal", "qj_four_screen_pressed", &FourRBtn_},
      {kTwoTag, "qj_two_screen_normal", "qj_two_screen_pressed", &TwoRBtn_},
      {kBowlTag, "jq_wan_screen_normal", "jq_wan_screen_pressed", &BlowBtn_},
      {kCylinderTag, "qj_zhu_screen_normal", "qj_zhu_screen_pressed", &CylinderBtn_},
      {kBallTag, "jq_qiu_screen_normal", "jq_qiu_screen_pressed", &BallBtn_},
  };
  for (size_t i = 0; i < std::size(modes); ++i) {
    const double x = gap + static_cast<double>(i) * (kButtonSide + gap);
    auto button = ImageButton(modes[i].tag, modes[i].normal, modes[i].pressed, ControlStates::kSelected,
                              Rect(x, 0, kButtonSide, kButtonSide));
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { ModeBtnClick(static_cast<Button&>(b)); });
    bar->AddSubview(button);
    *modes[i].member = std::move(button);
  }
  // Ball is shown as the starting mode, matching the kit's start noted in CreateGLView.
  BallBtn_->SetSelected(true);

  // Talk in the middle, listen and snapshot on its left, record and the
  // extension panel's button on its right.
  const double controls_top = bar_y + kModeBarHeight;
  // Centre line of the control row: 60 below the mode bar, or half the space left when less than
  // 120 remains.
  const double cy = controls_top + std::min(60.0, (screen.height - controls_top) / 2);
  // Talk is press and hold: touch-down arms a delayed start and touch-up-inside ends the talk.
  TalkBackBtn_ = ImageButton(kTalkTag, "全景_对讲", "全景_对讲-按下", ControlStates::kHighlighted,
                             Rect(W / 2 - kTalkSide / 2, cy - kTalkSide / 2, kTalkSide, kTalkSide));
  TalkBackBtn_->AddTarget(this, ControlEvent::kTouchDown, [this] { buttonTouchDown(); });
  TalkBackBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { buttonTouchUpInside(); });
  root.AddSubview(TalkBackBtn_);
  // Centres a small button on cy; with W=320 the centres are 40, 80, 240 and 280, with talk at
  // 160.
  auto around = [&](double cx) { return Rect(cx - kButtonSide / 2, cy - kButtonSide / 2, kButtonSide, kButtonSide); };
  // Its selected state stands for listening, which MonitorBtnClick reads before it flips it.
  MonitorBtn_ = ImageButton(kListenTag, "全景_有声", "qj_audio_pressed", ControlStates::kSelected, around(W / 8));
  MonitorBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { MonitorBtnClick(); });
  CaptureBtn_ = ImageButton(kCaptureTag, "全景_拍照", "全景_拍照-按下", ControlStates::kHighlighted, around(W / 4));
  CaptureBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { CaptureClick(); });
  RecordBtn_ = ImageButton(kRecordTag, "全景_摄像", "全景_摄像-按下", ControlStates::kSelected, around(6 * W / 8));
  RecordBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Record(); });
  ResolutionBtn_ = ImageButton(kExtensionTag, "extend_nomal", "extend_nomal", ControlStates::kHighlighted,
                               around(7 * W / 8));
  ResolutionBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { ResolutionBtnClick(); });
  for (const auto& b : {MonitorBtn_, CaptureBtn_, RecordBtn_, ResolutionBtn_}) root.AddSubview(b);

  // Above the button, over the picture: the mode bar between them stays
  // free to touch.
  const Rect ext = ResolutionBtn_->frame();
  // Right edge clamped to the screen: W=320 puts the button at x 260, so min(240, 240) is 240. The
  // panel ends at bar_y, over the picture.
  panoramiExtension_ = PanoramiExtensionView::Create(
      Rect(std::min(ext.x() - 20, W - PanoramiExtensionView::kWidth), bar_y - PanoramiExtensionView::kHeight,
           PanoramiExtensionView::kWidth, PanoramiExtensionView::kHeight));
  panoramiExtension_->panoramiExtensionClick = [this](int tag) { ExtensionClick(tag); };
  root.AddSubview(panoramiExtension_);

  // The resolution panel, which nothing shows.
  WatchModeBgView_ = std::make_shared<View>(Rect(W / 2 - 75, screen.height / 2 - 60, 150, 120));
  WatchModeBgView_->SetBackgroundColor(Color::Clear());
  auto header = std::make_shared<Button>(Rect(0, 0, 150, 30));
  header->SetBackgroundImage(ui::Image::Named("real_resolution_window_topbar"));
  header->SetTitle(Localized("loc_WatchModeSetUp"));
  header->SetTitleColor(Color::White());
  header->title_label().SetFont(Font::BoldSystem(kLargeFontSize));
  // The header only shows a title and takes no touches.
  header->SetUserInteractionEnabled(false);
  WatchModeBgView_->AddSubview(header);
  auto content = std::make_shared<ImageView>(Rect(0, 30, 150, 90));
  content->SetImage(ui::Image::Named("real_resolution_window_contantbar"));
  // Enabled so the choice buttons placed inside it can be touched.
  content->SetUserInteractionEnabled(true);
  WatchModeBgView_->AddSubview(content);
  struct Choice {
    int tag;
    const char* key;
    std::shared_ptr<Button>* member;
  };
  const Choice choices[] = {{kHDTag, "loc_HD", &HDButton_}, {kSDTag, "loc_SD", &SDButton_},
                            {kFluentTag, "loc_Fluent", &FluentButton_}};
  for (size_t i = 0; i < std::size(choices); ++i) {
    // Three 30-high rows at y 0, 30 and 60 fill the 90-high content.
    auto button = std::make_shared<Button>(Rect(0, static_cast<double>(i) * 30, 150, 30));
    button->SetTag(choices[i].tag);
    button->SetTitle(Localized(choices[i].key));
    button->SetTitleColor(Color::White());
    button->SetTitleColor(AppGreen(), ControlStates::kSelected);
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { OperationBtn(static_cast<Button&>(b)); });
    content->AddSubview(button);
    *choices[i].member = std::move(button);
  }
  // HD starts selected, matching the HD stream ViewDidLoad opens.
  HDButton_->SetSelected(true);
  WatchModeBgView_->SetHidden(true);
  root.AddSubview(WatchModeBgView_);
}

void QVTPanoramaController::RepeatTime() {
  Clock& clock = *services_.clock;
  // Converts the services clock's wall time to whole seconds for LocalTimeText.
  const auto now = std::chrono::system_clock::to_time_t(clock.WallNow());
  TimeLabel_->SetText(LocalTimeText(static_cast<int64_t>(now)));
}

// ---------------------------------------------------------------- pictures

std::unique_ptr<gl::GLViewController> QVTPanoramaController::CreateGLView(std::shared_ptr<YUVPictureSlot> picture,
                                                                         int width, int /*height*/) {
  // A picture arriving after teardown builds nothing.
  if (torn_down_) return nullptr;
  isPlaying_ = true;
  PanoramaAct_->StopAnimating();
  // The picture width marks the stream in use: 320 for fluent, 640 for SD, 1280 for HD. Any other
  // width leaves the selection unchanged.
  Button* pick = width == 320 ? FluentButton_.get() : width == 640 ? SDButton_.get()
                                                    : width == 1280 ? HDButton_.get() : nullptr;
  if (pick) {
    for (Button* b : {HDButton_.get(), SDButton_.get(), FluentButton_.get()}) b->SetSelected(b == pick);
  }
  const double side = PlayView_->bounds().width();
  // Sized to the square play view at the screen's scale; kit_ is whatever setKitCalls stored, or
  // null.
  auto fisheye = std::make_unique<PanoramaViewController>(*services_.main_loop, std::move(picture), side,
                                                          services_.screen->scale(), kit_);
  fisheye->view();  // loads: the kit starts at cruise off and the ball
  fisheye->AttachTo(host_);
  // Options picked while waiting for the picture.
  if (mount_option_) fisheye->ChangeMode(mount_option_);
  if (cruise_option_) fisheye->ChangeMode(cruise_option_);
  host_->SetHidden(false);
  PlayView_->BringSubviewToFront(RecordLabel_.get());
  PlayView_->BringSubviewToFront(PanoramaAct_.get());
  view()->BringSubviewToFront(WatchModeBgView_.get());
  // Ownership passes back to the session's sink, which MyGLView later reads.
  return fisheye;
}

PanoramaViewController* QVTPanoramaController::MyGLView() const {
  // Returns null before the first picture; the cast relies on the camera channel's renderer being
  // the one CreateGLView returns.
  return static_cast<PanoramaViewController*>(session_.sink()->renderer(LiveVideoSink::kCameraChannel));
}

QVTCameraImageDelegate* QVTPanoramaController::pictureReceiver() const { return session_.pictureReceiver(); }

int32_t QVTPanoramaController::CameraWidth() const {
  // Size of the last camera picture, used as the recording size.
  return session_.sink()->last_width(LiveVideoSink::kCameraChannel);
}
int32_t QVTPanoramaController::CameraHeight() const {
  return session_.sink()->last_height(LiveVideoSink::kCameraChannel);
}

// ---------------------------------------------------------------- modes and the panel

void QVTPanoramaController::ModeBtnClick(Button& button) {
  // Ignored before the first picture and when the current mode is tapped again.
  if (!isPlaying_ || button.selected()) return;
  const int32_t mode = ModeOfTag(button.tag());
  if (mode == 0) return;
  SendMode(mode);
  for (Button* b : {FourRBtn_.get(), TwoRBtn_.get(), BlowBtn_.get(), CylinderBtn_.get(), BallBtn_.get()}) {
    b->SetSelected(b == &button);
  }
}

void QVTPanoramaController::SendMode(int32_t mode) {
  // Does nothing while no fisheye view exists.
  if (PanoramaViewController* fisheye = MyGLView()) fisheye->ChangeMode(mode);
}

void QVTPanoramaController::ResolutionBtnClick() {
  panoramiExtension_->SetHidden(!panoramiExtension_->hidden());
}

// Tags 1 and 2 pick side or top mount, 3 and 4 cruise on or off, 5 and 6 the HD or SD stream;
// other tags are ignored.
void QVTPanoramaController::ExtensionClick(int tag) {
  switch (tag) {
    case 1:
    case 2:
      mount_option_ = tag == 1 ? kPanoramaSideMount : kPanoramaTopMount;
      SendMode(mount_option_);
      break;
    case 3:
    case 4:
      cruise_option_ = tag == 3 ? kPanoramaCruiseOn : kPanoramaCruiseOff;
      SendMode(cruise_option_);
      break;
    case 5: SwitchStream(static_cast<int32_t>(StreamMode::kHD)); break;
    case 6: SwitchStream(static_cast<int32_t>(StreamMode::kSD)); break;
    default: break;
  }
}

void QVTPanoramaController::SwitchStream(int32_t stream) {
  if (!Panorama_Device_ || torn_down_) return;
  // One queue of the screen's own: a second switch waits for the first,
  // presets' pauses included.
  stream_queue_->Async([device = Panorama_Device_, stream, sleep = services_.sleep] {
    if (CameraOperations* camera = device->AsCamera()) {
      camera->CloseStream();
      camera->OpenStream(stream);
    }
    // The preset is sent even when the device is no camera.
    SendStreamPreset(*device, static_cast<StreamMode>(stream), sleep);
  });
}

// True when the queue is already gone, as after TearDown.
bool QVTPanoramaController::WaitStreamQueue() { return stream_queue_ ? stream_queue_->WaitIdle() : true; }

// Switches on the calling thread, not the stream queue. Tags other than fluent and SD fall back to
// HD.
void QVTPanoramaController::OperationBtn(Button& button) {
  if (!isPlaying_ || button.selected() || !Panorama_Device_) return;
  const StreamMode mode = button.tag() == kFluentTag ? StreamMode::kFluent
                          : button.tag() == kSDTag  ? StreamMode::kSD
                                                    : StreamMode::kHD;
  if (CameraOperations* camera = Panorama_Device_->AsCamera()) {
    camera->CloseStream();
    camera->OpenStream(static_cast<int32_t>(mode));
  }
  SendStreamPreset(*Panorama_Device_, mode, services_.sleep);
  WatchModeBgView_->SetHidden(true);
  for (Button* b : {HDButton_.get(), SDButton_.get(), FluentButton_.get()}) b->SetSelected(b == &button);
}

// ---------------------------------------------------------------- listen and talk

void QVTPanoramaController::MonitorBtnClick() {
  // Flips the listen state even without a camera, so the button alone can change.
  if (!isPlaying_) return;
  CameraOperations* camera = Panorama_Device_ ? Panorama_Device_->AsCamera() : nullptr;
  if (camera) {
    if (MonitorBtn_->selected()) {
      camera->CloseAudio();
    } else {
      camera->OpenAudio(1);
    }
  }
  MonitorBtn_->SetSelected(!MonitorBtn_->selected());
}

// Talk starts only after kTalkDelay of holding. Cancelling first keeps repeated presses from
// stacking starts.
void QVTPanoramaController::buttonTouchDown() {
  if (!isPlaying_) return;
  talk_timer_.Invalidate();
  talk_timer_ = PerformAfter(kTalkDelay, [this] { lazyButtontouchDown(); });
}

void QVTPanoramaController::lazyButtontouchDown() {
  // Sound is closed before talk starts, and the listen button is shown off while talking.
  if (CameraOperations* camera = Panorama_Device_ ? Panorama_Device_->AsCamera() : nullptr) {
    camera->CloseAudio();
    camera->StartTalk();
  }
  MonitorBtn_->SetSelected(false);
}

// Also cancels a start still pending, so a quick tap never starts talk. Listening is on after
// every release, whatever it was before the press.
void QVTPanoramaController::buttonTouchUpInside() {
  if (!isPlaying_) return;
  if (CameraOperations* camera = Panorama_Device_ ? Panorama_Device_->AsCamera() : nullptr) {
    camera->StopTalk();
    camera->OpenAudio(1);
  }
  talk_timer_.Invalidate();
  MonitorBtn_->SetSelected(true);
}

// ---------------------------------------------------------------- snapshot and recording

void QVTPanoramaController::CaptureClick() {
  // The player route; the saver does nothing before the first picture and
  // plays only the shutter sound.
  if (session_.saver()->isSnapshoting()) return;
  // Runs asynchronously; the check above drops taps while a capture is in progress.
  session_.saver()->CapturePicturesAsync();
}

void QVTPanoramaController::Record() {
  if (!isPlaying_) return;
  // The selection flips first. StartLocalRecord clears it again when the saver refuses to start.
  RecordBtn_->SetSelected(!RecordBtn_->selected());
  if (RecordBtn_->selected()) {
    StartLocalRecord();
  } else {
    StopLocalRecord();
  }
}

void QVTPanoramaController::StartLocalRecord() {
  // Frame rate is chosen from whichever stream button is selected.
  const int32_t rate = RecordFrameRate(HDButton_->selected(), SDButton_->selected(), FluentButton_->selected());
  if (!session_.saver()->StartLocalRecord(CameraWidth(), CameraHeight(), rate)) {
    RecordBtn_->SetSelected(false);
    return;
  }
  RecordCount_ = 0;
  RecordLabel_->SetText(Localized("loc_Recording") + RecordClockText(0));
  RecordLabel_->SetHidden(false);
  // The old ticker is cancelled before a new one is set, so only one ever counts.
  RecordTimer_.Invalidate();
  RecordTimer_ = ScheduleTimer(kRecordTick, true, [this] { RefreshRecordTime(); });
}

// One count per kRecordTick, so after 75 ticks the label shows RecordClockText(75).
void QVTPanoramaController::RefreshRecordTime() {
  ++RecordCount_;
  RecordLabel_->SetText(Localized("loc_Recording") + RecordClockText(RecordCount_));
}

// Also clears the button, so a stop from ClosePanoramaView leaves the screen consistent.
void QVTPanoramaController::StopLocalRecord() {
  RecordTimer_.Invalidate();
  RecordCount_ = 0;
  RecordLabel_->SetText("");
  RecordLabel_->SetHidden(true);
  RecordBtn_->SetSelected(false);
  session_.saver()->StopLocalRecord();
}

// ---------------------------------------------------------------- status and leaving

void QVTPanoramaController::MonitorDeviceStatus() {
  // Any status other than online closes the screen; with no device nothing happens.
  if (Panorama_Device_ && Panorama_Device_->Status() != kStatusOnline) ClosePanoramaView();
}

void QVTPanoramaController::LeaveScreen() { ClosePanoramaView(); }

void QVTPanoramaController::ClosePanoramaView() {
  // Repeated close notifications do nothing once closing has begun.
  if (closing_ || torn_down_) return;
  closing_ = true;
  // Holds a strong reference to the end of the call, so the controller outlives whatever
  // LeaveScreen releases; lock gives null when no shared_ptr owns it.
  auto keep = weak_from_this().lock();
  // A running recording is stopped, and so stored, before the screen goes.
  if (isLocalRecording()) StopLocalRecord();
  Timer_.Invalidate();
  // Talk and sound end before the stream does.
  if (CameraOperations* camera = Panorama_Device_ ? Panorama_Device_->AsCamera() : nullptr) {
    talk_timer_.Invalidate();
    camera->StopTalk();
    camera->CloseAudio();
  }
  QVTViewController::LeaveScreen();
}

void QVTPanoramaController::TearDown() {
  // Runs once, from the destructor or an earlier call.
  if (torn_down_) return;
  torn_down_ = true;
  // All timers stop first, so no tick or delayed talk start runs during teardown.
  Timer_.Invalidate();
  talk_timer_.Invalidate();
  RecordTimer_.Invalidate();
  CancelTimers();
  // The closure empties the switch queue before closing the stream, so no queued switch reopens it
  // after the close.
  session_.TearDown([this] {
    // A switch still queued runs to its end before the stream is closed.
    stream_queue_.reset();
    if (CameraOperations* camera = session_.camera()) {
      if (!closing_) {
        camera->StopTalk();
        camera->CloseAudio();
      }
      camera->CloseStream();
    }
  });
  // Observers go last; no notification can reach a torn-down controller.
  if (services_.notifications) services_.notifications->RemoveObserver(this);
}

}  // namespace qvt
