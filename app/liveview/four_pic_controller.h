// One tile of the camera live view's four-view grid: a small screen of its
// own that plays one camera's fluent stream (stream 2) into its own
// renderer. 0.2 s after its view loads it looks its camera up by list
// index; a camera that is not online then is never opened (the spinner
// turns for ever). Pictures come on the decoder thread through the tile's
// picture slot and RendererLink, which makes the renderer on the main loop
// from the first one, fitted to the tile by aspect ratio.
//
// The live view moves the tile's view (grid quarter, whole screen) and asks
// for the renderer to follow with SetTileFrame. While a tile is enlarged
// the live view hangs its snapshot saver on the tile's pictures.
//
// Released (replaced, rebuilt, or with the live view), the tile closes its
// camera's stream and gives its picture slot back before the renderer goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/kit/live_media_saver.h"
#include "app/kit/renderer_link.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/controls.h"
#include "platform/ui/gl_host_view.h"

namespace qvt {

class QVTFourPicController : public QVTViewController {
 public:
  static constexpr Duration kLoadDelay = std::chrono::milliseconds(200);
  static constexpr double kSpinnerSize = 20;

  explicit QVTFourPicController(const AppServices& services);
  ~QVTFourPicController() override;

  // The device-list index of its camera; set before the view loads.
  int32_t PicIndex() const { return pic_index_; }
  void setPicIndex(int32_t index) { pic_index_ = index; }
  // Its camera, from 0.2 s after the load (null before, or when the index
  // names no device).
  const std::shared_ptr<QVTDevice>& Device() const { return device_; }

  // Main thread: moves the tile's view and lays the renderer and the
  // spinner out again in it.
  void SetTileFrame(const ui::Rect& frame);
  // Main thread: every picture is offered to `saver` (a pending snapshot)
  // before the renderer gets it; null stops that.
  void SetPictureTap(std::shared_ptr<LiveMediaSaver> saver);

  // ---- State, for the live view and tests.
  bool isPlaying() const { return is_playing_; }
  bool HasRenderer() const { return link_ && link_->renderer(); }
  // The size of the latest picture (0 before the first).
  int32_t CameraWidth() const;
  int32_t CameraHeight() const;
  uint64_t pictures() const { return pictures_; }
  // The stream was opened (the camera was online at the delayed load).
  bool streaming() const { return streaming_; }
  ui::ActivityIndicator* FourPicAct() const { return FourPicAct_.get(); }
  ui::GLHostView* host() const { return host_.get(); }
  // What sits in the camera's picture slot.
  QVTCameraImageDelegate* pictureReceiver() const;

 protected:
  void ViewDidLoad() override;

 private:
  class Receiver;
  void DelayedLoadView();
  // The renderer, made on the main loop from the first picture.
  std::unique_ptr<gl::GLViewController> CreateFourPicGLView(std::shared_ptr<YUVPictureSlot> picture,
                                                            int width, int height);
  void LayOutRenderer();
  // The decoder thread's side of the picture path.
  void OnPicture(const uint8_t* yuv, int32_t len, int32_t width, int32_t height);

  AppServices services_;
  int32_t pic_index_ = -1;
  std::shared_ptr<QVTDevice> device_;
  std::unique_ptr<Receiver> receiver_;
  std::unique_ptr<ScreenDelegates> image_delegates_;
  std::unique_ptr<RendererLink> link_;
  std::shared_ptr<ui::GLHostView> host_;
  std::shared_ptr<ui::ActivityIndicator> FourPicAct_;
  bool is_playing_ = false;  // main thread: the renderer exists
  bool streaming_ = false;

  std::atomic<uint64_t> last_size_{0};  // width << 32 | height
  std::atomic<uint64_t> pictures_{0};
  std::mutex tap_mutex_;
  std::shared_ptr<LiveMediaSaver> tap_;  // under tap_mutex_
};

}  // namespace qvt
