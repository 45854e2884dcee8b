// The single-camera live view's controls: the top and bottom bars, the
// panels the bottom bar opens, listen and talk, snapshot and record, pan
// and tilt, presets, watch mode and the picture controls; the accessory
// panel and alarm line of a camera with alarm accessories; and the battery
// camera's own buttons. The live view holds one CameraVideoControls; the
// controls act on the camera the screen names (CameraVideoControls::Host)
// and on the screen's LiveSession (its saver), and keep their own views,
// timers and state.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/live_session.h"
#include "app/kit/stream_presets.h"
#include "app/shell/app_services.h"
#include "app/shell/theme.h"
#include "base/clock.h"
#include "device/device.h"
#include "device/params.h"
#include "platform/core/main_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gestures.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/object.h"
#include "platform/ui/view.h"

namespace qvt {

// The live view's times and the tags of its controls.
class CameraVideoControlTags {
 public:
  static constexpr Duration kOpenDelay = std::chrono::milliseconds(200);
  static constexpr Duration kRetryInterval = std::chrono::seconds(2);
  // Reopens of a stream that shows no picture.
  static constexpr int kMaxReopens = 8;
  static constexpr Duration kBackDelay = std::chrono::milliseconds(400);
  static constexpr Duration kBarsHideDelay = std::chrono::seconds(1);
  static constexpr Duration kBarsAnimation = std::chrono::milliseconds(700);
  static constexpr Duration kTalkDelay = std::chrono::milliseconds(500);
  static constexpr Duration kReadBackDelay = std::chrono::seconds(1);
  static constexpr Duration kDefaultsNoticeTime = std::chrono::seconds(2);
  static constexpr Duration kArrowFade = std::chrono::seconds(1);
  static constexpr Duration kKeyFlash = std::chrono::milliseconds(500);
  static constexpr Duration kRecordTick = std::chrono::seconds(1);
  static constexpr Duration kAlarmNoticeTime = std::chrono::seconds(30);
  static constexpr Duration kListenDelay = std::chrono::seconds(1);
  static constexpr Duration kRecordBlink = std::chrono::seconds(1);
  static constexpr double kBarHeight = kToolBarHeight;
  // Pinch zoom bounds (unbounded, the view grows until drawing fails).
  static constexpr double kMinZoom = 1.0;
  static constexpr double kMaxZoom = 4.0;

  // Tags of the controls.
  enum Tag : int {
    kMoveLeftRightTag = 10,
    kMoveUpDownTag = 11,
    kMirrorLeftRightTag = 12,
    kMirrorUpDownTag = 13,
    kListenTag = 14,
    kSnapshotTag = 15,
    kRecordTag = 16,
    kResolutionTag = 17,
    kPresetTag = 18,
    kContrastTag = 19,
    kBrightnessTag = 20,
    kDefaultsTag = 21,
    kInfraredTag = 22,
    kInfraredOpenTag = 23,
    kInfraredCloseTag = 24,
    kHDTag = 25,
    kSDTag = 26,
    kFluentTag = 27,
    kPresetCallTag = 28,
    kPresetSetTag = 29,
    kFirstPresetKeyTag = 30,  // keys 1 to 16: tags 30 to 45
    kLastPresetKeyTag = 45,
    // The top bar's accessory button (type 3). The accessory keys carry the
    // tags 30 to 61 inside their panel (row r, column c: 30 + 4r + c), over
    // the preset keys' range: look them up within AlarmIPCView().
    kAlarmAccessoryTag = 46,
    kFirstAccessoryKeyTag = 30,
    kLastAccessoryKeyTag = 61,
    kBottomBarTag = 101,
    kContrastSliderTag = 200,
    kBrightnessSliderTag = 201,
    kTalkTag = 300,
    // The battery camera's own buttons (its resolution button is 17).
    kBatteryListenTag = 400,
    kBatteryTalkTag = 401,
    kBatterySnapshotTag = 402,
    kBatteryRecordTag = 403,
    kBatteryInfraredTag = 404,
  };
};

class CameraVideoControls : public CameraVideoControlTags, public ui::Trackable, public ui::TimerHost {
 public:
  // What the controls ask of the screen that holds them.
  class Host {
   public:
    // The camera the bars act on (an enlarged tile's in four-view mode).
    virtual QVTDevice* ControlsDevice() const = 0;
    // A picture has been shown: the bars act only from then on.
    virtual bool ControlsPlaying() const = 0;
    // The four-view's grid is up (its tiles take taps and swipes).
    virtual bool ControlsInGrid() const = 0;
    // The four-view has begun: the single view's renderer is gone.
    virtual bool ControlsSingleViewEnded() const = 0;
    // The size of the pictures of the camera the bars act on.
    virtual int32_t ControlsPictureWidth() const = 0;
    virtual int32_t ControlsPictureHeight() const = 0;
    // A way back was tapped.
    virtual void ControlsBack() = 0;
    // A picture setting was sent: ask the camera for its values again.
    virtual void ControlsReadBack() = 0;

