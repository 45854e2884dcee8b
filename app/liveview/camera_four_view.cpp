// The live view's four-view mode: the drawer with the devices online at
// load, the grid of up to four tiles (QVTFourPicController) it fills, and
// the double tap that enlarges a tile (the screen makes its bars act on the
// tile's camera).
//
// Everything is laid out from the portrait screen with width and height
// exchanged: the views are made before the root view is turned.
#include <algorithm>

#include "app/liveview/camera_four_view.h"
#include "app/shell/shared_cells.h"
#include "app/shell/theme.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The grid's top bar is as tall as the live view's bars.
constexpr double kGridBarHeight = kToolBarHeight;

// The turned screen, L x S.
Size Landscape(const Screen& phone) {
  // Exchanges the portrait bounds' width and height: a 320 x 568 portrait screen gives a landscape
  // size 568 wide and 320 tall.
  const Size screen = phone.bounds().size;
  return {screen.height, screen.width};
}

// Rewrites only the frame's origin, so the view keeps its size; SetY below does the same for the
// vertical origin.
void SetX(View& v, double x) {
  Rect r = v.frame();
  r.origin.x = x;
  v.SetFrame(r);
}

void SetY(View& v, double y) {
  Rect r = v.frame();
  r.origin.y = y;
  v.SetFrame(r);
}

}  // namespace

// ---------------------------------------------------------------- building

CameraFourView::CameraFourView(const AppServices& services, Host& host) : services_(services), host_(host) {}

// TearDown also runs here, so the tiles go with this object even if the screen never called it; a
// second run finds every tile slot already empty.
CameraFourView::~CameraFourView() { TearDown(); }

