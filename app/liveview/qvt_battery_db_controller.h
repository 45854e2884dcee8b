// The battery doorbell's live view, pushed by the device list when the
// user taps an online battery doorbell or answers its call. Portrait: the
// picture under the bar, with listen, snapshot, record, infrared and a turn
// to landscape below it, then door, hold-to-talk and the voice message.
// Landscape: the picture turned by a quarter, with a side bar that a tap
// on the picture slides in and out, the resolution panel and a talk button.
// The "Landscape" user default of the doorbell's DID opens it turned.
//
// The stream opens 0.1 s after the load as stream 1 with the SD preset and
// is reopened every 2 s, eight times at most, until a first picture comes.
// Pictures go from the decoder thread to the live-video sink, which makes
// the renderer on the main loop; the screen learns there that pictures
// flow, and switches listening on once, a second later.
//
// The screen never wakes the doorbell. On "DeviceListRefresh" it reacts to
// the device's status: online reopens the selected stream; offline,
// time-out or disconnected stores a running recording, drops the picture
// and asks the device model to restart the device (one restart pending at
// a time); the next online refresh brings the picture back.
//
// While the screen shows the device its `isPlaying` is set, so the device
// list rings no call for it. Every road out (back, hang-up,
// "CloseBatteryDBView", "EnterBackground") pops the screen; the teardown
// stores a running recording, ends talk, sound and stream, and clears
// `isPlaying`.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/live_session.h"
#include "app/kit/stream_presets.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/label.h"

namespace qvt {

class QVTBatteryDBController : public QVTViewController, public QVTIpcParamDelegate {
 public:
  static constexpr Duration kLoadDelay = std::chrono::milliseconds(100);
  static constexpr Duration kReopenInterval = std::chrono::seconds(2);
  static constexpr int kMaxReopens = 8;
  static constexpr Duration kListenDelay = std::chrono::seconds(1);
  static constexpr Duration kTalkDelay = std::chrono::milliseconds(500);
  static constexpr Duration kTurn = std::chrono::milliseconds(400);
  static constexpr Duration kBarSlide = std::chrono::milliseconds(500);
  static constexpr Duration kRecordBlink = std::chrono::milliseconds(500);
  // The landscape bar's thickness once turned.
  static constexpr double kSideBar = 60;
  // The door command and the voice-message command, each a 4-byte integer.
  static constexpr int32_t kDoorCommand = 10006;
  static constexpr int32_t kVoiceMessageCommand = 10055;

  enum Tag : int {
    // The resolution panel's rows.
    kHDTag = 1,
    kSDTag = 2,
    kFluentTag = 3,
    // Portrait.
    kListenTag = 20,
    kSnapshotTag = 21,
    kRecordTag = 22,
    kInfraredTag = 23,
    kLandscapeTag = 24,
    kDoorTag = 25,
    kPressTalkTag = 26,
    kVoiceTag = 27,
    kSendVoiceTag = 28,
    kHideVoiceTag = 29,
    // The landscape bar.
    kQuitTag = 40,
    kShrinkTag = 41,
    kHSnapshotTag = 42,
    kHRecordTag = 43,
    kHListenTag = 44,
    kHIntercomTag = 45,
    kResolutionTag = 46,
    // The landscape talk button.
    kCallTag = 47,
  };

  explicit QVTBatteryDBController(const AppServices& services);
  ~QVTBatteryDBController() override;

  // Set before the view loads.
  int32_t DBIndex() const { return index_; }
  void setDBIndex(int32_t index) { index_ = index; }

  // QVTIpcParamDelegate, on the main loop: the 8229 answer to the screen's
  // own request.
  void CameraParam(const tag_STRU_CAMERA_PARAMS& params) override;

  // ---- State, for tests and the app.
  QVTDevice* BatteryDB() const { return device_.get(); }
  bool isPlaying() const { return is_playing_; }
  bool isFullScreen() const { return is_full_screen_; }
  bool isTalkBacking() const { return is_talk_backing_; }
  bool isLocalRecording() const { return session_.isLocalRecording(); }
  int32_t Count() const { return count_; }
  bool reopening() const { return GetDBVideo_.IsValid(); }
  int32_t InfraredSwitch() const { return infrared_switch_; }
  int32_t CameraWidth() const;
  int32_t CameraHeight() const;
  // Restarts of the device asked of the device model.
  int restarts() const { return restarts_; }
  LiveMediaSaver& saver() { return *session_.saver(); }
  QVTCameraImageDelegate* pictureReceiver() const;

