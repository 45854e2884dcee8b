// The panorama camera's live view (device type 21), pushed by the device
// list for an online camera. Portrait, on the base screen's bar with the
// device's name: a clock line, the square picture area where the fisheye
// view unwarps the camera's circular picture, a bar of five display modes
// (live after the first picture), and under it listen, snapshot, talk
// (press and hold), record and the extension panel (mount, cruise, HD and
// SD).
//
// Stream 0 opens with the HD preset when the view loads. Pictures go from
// the decoder thread to the live-video sink, which makes the fisheye view
// on the main loop from the first one (the decoder thread never waits).
// The extension panel's HD and SD buttons switch the stream on the
// screen's own serial queue, so two switches never overlap. The screen
// closes on "EnterBackground", "ClosePanoramaView", the back item, and a
// device-list refresh that finds the camera offline; leaving stores a
// running recording and stops talk and sound before the stream closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/live_session.h"
#include "app/liveview/fisheye_kit.h"
#include "app/liveview/panorama_view_controller.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/core/dispatch.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"

namespace qvt {

// The panel of mount, cruise and stream buttons (tags 1 to 6), built in
// code in place of its nib; hidden at first.
class PanoramiExtensionView : public ui::View {
 public:
  static constexpr double kWidth = 80;
  static constexpr double kHeight = 160;

  // The panel as its nib makes it, at `frame`.
  static std::shared_ptr<PanoramiExtensionView> Create(ui::Rect frame);
  explicit PanoramiExtensionView(ui::Rect frame) : ui::View(frame) {}

  std::shared_ptr<ui::Button> firstButton, secondButton, thirdButton, fourButton, fiveButton, sixButton;
  // Told the tag of each pressed button.
  std::function<void(int)> panoramiExtensionClick;

  // Sets the button pictures of the pressed tag, then tells the callback.
  void buttonClick(ui::Button& button);
};

class QVTPanoramaController : public QVTViewController {
 public:
  static constexpr Duration kClockTick = std::chrono::seconds(1);
  static constexpr Duration kTalkDelay = std::chrono::milliseconds(500);
  static constexpr Duration kRecordTick = std::chrono::seconds(1);
  static constexpr double kClockLineHeight = 20;
  static constexpr double kModeBarHeight = 40;

  enum Tag : int {
    kFourTag = 10,
    kTwoTag = 11,
    kBowlTag = 12,
    kCylinderTag = 13,
    kBallTag = 14,
    kHDTag = 25,
    kSDTag = 26,
    kFluentTag = 27,
    kTalkTag = 300,
    kListenTag = 301,
    kCaptureTag = 302,
    kRecordTag = 303,
    kExtensionTag = 304,
  };
  // The display mode a mode button sends (0 for other tags).
  static int32_t ModeOfTag(int tag);

  explicit QVTPanoramaController(const AppServices& services);
  ~QVTPanoramaController() override;

  int32_t PanoramaIndex() const { return PanoramaIndex_; }
  void setPanoramaIndex(int32_t index) { PanoramaIndex_ = index; }
  // The kit's operations the fisheye view calls (tests put a spy here
  // before the first picture).
  void setKitCalls(std::shared_ptr<FisheyeKitCalls> kit) { kit_ = std::move(kit); }

  int SupportedInterfaceOrientations() const override;

  // ---- State, for tests.
  PanoramaViewController* MyGLView() const;
  bool isPlaying() const { return isPlaying_; }
  int32_t CameraWidth() const;
  int32_t CameraHeight() const;
  QVTDevice* device() const { return Panorama_Device_.get(); }
  LiveVideoSink& sink() { return *session_.sink(); }
  QVTCameraImageDelegate* pictureReceiver() const;
  LiveMediaSaver& saver() { return *session_.saver(); }
  bool isLocalRecording() const { return session_.isLocalRecording(); }
  ui::View* PlayView() const { return PlayView_.get(); }
  PanoramaHostView* host() const { return host_.get(); }
  ui::Label* TimeLabel() const { return TimeLabel_.get(); }
  ui::Label* RecordLabel() const { return RecordLabel_.get(); }
  ui::ActivityIndicator* PanoramaAct() const { return PanoramaAct_.get(); }
  PanoramiExtensionView* panoramiExtension() const { return panoramiExtension_.get(); }
  ui::View* WatchModeBgView() const { return WatchModeBgView_.get(); }
  // Waits (real time) until the stream switches queued so far have run.
  bool WaitStreamQueue();

  // ---- Handlers (what the buttons call).
  void ModeBtnClick(ui::Button& button);
  void MonitorBtnClick();
  void buttonTouchDown();
  void buttonTouchUpInside();
  void CaptureClick();
  void Record();
  void ResolutionBtnClick();
  void ExtensionClick(int tag);
  void OperationBtn(ui::Button& button);
  void MonitorDeviceStatus();
  void ClosePanoramaView();

 protected:
  void ViewDidLoad() override;
  void LeaveScreen() override;

 private:
  void CreateMainView();
  std::unique_ptr<gl::GLViewController> CreateGLView(std::shared_ptr<YUVPictureSlot> picture, int width,
                                                     int height);
  void RepeatTime();
  void lazyButtontouchDown();
  void StartLocalRecord();
  void StopLocalRecord();
  void RefreshRecordTime();
  void SwitchStream(int32_t stream);
  void SendMode(int32_t mode);
  void TearDown();

  AppServices services_;
  int32_t PanoramaIndex_ = -1;
  std::shared_ptr<QVTDevice> Panorama_Device_;
  std::shared_ptr<FisheyeKitCalls> kit_;

  LiveSession session_;
  std::unique_ptr<SerialQueue> stream_queue_;

  std::shared_ptr<ui::View> PlayView_;
  std::shared_ptr<PanoramaHostView> host_;
  std::shared_ptr<ui::ActivityIndicator> PanoramaAct_;
  std::shared_ptr<ui::Label> TimeLabel_, RecordLabel_;
  std::shared_ptr<ui::Button> FourRBtn_, TwoRBtn_, BlowBtn_, CylinderBtn_, BallBtn_;
  std::shared_ptr<ui::Button> TalkBackBtn_, MonitorBtn_, CaptureBtn_, RecordBtn_, ResolutionBtn_;
  std::shared_ptr<PanoramiExtensionView> panoramiExtension_;
  std::shared_ptr<ui::View> WatchModeBgView_;
  std::shared_ptr<ui::Button> HDButton_, SDButton_, FluentButton_;

  bool isPlaying_ = false;
  // Mount and cruise picked before the fisheye view exists, sent to it
  // when it is made.
  int32_t mount_option_ = 0;
  int32_t cruise_option_ = 0;
  Timer Timer_;
  Timer talk_timer_;
  Timer RecordTimer_;
  int32_t RecordCount_ = 0;
  bool closing_ = false;
  bool torn_down_ = false;
};

}  // namespace qvt