// root and video are kept as raw pointers that later calls such as BringToFront and
// OpenFourPicPlayView use unchecked, so both must outlive this object.
void CameraFourView::Build(View& root, View& video) {
  root_ = &root;
  video_ = &video;
  // L is the long side and S the short one; every frame built below is taken from these two.
  const double L = Landscape(*services_.screen).width, S = Landscape(*services_.screen).height;

  // The rows are the devices online now; the set is never taken again.
  FourPicArray_.clear();
  // DataArray_ holds the IDs of the cameras in tiles 1 to 4, in tile order, and starts empty on
  // each build.
  DataArray_.clear();
  // Without a device manager the drawer simply has no rows.
  if (QVTDeviceManager* manager = services_.device_manager) {
    const uint32_t count = manager->DeviceCount();
    for (uint32_t i = 0; i < count; ++i) {
      auto d = manager->DeviceAtIndex(static_cast<int32_t>(i));
      // Null entries and devices that are not online are left out, and so are devices of type
      // kDeviceWVR or kDeviceSmartSwitch.
      if (!d || d->Status() != kStatusOnline) continue;
      if (d->DeviceType() == kDeviceWVR || d->DeviceType() == kDeviceSmartSwitch) continue;
      FourPicArray_.push_back(std::move(d));
    }
  }

  // The grid's top bar, shown from the first drawer opening on.
  DrawerTopView_ = std::make_shared<View>(Rect(0, -kGridBarHeight, L, kGridBarHeight));
  // The bar was placed one bar height above the root's top edge, off screen; the first drawer
  // opening slides it to y 0.
  DrawerTopView_->SetBackgroundColor(ControlBarColor());
  DrawerTopView_->SetTag(kDrawerTopTag);
  DrawerTopView_->SetHidden(true);
  root.AddSubview(DrawerTopView_);
  // The arrow starts 30 points left of the bar, so only its right part shows; it and the title
  // button both call FourViewBack.
  auto arrow = std::make_shared<Button>(Rect(-30, 0, 82, kGridBarHeight));
  arrow->SetBackgroundImage(ui::Image::Named("add_top_left_esc_over"), ControlStates::kNormal);
  arrow->SetBackgroundImage(ui::Image::Named("add_top_left_esc"), ControlStates::kHighlighted);
  arrow->AddTarget(this, ControlEvent::kTouchUpInside, [this] { host_.FourViewBack(); });
  DrawerTopView_->AddSubview(arrow);
  const Font font = Font::BoldSystem(kCalloutFontSize);
  const std::string title = Localized("loc_Back");
  // The title button is as wide as the localized text plus 10, so a longer translation gets a
  // wider button.
  auto back = std::make_shared<Button>(Rect(30, 0, TextWidth(title, font) + 10, kGridBarHeight));
  back->SetTitle(title);
  back->title_label().SetFont(font);
  back->SetTitleColor(Color::White());
  back->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  back->AddTarget(this, ControlEvent::kTouchUpInside, [this] { host_.FourViewBack(); });
  DrawerTopView_->AddSubview(back);

  // Off until the single view has shown a picture.
  DrawerBtn_ = std::make_shared<Button>(Rect(0, S / 2 - 50, 30, 100));
  // Centred on the left edge, 100 tall from S / 2 - 50; its plain image is "left" and its selected
  // image "right", so the arrow follows the drawer's state, also while pressed.
  DrawerBtn_->SetTag(kDrawerTag);
  DrawerBtn_->SetImage(ui::Image::Named("left"));
  DrawerBtn_->SetImage(ui::Image::Named("right"), ControlStates::kSelected);
  DrawerBtn_->SetImage(ui::Image::Named("right"), ControlStates::kSelected | ControlStates::kHighlighted);
  DrawerBtn_->SetEnabled(false);
  DrawerBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { DrawerBtnClick(); });
  root.AddSubview(DrawerBtn_);

  RegisterSharedCellNibs();
  // A quarter of L wide and placed one own width left of x 0, off screen; it starts below the
  // grid's bar and fills the rest of S.
  DrawerTable_ = std::make_shared<TableView>(Rect(-L / 4, kGridBarHeight, L / 4, S - kGridBarHeight));
  DrawerTable_->SetTableFooterView(std::make_shared<View>());
  DrawerTable_->RegisterNib(Nib::Named(QVTAddDeviceCell::kNibName), kFourCellIdentifier);
  // This object is both data source and delegate; TearDown clears both.
  DrawerTable_->SetDataSource(this);
  DrawerTable_->SetDelegate(this);
  root.AddSubview(DrawerTable_);

  // Each line is 1 point thick and centred on the middle: with L at 568 the vertical one spans x
  // 283.5 to 284.5.
  VerticalLine_ = std::make_shared<View>(Rect(L / 2 - 0.5, 0, 1, S));
  HorizontalLine_ = std::make_shared<View>(Rect(0, S / 2 - 0.5, L, 1));
  for (const auto& line : {VerticalLine_, HorizontalLine_}) {
    line->SetBackgroundColor(Color::Gray());
    // With interaction off the lines take no touches, so taps on them pass to the tiles beneath.
    line->SetUserInteractionEnabled(false);
    line->SetHidden(true);
    root.AddSubview(line);
  }
}

// ---------------------------------------------------------------- the drawer list

int CameraFourView::NumberOfRows(TableView&, int) { return static_cast<int>(FourPicArray_.size()); }

double CameraFourView::HeightForRow(TableView&, IndexPath) { return kDrawerRowHeight; }

std::shared_ptr<TableViewCell> CameraFourView::CellForRow(TableView& table, IndexPath path) {
  // Rows come from the nib registered under kFourCellIdentifier; if the dequeued cell is not a
  // QVTAddDeviceCell, an empty default cell with that identifier is returned instead.
  auto cell = std::dynamic_pointer_cast<QVTAddDeviceCell>(table.DequeueReusableCell(kFourCellIdentifier, path));
  if (!cell) return std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, kFourCellIdentifier);
  // at() throws for a row past FourPicArray_, which NumberOfRows keeps from happening since the
  // array is only filled in Build.
  const auto& device = FourPicArray_.at(static_cast<size_t>(path.row));
  // The device's snapshot shows when it has one, otherwise the stock no-icon image.
  if (const auto snapshot = device->Snapshot()) {
    cell->imgView->SetImage(ui::Image::FromPixels(*snapshot));
  } else {
    cell->imgView->SetImage(ui::Image::Named("index_noicon"));
  }
  cell->lblMsg->SetText(device->DeviceName());
  cell->lblMsg->SetAdjustsFontSizeToFitWidth(true);
  // The drawer's rows refresh nothing.
  if (cell->RefreshBtn) cell->RefreshBtn->SetHidden(true);
  return cell;
}