   protected:
    ~Host() = default;
  };

  CameraVideoControls(const AppServices& services, LiveSession& session, Host& host);
  ~CameraVideoControls() override;
  CameraVideoControls(const CameraVideoControls&) = delete;
  CameraVideoControls& operator=(const CameraVideoControls&) = delete;

  // ---- Building, on the screen's root view over the picture area `video`
  // (whose renderer host the pinch scales).
  void Attach(ui::View& root, ui::View& video, ui::GLHostView& picture);
  // The bars, the panels, the arrows and the record and alarm lines.
  void createTopView();
  void createBottomView();
  void createOperationView();
  // The battery camera's reduced set instead.
  void CreateBatCameraUI();
  // Each control answers to the name of its field ("@BrightnessBtn" for
  // the driver, the dump's line), whichever set was built.
  void NameControls();
  // The picture area's tap, swipes and pinch.
  void AddGestures();
  // Off for good once the four-view takes over (its tiles carry their own).
  void DisableVideoGestures();
  // Timers stopped; nothing answers afterwards.
  void TearDown();

  // ---- What the screen tells the controls.
  // The first picture's width marks the watch mode it came in.
  void MarkStreamMode(int width);
  void SelectWatchMode(StreamMode mode);
  // The camera's image parameters (its 8229 answer).
  void ShowParams(const tag_STRU_CAMERA_PARAMS& params);
  // The accessory list (10003): keys reported with alarmCam 2 turn green.
  void AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& list);
  // "ShowAlarmMsg": the alarm line, for 30 s.
  void AlarmNotice();
  void SnapshotStored();
  void StopRunningRecording();
  // The bars' buttons deselected, listening closed, a recording stored.
  void ResetControlBars();
  // A talk press in progress is dropped.
  void CancelTalk();
  void SetBarsHidden(bool hidden);
  // The bars shown at their places over the whole picture area.
  void PlaceBars();
  void HideTopViewAndBottomView();
  // Every panel closed.
  void HideView();
  void FullScreenSingleClick();
  void Swipe(int direction);
  void Pinch(ui::PinchGestureRecognizer& pinch);
  // In the order the first picture puts them: the bars and panels below
  // the four-view's views, the record clock and the battery buttons above.
  void BringBarsToFront();
  void BringOverlaysToFront();

  // ---- State and views, for the screen and tests.
  std::string JudgeAlarmTypeWith(int32_t alarmType) const;
  ui::Button* AccessoryKey(int tag) const;
  double viewScale() const { return view_scale_; }
  ui::View* TopView() const { return TopView_.get(); }
  ui::View* BottomView() const { return BottomView_.get(); }
  ui::View* UpArrow() const { return UpDirection_.get(); }
  ui::View* DownArrow() const { return DownDirection_.get(); }
  ui::View* LeftArrow() const { return LeftDirection_.get(); }
  ui::View* RightArrow() const { return RightDirection_.get(); }
  ui::View* BeforeView() const { return BeforeView_; }
  int32_t Brightness() const { return brightness_; }
  int32_t Contrast() const { return contrast_; }
  int32_t Flip() const { return flip_; }
  int32_t InfraredSwitch() const { return infrared_switch_; }
  int32_t RecordCount() const { return record_count_; }
  ui::Label* RecordLabel() const { return RecordLabel_.get(); }
  ui::Label* RecordingRemind() const { return RecordingRemind_.get(); }
  ui::View* AlarmIPCView() const { return AlarmIPCView_.get(); }
  ui::Label* AlarmNoticeLabel() const { return AlarmNotice_.get(); }
  ui::Button* Monitor() const { return Monitor_.get(); }
  ui::Button* Talkback() const { return Talkback_.get(); }
  ui::Button* BatterySnapshotButton() const { return SnapshotButton_.get(); }
  ui::Button* Recording() const { return Recording_.get(); }

 private:
  QVTDevice* device() const { return screen_.ControlsDevice(); }
  bool IsBatteryCamera() const;

