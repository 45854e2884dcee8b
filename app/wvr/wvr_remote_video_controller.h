// The recordings a WVR keeps on its disk for a time window (normally an
// hour, chosen on the record search page), listed under a 16:9 playback
// area, and played there: pause and resume, seeking by byte position, and a
// full screen in which the area is turned a quarter turn.
//
// Opening empties the device's MsgList, asks for the channel table (8450,
// for the channel names) and searches {partition 0, mode 4, alarm type 0,
// channel 0, the window}: mode 4 lists the files of every channel. Each
// file found is copied on the client thread and appended to MsgList on the
// main loop; the list shows once the last one (No = Total) is in, and an
// empty window says so after 10 s. A tapped row plays from byte 0 (the one
// playing before is stopped first); pictures (channel -1) come through a
// RendererLink, fitted by the live view's rule, and the slider counts the
// file's bytes as the device model reports them (frame headers included,
// as the file size does).
//
// The page cleans up when it is left (the back button, or the platform
// going to the background, which pops it): it stops a record it asked for,
// even one that has shown no picture yet, and gives back and empties what
// still belongs to it: a newer page of the same WVR that took the slots
// keeps them, and its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/live_session.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_channel_pictures.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "device/params.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTWVRRemoteVideoController : public QVTViewController,
                                    public QVTWVRParamDelegate,
                                    public QVTDeviceRemoteFile,
                                    public QVTRemoteRecordPlay,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::GestureRecognizerDelegate {
 public:
  static constexpr Duration kNoVideoCheck = std::chrono::seconds(10);
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr double kControlBarHeight = 48;
  static constexpr double kTopStrip = 20;  // the black strip under the status bar
  // The search: every channel's files of the window.
  static constexpr int32_t kSearchMode = 4;

  explicit QVTWVRRemoteVideoController(const AppServices& services);
  ~QVTWVRRemoteVideoController() override;

  // Set before the page is pushed: the WVR's index in the device list and
  // the window, seconds since 1970 (UTC).
  int32_t WVRVideoIndex() const { return WVRVideoIndex_; }
  void setWVRVideoIndex(int32_t index) { WVRVideoIndex_ = index; }
  int32_t StartTime() const { return StartTime_; }
  void setStartTime(int32_t t) { StartTime_ = t; }
  int32_t EndTime() const { return EndTime_; }
  void setEndTime(int32_t t) { EndTime_ = t; }

  int SupportedInterfaceOrientations() const override;

  // A row's texts: "%.1f M" of the size in MiB, and the channel's camera
  // name (the channel table's alias; "loc_Channel" and the number when the
  // alias is not UTF-8 or the channel is not 0-3).
  static std::string SizeText(int32_t bytes);
  static std::string ChannelText(const tagNasCameraParam& cameras, int32_t channel);

  // QVTWVRParamDelegate, QVTDeviceRemoteFile, QVTRemoteRecordPlay: on the
  // main loop (the page's adapters).
  void WVRCameraParam(const tagNasCameraParam& record) override;
  void RemoteFile(const std::string& name, int32_t total, int32_t number, const std::string& startDate,
                  const std::string& endDate, int32_t size, int32_t channel) override;
  void UpdatePlayBackRecvSize(int32_t bytes) override;

  // Table.
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  // The area's tap leaves the touches of its buttons and slider to them.
  bool ShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

  // ---- Actions, as the controls call them.
  void BackBtnClick();
  void PlayBtnClick();
  void WVRPausePlaying();
  void WVRFinalValue();
  void FullScreenBtnClick();
  void SingleGesture();
  void CloseWVRRemotreView();

  // ---- State, for tests and the tour.
  QVTDevice* device() const { return Device_.get(); }
  bool isPlaying() const { return isPlaying_; }
  bool isFullScreen() const { return isFullScreen_; }
  int32_t CameraWidth() const { return CameraWidth_; }
  int32_t CameraHeight() const { return CameraHeight_; }
  int32_t Progress() const { return Progress_; }
  const tagNasCameraParam& ChannelParam() const { return ChannelParam_; }
  ui::View* PlaybackView() const { return PlaybackView_.get(); }
  ui::GLHostView* VideoHost() const { return host_.get(); }
  ui::ActivityIndicator* PlayAct() const { return PlayAct_.get(); }
  ui::Button* BackBtn() const { return BackBtn_.get(); }
  ui::Button* PlayBtn() const { return PlayBtn_.get(); }
  ui::View* ProgressBarBgView() const { return ProgressBarBgView_.get(); }
  ui::Slider* WVRPlaySlider() const { return WVRPlaySlider_.get(); }
  ui::Button* FullScreenBtn() const { return FullScreenBtn_.get(); }
  ui::TableView* RemoteVideoTable() const { return RemoteVideoTable_.get(); }
  ui::ActivityIndicator* Activity() const { return Activity_.get(); }
  ui::Label* NoticeLabel() const { return NoticeLabel_.get(); }
  WVRChannelPictures& pictures() { return *pictures_; }
  bool HasRenderer() const { return pictures_->renderer(kPictureChannel) != nullptr; }

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;

 private:
  // Playback pictures carry channel -1; they go to the picture holder's
  // channel 0, whose renderer can be dropped and made again per record.
  static constexpr int kPictureChannel = 0;
  class PlaybackPictures;

  void CreateWVRVideoUI();
  void RefreshWVRRemoteUI();
  void StopActivity();
  std::unique_ptr<gl::GLViewController> CreateWVRPlayBackGLView(std::shared_ptr<YUVPictureSlot> picture, int width,
                                                                int height);
  void FitRenderer();
  void UpdateWVRProgressBar();
  // Stops the record asked for and drops its renderer.
  void StopRecord();
  void Leave(bool animated);
  void TearDown();

  AppServices services_;
  int32_t WVRVideoIndex_ = -1;
  int32_t StartTime_ = 0;
  int32_t EndTime_ = 0;
  std::shared_ptr<QVTDevice> Device_;
  RecorderOperations* recorder_ = nullptr;

  std::unique_ptr<WVRChannelPictures> pictures_;
  std::unique_ptr<PlaybackPictures> playback_pictures_;
  // The channel table on the answer lease; files, progress and pictures on
  // the picture lease.
  LiveSession session_;

  tagNasCameraParam ChannelParam_{};
  bool isPlaying_ = false;
  bool record_requested_ = false;
  bool isFullScreen_ = false;
  int32_t CameraWidth_ = 0, CameraHeight_ = 0;
  int32_t Progress_ = 0;
  bool idle_timer_was_disabled_ = false;
  bool holds_idle_timer_ = false;
  bool torn_down_ = false;
  Timer no_video_timer_;

  std::shared_ptr<ui::View> PlaybackView_;
  std::shared_ptr<ui::GLHostView> host_;
  std::shared_ptr<ui::ActivityIndicator> PlayAct_;
  std::shared_ptr<ui::Button> BackBtn_, PlayBtn_, FullScreenBtn_;
  std::shared_ptr<ui::View> ProgressBarBgView_;
  std::shared_ptr<ui::Slider> WVRPlaySlider_;
  std::shared_ptr<ui::TableView> RemoteVideoTable_;
  std::shared_ptr<ui::ActivityIndicator> Activity_;
  std::shared_ptr<ui::Label> NoticeLabel_;
};

}  // namespace qvt