void CameraFourView::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  // Rows outside FourPicArray_ are ignored.
  if (path.row < 0 || static_cast<size_t>(path.row) >= FourPicArray_.size()) return;
  const auto& device = FourPicArray_[static_cast<size_t>(path.row)];
  // Status is checked again because the device may have gone offline since the list was built.
  if (device->Status() != kStatusOnline) return;
  const int32_t id = device->ID();
  // A camera already in a tile is never added twice.
  if (std::find(DataArray_.begin(), DataArray_.end(), id) != DataArray_.end()) return;
  // The index is -1 when there is no device manager.
  const int32_t index = services_.device_manager ? services_.device_manager->GetDeviceIndex(id) : -1;
  // With fewer than four cameras the new one takes the next tile: two IDs in DataArray_ become
  // three and tile 3 opens.
  if (static_cast<int>(DataArray_.size()) < kTiles) {
    DataArray_.push_back(id);
    OpenFourPicPlayView(static_cast<int>(DataArray_.size()), index);
  } else {
    // The oldest gives way: every camera moves up one tile.
    DataArray_.erase(DataArray_.begin());
    DataArray_.push_back(id);
    OpenFourPictureViewAgain();
  }
}

// ---------------------------------------------------------------- the drawer

void CameraFourView::DrawerBtnClick() {
  // A tile growing or shrinking finishes first, so the grid's state is
  // settled before the drawer acts on it.
  if (tile_moving_) return;
  // The selected state records whether the drawer is open, so a second tap closes it.
  DrawerBtn_->SetSelected(!DrawerBtn_->selected());
  if (!DrawerBtn_->selected()) {
    CloseDrawer();
    return;
  }
  DrawerTopView_->SetHidden(false);
  host_.FourViewDrawerOpens();
  // Only the first opening turns the single view into the grid: FourViewBegins ends the single
  // view and gives the index tile 1 opens with; is_first_time_ stays true, so later openings skip
  // this.
  if (!is_first_time_) {
    is_first_time_ = true;
    int32_t index = -1;
    const QVTDevice* camera = host_.FourViewBegins(&index);
    VerticalLine_->SetHidden(false);
    HorizontalLine_->SetHidden(false);
    OpenFourPicPlayView(1, index);
    // Tile 1 opens even when the host returned no camera; its ID is recorded only when one came
    // back.
    if (camera) DataArray_.push_back(camera->ID());
    is_four_pic_ = true;
    Animate(kDrawerSlide, [this] { SetY(*DrawerTopView_, 0); });
  } else if (!is_four_pic_) {
    RestoreGrid();
  }
  // The drawer views are lifted above the tiles before they slide in.
  BringToFront();
  // The table slides to x 0 and the button follows to the table's right edge, at its width.
  const double width = DrawerTable_->frame().width();
  Animate(kDrawerSlide, [this, width] {
    SetX(*DrawerTable_, 0);
    SetX(*DrawerBtn_, width);
  });
}

// The reverse of the opening slide; the button's selected state is left alone, so callers other
// than DrawerBtnClick reset it themselves.
void CameraFourView::CloseDrawer() {
  const double width = DrawerTable_->frame().width();
  Animate(kDrawerSlide, [this, width] {
    SetX(*DrawerTable_, -width);
    SetX(*DrawerBtn_, 0);
  });
}

// ---------------------------------------------------------------- tiles

QVTFourPicController* CameraFourView::Tile(int number) const {
  // Tile numbers are 1-based: 0 or anything above kTiles gives null, as does an empty slot.
  return number >= 1 && number <= kTiles ? tiles_[static_cast<size_t>(number - 1)].get() : nullptr;
}

QVTFourPicController* CameraFourView::EnlargedTile() const {
  // Non-null only after the first opening and while the grid is not shown; full_screen_index_ then
  // names the tile.
  return is_first_time_ && !is_four_pic_ ? Tile(full_screen_index_) : nullptr;
}

