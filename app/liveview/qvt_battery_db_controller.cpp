// The battery doorbell live view's spine: loading, the stream and its
// reopen, the first picture, status changes, leaving and the teardown. The
// controls and their actions are in battery_db_controls.cpp.
#include "app/liveview/qvt_battery_db_controller.h"

#include <cstdio>
#include <numbers>

#include "app/kit/my_gl_view_controller.h"
#include "app/kit/picture_fit.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

QVTBatteryDBController::QVTBatteryDBController(const AppServices& services)
    : services_(services), session_(services) {}

QVTBatteryDBController::~QVTBatteryDBController() { TearDown(); }

// ---------------------------------------------------------------- loading

void QVTBatteryDBController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  count_ = 0;
  View& root = *view();
  root.SetBackgroundColor(DoorbellWaitGrey());
  if (NotificationCenter* center = services_.notifications) {
    center->AddObserver(this, std::string(AppNotification::kCloseBatteryDBView),
                        [this](const Notification&) { CloseBatteryDBView(); });
    center->AddObserver(this, std::string(AppNotification::kEnterBackground),
                        [this](const Notification&) { CloseBatteryDBView(); });
    center->AddObserver(this, std::string(AppNotification::kDeviceListRefresh),
                        [this](const Notification&) { DeviceStatus(); });
  }
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer&) { SelfViewTapClick(); });
  root.AddGestureRecognizer(tap);

  device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(index_) : nullptr;
  session_.Attach(device_);
  // This screen shows no snapshot notice: the shutter sound says it all.
  session_.UseSaver().SetSnapshotStored([] {});
  if (device_) {
    session_.Answers().IpcParam(this);
    AskCameraParams();
  }

  // The bar: back, and the device's name as the title.
  auto item = ShowBar("");
  item->SetTitleView(MakeTitleLabel(device_ ? device_->DeviceName() : std::string()));

  CreatePortraitUI();
  CreateVoicePanel();

  const Size screen = services_.screen->bounds().size;
  const double w = screen.width, h = screen.height;
  RotateView_ = std::make_shared<View>(PlayBGView_->frame());
  RotateView_->SetBackgroundColor(Color::Black());
  RotateView_->SetClipsToBounds(true);
  host_ = LiveSession::MakeHost();
  RotateView_->AddSubview(host_);
  session_.UseSink([this](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
    return CreateGLView(std::move(picture), width, height);
  });
  session_.Show(LiveVideoSink::kCameraChannel, host_);
  if (device_ && services_.defaults) {
    const nlohmann::json all = services_.defaults->GetDictionary(UserDefaultKey::kLandscape);
    const auto it = all.find(device_->DeviceID());
    const bool turned = it != all.end() && it->is_number() && it->get<double>() != 0;
    if (turned) {
      RotateView_->SetBounds({0, 0, h, w});
      RotateView_->SetCenter({w / 2, h / 2});
      Application::Shared().SetStatusBarHidden(true);
      Animate(kTurn, [this] { RotateView_->SetTransform(Transform::Rotation(std::numbers::pi / 2)); },
              [this](bool) { is_full_screen_ = true; });
    }
  }
  root.AddSubview(RotateView_);

  Application::Shared().SetIdleTimerDisabled(true);
  PerformAfter(kLoadDelay, [this] { LoadVideo(); });
}

void QVTBatteryDBController::ViewDidLayoutSubviews() {
  QVTViewController::ViewDidLayoutSubviews();
  if (navBar()) navBar()->SetFrame({0, 0, view()->bounds().width(), kBarHeight});
}

// ---------------------------------------------------------------- the stream

void QVTBatteryDBController::LoadVideo() {
  if (torn_down_) return;
  CreateMainUI();
  if (!device_) return;
  session_.TakePictureSlot();
  session_.OpenStream(StreamMode::kSD);
  device_->setIsPlaying(1);
  if (!GetDBVideo_.IsValid()) {
    GetDBVideo_ = ScheduleTimer(kReopenInterval, true, [this] { GetDBVideo(); });
  }
}

void QVTBatteryDBController::GetDBVideo() {
  if (is_playing_) {
    GetDBVideo_.Invalidate();
    return;
  }
  // The last reopen still runs to its end; it is always stream 1 with the
  // SD preset, whatever the panel shows.
  if (count_ == kMaxReopens - 1) GetDBVideo_.Invalidate();
  session_.ReopenStream(StreamMode::kSD, true);
  ++count_;
}

std::unique_ptr<gl::GLViewController> QVTBatteryDBController::CreateGLView(std::shared_ptr<YUVPictureSlot> picture,
                                                                           int width, int /*height*/) {
  if (torn_down_) return nullptr;
  is_playing_ = true;
  if (Act_) Act_->StopAnimating();
  MarkResolution(width);
  auto renderer = session_.MakeRenderer(std::move(picture));
  host_->SetHidden(false);
  FitVideo();
  if (ResSelectBgView_) view()->BringSubviewToFront(ResSelectBgView_.get());
  for (Button* b : {VMonitorBtn_.get(), HMonitorBtn_.get()}) {
    if (b) b->SetSelected(true);
  }
  // Listening comes on by itself once per screen, after its first picture.
  if (!audio_scheduled_) {
    audio_scheduled_ = true;
    openAudioTimer_ = PerformAfter(kListenDelay, [this] { openAudio(); });
  }
  return renderer;
}

