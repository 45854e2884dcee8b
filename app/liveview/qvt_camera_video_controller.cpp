// The live view's spine: loading, the stream and its retry, the first
// picture, status changes, leaving and the teardown, the read-back of the
// camera's image parameters, and the glue between the controls
// (CameraVideoControls), the four-view (CameraFourView) and the session.
#include "app/liveview/qvt_camera_video_controller.h"

#include <cmath>
#include <cstdio>

#include "app/kit/my_gl_view_controller.h"
#include "app/kit/picture_fit.h"
#include "app/shell/qvt_view_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The accessory list of a camera with alarm accessories.
constexpr int32_t kAlarmAccessoryListCommand = 10003;

}  // namespace

QVTCameraVideoController::QVTCameraVideoController(const AppServices& services)
    : services_(services), session_(services), controls_(services, session_, *this) {
  session_.UseSink([this](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
    return CreateGLView(std::move(picture), width, height);
  });
}

QVTCameraVideoController::~QVTCameraVideoController() { TearDown(); }

int QVTCameraVideoController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

// ---------------------------------------------------------------- loading

void QVTCameraVideoController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  count_ = 0;
  // The display stays lit while video plays.
  Application::Shared().SetIdleTimerDisabled(true);

  // The landscape area the root view will be turned into.
  const Size screen = services_.screen->bounds().size;
  View& root = *view();
  VideoPlayView_ = std::make_shared<View>(Rect(0, 0, screen.height, screen.width));
  VideoPlayView_->SetBackgroundColor(Color::Black());
  root.AddSubview(VideoPlayView_);
  host_ = LiveSession::MakeHost();
  VideoPlayView_->AddSubview(host_);
  session_.Show(LiveVideoSink::kCameraChannel, host_);
  controls_.Attach(root, *VideoPlayView_, *host_);
  activity_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge, Rect(0, 0, 100, 100));
  activity_->SetCenter({screen.height / 2, screen.width / 2});
  VideoPlayView_->AddSubview(activity_);
  activity_->StartAnimating();

  ObserveNotifications();

  device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(index_) : nullptr;
  session_.Attach(device_);
  session_.UseSaver().SetSnapshotStored([this] { controls_.SnapshotStored(); });

  root.SetBackgroundColor(Color::Black());
  PerformAfter(kOpenDelay, [this] { delayMethod(); });

  if (device_) {
    session_.Answers().IpcParam(this);
    AskCameraParams();
    // Asked once the screen holds the slot, so the answer is not missed.
    if (device_->DeviceType() == kDeviceAlarmCamera) device_->GetParam(kAlarmAccessoryListCommand);
  }

  if (IsBatteryCamera()) {
    controls_.CreateBatCameraUI();
  } else {
    four_view_ = std::make_unique<CameraFourView>(services_, static_cast<CameraFourView::Host&>(*this));
    four_view_->Build(root, *VideoPlayView_);
    controls_.createTopView();
    controls_.createBottomView();
    controls_.createOperationView();
  }
  // Each control answers to the name of its field ("@DrawerBtn" for the
  // driver, the dump's line).
  VideoPlayView_->SetOutletName("VideoPlayView");
  controls_.NameControls();
  if (four_view_) {
    four_view_->DrawerBtn()->SetOutletName("DrawerBtn");
    four_view_->DrawerTopView()->SetOutletName("DrawerTopView");
    four_view_->DrawerTable()->SetOutletName("DrawerTable");
  }
  controls_.AddGestures();
  PerformAfter(kBarsHideDelay, [this] { controls_.HideTopViewAndBottomView(); });
}

void QVTCameraVideoController::ViewWillAppear(bool animated) {
  ViewController::ViewWillAppear(animated);
  TurnToLandscape(*view(), *services_.screen);
}

void QVTCameraVideoController::ViewWillDisappear(bool animated) {
  ViewController::ViewWillDisappear(animated);
  Application::Shared().SetStatusBarHidden(false);
}

void QVTCameraVideoController::ObserveNotifications() {
  NotificationCenter* center = services_.notifications;
  if (!center) return;
  center->AddObserver(this, std::string(AppNotification::kHideBarStatus),
                      [](const Notification&) { Application::Shared().SetStatusBarHidden(true); });
  center->AddObserver(this, std::string(AppNotification::kDeviceListRefresh),
                      [this](const Notification&) { DismissView(); });
  center->AddObserver(this, std::string(AppNotification::kEnterBackground),
                      [this](const Notification&) { ControllerBackToPre(); });
  center->AddObserver(this, std::string(AppNotification::kShowAlarmMsg),
                      [this](const Notification&) { controls_.AlarmNotice(); });
}

