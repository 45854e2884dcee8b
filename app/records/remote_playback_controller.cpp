/*
 * Plays a recording stored on a device's card in a landscape screen: a picture area, a top bar
 * with the device name, and a bottom bar with play/pause and a slider measured in bytes. The
 * session's sink calls CreatePlayBackGLView when the stream delivers pictures, and ProgressRelay
 * carries the device's received-byte reports from its thread to the slider. The controls drive the
 * device through pause, resume and seek calls on RemoteName_, each guarded by Device_ and
 * torn_down_. Every way out (back, the close notification, leaving the navigation stack,
 * destruction) ends in TearDown. TearDown runs once and gives back the session's slots before
 * cancelling queued progress jobs and restoring the idle timer.
 */
#include "app/records/remote_playback_controller.h"

#include <algorithm>
#include <cstdio>

#include "app/kit/my_gl_view_controller.h"
#include "app/records/player_top_bar.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/core/main_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Pictures wider than this fill the width of the picture area.
constexpr float kWideRatio = 1.5f;

}  // namespace

// The device calls this on its client thread for every frame it takes in;
// the slider only needs the latest position, so one job at a time carries
// it to the main loop.
class QVTRemotePlaybackController::ProgressRelay final : public QVTRemoteRecordPlay {
 public:
  ProgressRelay(MainLoop& loop, std::function<void(int32_t)> apply) : loop_(loop), apply_(std::move(apply)) {}

  void UpdatePlayBackRecvSize(int32_t bytes) override {
    // The value is stored before the flag is checked, so a job already queued reads this newer
    // value when it runs.
    latest_.store(bytes);
    // If a job is already queued, this report only updates latest_. Three reports before the main
    // loop runs produce one job, and it applies the third.
    if (pending_.exchange(true)) return;
    loop_.RunAsync(
        [this] {
          // The flag is cleared before reading, so a report arriving while apply_ runs queues a
          // fresh job instead of being lost.
          pending_.store(false);
          apply_(latest_.load());
        },
        &jobs_);
  }
  // Main thread, once the slot is given back: drops a job not yet run.
  void Cancel() { jobs_.CancelAll(); }

 private:
  MainLoop& loop_;
  std::function<void(int32_t)> apply_;
  std::atomic<int32_t> latest_{0};
  std::atomic<bool> pending_{false};
  TimerOwner jobs_;
};

QVTRemotePlaybackController::QVTRemotePlaybackController(const AppServices& services)
    : services_(services), session_(services) {
  // The sink ignores the channel number and always builds the playback renderer;
  // CreatePlayBackGLView returns null once the screen is torn down.
  session_.UseSink([this](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
    return CreatePlayBackGLView(std::move(picture), width, height);
  });
  progress_ = std::make_unique<ProgressRelay>(*services_.main_loop, [this](int32_t bytes) {
    Progress_ = bytes;
    UpdateProgressBar();
  });
}

QVTRemotePlaybackController::~QVTRemotePlaybackController() { TearDown(); }

int QVTRemotePlaybackController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

Rect QVTRemotePlaybackController::PictureFrame(const Rect& area, int width, int height) {
  // A non-positive size falls back to the whole area.
  if (width <= 0 || height <= 0) return area;
  const float r = static_cast<float>(width) / static_cast<float>(height);
  Size size;
  // Wider than 1.5 fills the width, otherwise the height, centred either way. In a 640×360 area,
  // 1920×1080 (ratio ≈1.78) becomes 640×360, while 4:3 becomes 480×360 at x + 80.
  if (r > kWideRatio) {
    size = {area.width(), area.width() / r};
  } else {
    size = {area.height() * r, area.height()};
  }
  return {area.x() + (area.width() - size.width) / 2, area.y() + (area.height() - size.height) / 2, size.width,
          size.height};
}

// ---------------------------------------------------------------- opening