  ui::View* RotateView() const { return RotateView_.get(); }
  ui::View* PlayBGView() const { return PlayBGView_.get(); }
  ui::GLHostView* video_host() const { return host_.get(); }
  ui::ActivityIndicator* Act() const { return Act_.get(); }
  ui::View* ResSelectBgView() const { return ResSelectBgView_.get(); }
  ui::View* HorScrBtmBgView() const { return HorScrBtmBgView_.get(); }
  ui::View* VoiceBGView() const { return VoiceBGView_.get(); }
  // Any control of the screen by its tag (null before the controls exist).
  ui::Button* ButtonWithTag(int tag) const;

 protected:
  void ViewDidLoad() override;
  void ViewDidLayoutSubviews() override;
  void ViewDidDisappear(bool animated) override;
  // The bar's back item.
  void LeaveScreen() override;

 private:
  // ---- Spine (qvt_battery_db_controller.cpp)
  void LoadVideo();
  void GetDBVideo();
  std::unique_ptr<gl::GLViewController> CreateGLView(std::shared_ptr<YUVPictureSlot> picture, int width,
                                                     int height);
  void FitVideo();
  void MarkResolution(int width);
  void openAudio();
  void DeviceStatus();
  void DropPicture();
  void AskCameraParams();
  void CloseBatteryDBView();
  void Leave(bool animated);
  void TearDown();

  // ---- Controls and actions (battery_db_controls.cpp)
  void CreatePortraitUI();
  void CreateVoicePanel();
  void CreateMainUI();
  std::shared_ptr<ui::Button> BarButton(int tag, const char* picture, ui::Rect frame);
  bool RotateLandscapeControls();
  void UpdateUI();
  void WatchModeBtn(ui::Button& button);
  void Resolution();
  void Monitor(ui::Button& button);
  void TalkBack(ui::Button& button);
  void TalkBackTouchDown();
  void lazyButtontouchDown();
  void TalkBackUpInside();
  void Lock(ui::Button& button);
  void Infrared(ui::Button& button);
  void ShowVoiceUI();
  void HideVoiceUI();
  void SendVoice();
  void Capture();
  void Record();
  void StartLocalRecord();
  void StopLocalRecord();
  void ShowRecording();
  void HorizontalScreen();
  void VerticalScreen();
  void TapClick();
  void SelfViewTapClick();
  void CenterSpinner();
  bool SelectedMode(StreamMode* mode) const;

  AppServices services_;
  int32_t index_ = -1;
  std::shared_ptr<QVTDevice> device_;

  // The picture path: the sink sits in the picture slot through the image
  // lease; parameter answers come through a main-loop adapter. A restart
  // of the device drops both and a fresh sink waits for the next stream.
  LiveSession session_;
  int camera_param_requests_ = 0;

  bool is_playing_ = false;
  bool is_full_screen_ = false;
  bool is_talk_backing_ = false;
  bool audio_scheduled_ = false;
  bool restart_pending_ = false;
  bool leaving_ = false;
  bool torn_down_ = false;
  int32_t count_ = 0;
  int restarts_ = 0;
  int32_t infrared_switch_ = 0;
  Timer GetDBVideo_;
  Timer openAudioTimer_;
  Timer talk_timer_;
  Timer RecordTimer_;

  std::shared_ptr<ui::View> PlayBGView_, RotateView_, VoiceBGView_, ResSelectBgView_, HorScrBtmBgView_;
  std::shared_ptr<ui::GLHostView> host_;
  std::shared_ptr<ui::ActivityIndicator> Act_;
  std::shared_ptr<ui::Label> PromptLabel_, VoiceTextLabel_;
  std::shared_ptr<ui::Button> VMonitorBtn_, VRecordBtn_, SnapshotBtn_, InfraredBtn_, LandscapeBtn_, DoorBtn_,
      PressTalkBtn_, VoiceBtn_, SendVoiceBtn_, HideVoiceBtn_;
  std::shared_ptr<ui::Button> HDButton_, SDButton_, FluentButton_;
  std::shared_ptr<ui::Button> HRecordBtn_, HMonitorBtn_, HIntercomBtn_, CallBtn_;
};

}  // namespace qvt
