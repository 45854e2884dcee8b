// The WVR live view's spine: loading, the three answers, the streams and
// their one reopen check, the first pictures, channel drops and their
// reconnection, the device-list refresh and the teardown. The grid, the
// full screen and the controls are in wvr_video_controls.cpp.
#include "app/wvr/qvt_wvr_video_controller.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "app/shell/qvt_view_controller.h"
#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

QVTWVRVideoController::QVTWVRVideoController(const AppServices& services)
    : services_(services), session_(services) {
  pictures_ = std::make_unique<WVRChannelPictures>(
      *services_.main_loop, [this](int channel, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
        return CreateRenderer(channel, std::move(picture), width, height);
      });
  // The channels' renderers go last, each host letting go of its GL view first.
  session_.SetPictureReceiver<QVTWVRImageDelegate>(pictures_.get(), [this] {
    for (ChannelViews& c : channels_) {
      if (c.host) c.host->SetGLView(nullptr);
    }
    pictures_->TearDown();
  });
}

QVTWVRVideoController::~QVTWVRVideoController() { TearDown(); }

int QVTWVRVideoController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

// ---------------------------------------------------------------- loading

void QVTWVRVideoController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // The display stays lit while the channels play; how it was is restored
  // when the screen closes.
  idle_timer_was_disabled_ = Application::Shared().idle_timer_disabled();
  Application::Shared().SetIdleTimerDisabled(true);

  device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(wvr_index_) : nullptr;
  recorder_ = device_ ? device_->AsRecorder() : nullptr;
  // After the device is taken: the channel handlers read it on other threads.
  ObserveNotifications();
  if (device_) {
    session_.Attach(device_);
    session_.Answers().WVRParam(this);
    AskParams();
    session_.TakePictureSlot();
  }
  const int alarm_channel = device_ ? device_->AlarmChannel() : -1;
  if (alarm_notice_ && alarm_channel >= 0 && alarm_channel < kChannels) record_channel_ = alarm_channel;
  if (recorder_) {
    for (int c = 0; c < kChannels; ++c) {
      recorder_->OpenStream(c, alarm_notice_ && c == alarm_channel ? kSingleStreamId : kGridStreamId);
    }
  }
  BuildViews();
  reopen_timer_ = PerformAfter(kReopenCheck, [this] { ReopenCheck(); });
}

void QVTWVRVideoController::ViewWillAppear(bool animated) {
  ViewController::ViewWillAppear(animated);
  TurnToLandscape(*view(), *services_.screen);
}

void QVTWVRVideoController::ViewWillDisappear(bool animated) {
  ViewController::ViewWillDisappear(animated);
  Application::Shared().SetStatusBarHidden(false);
}

void QVTWVRVideoController::ObserveNotifications() {
  NotificationCenter& center = *services_.notifications;
  center.AddObserver(this, std::string(AppNotification::kDeviceListRefresh),
                     [this](const Notification&) { DeviceListRefresh(); });
  center.AddObserver(this, std::string(AppNotification::kWVRShowAlarmMsg),
                     [this](const Notification&) { WVRShowAlarmMsg(); });
  // Channel events come from the recorder object, which posts them from the
  // main loop; they are handled in a job of their own, dropped once the
  // screen has gone.
  center.AddObserver(this, std::string(AppNotification::kQVTWVRChannelStatus), [this](const Notification& n) {
    if (!ForThisRecorder(n)) return;
    const int channel = n.user_info.value(std::string(AppNotification::kInfoChannel), -1);
    RunOnMain([this, channel] { ChannelDropped(channel); });
  });
  center.AddObserver(this, std::string(AppNotification::kQVTWVRChannelOnline), [this](const Notification& n) {
    if (!ForThisRecorder(n)) return;
    const int channel = n.user_info.value(std::string(AppNotification::kInfoChannel), -1);
    RunOnMain([this, channel] { ChannelOnline(channel); });
  });
}

// A channel event of another recorder changes nothing here.
bool QVTWVRVideoController::ForThisRecorder(const Notification& n) const {
  return device_ && n.object == static_cast<const void*>(static_cast<const QVTDevice*>(device_.get()));
}

void QVTWVRVideoController::AskParams() {
  if (!device_ || !session_.HasAnswers()) return;
  session_.Answers().Take();
  device_->GetParam(kNasGetCamera);
  device_->GetParam(kNasGetStatus);
  device_->GetParam(kNasGetAlarmPnpCam);
}

int32_t QVTWVRVideoController::StreamIdFor(int channel) const {
  return is_full_screen_ && channel == record_channel_ ? kSingleStreamId : kGridStreamId;
}

// ---------------------------------------------------------------- answers

bool QVTWVRVideoController::isBlankString(const char* text, size_t size) {
  if (!text) return true;
  const std::string_view s(text, strnlen(text, size));
  return std::all_of(s.begin(), s.end(), [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; });
}

bool QVTWVRVideoController::Configured(int channel) const {
  const char* mac = ChannelParam_.cameras[channel].MacAddr;
  return !isBlankString(mac, sizeof(ChannelParam_.cameras[channel].MacAddr));
}

