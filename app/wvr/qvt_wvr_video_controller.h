// The WVR live view: the recorder's four channels at once in a two-by-two
// grid, in landscape, one of them enlarged on a double tap with its bars:
// back, listen, hold-to-talk, contrast and brightness, pan and tilt by
// swiping. The app delegate lays it on the window for a device of type 1
// (or an alarm of one) and releases it when it asks to be removed
// (WVRVideoDelegate::RemoveWVRPlayView).
//
// Opening asks for the channel table (8450), the status (8449) and the
// accessory list (8474) and opens every channel's live stream: stream id 2
// in the grid, 1 for a channel shown alone. Each channel's first picture
// makes its renderer on the main loop (WVRChannelPictures); ten seconds
// after opening, configured channels still without a picture are reopened,
// once. A channel without a camera says so, as does one whose camera is off
// line; those prompts stay. A dropped channel connection of this recorder is
// reconnected and its stream opened again once the channel is back on line.
//
// An alarm of this recorder ("WVRShowAlarmMsg") writes its text on the alarm
// channel's tile for 30 s and, while another channel fills the screen, asks
// whether to switch to the alarm channel (wvr_video_alarms.cpp).
//
// Laid out in landscape inside a portrait-only screen by a quarter turn of
// the root view; every position below is in the turned view (L x S).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/kit/live_session.h"
#include "app/shell/app_delegate_protocols.h"
#include "app/shell/app_services.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_channel_pictures.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "device/params.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gestures.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace qvt {

// The scene screen tells the live view it has closed.
class WVRSceneDelegate {
 public:
  virtual ~WVRSceneDelegate() = default;
  virtual void ReopenVideo() {}
};

