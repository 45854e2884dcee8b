// Adds a scene to a WVR channel or changes one, over the channel's live
// picture: four arrows aim the channel camera (one step a tap), a name, an
// accessory chosen with the picker, and one of eight scene pictures. Done
// saves the scene in one record (the WVR keeps wherever the camera points)
// and has the scene list read again.
//
// The editor takes the WVR's picture slot and asks for stream 1 of its
// channel (an open stream stays as it is); pictures of other channels are
// ignored. It never closes the stream: the live view takes the slot back
// when the scene list closes. The slot goes back on teardown only while the
// editor still holds it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/renderer_link.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/wvr/wvr_scene_controller.h"
#include "app/wvr/wvr_select_device_controller.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"

namespace qvt {

class QVTSceneEditController : public QVTViewController,
                               public SelectDeviceDelegate,
                               public ui::TextFieldDelegate {
 public:
  static constexpr int32_t kStreamId = 1;
  static constexpr double kArrowSize = 30;
  static constexpr double kPictureSize = 100;
  static constexpr double kPictureCell = 120;
  static constexpr double kSelectedBorder = 3;
  enum Tag : int { kUpTag = 1, kDownTag = 2, kLeftTag = 3, kRightTag = 4, kNameTag = 1, kDeviceTag = 2, kDeviceIconTag = 200 };
  // The pan and tilt command of each arrow, by tag - 1.
  static constexpr std::array<int32_t, 4> kArrowCommands = {0, 2, 4, 6};

  QVTSceneEditController(const AppServices& services, const SceneEditRequest& request);
  ~QVTSceneEditController() override;

  const SceneEditRequest& request() const { return r_; }
  SceneEditDelegate* delegate() const { return delegate_; }
  void setDelegate(SceneEditDelegate* delegate) { delegate_ = delegate; }

  // ---- State, for tests
  bool isPlaying() const { return is_playing_; }
  int CamWidth() const { return cam_width_.load(); }
  int CamHeight() const { return cam_height_.load(); }
  uint64_t PicturesTaken() const { return taken_.load(); }
  ui::View* PlayView() const { return PlayView_.get(); }
  ui::GLHostView* Host() const { return host_.get(); }
  ui::ActivityIndicator* Activity() const { return Activity_.get(); }
  ui::Button* Arrow(int tag) const;
  ui::TextField* NameField() const { return name_.get(); }
  ui::TextField* DeviceField() const { return device_field_.get(); }
  ui::View* SceneArea() const { return SceneArea_.get(); }
  ui::ImageView* ScenePictureAt(int i) const;
  ui::ScrollView* EditScroll() const { return ScrollView_.get(); }
  int32_t SelectScene() const { return r_.SelectScene; }

  // ---- Actions
  void ArrowTapped(int tag);
  void PictureTapped(int i);
  void OpenPicker();
  void btnDoneClick();

  // SelectDeviceDelegate
  void ReturnDeviceName(const std::string& name, int32_t zone, int32_t sit) override;
  // TextFieldDelegate
  bool ShouldBeginEditing(ui::TextField& field) override;
  bool ShouldReturn(ui::TextField& field) override;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void LeaveScreen() override;

 private:
  class Pictures;
  std::unique_ptr<gl::GLViewController> CreateRenderer(std::shared_ptr<YUVPictureSlot> picture, int width,
                                                       int height);
  void BuildPlayArea(double width);
  void BuildForm(double width, double top);
  void Dismiss();

  AppServices services_;
  SceneEditRequest r_;
  SceneEditDelegate* delegate_ = nullptr;
  std::shared_ptr<QVTDevice> device_;
  std::unique_ptr<RendererLink> link_;
  std::unique_ptr<Pictures> pictures_;
  std::unique_ptr<ScreenDelegates> image_delegates_;
  std::atomic<int> cam_width_{0}, cam_height_{0};
  std::atomic<uint64_t> taken_{0};
  bool is_playing_ = false;

  std::shared_ptr<ui::View> PlayView_;
  std::shared_ptr<ui::GLHostView> host_;
  std::shared_ptr<ui::ActivityIndicator> Activity_;
  std::array<std::shared_ptr<ui::Button>, 4> arrows_;
  std::shared_ptr<ui::ScrollView> ScrollView_;
  std::shared_ptr<ui::TextField> name_, device_field_;
  std::shared_ptr<ui::View> SceneArea_;
  std::array<std::shared_ptr<ui::ImageView>, 8> scene_pictures_;
};

}  // namespace qvt