void QVTRemotePlaybackController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  if (navBar()) navBar()->SetHidden(true);
  if (NotificationCenter* center = services_.notifications) {
    center->AddObserver(this, std::string(AppNotification::kCloseRemoteRecordView),
                        [this](const Notification&) { CloseRemoteRecordView(); });
    center->AddObserver(this, std::string(AppNotification::kEnterBackground),
                        [this](const Notification&) { BackgroundPausePlay(); });
  }
  // The screen stays lit while the recording plays; closing puts it back.
  idle_timer_was_disabled_ = Application::Shared().idle_timer_disabled();
  Application::Shared().SetIdleTimerDisabled(true);
  holds_idle_timer_ = true;
  view()->SetBackgroundColor(Color::Black());

  // With no device manager, or no device at RemoteIndex_, the screen still builds but every
  // control returns early.
  Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(RemoteIndex_) : nullptr;
  session_.Attach(Device_);
  CreateMainView();

  if (Device_) {
    // The slots first, so the stream's first pictures and reports are not lost.
    session_.AlsoDirect<QVTRemoteRecordPlay>(progress_.get());
    session_.TakePictureSlot();
    // Playback starts at byte offset 0.
    Device_->PlayRecord(RemoteName_, 0);
  }
}

void QVTRemotePlaybackController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  TurnToLandscape(*view(), *services_.screen);
  // The picture slot is taken again each time the screen shows, unless it has been torn down.
  if (!torn_down_) session_.TakePictureSlot();
}

void QVTRemotePlaybackController::ViewWillDisappear(bool animated) {
  QVTViewController::ViewWillDisappear(animated);
  Application::Shared().SetStatusBarHidden(false);
  if (services_.notifications) services_.notifications->Post(AppNotification::kHideBarStatus);
}

void QVTRemotePlaybackController::ViewDidDisappear(bool animated) {
  QVTViewController::ViewDidDisappear(animated);
  // Off the navigation stack: closed.
  if (!navigation_controller()) TearDown();
}

void QVTRemotePlaybackController::CreateMainView() {
  const Size screen = services_.screen->bounds().size;
  // Width and height are swapped because the screen is turned to landscape in ViewWillAppear.
  PlayBackView_ = std::make_shared<View>(Rect(0, 0, screen.height, screen.width));
  PlayBackView_->SetBackgroundColor(Color::Black());
  PlayBackView_->SetOutletName("PlayBackView");
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(this, [this](GestureRecognizer&) { SingleClick(); });
  PlayBackView_->AddGestureRecognizer(tap);
  view()->AddSubview(PlayBackView_);

  // The video host sits inside PlayBackView_, while both bars are added to view() directly, so
  // they lie above the picture area and can slide out of it.
  host_ = LiveSession::MakeHost();
  PlayBackView_->AddSubview(host_);
  session_.Show(LiveVideoSink::kCameraChannel, host_);

  CreateTopView();
  CreateBottomView();
}

void QVTRemotePlaybackController::CreateTopView() {
  const double width = PlayBackView_->bounds().width();
  TopView_ = MakePlayerTopBar(width, kBarHeight, this, [this] { BackButtonClick(); });
  TopView_->SetTag(kTopBarTag);
  view()->AddSubview(TopView_);

  // Without a device, the title is left empty.
  auto name = std::make_shared<Label>(Rect(width / 2 - 100, 0, 200, kBarHeight), Device_ ? Device_->DeviceName() : "");
  name->SetTextColor(Color::White());
  name->SetFont(Font::BoldSystem(kTitleFontSize));
  name->SetTextAlignment(TextAlignment::kCenter);
  TopView_->AddSubview(name);
}

