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

QVTBatteryDBController::QVTBatteryDBController(const AppServices& services) : services_(services) {
}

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
  saver_ = std::make_shared<LiveMediaSaver>(device_, services_.device_manager, *services_.clock,
                                            *services_.main_loop, *services_.bundle);
  // This screen shows no snapshot notice: the shutter sound says it all.
  saver_->SetSnapshotStored([] {});
  if (device_) {
    param_delegates_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
    param_delegates_->IpcParam(this);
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
  host_ = std::make_shared<GLHostView>(Rect(0, 0, 0, 0));
  host_->SetBackgroundColor(Color::Black());
  host_->SetUserInteractionEnabled(false);
  host_->SetHidden(true);
  RotateView_->AddSubview(host_);
  NewSink();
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
  TakePictureSlot();
  OpenSD();
  device_->setIsPlaying(1);
  if (!GetDBVideo_.IsValid()) {
    GetDBVideo_ = ScheduleTimer(kReopenInterval, true, [this] { GetDBVideo(); });
  }
}

void QVTBatteryDBController::TakePictureSlot() {
  if (!image_delegates_) {
    image_delegates_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
    image_delegates_->Direct<QVTCameraImageDelegate>(picture_tap_.get());
  }
  image_delegates_->Take();
}

void QVTBatteryDBController::OpenSD() {
  if (CameraOperations* camera = device_->AsCamera()) camera->OpenStream(static_cast<int32_t>(StreamMode::kSD));
  SetSDValue(*device_, services_.sleep);
}

void QVTBatteryDBController::GetDBVideo() {
  if (is_playing_) {
    GetDBVideo_.Invalidate();
    return;
  }
  // The last reopen still runs to its end; it is always stream 1 with the
  // SD preset, whatever the panel shows.
  if (count_ == kMaxReopens - 1) GetDBVideo_.Invalidate();
  if (CameraOperations* camera = device_->AsCamera()) camera->CloseStream();
  TakePictureSlot();
  OpenSD();
  ++count_;
}

void QVTBatteryDBController::NewSink() {
  sink_ = std::make_unique<LiveVideoSink>(
      *services_.main_loop, *services_.screen, *services_.bundle,
      [this](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
        return CreateGLView(std::move(picture), width, height);
      });
  sink_->Show(LiveVideoSink::kCameraChannel, host_);
  picture_tap_ = std::make_unique<LivePictureTap>(*saver_, *sink_);
}

std::unique_ptr<gl::GLViewController> QVTBatteryDBController::CreateGLView(std::shared_ptr<YUVPictureSlot> picture,
                                                                           int width, int /*height*/) {
  if (torn_down_) return nullptr;
  is_playing_ = true;
  if (Act_) Act_->StopAnimating();
  MarkResolution(width);
  auto renderer = std::make_unique<MyGLViewController>(*services_.main_loop, std::move(picture), *services_.bundle);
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

QVTCameraImageDelegate* QVTBatteryDBController::pictureReceiver() const { return picture_tap_.get(); }

int32_t QVTBatteryDBController::CameraWidth() const { return sink_->last_width(LiveVideoSink::kCameraChannel); }

int32_t QVTBatteryDBController::CameraHeight() const { return sink_->last_height(LiveVideoSink::kCameraChannel); }

// ---------------------------------------------------------------- status changes

void QVTBatteryDBController::DeviceStatus() {
  // Before the controls exist the stream is not asked for yet: LoadVideo
  // opens it.
  if (!device_ || torn_down_ || leaving_ || !HorScrBtmBgView_) return;
  const int32_t status = device_->Status();
  if (status == kStatusOnline) {
    restart_pending_ = false;
    TakePictureSlot();
    StreamMode mode = StreamMode::kFluent;
    SelectedMode(&mode);
    if (CameraOperations* camera = device_->AsCamera()) camera->OpenStream(static_cast<int32_t>(mode));
    SendStreamPreset(*device_, mode, services_.sleep);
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
  image_delegates_.reset();
  param_delegates_.reset();
  camera_param_requests_ = 0;
  sink_->TearDown();
  host_->SetHidden(true);
  NewSink();
  is_playing_ = false;
  if (Act_) Act_->StartAnimating();
  param_delegates_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
  param_delegates_->IpcParam(this);
}

// ---------------------------------------------------------------- parameters

void QVTBatteryDBController::AskCameraParams() {
  if (!device_ || !param_delegates_ || torn_down_) return;
  param_delegates_->Take();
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
  if (saver_ && saver_->isLocalRecording()) StopLocalRecord();
  if (device_) {
    if (CameraOperations* camera = device_->AsCamera()) {
      camera->StopTalk();
      camera->CloseAudio();
      camera->CloseStream();
    }
  }
  // The picture slot first (it waits for a picture being delivered), then
  // the renderer; parameter answers still queued are dropped.
  image_delegates_.reset();
  param_delegates_.reset();
  if (saver_) saver_->Detach();
  if (sink_) sink_->TearDown();
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  if (is_full_screen_ || leaving_) Application::Shared().SetStatusBarHidden(false);
}

}  // namespace qvt
