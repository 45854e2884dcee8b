// The single-camera live view: the camera's picture full screen in
// landscape, with listen and talk, pan and tilt, presets and the picture
// controls over it. The app delegate lays it on the window for a device of
// a camera type and releases it when it asks to be removed
// (CameraVideoDelegate::RemoveIPCPlayView).
//
// The stream is opened 0.2 s after the view loads (stream 1 with the SD
// preset) and reopened every 2 s, eight times at most, until a first
// picture arrives. Pictures go from the decoder thread to the live-video
// sink; the sink makes the renderer on the main loop from the first one,
// which is where the screen learns that pictures flow (it never waits on
// the main thread). A lost connection closes the screen, except for a
// battery camera, which is restarted through the device model and
// reopened once it is back online. Going to the background closes it at
// once, the back buttons 0.4 s later; every road out stores a running
// recording first.
//
// Snapshots and recordings go through the screen's LiveMediaSaver: the
// snapshot button asks for the next picture (served on the decoder thread),
// the record button records with the frame rate of the selected watch mode
// under a running clock. A camera with alarm accessories (type 3) gets the
// accessory panel; every type but the battery camera shows a red alarm line
// for 30 s when "ShowAlarmMsg" tells of an alarm of its device.
//
// A battery camera (type 8) gets a reduced screen instead of the bars:
// listening starts by itself a second after the load, talk is a toggle,
// snapshots take the player route and the record button blinks.
//
// Every type but the battery camera has the four-view mode
// (CameraFourView, camera_four_view.cpp): once the single view has shown a picture, a
// drawer on the left lists the devices online at load; its first opening
// ends the single view and puts the same camera in tile 1 of a grid, and
// each camera picked gets the next tile (a fifth drops the oldest). A
// double tap enlarges a tile, moves its camera to stream 1 and makes the
// bars act on it; another double tap, or the drawer, brings the grid back.
//
// The screen is laid out in landscape inside a portrait-only screen by a
// quarter turn of its root view.
//
// The stream, pictures, saver and slots are the screen's LiveSession; the
// bars and panels are a CameraVideoControls and the four-view a
// CameraFourView, both held by the screen and answered by it as their Host.
// The screen keeps the life cycle, the session and the glue between them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/kit/live_session.h"
#include "app/liveview/camera_four_view.h"
#include "app/liveview/camera_video_controls.h"
#include "app/liveview/four_pic_controller.h"
#include "app/kit/stream_presets.h"
#include "app/shell/app_delegate_protocols.h"
#include "app/shell/app_services.h"
#include "app/shell/theme.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gestures.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace qvt {

