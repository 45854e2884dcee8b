/*
 * Runs the wired doorbell's live view around a LiveSession. ViewDidLoad attaches the device at
 * DoorBellIndex_, subscribes to background and device-list notifications, builds the bar, panel
 * and video area, then opens the SD stream. The session calls CreateDoorBellGLView for the first
 * picture, which sets isBellPlaying_; until then every panel action returns early. Leaving asks
 * the delegate once, guarded by leaving_. TearDown, run by the destructor, releases the observers,
 * timers, record blink and camera once, guarded by torn_down_.
 */
#include "app/liveview/qvt_doorbell_controller.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/kit/my_gl_view_controller.h"
#include "app/kit/picture_fit.h"
#include "app/kit/stream_presets.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

QVTDoorbellController::QVTDoorbellController(const AppServices& services)
    : services_(services), session_(services) {
  // The session's sink calls back here with the picture slot and its size; the returned renderer
  // draws the stream.
  session_.UseSink([this](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
    return CreateDoorBellGLView(std::move(picture), width, height);
  });
}

// TearDown returns at once if it has already run.
QVTDoorbellController::~QVTDoorbellController() { TearDown(); }

int QVTDoorbellController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

QVTCameraImageDelegate* QVTDoorbellController::pictureReceiver() const { return session_.pictureReceiver(); }

// ---------------------------------------------------------------- opening

void QVTDoorbellController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(DoorBellIndex_) : nullptr;
  // Attached even when null. Only with a device are the answers set up and the stream opened, so
  // without one the spinner keeps turning and the panel stays inert.
  session_.Attach(Device_);
  if (Device_) {
    session_.Answers().IpcParam(this);
    session_.Answers().Take();
  }
  if (NotificationCenter* center = services_.notifications) {
    center->AddObserver(this, std::string(AppNotification::kEnterBackground),
                        [this](const Notification&) { SystemEnterBackground(); });
    center->AddObserver(this, std::string(AppNotification::kDeviceListRefresh),
                        [this](const Notification&) { CloseCurrentPlayingView(); });
  }
  Application::Shared().SetIdleTimerDisabled(true);
  session_.UseSaver().SetOneSnapshotPerPicture(true);

  // Order matters: CreateVideoUI sizes the play area from the panel that CreateMainUI makes, and
  // raises Warn_, which CreateBarUI makes.
  CreateBarUI();
  CreateMainUI();
  CreateVideoUI();

  if (Device_) {
    session_.TakePictureSlot();
    session_.OpenStream(StreamMode::kSD);
  }
}

void QVTDoorbellController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  Application::Shared().SetStatusBarHidden(false);
}

void QVTDoorbellController::CreateBarUI() {
  NavigationBar& bar = *navBar();
  bar.SetBackgroundImage(ui::Image());
  bar.SetBarTintColor(Color::Black());
  bar.SetBackgroundColor(Color::Black());
  bar.SetDelegate(this);
  bar.SetTintColor(Color::White());
  auto back = std::make_shared<NavigationItem>(Localized("loc_Back"));
  auto item = std::make_shared<NavigationItem>();
  item->SetTitleView(MakeTitleLabel(Device_ ? Device_->DeviceName() : std::string(), BarTitle{200, 30, 25}));
  bar.SetItems({back, item});

  const Size screen = services_.screen->bounds().size;
  const std::string text = Localized("loc_PleaseStopRecordingAndOperation");
  const Font font = Font::BoldSystem(kTitleFontSize);
  // The warning is as wide as its text measures in one 25-high line within the screen width, and
  // it is centered on the screen.
  const Size measured = MeasureText(text, font, {screen.width, 25});
  Warn_ = std::make_shared<Label>(Rect(0, 0, measured.width, 25), text);
  Warn_->SetCenter(services_.screen->bounds().Center());
  Warn_->SetTextColor(Color::White());
  Warn_->SetBackgroundColor(Color::Black());
  Warn_->SetFont(font);
  Warn_->SetNumberOfLines(1);
  Warn_->SetTextAlignment(TextAlignment::kCenter);
  Warn_->SetHidden(true);
  view()->AddSubview(Warn_);
}