// The picture fills the container by its aspect ratio; a turn of the
// container fits it again.
void QVTBatteryDBController::FitVideo() {
  if (!host_ || host_->hidden()) return;
  const int w = CameraWidth(), h = CameraHeight();
  const Rect frame = FitPicture(RotateView_->bounds(), w, h);
  host_->SetFrame(frame);
  if (gl::GLView* gl_view = host_->gl_view()) gl_view->SetFrame({0, 0, frame.width(), frame.height()});
}

void QVTBatteryDBController::MarkResolution(int width) {
  Button* pick = width == 320    ? FluentButton_.get()
                 : width == 640  ? SDButton_.get()
                 : width == 1280 ? HDButton_.get()
                                 : nullptr;
  if (!pick) return;
  for (Button* b : {HDButton_.get(), SDButton_.get(), FluentButton_.get()}) b->SetSelected(b == pick);
}

void QVTBatteryDBController::openAudio() {
  if (CameraOperations* camera = device_ ? device_->AsCamera() : nullptr) camera->OpenAudio(1);
}

QVTCameraImageDelegate* QVTBatteryDBController::pictureReceiver() const { return session_.pictureReceiver(); }

int32_t QVTBatteryDBController::CameraWidth() const {
  return session_.sink()->last_width(LiveVideoSink::kCameraChannel);
}

int32_t QVTBatteryDBController::CameraHeight() const {
  return session_.sink()->last_height(LiveVideoSink::kCameraChannel);
}

// ---------------------------------------------------------------- status changes

void QVTBatteryDBController::DeviceStatus() {
  // Before the controls exist the stream is not asked for yet: LoadVideo
  // opens it.
  if (!device_ || torn_down_ || leaving_ || !HorScrBtmBgView_) return;
  const int32_t status = device_->Status();
  if (status == kStatusOnline) {
    restart_pending_ = false;
    session_.TakePictureSlot();
    StreamMode mode = StreamMode::kFluent;
    SelectedMode(&mode);
    session_.OpenStream(mode);
    AskCameraParams();
    return;
  }
  if (status != kStatusOffline && status != kStatusTimeout && status != kStatusDisconnected) {
    restart_pending_ = false;
    return;
  }
  // The restart ends the device's recording: store it here first, or the
  // stop that follows finds nothing and deletes a good file.
  if (isLocalRecording()) StopLocalRecord();
  // Waiting again, without reopens: the online refresh brings the stream.
  GetDBVideo_.Invalidate();
  if (CameraOperations* camera = device_->AsCamera()) camera->CloseStream();
  DropPicture();
  // One restart at a time: the refreshes while it runs report the same
  // status again.
  if (!restart_pending_ && services_.device_manager) {
    restart_pending_ = true;
    ++restarts_;
    std::printf("battery doorbell %s: status %d, restart\n", device_->DeviceID().c_str(), status);
    services_.device_manager->RestartDevice(device_);
  }
}

// The picture goes and the spinner turns again; a fresh sink waits for the
// stream that the next online refresh opens.
void QVTBatteryDBController::DropPicture() {
  session_.DropPictures(true);
  session_.DropAnswers();
  camera_param_requests_ = 0;
  host_->SetHidden(true);
  is_playing_ = false;
  if (Act_) Act_->StartAnimating();
  session_.Answers().IpcParam(this);
}

// ---------------------------------------------------------------- parameters

void QVTBatteryDBController::AskCameraParams() {
  if (!device_ || !session_.HasAnswers() || torn_down_) return;
  session_.Answers().Take();
  if (device_->GetParam(kCameraParamsCommand)) ++camera_param_requests_;
}

void QVTBatteryDBController::CameraParam(const tag_STRU_CAMERA_PARAMS& params) {
  if (camera_param_requests_ == 0 || torn_down_) return;
  --camera_param_requests_;
  infrared_switch_ = params.ircut;
  UpdateUI();
}

// ---------------------------------------------------------------- leaving

void QVTBatteryDBController::CloseBatteryDBView() { Leave(false); }

void QVTBatteryDBController::LeaveScreen() { Leave(true); }

void QVTBatteryDBController::Leave(bool animated) {
  if (torn_down_ || leaving_) return;
  leaving_ = true;
  GetDBVideo_.Invalidate();
  // The navigation controller releases the screen: keep it to the end.
  auto keep = weak_from_this().lock();
  NavigationController* nav = navigation_controller();
  if (nav && nav->top_view_controller() == this) {
    nav->PopViewController(animated);
  } else {
    TearDown();
  }
}

void QVTBatteryDBController::ViewDidDisappear(bool animated) {
  QVTViewController::ViewDidDisappear(animated);
  // Gone from the navigation stack (not merely covered by a call screen).
  bool on_stack = false;
  if (NavigationController* nav = navigation_controller()) {
    for (const auto& vc : nav->view_controllers()) on_stack = on_stack || vc.get() == this;
  }
  if (leaving_ || !on_stack) TearDown();
}

void QVTBatteryDBController::TearDown() {
  if (torn_down_) return;
  torn_down_ = true;
  GetDBVideo_.Invalidate();
  openAudioTimer_.Invalidate();
  talk_timer_.Invalidate();
  RecordTimer_.Invalidate();
  CancelTimers();
  if (device_) device_->setIsPlaying(0);
  session_.TearDown(
      [this] {
        if (CameraOperations* camera = session_.camera()) {
          camera->StopTalk();
          camera->CloseAudio();
          camera->CloseStream();
        }
      },
      [this] {
        if (isLocalRecording()) StopLocalRecord();
      });
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  if (is_full_screen_ || leaving_) Application::Shared().SetStatusBarHidden(false);
}

}  // namespace qvt