void CameraFourView::OpenFourPicPlayView(int number, int32_t deviceIndex) {
  if (number >= 1 && number <= kTiles) {
    auto& slot = tiles_[static_cast<size_t>(number - 1)];
    // The occupied slot is emptied first, and FullScreenView_ is cleared when it points at that
    // view, so it never refers to a removed view.
    if (slot) {
      // Released here: it closes its stream before its renderer goes.
      if (FullScreenView_ == slot->view().get()) FullScreenView_ = nullptr;
      slot->view()->RemoveFromSuperview();
      slot.reset();
    }
    auto tile = std::make_shared<QVTFourPicController>(services_);
    tile->setPicIndex(deviceIndex);
    View& v = *tile->view();
    // The tag carries the tile number to DoubleGesture.
    v.SetTag(number);
    AddSingleAndDoubleGesture(v);
    const double W = video_->bounds().width(), H = video_->bounds().height();
    // Even numbers take the right half and numbers above 2 the bottom half: tile 3 in a 568 x 320
    // area sits at (0, 160), 284 x 160.
    const double x = number % 2 == 0 ? W / 2 : 0, y = number > 2 ? H / 2 : 0;
    tile->SetTileFrame({x, y, W / 2, H / 2});
    video_->AddSubview(tile->view());
    slot = std::move(tile);
  }
  // An out-of-range number opens nothing but still lifts the drawer views.
  BringToFront();
}

// Rebuilds tiles 1 to DataArray_.size() from the IDs in order, each replacing what its slot held;
// each device index is looked up again by ID.
void CameraFourView::OpenFourPictureViewAgain() {
  for (size_t k = 0; k < DataArray_.size(); ++k) {
    const int32_t index = services_.device_manager ? services_.device_manager->GetDeviceIndex(DataArray_[k]) : -1;
    OpenFourPicPlayView(static_cast<int>(k) + 1, index);
  }
}