void QVTDoorbellController::CreateMainUI() {
  View& root = *view();
  root.SetBackgroundColor(Color::Black());
  const Size screen = services_.screen->bounds().size;
  const double W = screen.width, H = screen.height;
  const ui::Image panel = ui::Image::Named("背景");
  const Size I = panel.size();
  // A panel picture wider than the screen is drawn at half its size, and
  // its controls with it.
  const bool half = I.width > W;
  const Rect frame = half ? Rect(W / 2 - I.width / 4, H - I.height / 2, I.width / 2, I.height / 2)
                          : Rect(W / 2 - I.width / 2, H - I.height, I.width, I.height);
  BgView_ = std::make_shared<ImageView>(frame);
  BgView_->SetImage(panel);
  BgView_->SetContentMode(ContentMode::kScaleAspectFit);
  BgView_->SetUserInteractionEnabled(true);
  root.AddSubview(BgView_);

  const double pw = frame.width(), ph = frame.height();
  // Buttons are 50 square with the halved panel and 100 square otherwise.
  const double side = half ? 50 : 100;
  // Centers are fractions of the panel's frame size, in panel coordinates. With pw = 375 the door
  // sits at x 187.5, snapshot at 56.25 and record at 318.75.
  const auto make = [&](int tag, const char* normal, const char* second, ControlState state, double fx, double fy) {
    auto button = std::make_shared<Button>(Rect(0, 0, side, side));
    button->SetTag(tag);
    // The pictures fill the button, at half their size with the panel.
    button->SetBackgroundImage(ui::Image::Named(normal));
    button->SetBackgroundImage(ui::Image::Named(second), state);
    button->SetCenter({fx * pw, fy * ph});
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { BtnClick(static_cast<Button&>(b)); });
    BgView_->AddSubview(button);
    return button;
  };
  Door_ = make(kDoorTag, "close_door_icon", "open_door_icn", ControlStates::kSelected, 0.5, 0.25);
  // The open picture also covers selected and highlighted together, so pressing an open door keeps
  // it showing as open.
  Door_->SetBackgroundImage(ui::Image::Named("open_door_icn"), ControlStates::kSelected | ControlStates::kHighlighted);
  Snapshot_ = make(kSnapshotTag, "拍照", "拍照_touch", ControlStates::kHighlighted, 0.15, 0.75);
  Record_ = make(kRecordTag, "录像", "录像_touch", ControlStates::kHighlighted, 0.85, 0.75);

  // The intercom picture halves with the panel too.
  Talkback_ = std::make_shared<ImageView>(half ? Rect(0, 0, 110, 97.5) : Rect(0, 0, 220, 195));
  Talkback_->SetImageNamed("对讲");
  Talkback_->SetCenter({0.5 * pw, 0.73 * ph});
  Talkback_->SetUserInteractionEnabled(true);
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(this, [this](GestureRecognizer&) { TapGesClick(); });
  Talkback_->AddGestureRecognizer(tap);
  BgView_->AddSubview(Talkback_);
}

void QVTDoorbellController::CreateVideoUI() {
  View& root = *view();
  const Size screen = services_.screen->bounds().size;
  const double W = screen.width, H = screen.height;
  // The play area starts 64 from the top and leaves out 70 plus the panel's height. With H = 667
  // and a 200-high panel it is 397 high.
  PlayView_ = std::make_shared<View>(Rect(0, 64, W, H - 70 - BgView_->frame().height()));
  PlayView_->SetBackgroundColor(Color::Black());
  root.AddSubview(PlayView_);
  host_ = LiveSession::MakeHost();
  PlayView_->AddSubview(host_);
  session_.Show(LiveVideoSink::kCameraChannel, host_);
  DoorBellAct_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge, Rect(0, 0, 100, 100));
  // The spinner is centered in the play area until the first picture arrives.
  DoorBellAct_->SetCenter({W / 2, PlayView_->bounds().height() / 2});
  PlayView_->AddSubview(DoorBellAct_);
  DoorBellAct_->StartAnimating();
  // Warn_ was added before the play area, so it must be raised above it.
  root.BringSubviewToFront(Warn_.get());
}