bool QVTCameraVideoController::IsBatteryCamera() const {
  return device_ && device_->DeviceType() == kDeviceBatteryCamera;
}

// ---------------------------------------------------------------- the stream

void QVTCameraVideoController::delayMethod() {
  if (!device_ || torn_down_) return;
  session_.TakePictureSlot();
  OpenLiveStream();
  if (!GetDBVideo_.IsValid()) {
    GetDBVideo_ = ScheduleTimer(kRetryInterval, true, [this] { GetDBVideo(); });
  }
}

void QVTCameraVideoController::OpenLiveStream() { session_.OpenStream(StreamMode::kSD); }

void QVTCameraVideoController::GetDBVideo() {
  if (is_playing_) {
    GetDBVideo_.Invalidate();
    return;
  }
  // The last reopen still runs to its end.
  if (count_ == kMaxReopens - 1) GetDBVideo_.Invalidate();
  session_.ReopenStream(StreamMode::kSD, false);
  ++count_;
}

std::unique_ptr<gl::GLViewController> QVTCameraVideoController::CreateGLView(
    std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
  if (torn_down_) return nullptr;
  is_playing_ = true;
  activity_->StopAnimating();
  activity_->SetHidden(true);
  controls_.MarkStreamMode(width);
  // The drawer opens once the single view has shown a picture.
  if (four_view_) four_view_->EnableDrawer();

  host_->SetFrame(FitPicture(VideoPlayView_->bounds(), width, height));
  host_->SetHidden(false);
  auto renderer = session_.MakeRenderer(std::move(picture));

  // The controls stay above the picture.
  BringControlsToFront();
  return renderer;
}

QVTCameraImageDelegate* QVTCameraVideoController::pictureReceiver() const { return session_.pictureReceiver(); }

int32_t QVTCameraVideoController::CameraWidth() const {
  if (const QVTFourPicController* tile = EnlargedTile()) return tile->CameraWidth();
  return session_.sink()->last_width(LiveVideoSink::kCameraChannel);
}

int32_t QVTCameraVideoController::CameraHeight() const {
  if (const QVTFourPicController* tile = EnlargedTile()) return tile->CameraHeight();
  return session_.sink()->last_height(LiveVideoSink::kCameraChannel);
}

// ---------------------------------------------------------------- status changes

void QVTCameraVideoController::DismissView() {
  if (!device_ || torn_down_) return;
  const int32_t status = device_->Status();
  if (device_->DeviceType() == kDeviceBatteryCamera) {
    std::printf("battery camera %s: status %d\n", device_->DeviceID().c_str(), status);
    if (status == kStatusOnline) {
      restart_pending_ = false;
      session_.OpenStream(StreamMode::kSD);
    } else if (status == kStatusOffline || status == kStatusTimeout || status == kStatusDisconnected) {
      // One restart at a time: the refreshes while it runs report the same
      // status again.
      if (!restart_pending_ && services_.device_manager) {
        restart_pending_ = true;
        ++restarts_;
        // The restart ends the device's recording: store it first, or
        // the stop that follows finds nothing and deletes a good file.
        controls_.StopRunningRecording();
        std::printf("battery camera %s: restart\n", device_->DeviceID().c_str());
        services_.device_manager->RestartDevice(device_);
      }
    } else {
      restart_pending_ = false;
    }
    return;
  }
  if (four_view_) four_view_->ReloadDrawer();
  if (status != kStatusOnline) ControllerBackToPre();
}

// ---------------------------------------------------------------- leaving

void QVTCameraVideoController::BackButtonClick() {
  PerformAfter(kBackDelay, [this] { ControllerBackToPre(); });
}

void QVTCameraVideoController::ControllerBackToPre() {
  if (torn_down_) return;
  // The delegate releases the screen: keep it alive to the end of this call.
  auto keep = weak_from_this().lock();
  controls_.StopRunningRecording();
  Application::Shared().SetStatusBarHidden(false);
  if (delegate_) delegate_->RemoveIPCPlayView();
}

void QVTCameraVideoController::TearDown() {
  if (torn_down_) return;
  torn_down_ = true;
  GetDBVideo_.Invalidate();
  controls_.TearDown();
  CancelTimers();
  // A recording still running (the screen released without leaving
  // through ControllerBackToPre) is stored all the same, by the session.
  // The camera the bars act on (a tile's, when one is enlarged) closes.
  session_.TearDown([this] {
    if (CameraOperations* camera = device_ ? device_->AsCamera() : nullptr) {
      camera->CloseAudio();
      camera->StopTalk();
      camera->CloseStream();
    }
  });
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  // After the screen's own camera: each tile closes its camera's stream
  // and gives its picture slot back.
  if (four_view_) four_view_->TearDown();
}