void CameraFourView::AddSingleAndDoubleGesture(View& tile) {
  View* v = &tile;
  auto twice = std::make_shared<TapGestureRecognizer>();
  twice->SetNumberOfTapsRequired(2);
  twice->AddTarget(this, [this, v](GestureRecognizer&) { DoubleGesture(*v); });
  auto once = std::make_shared<TapGestureRecognizer>();
  // The single tap waits for the double tap to fail, so a double tap never also fires the
  // single-tap action.
  once->RequireGestureRecognizerToFail(twice.get());
  once->AddTarget(this, [this, v](GestureRecognizer&) { SingleGesture(*v); });
  tile.AddGestureRecognizer(once);
  tile.AddGestureRecognizer(twice);
  // Swipes in all four directions and pinches go straight to the host; nothing is done with them
  // here.
  for (const int direction : {SwipeDirection::kUp, SwipeDirection::kDown, SwipeDirection::kLeft, SwipeDirection::kRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->SetDirection(direction);
    swipe->AddTarget(this, [this, direction](GestureRecognizer&) { host_.FourViewSwipe(direction); });
    tile.AddGestureRecognizer(swipe);
  }
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  pinch->AddTarget(this, [this](GestureRecognizer& g) { host_.FourViewPinch(static_cast<PinchGestureRecognizer&>(g)); });
  tile.AddGestureRecognizer(pinch);
}

void CameraFourView::SingleGesture(View&) {
  // While a tile is enlarged a tap goes to the host.
  if (!is_four_pic_) {
    host_.FourViewTap();
    return;
  }
  // In the grid a tap toggles the grid's bar: above the top edge it slides to y 0, otherwise back
  // to -kGridBarHeight.
  const double y = DrawerTopView_->frame().y() < 0 ? 0 : -kGridBarHeight;
  Animate(kDrawerSlide, [this, y] { SetY(*DrawerTopView_, y); });
}

void CameraFourView::DoubleGesture(View& tile_view) {
  // A tile on its way to or from the whole screen finishes first.
  if (!is_first_time_ || tile_moving_) return;
  if (!is_four_pic_) {
    // While enlarged, only a double tap on the enlarged tile's own view brings the grid back.
    if (&tile_view == FullScreenView_) RestoreGrid();
    return;
  }
  full_screen_index_ = tile_view.tag();
  QVTFourPicController* tile = Tile(full_screen_index_);
  // A tile that has shown no picture stays as it is.
  if (!tile || !tile->HasRenderer() || !tile->Device()) return;
  // The other tiles hide, so only the growing tile shows over the area.
  for (int n = 1; n <= kTiles; ++n) {
    if (QVTFourPicController* other = Tile(n); other && n != full_screen_index_) other->view()->SetHidden(true);
  }
  host_.FourViewEnlarges(*tile);

  FullScreenView_ = &tile_view;
  // The quarter frame is kept for RestoreGrid to animate back to.
  FourPicFrame_ = tile_view.frame();
  const Rect whole = video_->bounds();
  // tile_moving_ blocks the drawer and further double taps until the completion clears it;
  // is_four_pic_ turns false only then, so EnlargedTile stays null while the tile grows.
  tile_moving_ = true;
  Animate(kTileResize, [tile, whole] { tile->SetTileFrame(whole); }, [this](bool) {
    tile_moving_ = false;
    is_four_pic_ = false;
  });

  // These run at once, while the tile is still growing.
  VerticalLine_->SetHidden(true);
  HorizontalLine_->SetHidden(true);
  DrawerTopView_->SetHidden(true);
  video_->BringSubviewToFront(&tile_view);
  CloseDrawer();
  // CloseDrawer leaves the button's state as it is, so it is reset here to make the next tap an
  // opening.
  DrawerBtn_->SetSelected(false);
  // The bars come back over the enlarged tile, above everything.
  host_.FourViewEnlarged();
}

void CameraFourView::RestoreGrid() {
  QVTFourPicController* tile = EnlargedTile();
  // Does nothing unless a tile is enlarged and none is moving.
  if (!tile || tile_moving_) return;
  // The other tiles show again at once; the enlarged tile, still in front, shrinks over them.
  for (int n = 1; n <= kTiles; ++n) {
    if (QVTFourPicController* other = Tile(n); other && n != full_screen_index_) other->view()->SetHidden(false);
  }
  host_.FourViewShrinks(*tile);
  const Rect back = FourPicFrame_;
  tile_moving_ = true;
  // The lines, the bar and is_four_pic_ come back only in the completion, once the tile has
  // reached its quarter.
  Animate(kTileResize, [tile, back] { tile->SetTileFrame(back); }, [this](bool) {
    tile_moving_ = false;
    host_.FourViewGridShown();
    VerticalLine_->SetHidden(false);
    HorizontalLine_->SetHidden(false);
    DrawerTopView_->SetHidden(false);
    is_four_pic_ = true;
    BringToFront();
  });
}

void CameraFourView::BringToFront() {
  // Each view is lifted in turn, so the table ends on top; null views are skipped.
  for (View* v : std::initializer_list<View*>{DrawerBtn_.get(), DrawerTopView_.get(), DrawerTable_.get()}) {
    if (v) root_->BringSubviewToFront(v);
  }
}

void CameraFourView::BringAllToFront() {
  BringToFront();
  // The grid lines are lifted last, so they end above the drawer views too.
  for (View* v : {VerticalLine_.get(), HorizontalLine_.get()}) {
    if (v) root_->BringSubviewToFront(v);
  }
}

void CameraFourView::EnableDrawer() {
  // Before Build the button does not exist and this does nothing; ReloadDrawer below is guarded
  // the same way.
  if (DrawerBtn_) DrawerBtn_->SetEnabled(true);
}

void CameraFourView::ReloadDrawer() {
  if (DrawerTable_) DrawerTable_->ReloadData();
}

void CameraFourView::TearDown() {
  // Timers are cancelled before any tile is released.
  CancelTimers();
  // Each tile closes its camera's stream and gives its picture slot back.
  for (auto& tile : tiles_) {
    if (!tile) continue;
    tile->SetPictureTap(nullptr);
    tile->view()->RemoveFromSuperview();
    tile.reset();
  }
  // Cleared so it cannot point at a removed tile view.
  FullScreenView_ = nullptr;
  // The table stays on root, so its data source and delegate are cleared to stop it calling back
  // into this object.
  if (DrawerTable_) {
    DrawerTable_->SetDataSource(nullptr);
    DrawerTable_->SetDelegate(nullptr);
  }
}

}  // namespace qvt
