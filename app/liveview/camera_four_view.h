// The camera live view's four-view mode: the drawer listing the devices
// online at load, the grid of up to four tiles (QVTFourPicController) it
// fills and the tile enlarged by a double tap. QVTCameraVideoController
// drives it (camera_video_fourpic.cpp); this holds its times and its views.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/liveview/four_pic_controller.h"
#include "base/clock.h"
#include "device/device.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"

namespace qvt {

class CameraFourView {
 public:
  static constexpr int kTiles = 4;
  static constexpr Duration kDrawerSlide = std::chrono::milliseconds(500);
  static constexpr Duration kTileResize = std::chrono::milliseconds(500);
  static constexpr double kDrawerRowHeight = 60;
  static constexpr const char* kFourCellIdentifier = "FourCell";

 protected:
  CameraFourView() = default;
  ~CameraFourView() = default;
  CameraFourView(const CameraFourView&) = delete;
  CameraFourView& operator=(const CameraFourView&) = delete;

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
  // The single view's own recognisers, off in four-view mode (the tiles
  // carry their own).
  std::vector<std::shared_ptr<ui::GestureRecognizer>> video_gestures_;
};

}  // namespace qvt
