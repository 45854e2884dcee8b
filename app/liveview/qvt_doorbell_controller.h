// The wired doorbell's live view, reached by answering its call: the
// picture of stream 1 with the SD preset in a black area under the bar, and
// below it a panel with the door button, snapshot, record and the intercom
// picture that switches talk on and off. Portrait only; no listening, no
// reopen: without pictures the spinner keeps turning and the panel stays
// inert.
//
// The app delegate lays it on the window and removes it when asked
// (DoorbellDelegate::CloseDoorbellView): by the back item (refused while
// recording, with a fading warning), on "EnterBackground", or when a
// "DeviceListRefresh" finds the device's status other than online. A
// running recording is stored before the screen asks to go.
//
// Snapshots take the player route on the global queue (the player waits for
// its next picture); each needs a picture that arrived after the last one,
// so two taps on one picture store one file. Recordings run at a fixed
// 15 frames per second under a blinking picture laid over the record
// button; a tap on that picture stops them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/kit/live_session.h"
#include "app/shell/app_delegate_protocols.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace qvt {

class QVTDoorbellController : public QVTViewController, public QVTIpcParamDelegate {
 public:
  static constexpr int32_t kDoorCommand = 10006;  // a 4-byte integer: 1 open, 0 closed
  static constexpr int32_t kRecordFrameRate = 15;
  static constexpr Duration kRecordBlinkCycle = std::chrono::seconds(1);
  static constexpr Duration kTalkCycle = std::chrono::seconds(3);
  static constexpr Duration kWarnFade = std::chrono::seconds(2);

  enum Tag : int { kDoorTag = 0, kSnapshotTag = 1, kRecordTag = 2 };

  explicit QVTDoorbellController(const AppServices& services);
  ~QVTDoorbellController() override;

  // Set before the view loads.
  int32_t DoorBellIndex() const { return DoorBellIndex_; }
  void setDoorBellIndex(int32_t index) { DoorBellIndex_ = index; }
  DoorbellDelegate* delegate() const { return delegate_; }
  void setDelegate(DoorbellDelegate* delegate) { delegate_ = delegate; }
  bool isNotice() const { return isNotice_; }
  void setIsNotice(bool notice) { isNotice_ = notice; }

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override;

  // The back item: refused while recording.
  void LeaveScreen() override;

  // ---- State, for tests and the tour.
  QVTDevice* device() const { return Device_.get(); }
  bool isBellPlaying() const { return isBellPlaying_; }
  bool isTalking() const { return isTalking_; }
  bool isRecording() const { return session_.isLocalRecording(); }
  LiveMediaSaver& saver() { return *session_.saver(); }
  LiveVideoSink& sink() { return *session_.sink(); }
  QVTCameraImageDelegate* pictureReceiver() const;
  ui::View* PlayView() const { return PlayView_.get(); }
  ui::GLHostView* video_host() const { return host_.get(); }
  ui::ActivityIndicator* activity() const { return DoorBellAct_.get(); }
  ui::ImageView* BgView() const { return BgView_.get(); }
  ui::Button* DoorButton() const { return Door_.get(); }
  ui::Button* SnapshotButton() const { return Snapshot_.get(); }
  ui::Button* RecordButton() const { return Record_.get(); }
  ui::ImageView* Talkback() const { return Talkback_.get(); }
  ui::ImageView* RecordAnimation() const { return RecordAnimation_.get(); }
  ui::Label* Warn() const { return Warn_.get(); }

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;

 private:
  void CreateBarUI();
  void CreateMainUI();
  void CreateVideoUI();
  std::unique_ptr<gl::GLViewController> CreateDoorBellGLView(std::shared_ptr<YUVPictureSlot> picture,
                                                             int width, int height);
  void BtnClick(ui::Button& button);
  void TapGesClick();
  void SingleClick();
  void StartRecord();
  void StopRecord();
  void RemoveRecordAnimation();
  void CatchShotPictures();
  void ShowWarn();
  void SystemEnterBackground();
  void CloseCurrentPlayingView();
  void TearDown();

  AppServices services_;
  int32_t DoorBellIndex_ = -1;
  DoorbellDelegate* delegate_ = nullptr;
  bool isNotice_ = false;

  std::shared_ptr<QVTDevice> Device_;
  LiveSession session_;

  std::shared_ptr<ui::View> PlayView_;
  std::shared_ptr<ui::GLHostView> host_;
  std::shared_ptr<ui::ActivityIndicator> DoorBellAct_;
  std::shared_ptr<ui::ImageView> BgView_, Talkback_, RecordAnimation_;
  std::shared_ptr<ui::Button> Door_, Snapshot_, Record_;
  std::shared_ptr<ui::Label> Warn_;
  bool isBellPlaying_ = false;
  bool isTalking_ = false;
  bool leaving_ = false;
  bool torn_down_ = false;
};

// The wired doorbell's live view for ScreenRole::kWiredDoorbellLiveView:
// index, alarm (the call was a notice) and delegates.doorbell.
std::shared_ptr<ui::ViewController> MakeWiredDoorbellLiveView(const ScreenArgs& args);

}  // namespace qvt
