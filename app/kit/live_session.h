// What every live screen holds under its bars and controls: the device it
// shows, the way pictures take from the device's picture slot to the
// screen (the live-video sink, or a picture holder of the screen's own),
// the snapshot and recording saver, the leases on the device's slots, the
// stream's opening with its preset, and the one teardown that lets go of
// all of it in the order that is safe.
//
// The order matters because pictures and answers arrive on the device's
// client threads while the screen goes on the main thread:
//  1. a running recording is stored (the device still records into it);
//  2. the screen's closing requests go out (talk, listen, the stream);
//  3. the picture slot is given back: this waits for a picture being
//     delivered, so nothing writes into the sink or saver after it;
//  4. the answer slots are given back and answers still queued dropped;
//  5. the saver lets go of the screen's snapshot notice;
//  6. the renderers go (the sink's, and any picture holder the screen
//     named), their hosts told first.
// Teardown runs once; the screen's own timers and observers are its own.
//
// Main thread, except pictureReceiver(), which the device calls on its
// decoder thread through the slot.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/kit/live_media_saver.h"
#include "app/kit/live_picture_tap.h"
#include "app/kit/live_video_sink.h"
#include "app/kit/my_gl_view_controller.h"
#include "app/kit/stream_presets.h"
#include "app/shell/app_services.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/gl_host_view.h"

namespace qvt {

class LiveSession {
 public:
  explicit LiveSession(const AppServices& services);
  // Tears down (without closing requests) if the screen did not.
  ~LiveSession();
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // ---- The device, named when the screen loads (null: no device).
  void Attach(std::shared_ptr<QVTDevice> device);
  const std::shared_ptr<QVTDevice>& device() const { return device_; }
  CameraOperations* camera() const { return device_ ? device_->AsCamera() : nullptr; }
  RecorderOperations* recorder() const { return device_ ? device_->AsRecorder() : nullptr; }

  // ---- Pictures
  // The sink; `first_picture` makes each channel's renderer on the main
  // loop from its first picture (the screen's hook). Made once.
  LiveVideoSink& UseSink(LiveVideoSink::Factory first_picture);
  LiveVideoSink* sink() const { return sink_.get(); }
  // The channel's renderer draws into `host` (see LiveVideoSink::Show);
  // kept for a renewed sink.
  void Show(int channel, const std::shared_ptr<ui::GLHostView>& host);
  // The saver of the attached device; with a sink, every picture passes
  // the saver first. Made once, after Attach.
  LiveMediaSaver& UseSaver();
  const std::shared_ptr<LiveMediaSaver>& saver() const { return saver_; }
  // A new saver for the attached device (the screen switched cameras); the
  // old one lets go of its notice. The picture slot is given back first.
  LiveMediaSaver& ReplaceSaver();
  bool isLocalRecording() const { return saver_ && saver_->isLocalRecording(); }
  // What the camera's picture slot gets: the saver's tap, else the sink.
  QVTCameraImageDelegate* pictureReceiver() const;
  // Another receiver for the picture slot (a recorder's channel pictures);
  // named before the slot is first taken. `drop` frees its renderers at
  // step 6 of the teardown.
  template <class T>
  void SetPictureReceiver(T* receiver, std::function<void()> drop) {
    picture_lease_.reset();
    picture_receiver_ = [receiver](ScreenDelegates& lease) { lease.Direct<T>(receiver); };
    drop_pictures_ = std::move(drop);
  }
  // Puts the picture receiver (and any extra receivers named with
  // AlsoDirect) into the device's slots, whoever held them.
  void TakePictureSlot();
  bool HoldsPictureSlot() const { return picture_lease_ && picture_lease_->Holds(); }
  // A receiver called on the client threads that goes into its slot with
  // the picture receiver (a playback's progress).
  template <class T>
  void AlsoDirect(T* receiver) {
    AlsoOnPictureLease([receiver](ScreenDelegates& lease) { lease.Direct<T>(receiver); });
  }
  // Other receivers taken and given back with the picture slot (a
  // player's files and progress on the main loop): `add` names them on
  // the lease.
  void AlsoOnPictureLease(std::function<void(ScreenDelegates&)> add) {
    picture_lease_.reset();
    extra_receivers_.push_back(std::move(add));
  }
  // The picture slot given back and the sink's renderers gone; with
  // `renew` a fresh sink (same hook and hosts) waits for the next stream
  // (a device that restarts under the screen). The saver stays.
  void DropPictures(bool renew);

  // ---- Answers: the screen's main-loop receivers, on a lease of their
  // own (made at first use).
  ScreenDelegates& Answers();
  bool HasAnswers() const { return answers_ != nullptr; }
  // Gives the answer slots back; answers still queued are dropped.
  void DropAnswers() { answers_.reset(); }

  // ---- The camera's stream
  // Opens stream `mode` and sends its preset (pauses through the screen's
  // sleeper).
  void OpenStream(StreamMode mode);
  // Closes the stream, takes the picture slot again when asked, and opens
  // `mode` with its preset.
  void ReopenStream(StreamMode mode, bool retake_picture_slot);

  // ---- The GL view every live screen draws with
  // A black host, hidden until the first picture, that lets touches through.
  static std::shared_ptr<ui::GLHostView> MakeHost();
  // The renderer for a channel's first picture.
  std::unique_ptr<MyGLViewController> MakeRenderer(std::shared_ptr<YUVPictureSlot> picture) const;
  // The same, its GL view put straight into `host` at the host's size and
  // the screen's scale (for picture holders without a sink).
  std::unique_ptr<MyGLViewController> MakeRendererIn(ui::GLHostView& host,
                                                     std::shared_ptr<YUVPictureSlot> picture) const;

  // ---- The one teardown (see the top of this file). `close` sends the
  // screen's closing requests (step 2); `store_recording` replaces the
  // saver's own stop at step 1.
  void TearDown(const std::function<void()>& close = {}, const std::function<void()>& store_recording = {});
  bool torn_down() const { return torn_down_; }

 private:
  void NewSink();

  AppServices services_;
  std::shared_ptr<QVTDevice> device_;
  LiveVideoSink::Factory first_picture_;
  std::vector<std::pair<int, std::weak_ptr<ui::GLHostView>>> hosts_;
  // Destroyed bottom up: the leases give the slots back before the
  // receivers go.
  std::unique_ptr<LiveVideoSink> sink_;
  std::shared_ptr<LiveMediaSaver> saver_;
  std::unique_ptr<LivePictureTap> tap_;
  std::function<void(ScreenDelegates&)> picture_receiver_;
  std::vector<std::function<void(ScreenDelegates&)>> extra_receivers_;
  std::function<void()> drop_pictures_;
  std::unique_ptr<ScreenDelegates> picture_lease_;
  std::unique_ptr<ScreenDelegates> answers_;
  bool torn_down_ = false;
};

}  // namespace qvt
