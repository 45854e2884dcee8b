// The single-camera live view's controls: the times and tags of its bars
// and panels, the accessory panel and alarm line of a camera with alarm
// accessories, and the battery camera's own buttons, with the views
// themselves. QVTCameraVideoController builds and drives them
// (camera_video_controls.cpp, camera_video_media.cpp, camera_video_alarm.cpp
// and camera_video_battery.cpp); its live session and its four-view are
// apart from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/shell/theme.h"
#include "base/clock.h"
#include "device/params.h"
#include "platform/core/main_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace qvt {

class CameraVideoControls {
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
    // Four-view mode; the tiles' views carry their numbers 1 to 4.
    kDrawerTag = 102,
    kDrawerTopTag = 103,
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

 protected:
  CameraVideoControls() = default;
  ~CameraVideoControls() = default;
  CameraVideoControls(const CameraVideoControls&) = delete;
  CameraVideoControls& operator=(const CameraVideoControls&) = delete;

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
