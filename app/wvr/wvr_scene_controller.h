// The scenes of one WVR channel, presented by the live view's scene button:
// a grid of picture tiles (n = width / 100 a row) with an add tile while the
// channel holds fewer than 32. A tile opens the scene editor; a long press
// on a scene lays the delete menu over the screen and, confirmed, deletes
// it. After a delete or a save the list is read again.
//
// Reading sends the accessory list (8474) first, then the channel's scenes
// (8479); the tiles are built when the scenes arrive, with the accessory
// names known by then. Back gives the WVR back to the live view
// (WVRSceneDelegate::ReopenVideo) and dismisses the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/settings_page.h"
#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_popup_view_controller.h"
#include "app/wvr/wvr_scene_models.h"
#include "device/params.h"
#include "platform/core/main_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/scroll_view.h"

namespace qvt {

// The scene editor tells the list it saved.
class SceneEditDelegate {
 public:
  virtual ~SceneEditDelegate() = default;
  virtual void UpdateSceneBoundStatus() {}
};

// What the list hands the editor.
struct SceneEditRequest {
  int32_t EditIndex = 0;
  int32_t EditChannel = 0;
  int32_t Unused = 0;  // the slot to write
  std::string SName;
  int32_t ZONE = 0;
  int32_t SIT = 0;
  int32_t SelectScene = 0;
  bool isEdit = false;
  bool isBoundDevice = false;
  std::string BoundDeviceName;
};

class QVTWVRSceneController : public QVTSettingsPage,
                              public SceneEditDelegate,
                              public PopupDelegate,
                              public ui::AlertViewDelegate {
 public:
  static constexpr double kTileWidth = 100;
  static constexpr double kTileHeight = 140;
  static constexpr double kRowPitch = 160;
  static constexpr double kTileTop = 20;
  static constexpr double kCornerRadius = 12;
  // Makes the editor for a request; unset, the scene editor.
  using EditorMaker =
      std::function<std::shared_ptr<ui::ViewController>(const SceneEditRequest&, SceneEditDelegate*)>;

  QVTWVRSceneController(const AppServices& services, int32_t SceneIndex, int32_t VideoChannel);
  ~QVTWVRSceneController() override;

  int32_t SceneIndex() const { return index(); }
  int32_t VideoChannel() const { return channel_; }
  WVRSceneDelegate* delegate() const { return delegate_; }
  void setDelegate(WVRSceneDelegate* delegate) { delegate_ = delegate; }
  void setEditorMaker(EditorMaker maker) { editor_maker_ = std::move(maker); }

  const WVRSceneList& SceneArray() const { return scenes_; }
  const tagSTRU_WVR_ALARM_DEVICE_LIST& CodeStatus() const { return codes_; }
  ui::ScrollView* SceneScroll() const { return scroll_.get(); }
  QVTPopupViewController* Popup() const { return popup_.get(); }
  bool isShowPopup() const { return popup_ != nullptr; }
  // Tiles per row for the view's width.
  int TilesPerRow() const;
  // Tile i's picture (tagged i), once built; null past the tiles.
  ui::View* TilePicture(int i) const;
  int TileCount() const { return static_cast<int>(tiles_.size()); }
  bool HasAddTile() const { return scenes_built_ && scenes_.size() < static_cast<size_t>(kNasMaxScenes); }
  // The request a tile opens the editor with.
  SceneEditRequest RequestForTile(int i) const;

  void TileTapped(int i);
  void TileLongPressed(int i);

  // PopupDelegate
  void RemovePopupView() override;
  void EditAccessoriesWith(int32_t code) override;
  // Alerts
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;
  // SceneEditDelegate
  void UpdateSceneBoundStatus() override;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  void LeaveScreen() override;

 private:
  void ReadAgain();
  void CreateAddSceneUI();
  void RemoveTiles();

  int32_t channel_;
  WVRSceneDelegate* delegate_ = nullptr;
  EditorMaker editor_maker_;
  tagSTRU_WVR_ALARM_DEVICE_LIST codes_{};
  WVRSceneList scenes_;
  bool scenes_built_ = false;
  std::shared_ptr<ui::ScrollView> scroll_;
  std::vector<std::shared_ptr<ui::View>> tiles_;
  std::vector<ui::View*> pictures_;
  std::shared_ptr<QVTPopupViewController> popup_;
  // The long-pressed scene.
  int32_t Zone_ = 0, Sit_ = 0, SType_ = 0;
  TimerOwner jobs_;
};

}  // namespace qvt
