/*
 * One tile's life: ViewDidLoad adds a hidden GL host and schedules DelayedLoadView, which looks
 * the camera up, points its image delegates at the Receiver and opens the stream. Decoder-thread
 * pictures go through OnPicture, first to the tap and then to the RendererLink, which calls
 * CreateFourPicGLView on the main loop once to make and fit the renderer. The latest picture size
 * is kept packed in one atomic so the main thread can lay the renderer out again from it. The
 * destructor stops the source before the renderer goes.
 */
#include "app/liveview/four_pic_controller.h"

#include "app/kit/my_gl_view_controller.h"
#include "app/kit/picture_fit.h"
#include "app/kit/stream_presets.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/ui/application.h"

namespace qvt {

using namespace qvt::ui;

// Forwards the camera's delegate calls to the tile; it is the object the image delegates are
// pointed at.
class QVTFourPicController::Receiver final : public QVTCameraImageDelegate {
 public:
  explicit Receiver(QVTFourPicController& tile) : tile_(tile) {}
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height) override {
    tile_.OnPicture(yuv, len, width, height);
  }

 private:
  QVTFourPicController& tile_;
};

QVTFourPicController::QVTFourPicController(const AppServices& services) : services_(services) {
  receiver_ = std::make_unique<Receiver>(*this);
  link_ = std::make_unique<RendererLink>(
      *services_.main_loop, [this](std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
        return CreateFourPicGLView(std::move(picture), width, height);
      });
}

QVTFourPicController::~QVTFourPicController() {
  CancelTimers();
  // The picture source stops before the renderer goes: the stream is
  // closed and the slot given back (which waits for a delivery under way),
  // and only then is the renderer released.
  if (device_) {
    if (CameraOperations* camera = device_->AsCamera()) camera->CloseStream();
  }
  image_delegates_.reset();
  if (host_) host_->SetGLView(nullptr);
  link_->TearDown();
}

void QVTFourPicController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  if (navBar()) navBar()->SetHidden(true);
  View& root = *view();
  root.SetBackgroundColor(Color::Black());
  root.SetClipsToBounds(true);
  // The host starts hidden at zero size and takes no touches; it is sized and shown only once a
  // renderer exists.
  host_ = std::make_shared<GLHostView>(Rect(0, 0, 0, 0));
  host_->SetBackgroundColor(Color::Black());
  host_->SetUserInteractionEnabled(false);
  host_->SetHidden(true);
  root.AddSubview(host_);
  PerformAfter(kLoadDelay, [this] { DelayedLoadView(); });
}

void QVTFourPicController::DelayedLoadView() {
  View& root = *view();
  // The spinner is started before the device lookup, so it keeps turning for a camera that is
  // never opened.
  FourPicAct_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhite,
                                                    Rect(0, 0, kSpinnerSize, kSpinnerSize));
  FourPicAct_->SetUserInteractionEnabled(false);
  FourPicAct_->SetCenter(root.bounds().Center());
  root.AddSubview(FourPicAct_);
  FourPicAct_->StartAnimating();

  device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(pic_index_) : nullptr;
  // A camera that is not online now is never opened: the spinner turns on.
  if (!device_ || device_->Status() != kStatusOnline) return;
  // The delegates are pointed at the receiver and taken before the stream opens, so the first
  // picture already finds its receiver.
  image_delegates_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
  image_delegates_->Direct<QVTCameraImageDelegate>(receiver_.get());
  image_delegates_->Take();
  if (CameraOperations* camera = device_->AsCamera()) camera->OpenStream(static_cast<int32_t>(StreamMode::kFluent));
  streaming_ = true;
  SetFluentValue(*device_, services_.sleep);
}

void QVTFourPicController::OnPicture(const uint8_t* yuv, int32_t len, int32_t width, int32_t height) {
  {
    // The tap is read under the mutex because SetPictureTap swaps it on the main thread while
    // pictures arrive on the decoder thread.
    std::lock_guard<std::mutex> lock(tap_mutex_);
    if (tap_) tap_->OnPicture(yuv, len, width, height);
  }
  // The tap has seen the picture either way; size and count change only for pictures the link
  // accepts.
  if (!link_->Deliver(yuv, len, width, height)) return;
  // Width and height share one atomic so a reader never pairs one picture's width with another's
  // height: 1280 x 720 is stored as 0x00000500000002D0.
  last_size_ = static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height);
  ++pictures_;
}

std::unique_ptr<gl::GLViewController> QVTFourPicController::CreateFourPicGLView(
    std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
  is_playing_ = true;
  if (FourPicAct_) FourPicAct_->StopAnimating();
  auto renderer = std::make_unique<MyGLViewController>(*services_.main_loop, std::move(picture), *services_.bundle);
  renderer->view().SetContentScaleFactor(services_.screen->scale());
  host_->SetGLView(&renderer->view());
  host_->SetHidden(false);
  // Laid out once the link holds it; the first picture's size until then.
  last_size_ = static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height);
  // The host is fitted inside the tile's bounds by aspect ratio, and the GL view fills the host
  // from its origin.
  const Rect fit = FitPicture(view()->bounds(), width, height);
  host_->SetFrame(fit);
  renderer->view().SetFrame({0, 0, fit.width(), fit.height()});
  return renderer;
}

void QVTFourPicController::SetTileFrame(const Rect& frame) {
  view()->SetFrame(frame);
  LayOutRenderer();
}

void QVTFourPicController::LayOutRenderer() {
  const Rect bounds = view()->bounds();
  if (FourPicAct_) FourPicAct_->SetCenter(bounds.Center());
  const int w = CameraWidth(), h = CameraHeight();
  // Before the first picture the size reads 0 x 0, so only the spinner is moved.
  if (!host_ || w <= 0 || h <= 0) return;
  host_->SetFrame(FitPicture(bounds, w, h));
  if (gl::GLView* gl_view = host_->gl_view()) gl_view->SetFrame({0, 0, host_->bounds().width(), host_->bounds().height()});
}

void QVTFourPicController::SetPictureTap(std::shared_ptr<LiveMediaSaver> saver) {
  std::lock_guard<std::mutex> lock(tap_mutex_);
  tap_ = std::move(saver);
}

int32_t QVTFourPicController::CameraWidth() const { return static_cast<int32_t>(last_size_.load() >> 32); }

int32_t QVTFourPicController::CameraHeight() const {
  return static_cast<int32_t>(last_size_.load() & 0xFFFFFFFFu);
}

QVTCameraImageDelegate* QVTFourPicController::pictureReceiver() const { return receiver_.get(); }

}  // namespace qvt