void QVTRemotePlaybackController::CreateBottomView() {
  const Rect area = PlayBackView_->bounds();
  auto bottom = std::make_shared<ImageView>(Rect(0, area.height() - kBarHeight, area.width(), kBarHeight));
  bottom->SetImageNamed("full_scree_bg");
  bottom->SetUserInteractionEnabled(true);
  bottom->SetTag(kBottomBarTag);
  bottom->SetOutletName("BottomView");
  BottomView_ = bottom;
  view()->AddSubview(BottomView_);

  const double width = area.width();
  PlayBtn_ = std::make_shared<Button>(Rect(width * 0.05, 0, 50, 50));
  PlayBtn_->SetImage(ui::Image::Named("videoback_p_1"));
  PlayBtn_->SetOutletName("PlayBtn");
  PlayBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { PlayButtonClick(); });
  BottomView_->AddSubview(PlayBtn_);

  PlaySlider_ = std::make_shared<Slider>(Rect(0, 0, width * 0.8, 30));
  PlaySlider_->SetCenter({width * 0.55, kBarHeight / 2});
  PlaySlider_->SetMinimumTrackTintColor(Color::Green());
  PlaySlider_->SetMinimumValue(0);
  // The slider runs in bytes, from 0 to the recording's size (negative sizes clamp to 0), so its
  // value is a byte offset ChangePlayRecordPos accepts directly.
  PlaySlider_->SetMaximumValue(std::max(0, RemoteSize_));
  PlaySlider_->SetValue(0);
  PlaySlider_->SetOutletName("PlaySlider");
  // Touching the slider pauses the stream so the picture holds still while the thumb is dragged;
  // FinalValue resumes it at the new offset.
  PlaySlider_->AddTarget(this, ControlEvent::kTouchDown, [this] { PausePlaying(); });
  // A release outside the slider, or a cancelled touch, seeks as a release
  // inside does: the stream is never left paused under a playing button.
  PlaySlider_->AddTarget(this, ControlEvent::kTouchUpInside | ControlEvent::kTouchUpOutside | ControlEvent::kTouchCancel,
                         [this] { FinalValue(); });
  BottomView_->AddSubview(PlaySlider_);
}

// ---------------------------------------------------------------- pictures

std::unique_ptr<gl::GLViewController> QVTRemotePlaybackController::CreatePlayBackGLView(
    std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
  // Returning null tells the session not to render into a screen that has closed.
  if (torn_down_) return nullptr;
  isPlaying_ = true;
  VideoPlaying_ = true;
  CameraWidth_ = width;
  CameraHeight_ = height;
  host_->SetFrame(PictureFrame(PlayBackView_->bounds(), width, height));
  host_->SetHidden(false);
  auto renderer = session_.MakeRenderer(std::move(picture));
  // The bars are brought back above the host, whose frame and visibility have just changed.
  view()->BringSubviewToFront(TopView_.get());
  view()->BringSubviewToFront(BottomView_.get());
  PlayBtn_->SetImage(ui::Image::Named("videoback_stop_1"));
  return renderer;
}

void QVTRemotePlaybackController::UpdateProgressBar() {
  if (torn_down_) return;
  // progress_updates_ counts each report applied to the slider.
  ++progress_updates_;
  PlaySlider_->SetValue(Progress_);
}

// ---------------------------------------------------------------- controls

void QVTRemotePlaybackController::PlayButtonClick() {
  if (!Device_ || torn_down_) return;
  if (VideoPlaying_) {
    Device_->PausePlayRecord(RemoteName_);
    VideoPlaying_ = false;
    PlayBtn_->SetImage(ui::Image::Named("videoback_p_1"));
  } else {
    // Resuming takes the picture slot first, so the resumed frames reach this screen's renderer.
    session_.TakePictureSlot();
    Device_->ResumePlayRecord(RemoteName_);
    VideoPlaying_ = true;
    PlayBtn_->SetImage(ui::Image::Named("videoback_stop_1"));
  }
}

void QVTRemotePlaybackController::PausePlaying() {
  if (!Device_ || torn_down_) return;
  Device_->PausePlayRecord(RemoteName_);
}

void QVTRemotePlaybackController::FinalValue() {
  if (!Device_ || torn_down_) return;
  session_.TakePictureSlot();
  // The stream restarts at the slider's byte offset, so it plays again
  // whatever the button showed before.
  Device_->ChangePlayRecordPos(RemoteName_, static_cast<int32_t>(PlaySlider_->value()));
  VideoPlaying_ = true;
  PlayBtn_->SetImage(ui::Image::Named("videoback_stop_1"));
}