// The first picture, on the main loop.
std::unique_ptr<gl::GLViewController> QVTDoorbellController::CreateDoorBellGLView(
    std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
  // A picture that arrives after TearDown gets no renderer.
  if (torn_down_) return nullptr;
  // Unlocks the panel: BtnClick and TapGesClick return early until this is set.
  isBellPlaying_ = true;
  DoorBellAct_->StopAnimating();
  DoorBellAct_->SetHidden(true);
  // The host's frame comes from the play area's bounds and the picture's size, and only then is
  // the host shown.
  host_->SetFrame(FitPicture(PlayView_->bounds(), width, height));
  host_->SetHidden(false);
  return session_.MakeRenderer(std::move(picture));
}

// ---------------------------------------------------------------- the panel

void QVTDoorbellController::BtnClick(Button& button) {
  // Nothing works before the first picture or without a device.
  if (!isBellPlaying_ || !Device_) return;
  switch (button.tag()) {
    case kRecordTag: {
      // Any earlier blink is removed first so that overlays do not stack.
      RemoveRecordAnimation();
      // The blink covers the record button's frame and takes its taps. While it is up, a tap stops
      // the recording through SingleClick instead of starting another.
      RecordAnimation_ = std::make_shared<ImageView>(Record_->frame());
      RecordAnimation_->SetContentMode(ContentMode::kScaleAspectFit);
      RecordAnimation_->SetUserInteractionEnabled(true);
      RecordAnimation_->SetAnimationImages(ui::Image::NamedFrames("录像动画%d", 1, 2));
      RecordAnimation_->SetAnimationDuration(kRecordBlinkCycle);
      RecordAnimation_->SetAnimationRepeatCount(0);
      auto tap = std::make_shared<TapGestureRecognizer>();
      tap->AddTarget(this, [this](GestureRecognizer&) { SingleClick(); });
      RecordAnimation_->AddGestureRecognizer(tap);
      BgView_->AddSubview(RecordAnimation_);
      RecordAnimation_->StartAnimating();
      // Runs after the overlay is up; StartRecord removes the overlay again when no file can be
      // made.
      StartRecord();
      break;
    }
    case kSnapshotTag:
      CatchShotPictures();
      break;
    case kDoorTag: {
      // The door cannot be switched while talking.
      if (isTalking_) return;
      button.SetSelected(!button.selected());
      // The new selected state is the value sent: 1 opens and 0 closes. Opening also clears
      // isNotice_.
      const int32_t open = button.selected() ? 1 : 0;
      if (open) isNotice_ = false;
      if (session_.HasAnswers()) session_.Answers().Take();
      Device_->SetParam(&open, kDoorCommand, sizeof(open));
      break;
    }
    default:
      break;
  }
}

void QVTDoorbellController::TapGesClick() {
  if (!isBellPlaying_ || !Device_) return;
  CameraOperations* camera = Device_->AsCamera();
  if (!isTalking_) {
    // Frames named 1 to 6 animate without end, 3 s per cycle, while talking; stopping leaves the
    // still intercom picture.
    Talkback_->SetAnimationImages(ui::Image::NamedFrames("%d", 1, 6));
    Talkback_->SetAnimationDuration(kTalkCycle);
    Talkback_->SetAnimationRepeatCount(0);
    Talkback_->StartAnimating();
    // The talk state flips even when the device offers no camera operations.
    if (camera) camera->StartTalk();
    isTalking_ = true;
  } else {
    Talkback_->StopAnimating();
    if (camera) camera->StopTalk();
    isTalking_ = false;
  }
}

// ---------------------------------------------------------------- recording and snapshots