// ---------------------------------------------------------------- four-view

const std::vector<std::shared_ptr<QVTDevice>>& QVTCameraVideoController::FourPicArray() const {
  static const std::vector<std::shared_ptr<QVTDevice>> kNone;
  return four_view_ ? four_view_->FourPicArray() : kNone;
}

const std::vector<int32_t>& QVTCameraVideoController::DataArray() const {
  static const std::vector<int32_t> kNone;
  return four_view_ ? four_view_->DataArray() : kNone;
}

void QVTCameraVideoController::FourViewBack() { BackButtonClick(); }

void QVTCameraVideoController::FourViewDrawerOpens() { controls_.HideView(); }

const QVTDevice* QVTCameraVideoController::FourViewBegins(int32_t* index) {
  if (session_.sink()->renderer(LiveVideoSink::kCameraChannel)) EndSingleView();
  controls_.SetBarsHidden(true);
  // The tiles carry their own gestures from now on.
  controls_.DisableVideoGestures();
  *index = index_;
  return device_.get();
}

void QVTCameraVideoController::EndSingleView() {
  controls_.ResetControlBars();
  controls_.CancelTalk();
  GetDBVideo_.Invalidate();
  // The camera stops and gives its slots back before the renderer goes, so
  // no picture is handed to a renderer being released.
  if (device_) {
    if (CameraOperations* camera = device_->AsCamera()) camera->CloseStream();
  }
  session_.DropPictures(false);
  session_.DropAnswers();
  camera_param_requests_ = 0;
  host_->SetHidden(true);
}

void QVTCameraVideoController::FourViewEnlarges(QVTFourPicController& tile) {
  // The bars act on this camera: its parameters, its snapshots and
  // recordings.
  device_ = tile.Device();
  session_.Attach(device_);
  session_.DropAnswers();
  session_.Answers().IpcParam(this);
  camera_param_requests_ = 0;
  AskCameraParams();
  session_.ReopenStream(StreamMode::kSD, false);
  controls_.SelectWatchMode(StreamMode::kSD);
  if (session_.saver()->device() != device_) {
    session_.ReplaceSaver().SetSnapshotStored([this] { controls_.SnapshotStored(); });
  }
  tile.SetPictureTap(session_.saver());
}

void QVTCameraVideoController::FourViewEnlarged() {
  controls_.PlaceBars();
  BringControlsToFront();
}

void QVTCameraVideoController::FourViewShrinks(QVTFourPicController& tile) {
  controls_.HideView();
  controls_.ResetControlBars();
  tile.SetPictureTap(nullptr);
  session_.DropAnswers();
  camera_param_requests_ = 0;
  session_.ReopenStream(StreamMode::kFluent, false);
}

void QVTCameraVideoController::FourViewGridShown() { controls_.SetBarsHidden(true); }

void QVTCameraVideoController::FourViewTap() { controls_.FullScreenSingleClick(); }

void QVTCameraVideoController::FourViewSwipe(int direction) { controls_.Swipe(direction); }

void QVTCameraVideoController::FourViewPinch(PinchGestureRecognizer& pinch) { controls_.Pinch(pinch); }

// The bars and panels over the picture, in the order the first picture
// puts them (the four-view parts last but the record clock).
void QVTCameraVideoController::BringControlsToFront() {
  controls_.BringBarsToFront();
  if (four_view_) four_view_->BringAllToFront();
  controls_.BringOverlaysToFront();
}

// ---------------------------------------------------------------- parameters

void QVTCameraVideoController::AskCameraParams() {
  if (!device_ || !session_.HasAnswers() || torn_down_) return;
  session_.Answers().Take();
  if (device_->GetParam(kCameraParamsCommand)) ++camera_param_requests_;
}

void QVTCameraVideoController::CameraParam(const tag_STRU_CAMERA_PARAMS& params) {
  if (camera_param_requests_ == 0 || torn_down_) return;
  --camera_param_requests_;
  controls_.ShowParams(params);
}

void QVTCameraVideoController::AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& list, int32_t /*deviceId*/) {
  if (torn_down_) return;
  // Arrives on the main loop already (the screen's adapter).
  controls_.AlarmCamParam(list);
}

}  // namespace qvt