void QVTWVRVideoController::WVRCameraParam(const tagNasCameraParam& record) {
  if (torn_down_) return;
  ChannelParam_ = record;
  is_get_device_list_ = true;
  for (int c = 0; c < kChannels; ++c) {
    if (!Configured(c)) ShowPrompt(c, "loc_NoSetChannel");
  }
}

void QVTWVRVideoController::WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& record) {
  if (torn_down_) return;
  CameraStatus_ = record;
  is_get_device_status_ = true;
  for (int c = 0; c < kChannels; ++c) {
    if (CameraStatus_.cam_status[c] != kNasCameraOnline && Configured(c)) ShowPrompt(c, "loc_DeviceStatusOffLine");
  }
}

void QVTWVRVideoController::WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& record) {
  if (torn_down_) return;
  CodeList_ = record;
}

void QVTWVRVideoController::ShowPrompt(int channel, const char* key) {
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  if (!c.prompt) return;
  c.spinner->StopAnimating();
  c.prompt->SetText(Localized(key));
  c.prompt->SetHidden(false);
}

// ---------------------------------------------------------------- streams and pictures

void QVTWVRVideoController::ReopenCheck() {
  if (torn_down_ || !recorder_) return;
  AskParams();
  for (int c = 0; c < kChannels; ++c) {
    if (!Configured(c) || HasRenderer(c)) continue;
    recorder_->CloseStream(c);
    recorder_->OpenStream(c, kGridStreamId);
  }
}

bool QVTWVRVideoController::HasRenderer(int channel) const {
  return pictures_->renderer(channel) != nullptr;
}

std::unique_ptr<gl::GLViewController> QVTWVRVideoController::CreateRenderer(
    int channel, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
  if (torn_down_) return nullptr;
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  c.spinner->StopAnimating();
  c.spinner->SetHidden(true);
  c.host->SetFrame(FitInTile(c.tile->bounds(), width, height));
  auto renderer = session_.MakeRendererIn(*c.host, std::move(picture));
  c.host->SetHidden(false);
  BringControlsToFront();
  c.tile->BringSubviewToFront(c.prompt.get());
  c.tile->BringSubviewToFront(c.alarm.get());
  return renderer;
}

void QVTWVRVideoController::DropRenderer(int channel) {
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  // The host lets go of the GL view before the renderer goes.
  c.host->SetGLView(nullptr);
  c.host->SetHidden(true);
  pictures_->Drop(channel);
}

Rect QVTWVRVideoController::FitInTile(const Rect& tile, int width, int height) {
  if (width <= 0 || height <= 0 || tile.height() <= 0) return tile;
  // The live view's rule: a picture wider than the tile fills its width,
  // else its height; the ratio compared in single precision, the sizes
  // worked out in double.
  const float r = static_cast<float>(width) / static_cast<float>(height);
  const double w = width, h = height;
  const Size size = r > tile.width() / tile.height() ? Size{tile.width(), tile.width() * h / w}
                                                      : Size{tile.height() * w / h, tile.height()};
  return {tile.x() + (tile.width() - size.width) / 2, tile.y() + (tile.height() - size.height) / 2, size.width,
          size.height};
}

// ---------------------------------------------------------------- channel drops

void QVTWVRVideoController::ChannelDropped(int channel) {
  if (torn_down_) return;
  if (channel >= 0 && channel < kChannels) {
    ChannelViews& c = channels_[static_cast<size_t>(channel)];
    c.tile->BringSubviewToFront(c.spinner.get());
    c.spinner->SetHidden(false);
    c.spinner->StartAnimating();
    DropRenderer(channel);
    c.awaiting_online = true;
  }
  // The device model ignores channels outside 0-3.
  if (recorder_) recorder_->ReconnectChannel(channel);
}

void QVTWVRVideoController::ChannelOnline(int channel) {
  if (torn_down_ || channel < 0 || channel >= kChannels || !recorder_) return;
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  if (!c.awaiting_online) return;
  c.awaiting_online = false;
  recorder_->CloseStream(channel);
  recorder_->OpenStream(channel, StreamIdFor(channel));
}

void QVTWVRVideoController::DeviceListRefresh() {
  if (torn_down_ || !device_) return;
  if (device_->Status() == kStatusOnline) return;
  // The delegate releases the screen: keep it alive to the end of this call.
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->RemoveWVRPlayView();
}

// ---------------------------------------------------------------- closing

void QVTWVRVideoController::TearDown() {
  if (torn_down_) return;
  torn_down_ = true;
  CancelTimers();
  RemoveAlertView();
  services_.notifications->RemoveObserver(this);
  Application::Shared().SetStatusBarHidden(false);
  Application::Shared().SetIdleTimerDisabled(idle_timer_was_disabled_);
  session_.TearDown([this] {
    // Closing from full screen ends listening and talking as leaving it does.
    if (is_full_screen_) CloseListenAndTalk();
    if (recorder_) {
      for (int c = 0; c < kChannels; ++c) recorder_->CloseStream(c);
    }
  });
}

}  // namespace qvt