void QVTDoorbellController::StartRecord() {
  LiveVideoSink& sink = *session_.sink();
  // The recording size is the last picture size seen on the camera channel, at 15 frames per
  // second.
  if (!session_.saver()->StartLocalRecord(sink.last_width(LiveVideoSink::kCameraChannel),
                                          sink.last_height(LiveVideoSink::kCameraChannel), kRecordFrameRate)) {
    // No file could be made: nothing blinks over a recording that is not.
    std::printf("doorbell %s: no recording file\n", Device_->DeviceID().c_str());
    RemoveRecordAnimation();
  }
}

void QVTDoorbellController::SingleClick() {
  // The blink goes whether or not a recording runs; only a running recording is stopped.
  RemoveRecordAnimation();
  if (isRecording()) StopRecord();
}

void QVTDoorbellController::RemoveRecordAnimation() {
  if (!RecordAnimation_) return;
  RecordAnimation_->StopAnimating();
  RecordAnimation_->RemoveFromSuperview();
  RecordAnimation_.reset();
}

// Stored with its message row, or deleted; no message either way.
void QVTDoorbellController::StopRecord() { session_.saver()->StopLocalRecord(); }

void QVTDoorbellController::CatchShotPictures() {
  // A tap while a snapshot is in progress is dropped, not queued.
  if (!session_.saver()->isSnapshoting()) session_.saver()->CapturePicturesAsync();
}

// ---------------------------------------------------------------- leaving

void QVTDoorbellController::LeaveScreen() {
  // Recording is checked before leaving_ is set. A refused leave therefore leaves the flag clear,
  // and the back item works once recording stops.
  if (isRecording()) {
    ShowWarn();
    return;
  }
  if (leaving_) return;
  leaving_ = true;
  // Keeps the screen alive through the delegate call, which may release it.
  auto keep = shared_from_this();
  if (delegate_) delegate_->CloseDoorbellView();
}

void QVTDoorbellController::ShowWarn() {
  // Starts only from hidden, so taps during a fade do not restart it. The completion hides the
  // label and restores alpha 1 for the next warning.
  if (!Warn_->hidden()) return;
  view()->BringSubviewToFront(Warn_.get());
  Warn_->SetAlpha(1);
  Warn_->SetHidden(false);
  Label* warn = Warn_.get();
  Warn_->Animate(kWarnFade, [warn] { warn->SetAlpha(0); }, [warn](bool) {
    warn->SetHidden(true);
    warn->SetAlpha(1);
  });
}

void QVTDoorbellController::SystemEnterBackground() {
  // Runs at most once, and never after teardown.
  if (leaving_ || torn_down_) return;
  leaving_ = true;
  auto keep = shared_from_this();
  // A running recording is stopped, and so stored, before the delegate is asked to close.
  if (isRecording()) StopRecord();
  RemoveRecordAnimation();
  if (delegate_) delegate_->CloseDoorbellView();
}

void QVTDoorbellController::CloseCurrentPlayingView() {
  // Ignored without a device or while the device is online.
  if (!Device_ || Device_->Status() == kStatusOnline) return;
  SystemEnterBackground();
}

void QVTDoorbellController::TearDown() {
  if (torn_down_) return;
  torn_down_ = true;
  // Observers go first so that no notification re-enters a screen being torn down.
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  Application::Shared().SetStatusBarHidden(false);
  CancelTimers();
  RemoveRecordAnimation();
  // The camera's talk, audio and stream are closed inside the session's teardown, and only when
  // the session has a camera.
  session_.TearDown([this] {
    if (CameraOperations* camera = session_.camera()) {
      camera->StopTalk();
      camera->CloseAudio();
      camera->CloseStream();
    }
  });
}

// ---------------------------------------------------------------- by role

std::shared_ptr<ui::ViewController> MakeWiredDoorbellLiveView(const ScreenArgs& args) {
  // Every field is set before the screen is returned, so all are in place when its view loads.
  auto screen = std::make_shared<QVTDoorbellController>(*args.services);
  screen->setDoorBellIndex(args.index);
  screen->setIsNotice(args.alarm);
  screen->setDelegate(args.delegates.doorbell);
  return screen;
}

}  // namespace qvt
