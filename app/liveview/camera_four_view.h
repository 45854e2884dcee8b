// The camera live view's four-view mode: the drawer listing the devices
// online at load, the grid of up to four tiles (QVTFourPicController) it
// fills and the tile enlarged by a double tap. The live view holds one and
// hears from it through CameraFourView::Host: the grid only lays out and
// moves tiles, the screen decides what its bars and its session do.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/liveview/four_pic_controller.h"
#include "app/shell/app_services.h"
#include "base/clock.h"
#include "device/device.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/object.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"

namespace qvt {

class CameraFourView : public ui::Trackable,
                       public ui::TimerHost,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
 public:
  static constexpr int kTiles = 4;
  static constexpr Duration kDrawerSlide = std::chrono::milliseconds(500);
  static constexpr Duration kTileResize = std::chrono::milliseconds(500);
  static constexpr double kDrawerRowHeight = 60;
  static constexpr const char* kFourCellIdentifier = "FourCell";
  // The tags of the drawer button and of the grid's top bar.
  static constexpr int kDrawerTag = 102;
  static constexpr int kDrawerTopTag = 103;

  // What the grid asks of the screen that holds it, each at the point of
  // its own sequence where the screen acts.
  class Host {
   public:
    // The back button of the grid's bar.
    virtual void FourViewBack() = 0;
    // The drawer opens: the bars' panels close.
    virtual void FourViewDrawerOpens() = 0;
    // The first drawer opening, before tile 1 opens: the single view ends
    // and its bars go. Returns the screen's camera (null when none) and
    // sets its index for tile 1.
    virtual const QVTDevice* FourViewBegins(int32_t* index) = 0;
    // A double tap enlarged `tile`: the bars act on its camera from now on.
    virtual void FourViewEnlarges(QVTFourPicController& tile) = 0;
    // The enlarged tile's bars come back, above everything.
    virtual void FourViewEnlarged() = 0;
    // The enlarged tile goes back to its quarter: the bars let its camera go.
    virtual void FourViewShrinks(QVTFourPicController& tile) = 0;
    // The grid is back: its bars hide (after the tile's way back).
    virtual void FourViewGridShown() = 0;
    // A tile's gestures the bars answer (a tap outside the grid, swipes,
    // pinches).
    virtual void FourViewTap() = 0;
    virtual void FourViewSwipe(int direction) = 0;
    virtual void FourViewPinch(ui::PinchGestureRecognizer& pinch) = 0;

   protected:
    ~Host() = default;
  };

  CameraFourView(const AppServices& services, Host& host);
  ~CameraFourView() override;
  CameraFourView(const CameraFourView&) = delete;
  CameraFourView& operator=(const CameraFourView&) = delete;

  // Builds the drawer, its bar and the grid lines on `root`; the tiles go
  // into `video` (the picture area). Everything is laid out from the
  // portrait screen with width and height exchanged.
  void Build(ui::View& root, ui::View& video);
  // The single view has shown a picture: the drawer may open.
  void EnableDrawer();
  // A device's status changed: the drawer's rows show it.
  void ReloadDrawer();
  // Tiles closed (each closes its camera's stream and gives its picture
  // slot back) and the drawer's slots cleared.
  void TearDown();
  // The grid's views above everything else on `root`.
  void BringToFront();
  // Those and the grid lines above everything else on `root`.
  void BringAllToFront();
  // The drawer shut (its button back at the left edge).
  void CloseDrawer();

  ui::Button* DrawerBtn() const { return DrawerBtn_.get(); }
  ui::View* DrawerTopView() const { return DrawerTopView_.get(); }
  ui::TableView* DrawerTable() const { return DrawerTable_.get(); }
  ui::View* VerticalLine() const { return VerticalLine_.get(); }
  ui::View* HorizontalLine() const { return HorizontalLine_.get(); }
  const std::vector<std::shared_ptr<QVTDevice>>& FourPicArray() const { return FourPicArray_; }
  const std::vector<int32_t>& DataArray() const { return DataArray_; }
  // Tile 1 to 4 (null when empty).
  QVTFourPicController* Tile(int number) const;
  // The tile on the whole picture area, null in the grid or before it.
  QVTFourPicController* EnlargedTile() const;
  bool isFirstTime() const { return is_first_time_; }
  bool isFourPic() const { return is_four_pic_; }
  int32_t FullScreenIndex() const { return full_screen_index_; }

  // The drawer list.
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 private:
  void DrawerBtnClick();
  void OpenFourPicPlayView(int number, int32_t deviceIndex);
  void OpenFourPictureViewAgain();
  void AddSingleAndDoubleGesture(ui::View& tile);
  void SingleGesture(ui::View& tile);
  void DoubleGesture(ui::View& tile);
  // An enlarged tile back to its quarter.
  void RestoreGrid();

  AppServices services_;
  Host& host_;
  ui::View* root_ = nullptr;
  ui::View* video_ = nullptr;

  std::vector<std::shared_ptr<QVTDevice>> FourPicArray_;
  std::vector<int32_t> DataArray_;
  std::array<std::shared_ptr<QVTFourPicController>, kTiles> tiles_;
  bool is_first_time_ = false;
  bool is_four_pic_ = false;
  bool tile_moving_ = false;  // a tile grows or shrinks
  int32_t full_screen_index_ = 0;
  ui::View* FullScreenView_ = nullptr;
  ui::Rect FourPicFrame_;
  std::shared_ptr<ui::Button> DrawerBtn_;
  std::shared_ptr<ui::View> DrawerTopView_;
  std::shared_ptr<ui::TableView> DrawerTable_;
  std::shared_ptr<ui::View> VerticalLine_, HorizontalLine_;
};

}  // namespace qvt
