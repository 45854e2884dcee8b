// Plays one recording of a camera's SD card full screen, laid landscape by a
// quarter turn of its root view: the device streams the file from byte 0,
// the pictures go through the live-video sink to a renderer the first one
// brings about (the decoder thread never waits on the main thread), and a
// slider shows the byte position the device has reached, from 0 to the
// file's size. Pause, resume and seek are the device's own calls; a seek
// restarts the stream at the slider's byte offset. Going to the background
// pauses; "CloseRemoteRecordView" closes. Closing stops the record, gives
// the picture and progress slots back and restores the idle timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/live_session.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gestures.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/label.h"

namespace qvt {

class QVTRemotePlaybackController : public QVTViewController {
 public:
  static constexpr double kBarHeight = kToolBarHeight;
  static constexpr Duration kBarsAnimation = std::chrono::milliseconds(700);
  static constexpr Duration kOffLineFade = std::chrono::seconds(4);
  enum Tag : int { kTopBarTag = 100, kBottomBarTag = 101 };

  explicit QVTRemotePlaybackController(const AppServices& services);
  // Stops the record and gives the slots back, if closing did not.
  ~QVTRemotePlaybackController() override;

  void setRemoteIndex(int32_t index) { RemoteIndex_ = index; }
  void setRemoteName(std::string name) { RemoteName_ = std::move(name); }
  void setRemoteSize(int32_t size) { RemoteSize_ = size; }
  int32_t RemoteIndex() const { return RemoteIndex_; }
  const std::string& RemoteName() const { return RemoteName_; }
  int32_t RemoteSize() const { return RemoteSize_; }

  int SupportedInterfaceOrientations() const override;

  // The renderer's frame in the picture area for a first picture of
  // width x height: wider than 1.5 fills the area's width, else its height;
  // centred.
  static ui::Rect PictureFrame(const ui::Rect& area, int width, int height);

  // ---- State, for tests and the tour.
  bool isPlaying() const { return isPlaying_; }
  bool VideoPlaying() const { return VideoPlaying_; }
  int32_t CameraWidth() const { return CameraWidth_; }
  int32_t CameraHeight() const { return CameraHeight_; }
  int32_t Progress() const { return Progress_; }
  ui::View* PlayBackView() const { return PlayBackView_.get(); }
  ui::View* TopView() const { return TopView_.get(); }
  ui::View* BottomView() const { return BottomView_.get(); }
  ui::Slider* PlaySlider() const { return PlaySlider_.get(); }
  ui::Button* PlayBtn() const { return PlayBtn_.get(); }
  ui::GLHostView* video_host() const { return host_.get(); }
  LiveVideoSink& sink() { return *session_.sink(); }
  // Progress jobs run on the main loop (several reports may make one).
  int progress_updates() const { return progress_updates_; }

  // ---- Actions, as the controls and notifications call them.
  void BackButtonClick();
  void PlayButtonClick();
  void PausePlaying();
  void FinalValue();
  void SingleClick();
  void CloseRemoteRecordView();
  void BackgroundPausePlay();
  // Built, but nothing runs it.
  void ShowOffLineWarn();

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void ViewDidDisappear(bool animated) override;

 private:
  // Takes the device's progress reports on its client thread and hands the
  // latest to the main loop, one job at a time.
  class ProgressRelay;

  void CreateMainView();
  void CreateTopView();
  void CreateBottomView();
  std::unique_ptr<gl::GLViewController> CreatePlayBackGLView(std::shared_ptr<YUVPictureSlot> picture, int width,
                                                             int height);
  void UpdateProgressBar();
  void Leave();
  void TearDown();

  AppServices services_;
  int32_t RemoteIndex_ = -1;
  std::string RemoteName_;
  int32_t RemoteSize_ = 0;
  std::shared_ptr<QVTDevice> Device_;

  std::unique_ptr<ProgressRelay> progress_;
  // After the relay: the session gives the slots back before it goes.
  LiveSession session_;

  std::shared_ptr<ui::View> PlayBackView_;
  std::shared_ptr<ui::GLHostView> host_;
  std::shared_ptr<ui::View> TopView_, BottomView_;
  std::shared_ptr<ui::Slider> PlaySlider_;
  std::shared_ptr<ui::Button> PlayBtn_;
  std::shared_ptr<ui::Label> offline_label_;
  bool isPlaying_ = false;
  bool VideoPlaying_ = false;
  int32_t CameraWidth_ = 0, CameraHeight_ = 0;
  int32_t Progress_ = 0;
  int progress_updates_ = 0;
  bool idle_timer_was_disabled_ = false;
  bool holds_idle_timer_ = false;
  bool torn_down_ = false;
};

}  // namespace qvt