void QVTRemotePlaybackController::SingleClick() {
  const Rect area = view()->bounds();
  // The bars count as hidden when the top bar sits above the view (y < 0). Both bars then move
  // together, the top one to -height and the bottom one to the view's full height.
  const bool hidden = TopView_->frame().y() < 0;
  Animate(kBarsAnimation, [this, area, hidden] {
    Rect top = TopView_->frame();
    Rect bottom = BottomView_->frame();
    if (hidden) {
      top.origin.y = 0;
      bottom.origin.y = area.height() - bottom.height();
    } else {
      top.origin.y = -top.height();
      bottom.origin.y = area.height();
    }
    TopView_->SetFrame(top);
    BottomView_->SetFrame(bottom);
  });
}

void QVTRemotePlaybackController::BackgroundPausePlay() {
  if (!Device_ || torn_down_) return;
  Device_->PausePlayRecord(RemoteName_);
  VideoPlaying_ = false;
}

void QVTRemotePlaybackController::ShowOffLineWarn() {
  if (!Device_ || torn_down_) return;
  const int32_t status = Device_->Status();
  // Disconnected shows a centred label sized to its text plus 10 and fades it out. Online while
  // paused resumes, and any other status does nothing.
  if (status == kStatusDisconnected) {
    const std::string text = Localized("loc_Device") + " " + Localized("loc_DeviceStatusDisconnect");
    const Font font = Font::BoldSystem(kBigTitleFontSize);
    const double width = MeasureText(text, font).width + 10;
    const Rect area = view()->bounds();
    offline_label_ = std::make_shared<Label>(Rect(area.width() / 2 - width / 2, area.height() / 2 - 15, width, 30), text);
    offline_label_->SetFont(font);
    offline_label_->SetTextColor(Color::White());
    offline_label_->SetBackgroundColor(Color::Black());
    offline_label_->SetTextAlignment(TextAlignment::kCenter);
    view()->AddSubview(offline_label_);
    // The fade's block keeps the label alive, while the completion holds only a weak reference and
    // removes the label if it still exists.
    std::weak_ptr<Label> label = offline_label_;
    Animate(
        kOffLineFade, [l = offline_label_] { l->SetAlpha(0); },
        [label](bool) {
          if (auto l = label.lock()) l->RemoveFromSuperview();
        });
  } else if (status == kStatusOnline && !VideoPlaying_) {
    Device_->ResumePlayRecord(RemoteName_);
    VideoPlaying_ = true;
  }
}

// ---------------------------------------------------------------- closing

void QVTRemotePlaybackController::BackButtonClick() { Leave(); }

void QVTRemotePlaybackController::CloseRemoteRecordView() { Leave(); }

void QVTRemotePlaybackController::Leave() {
  // Popping may release the screen: keep it to the end of this call.
  auto keep = weak_from_this().lock();
  // The navigation controller is read before TearDown. Without one, the screen is torn down but
  // nothing is removed.
  NavigationController* nav = navigation_controller();
  TearDown();
  if (!nav) return;
  nav->RemoveViewController(this, false);
}

void QVTRemotePlaybackController::TearDown() {
  // TearDown can be reached several times (Leave, then ViewDidDisappear, then the destructor);
  // only the first pass acts.
  if (torn_down_) return;
  torn_down_ = true;
  CancelTimers();
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  // The slots are given back (waiting for a call under way) before the
  // progress jobs still queued go.
  session_.TearDown([this] {
    // The stop request runs inside the session's teardown, so it is sent before the slots are
    // released.
    if (Device_) Device_->StopPlayRecord(RemoteName_);
  });
  progress_->Cancel();
  if (holds_idle_timer_) Application::Shared().SetIdleTimerDisabled(idle_timer_was_disabled_);
}

}  // namespace qvt