  // ---- Bars and panels (camera_video_controls.cpp)
  // The top bar with its way back (the arrow and "loc_Back"), `width` wide.
  void CreateTopBar(double width);
  std::shared_ptr<ui::Button> BarButton(int tag, const char* picture, ui::Rect frame);
  std::shared_ptr<ui::View> MakePanel(ui::Rect frame);
  std::shared_ptr<ui::Button> PanelButton(int tag, const char* title_key, ui::Rect frame);
  void FunctionBtn(ui::Button& button);
  void MonitorRecordBtnClick(ui::Button& button);
  void MoveButtonClick(ui::Button& button);
  void MirrorButtonClick(ui::Button& button);
  void OperationBtn(ui::Button& button);
  void SwitchStream(ui::Button& pressed, StreamMode mode);
  void ChangeValue(ui::Slider& slider);
  void FinalValue(ui::Slider& slider);
  void ShowDefaults();
  void HideDefaultBgImage();
  void buttonTouchDown();
  void lazyButtontouchDown();
  void buttonTouchUpInside();
  void ShowTopViewAndBottomView();
  void FlashArrow(ui::View& arrow);
  void StartReadBackTimer();
  void setvalue();

  // ---- Snapshots and recording (camera_video_media.cpp)
  void StartLocalRecord();
  void StopLocalRecord();
  void RefreshRecordTime();
  void ShowReminder(const std::string& key);

  // ---- Alarm camera and alarm line (camera_video_alarm.cpp)
  void createAlarmIPCView();
  void RefreshAlarmCamUI();
  void AlarmIPCBtnClick(ui::Button& key);
  void Notice();
  void HideAlarmMsg();

  // ---- Battery camera (camera_video_battery.cpp)
  void myDelayMethod();
  void MonitorBtnClick(ui::Button& button);
  void TalkbackBtnClick(ui::Button& button);
  void Infrared(ui::Button& button);
  void SnapshotBtnClick();
  void RecordingBtnClick();
  void Flash();

  AppServices services_;
  LiveSession& session_;
  Host& screen_;
  ui::View* root_ = nullptr;
  ui::View* video_ = nullptr;
  ui::GLHostView* picture_ = nullptr;
  bool torn_down_ = false;

  // Bars and panels.
  std::shared_ptr<ui::View> TopView_, BottomView_;
  std::shared_ptr<ui::Button> MonitorBtn_, RecordBtn_, ResolutionBtn_, nPresetBtn_, ContrastBtn_,
      BrightnessBtn_, InfraBtn_, SnapshotBtn_, DefaultsBtn_;
  std::shared_ptr<ui::Button> MirrorLeftRightBtn_, MirrorUpDownBtn_, MoveLeftRightBtn_, MoveUpDownBtn_;
  std::shared_ptr<ui::Button> CallBtn_;
  std::shared_ptr<ui::View> ContrastBgImage_, BrightnessBgImage_, DefaultBgImage_, InfraredBgView_,
      WatchModeBgView_, PresetBgImage_;
  std::shared_ptr<ui::Slider> ContrastSlider_, BrightnessSlider_;
  std::shared_ptr<ui::Label> ContrastLabel_, BrightnessLabel_;
  std::shared_ptr<ui::Button> InfraredOpenBtn_, InfraredCloseBtn_, HDButton_, SDButton_, FluentButton_,
      PresetCallBtn_, PresetSetBtn_;
  std::shared_ptr<ui::ImageView> UpDirection_, DownDirection_, LeftDirection_, RightDirection_;
  ui::Button* BeforeButton_ = nullptr;
  ui::View* BeforeView_ = nullptr;
  std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
  // The picture area's own recognisers.
  std::vector<std::shared_ptr<ui::GestureRecognizer>> video_gestures_;
  Timer talk_timer_;
  Timer read_back_timer_;
  double view_scale_ = 1.0;
  // The camera's image parameters, as last read back.
  int32_t brightness_ = 0, contrast_ = 0, flip_ = 0, infrared_switch_ = 0;

  // Record clock and reminder.
  std::shared_ptr<ui::Label> RecordLabel_, RecordingRemind_;
  Timer RecordTimer_;
  int32_t record_count_ = 0;

  // Accessory panel and alarm line.
  std::shared_ptr<ui::Button> AlarmBtn_;
  std::shared_ptr<ui::View> AlarmIPCView_;
  std::shared_ptr<ui::Label> AlarmNotice_;
  tagSTRU_ALARM_CAM_LIST AlarmCamParam_{};
  tagSTRU_ALARM_PTZ_CONTROL AlarmIPCParam_{};

  // Battery camera.
  std::shared_ptr<ui::Button> Monitor_, Talkback_, SnapshotButton_, Recording_;
  Timer FlashTimer_;
};

}  // namespace qvt