class QVTWVRVideoController : public ui::ViewController,
                              public QVTWVRParamDelegate,
                              public WVRSceneDelegate {
 public:
  static constexpr int kChannels = 4;
  static constexpr int32_t kGridStreamId = 2;
  static constexpr int32_t kSingleStreamId = 1;
  static constexpr Duration kReopenCheck = std::chrono::seconds(10);
  static constexpr Duration kBarsSlide = std::chrono::milliseconds(500);
  static constexpr Duration kEnlarge = std::chrono::milliseconds(500);
  static constexpr Duration kNarrow = std::chrono::milliseconds(400);
  static constexpr Duration kArrowFade = std::chrono::seconds(1);
  static constexpr Duration kTalkDelay = std::chrono::milliseconds(500);
  static constexpr Duration kAlarmNoticeTime = std::chrono::seconds(30);
  static constexpr double kBarHeight = kToolBarHeight;
  // Image sizes on a phone, as a share of the picture's own.
  static constexpr double kTalkFactor = 0.6;
  static constexpr double kArrowFactor = 0.4;
  static constexpr double kPanelFactor = 0.6;

  // Tags: tile i is kTileTag + i, bottom-bar button i kBarButtonTag + i.
  enum Tag : int {
    kContrastSliderTag = 1,
    kBrightnessSliderTag = 2,
    kTileTag = 100,
    kBarButtonTag = 200,
    kTalkTag = 300,
    kBackImageTag = 301,
    kBackTextTag = 302,
    kAlertTag = 400,  // the switch question's box
  };
  // The switch question's buttons, by their tags.
  enum AlertButton : int { kAlertCancel = 0, kAlertDetermine = 1 };
  // The bottom bar's buttons.
  enum BarButton : int { kListenButton = 0, kContrastButton = 1, kBrightnessButton = 2, kSceneButton = 3 };

  explicit QVTWVRVideoController(const AppServices& services);
  ~QVTWVRVideoController() override;

  // Set by the creator before the view loads.
  int32_t WVRIndex() const { return wvr_index_; }
  void setWVRIndex(int32_t index) { wvr_index_ = index; }
  bool AlarmNotice() const { return alarm_notice_; }
  void setAlarmNotice(bool alarm) { alarm_notice_ = alarm; }
  WVRVideoDelegate* delegate() const { return delegate_; }
  void setDelegate(WVRVideoDelegate* delegate) { delegate_ = delegate; }
  // Makes the scene screen bar button 3 presents; none until the scene
  // screens exist, and then the button does nothing.
  using SceneScreenMaker =
      std::function<std::shared_ptr<ui::ViewController>(int32_t index, int32_t channel, WVRSceneDelegate*)>;
  void setSceneScreenMaker(SceneScreenMaker maker) { scene_maker_ = std::move(maker); }

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override;

  // QVTWVRParamDelegate, on the main loop.
  void WVRCameraParam(const tagNasCameraParam& record) override;
  void WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& record) override;
  void WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& record) override;
  // WVRSceneDelegate.
  void ReopenVideo() override;

  // Entry points of the controls (the gestures and buttons call these).
  void WVRBackButtonClick();
  void EnlargeFullScreenWith(int channel);
  void NarrowFourVideoWith(int channel);
  // An alarm of this recorder: handled at the main loop's next pass.
  void WVRShowAlarmMsg();
  // The switch question's answer (kAlertCancel or kAlertDetermine).
  void AlertBtnClick(int tag);

  // ---- The renderer's frame in a tile: the live view's fit rule, by the
  // tile's aspect ratio, centred.
  static ui::Rect FitInTile(const ui::Rect& tile, int width, int height);
  // The blank test of a fixed text field (UTF-8 up to the first zero).
  static bool isBlankString(const char* text, size_t size);

  // ---- State, for tests and the app.
  QVTDevice* device() const { return device_.get(); }
  WVRChannelPictures& pictures() { return *pictures_; }
  bool isFullScreen() const { return is_full_screen_; }
  int32_t RecordChannel() const { return record_channel_; }
  bool isGetDeviceList() const { return is_get_device_list_; }
  bool isGetDeviceStatus() const { return is_get_device_status_; }
  bool HasRenderer(int channel) const;
  ui::View* Tile(int channel) const;
  ui::GLHostView* Host(int channel) const;
  ui::ActivityIndicator* Spinner(int channel) const;
  ui::Label* Prompt(int channel) const;
  ui::Label* AlarmLabel(int channel) const;
  ui::View* TopView() const { return TopView_.get(); }
  ui::View* BottomView() const { return BottomView_.get(); }
  ui::View* VerticalLine() const { return VerticalLine_.get(); }
  ui::View* HorizontalLine() const { return HorizontalLine_.get(); }
  ui::Button* Talkback() const { return Talkback_.get(); }
  ui::View* ContrastPanel() const { return ContrastBgImage_.get(); }
  ui::View* BrightnessPanel() const { return BrightnessBgImage_.get(); }
  ui::Slider* ContrastSlider() const { return ContrastSlider_.get(); }
  ui::Slider* BrightnessSlider() const { return BrightnessSlider_.get(); }
  ui::Label* ContrastLabel() const { return ContrastLabel_.get(); }
  ui::Label* BrightnessLabel() const { return BrightnessLabel_.get(); }
  ui::Button* BarButtonAt(int i) const;
  ui::View* Arrow(int direction) const;  // a ui::SwipeDirection value: the arrow it flashes
  ui::View* BeforeView() const { return BeforeView_; }
  bool isShowingAlert() const { return is_showing_alert_; }
  ui::View* AlertView() const { return AlertView_.get(); }
  ui::Label* AlertLabel() const { return AlertLabel_.get(); }
  ui::Button* AlertButtonAt(int tag) const;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;

 private:
  struct ChannelViews {
    std::shared_ptr<ui::View> tile;
    std::shared_ptr<ui::GLHostView> host;
    std::shared_ptr<ui::ActivityIndicator> spinner;
    std::shared_ptr<ui::Label> prompt;
    std::shared_ptr<ui::Label> alarm;
    // A dropped connection was reconnected; its stream opens once it is
    // back on line.
    bool awaiting_online = false;
    // Empties and hides the alarm label 30 s after the alarm that showed it.
    Timer notice_timer;
  };

  // ---- Lifecycle, streams, answers (qvt_wvr_video_controller.cpp)
  void ObserveNotifications();
  void AskParams();
  int32_t StreamIdFor(int channel) const;
  void ReopenCheck();
  std::unique_ptr<gl::GLViewController> CreateRenderer(int channel, std::shared_ptr<YUVPictureSlot> picture,
                                                       int width, int height);
  void DropRenderer(int channel);
  void ChannelDropped(int channel);
  void ChannelOnline(int channel);
  void DeviceListRefresh();
  void ShowPrompt(int channel, const char* key);
  bool Configured(int channel) const;
  bool ForThisRecorder(const Notification& n) const;
  void TearDown();

  // ---- Controls (wvr_video_controls.cpp)
  void BuildViews();
  void createTopView();
  void createBottomView();
  void createControls();
  void AddGestures(ChannelViews& c, int channel);
  void SingleGestureClick(int channel);
  void DoubleGestureClick(int channel);
  void MovingGesture(int direction);
  void MonitorBtnClick(ui::Button& button);
  void BottomBarBtnClick(ui::Button& button);
  void buttonTouchDown();
  void lazyButtontouchDown();
  void buttonTouchUpInside();
  void SliderChangeValue(ui::Slider& slider);
  void SliderFinalValue(ui::Slider& slider);
  void CloseListenAndTalk();
  void LayOutRenderer(int channel, const ui::Rect& tile_bounds);
  void ShowAlarmLabel(ChannelViews& c);
  void FlashArrow(ui::View& arrow);
  void BringControlsToFront();

  // ---- Alarm notices (wvr_video_alarms.cpp)
  void ChangeToMainThread();
  void HideNotice(int channel);
  void CreateAlertView();
  void RemoveAlertView();
  std::string AlarmText() const;

  AppServices services_;
  int32_t wvr_index_ = -1;
  bool alarm_notice_ = false;
  WVRVideoDelegate* delegate_ = nullptr;
  SceneScreenMaker scene_maker_;
  std::shared_ptr<QVTDevice> device_;
  RecorderOperations* recorder_ = nullptr;
  bool idle_timer_was_disabled_ = false;

  // Pictures straight from the decoder threads; answers through a
  // main-loop adapter. Both leases give back only slots they still hold.
  std::unique_ptr<WVRChannelPictures> pictures_;
  LiveSession session_;

  tagNasCameraParam ChannelParam_{};
  tag_STRU_NAS_STATUS_PARAM CameraStatus_{};
  tagSTRU_WVR_ALARM_DEVICE_LIST CodeList_{};
  bool is_get_device_list_ = false;
  bool is_get_device_status_ = false;

  std::array<ChannelViews, kChannels> channels_;
  int32_t record_channel_ = 0;
  bool is_full_screen_ = false;
  int click_channel_ = -1;  // ClickView: the tile last shown full screen
  ui::Rect full_screen_rect_;
  bool is_showing_alert_ = false;
  bool torn_down_ = false;
  Timer reopen_timer_;
  Timer talk_timer_;

  std::shared_ptr<ui::View> TopView_, BottomView_, VerticalLine_, HorizontalLine_;
  std::array<std::shared_ptr<ui::Button>, 4> bar_buttons_;
  std::shared_ptr<ui::Button> Talkback_;
  std::shared_ptr<ui::ImageView> UpDirection_, DownDirection_, LeftDirection_, RightDirection_;
  std::shared_ptr<ui::ImageView> ContrastBgImage_, BrightnessBgImage_;
  std::shared_ptr<ui::Slider> ContrastSlider_, BrightnessSlider_;
  std::shared_ptr<ui::Label> ContrastLabel_, BrightnessLabel_;
  ui::Button* BeforeButton_ = nullptr;
  ui::View* BeforeView_ = nullptr;
  std::shared_ptr<ui::View> AlertView_;
  std::shared_ptr<ui::Label> AlertLabel_;
};

}  // namespace qvt