class QVTCameraVideoController : public ui::ViewController,
                                 public CameraVideoControlTags,
                                 public QVTIpcParamDelegate,
                                 private CameraVideoControls::Host,
                                 private CameraFourView::Host {
 public:
  static constexpr int kTiles = CameraFourView::kTiles;
  static constexpr Duration kDrawerSlide = CameraFourView::kDrawerSlide;
  static constexpr Duration kTileResize = CameraFourView::kTileResize;
  static constexpr double kDrawerRowHeight = CameraFourView::kDrawerRowHeight;

  explicit QVTCameraVideoController(const AppServices& services);
  ~QVTCameraVideoController() override;

  // Set by the creator before the view loads.
  int32_t index() const { return index_; }
  void setIndex(int32_t index) { index_ = index; }
  CameraVideoDelegate* delegate() const { return delegate_; }
  void setDelegate(CameraVideoDelegate* delegate) { delegate_ = delegate; }

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override;

  // QVTIpcParamDelegate, on the main loop: the answer to 8229, taken only
  // while this screen's own request is outstanding.
  void CameraParam(const tag_STRU_CAMERA_PARAMS& params) override;
  // The accessory list (10003) of a type-3 camera: keys reported with
  // alarmCam 2 turn green.
  void AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& list, int32_t deviceId) override;

  // ---- State, for tests and the app.
  bool isPlaying() const { return is_playing_; }
  int32_t Count() const { return count_; }
  bool retrying() const { return GetDBVideo_.IsValid(); }
  // The size of the latest decoded picture (the renderer keeps the first
  // one's geometry).
  int32_t CameraWidth() const;
  int32_t CameraHeight() const;
  double viewScale() const { return controls_.viewScale(); }
  QVTDevice* device() const { return device_.get(); }
  LiveVideoSink& sink() { return *session_.sink(); }
  // What the screen puts into the device's picture slot: it offers every
  // picture to the saver, then hands it to the sink.
  QVTCameraImageDelegate* pictureReceiver() const;
  ui::View* VideoPlayView() const { return VideoPlayView_.get(); }
  ui::GLHostView* video_host() const { return host_.get(); }
  ui::ActivityIndicator* activity() const { return activity_.get(); }
  // The bars, panels and buttons (built when the view loads).
  CameraVideoControls& controls() { return controls_; }
  ui::View* TopView() const { return controls_.TopView(); }
  ui::View* BottomView() const { return controls_.BottomView(); }
  // The direction arrows, by the way each points.
  ui::View* UpArrow() const { return controls_.UpArrow(); }
  ui::View* DownArrow() const { return controls_.DownArrow(); }
  ui::View* LeftArrow() const { return controls_.LeftArrow(); }
  ui::View* RightArrow() const { return controls_.RightArrow(); }
  // The panel a bottom-bar button opened last (null when none is open).
  ui::View* BeforeView() const { return controls_.BeforeView(); }
  int32_t Brightness() const { return controls_.Brightness(); }
  int32_t Contrast() const { return controls_.Contrast(); }
  int32_t Flip() const { return controls_.Flip(); }
  int32_t InfraredSwitch() const { return controls_.InfraredSwitch(); }
  // Restarts of a battery camera asked of the device model.
  int restarts() const { return restarts_; }

  // ---- Snapshots and recording.
  LiveMediaSaver& saver() { return *session_.saver(); }
  bool isLocalRecording() const { return session_.isLocalRecording(); }
  int32_t RecordCount() const { return controls_.RecordCount(); }
  ui::Label* RecordLabel() const { return controls_.RecordLabel(); }
  ui::Label* RecordingRemind() const { return controls_.RecordingRemind(); }
  // ---- Alarm camera and alarm line.
  ui::View* AlarmIPCView() const { return controls_.AlarmIPCView(); }
  // An accessory key (tags 30 to 61), null outside the panel's range.
  ui::Button* AccessoryKey(int tag) const { return controls_.AccessoryKey(tag); }
  ui::Label* AlarmNoticeLabel() const { return controls_.AlarmNoticeLabel(); }
  // The alarm text of the device on screen: its name and the type's text.
  std::string JudgeAlarmTypeWith(int32_t alarmType) const { return controls_.JudgeAlarmTypeWith(alarmType); }
  // ---- Battery camera.
  ui::Button* Monitor() const { return controls_.Monitor(); }
  ui::Button* Talkback() const { return controls_.Talkback(); }
  ui::Button* BatterySnapshotButton() const { return controls_.BatterySnapshotButton(); }
  ui::Button* Recording() const { return controls_.Recording(); }
  // ---- Four-view mode (null before the view loads and for a battery
  // camera).
  CameraFourView* fourView() const { return four_view_.get(); }
  ui::Button* DrawerBtn() const { return four_view_ ? four_view_->DrawerBtn() : nullptr; }
  ui::View* DrawerTopView() const { return four_view_ ? four_view_->DrawerTopView() : nullptr; }
  ui::TableView* DrawerTable() const { return four_view_ ? four_view_->DrawerTable() : nullptr; }
  ui::View* VerticalLine() const { return four_view_ ? four_view_->VerticalLine() : nullptr; }
  ui::View* HorizontalLine() const { return four_view_ ? four_view_->HorizontalLine() : nullptr; }
  const std::vector<std::shared_ptr<QVTDevice>>& FourPicArray() const;
  // Store IDs of the cameras in the tiles, tile 1 first.
  const std::vector<int32_t>& DataArray() const;
  // Tile 1 to 4 (null when empty).
  QVTFourPicController* Tile(int number) const { return four_view_ ? four_view_->Tile(number) : nullptr; }
  bool isFirstTime() const { return four_view_ && four_view_->isFirstTime(); }
  bool isFourPic() const { return four_view_ && four_view_->isFourPic(); }
  int32_t FullScreenIndex() const { return four_view_ ? four_view_->FullScreenIndex() : 0; }

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;

 private:
  // ---- Lifecycle and stream (qvt_camera_video_controller.cpp)
  void delayMethod();
  void GetDBVideo();
  void OpenLiveStream();
  // The sink's factory: the first picture, on the main loop.
  std::unique_ptr<gl::GLViewController> CreateGLView(std::shared_ptr<YUVPictureSlot> picture,
                                                     int width, int height);
  void DismissView();
  void BackButtonClick();
  void ControllerBackToPre();
  void TearDown();
  void AskCameraParams();
  void ObserveNotifications();
  bool IsBatteryCamera() const;

  // ---- The controls' host.
  QVTDevice* ControlsDevice() const override { return device_.get(); }
  bool ControlsPlaying() const override { return is_playing_; }
  bool ControlsInGrid() const override { return isFourPic(); }
  bool ControlsSingleViewEnded() const override { return isFirstTime(); }
  int32_t ControlsPictureWidth() const override { return CameraWidth(); }
  int32_t ControlsPictureHeight() const override { return CameraHeight(); }
  void ControlsBack() override { BackButtonClick(); }
  void ControlsReadBack() override { AskCameraParams(); }

  // ---- Four-view mode: what the grid asks of the screen.
  void FourViewBack() override;
  void FourViewDrawerOpens() override;
  const QVTDevice* FourViewBegins(int32_t* index) override;
  void FourViewEnlarges(QVTFourPicController& tile) override;
  void FourViewEnlarged() override;
  // The enlarged tile's camera back on stream 2.
  void FourViewShrinks(QVTFourPicController& tile) override;
  void FourViewGridShown() override;
  void FourViewTap() override;
  void FourViewSwipe(int direction) override;
  void FourViewPinch(ui::PinchGestureRecognizer& pinch) override;
  // The first drawer opening: the single view's camera stops and its
  // renderer goes.
  void EndSingleView();
  void BringControlsToFront();
  QVTFourPicController* EnlargedTile() const { return four_view_ ? four_view_->EnlargedTile() : nullptr; }

  AppServices services_;
  int32_t index_ = -1;
  CameraVideoDelegate* delegate_ = nullptr;
  std::shared_ptr<QVTDevice> device_;

  // The picture path (the sink in the picture slot, taken when the stream
  // opens), the saver and the parameter answers (taken when the view loads
  // and before each request).
  LiveSession session_;
  int camera_param_requests_ = 0;  // 8229 requests not yet answered

  std::shared_ptr<ui::View> VideoPlayView_;
  std::shared_ptr<ui::ActivityIndicator> activity_;
  std::shared_ptr<ui::GLHostView> host_;
  bool is_playing_ = false;
  int32_t count_ = 0;
  Timer GetDBVideo_;
  bool restart_pending_ = false;
  int restarts_ = 0;
  bool torn_down_ = false;

  CameraVideoControls controls_;
  std::unique_ptr<CameraFourView> four_view_;
};

}  // namespace qvt
