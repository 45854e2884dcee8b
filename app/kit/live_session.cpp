/*
 * Keeps one live screen's picture path together: a sink that draws pictures, an optional saver
 * with a tap in front of the sink, the device's picture and answer slots, the stream requests, and
 * the GL hosts and renderers. Hosts passed to Show are remembered so that a rebuilt sink shows
 * them again, and the tap is rebuilt whenever a saver or a sink is made while the other exists.
 * TearDown runs once, in a fixed order; after it, the picture slot can no longer be taken or
 * dropped.
 */
#include "app/kit/live_session.h"

namespace qvt {

LiveSession::LiveSession(const AppServices& services) : services_(services) {}

LiveSession::~LiveSession() { TearDown(); }

void LiveSession::Attach(std::shared_ptr<QVTDevice> device) { device_ = std::move(device); }

// ---------------------------------------------------------------- pictures

LiveVideoSink& LiveSession::UseSink(LiveVideoSink::Factory first_picture) {
  // Only the first call's factory is kept; later calls return the existing sink and ignore their
  // argument.
  if (!sink_) {
    first_picture_ = std::move(first_picture);
    NewSink();
  }
  return *sink_;
}

void LiveSession::NewSink() {
  sink_ = std::make_unique<LiveVideoSink>(*services_.main_loop, *services_.screen, *services_.bundle, first_picture_);
  // Hosts that no longer exist are skipped; the rest are shown on the new sink under their
  // channels.
  for (const auto& [channel, host] : hosts_) {
    if (auto shown = host.lock()) sink_->Show(channel, shown);
  }
  if (saver_) tap_ = std::make_unique<LivePictureTap>(*saver_, *sink_);
}

void LiveSession::Show(int channel, const std::shared_ptr<ui::GLHostView>& host) {
  // Remembered even before a sink exists, so the first NewSink shows this host too.
  hosts_.emplace_back(channel, host);
  if (sink_) sink_->Show(channel, host);
}

LiveMediaSaver& LiveSession::UseSaver() {
  if (!saver_) {
    saver_ = std::make_shared<LiveMediaSaver>(device_, services_.device_manager, *services_.clock,
                                              *services_.main_loop, *services_.bundle);
    if (sink_) tap_ = std::make_unique<LivePictureTap>(*saver_, *sink_);
  }
  return *saver_;
}

LiveMediaSaver& LiveSession::ReplaceSaver() {
  // The lease may have been directed at the old tap, so it goes before the tap and the saver do;
  // the next TakePictureSlot builds a new lease that points at the new tap.
  picture_lease_.reset();
  tap_.reset();
  if (saver_) saver_->Detach();
  saver_.reset();
  return UseSaver();
}

QVTCameraImageDelegate* LiveSession::pictureReceiver() const {
  // With a saver present, pictures go through the tap, which hands each one to the saver and then
  // to the sink.
  if (tap_) return tap_.get();
  return sink_.get();
}

void LiveSession::TakePictureSlot() {
  if (!device_ || torn_down_) return;
  // Receivers are wired only when the lease is made; each later call only takes the slot again.
  if (!picture_lease_) {
    picture_lease_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
    if (picture_receiver_) {
      picture_receiver_(*picture_lease_);
    } else {
      picture_lease_->Direct<QVTCameraImageDelegate>(pictureReceiver());
    }
    for (const auto& extra : extra_receivers_) extra(*picture_lease_);
  }
  picture_lease_->Take();
}

void LiveSession::DropPictures(bool renew) {
  if (torn_down_) return;
  picture_lease_.reset();
  if (sink_) {
    sink_->TearDown();
    // Without renew, the torn-down sink stays in place and UseSink goes on returning it.
    if (renew) NewSink();
  }
}

// ---------------------------------------------------------------- answers

ScreenDelegates& LiveSession::Answers() {
  if (!answers_) answers_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
  return *answers_;
}

// ---------------------------------------------------------------- the stream

void LiveSession::OpenStream(StreamMode mode) {
  if (!device_) return;
  // The mode is passed to the camera as its integer value; the preset is sent whether or not a
  // camera is present.
  if (CameraOperations* cam = camera()) cam->OpenStream(static_cast<int32_t>(mode));
  SendStreamPreset(*device_, mode, services_.sleep);
}

void LiveSession::ReopenStream(StreamMode mode, bool retake_picture_slot) {
  if (!device_) return;
  if (CameraOperations* cam = camera()) cam->CloseStream();
  if (retake_picture_slot) TakePictureSlot();
  OpenStream(mode);
}

// ---------------------------------------------------------------- the GL view

std::shared_ptr<ui::GLHostView> LiveSession::MakeHost() {
  auto host = std::make_shared<ui::GLHostView>(ui::Rect(0, 0, 0, 0));
  host->SetBackgroundColor(ui::Color::Black());
  host->SetUserInteractionEnabled(false);
  host->SetHidden(true);
  return host;
}

std::unique_ptr<MyGLViewController> LiveSession::MakeRenderer(std::shared_ptr<YUVPictureSlot> picture) const {
  return std::make_unique<MyGLViewController>(*services_.main_loop, std::move(picture), *services_.bundle);
}

std::unique_ptr<MyGLViewController> LiveSession::MakeRendererIn(ui::GLHostView& host,
                                                                std::shared_ptr<YUVPictureSlot> picture) const {
  auto renderer = MakeRenderer(std::move(picture));
  gl::GLView& gl_view = renderer->view();
  // Sized to the host's bounds as they are at this call and drawn at the screen's scale.
  gl_view.SetFrame({0, 0, host.bounds().width(), host.bounds().height()});
  gl_view.SetContentScaleFactor(services_.screen->scale());
  host.SetGLView(&gl_view);
  return renderer;
}

// ---------------------------------------------------------------- teardown

void LiveSession::TearDown(const std::function<void()>& close, const std::function<void()>& store_recording) {
  // A second call, including the one from the destructor, does nothing.
  if (torn_down_) return;
  torn_down_ = true;
  // 1. The recording, while the device still records into it.
  if (store_recording) {
    store_recording();
  } else if (saver_ && saver_->isLocalRecording()) {
    saver_->StopLocalRecord();
  }
  // 2. The screen's closing requests.
  if (close) close();
  // 3. The picture slot: waits for a picture being delivered.
  picture_lease_.reset();
  // 4. The answer slots; queued answers are dropped with their adapters.
  answers_.reset();
  // 5. The saver's notice.
  if (saver_) saver_->Detach();
  // 6. The renderers, their hosts told first.
  if (sink_) sink_->TearDown();
  if (drop_pictures_) drop_pictures_();
}

}  // namespace qvt
