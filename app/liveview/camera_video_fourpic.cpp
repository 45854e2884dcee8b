// The live view's four-view mode: the drawer with the devices online at
// load, the grid of up to four tiles (QVTFourPicController) it fills, and
// the double tap that enlarges a tile and makes the bars act on its camera.
//
// Everything is laid out from the portrait screen with width and height
// exchanged: the views are made before the root view is turned.
#include <algorithm>

#include "app/liveview/qvt_camera_video_controller.h"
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

// The turned screen, L x S.
Size Landscape(const Screen& phone) {
  // Swaps the portrait size so that width is the long side. For example, a 375 x 667 portrait
  // screen gives 667 x 375.
  const Size screen = phone.bounds().size;
  return {screen.height, screen.width};
}

// Moves a view along x only, keeping its y and size. The drawer animations use it to slide the
// table and the button.
void SetX(View& v, double x) {
  Rect r = v.frame();
  r.origin.x = x;
  v.SetFrame(r);
}

// Moves a view along y only, keeping its x and size. It slides the top bars in and out of view.
void SetY(View& v, double y) {
  Rect r = v.frame();
  r.origin.y = y;
  v.SetFrame(r);
}

}  // namespace

// ---------------------------------------------------------------- building

void QVTCameraVideoController::CreateFourPicUI() {
  // L is the long side and S the short side of the turned screen. Every frame below is laid out
  // from these two values.
  const double L = Landscape(*services_.screen).width, S = Landscape(*services_.screen).height;
  View& root = *view();

  // The rows are the devices online now; the set is never taken again.
  FourPicArray_.clear();
  // DataArray_ holds the device IDs shown in the tiles, in tile order: entry k plays in tile k+1.
  // It is cleared with the rows, so a rebuilt UI starts with an empty grid.
  DataArray_.clear();
  // Without a device manager the drawer stays empty.
  if (QVTDeviceManager* manager = services_.device_manager) {
    const uint32_t count = manager->DeviceCount();
    for (uint32_t i = 0; i < count; ++i) {
      // Skips null entries, devices not online at this moment, and the WVR and smart-switch types;
      // every remaining device becomes a drawer row.
      auto d = manager->DeviceAtIndex(static_cast<int32_t>(i));
      if (!d || d->Status() != kStatusOnline) continue;
      if (d->DeviceType() == kDeviceWVR || d->DeviceType() == kDeviceSmartSwitch) continue;
      FourPicArray_.push_back(std::move(d));
    }
  }

  // The grid's top bar, shown from the first drawer opening on.
  DrawerTopView_ = std::make_shared<View>(Rect(0, -kBarHeight, L, kBarHeight));
  // The bar starts one bar height above the top edge, out of sight. SingleGesture and
  // DrawerBtnClick slide it to y 0 and back.
  DrawerTopView_->SetBackgroundColor(ControlBarColor());
  DrawerTopView_->SetTag(kDrawerTopTag);
  DrawerTopView_->SetHidden(true);
  root.AddSubview(DrawerTopView_);
  // The arrow starts at x -30, so part of it lies off the left edge. The arrow and the title
  // button both call BackButtonClick.
  auto arrow = std::make_shared<Button>(Rect(-30, 0, 82, kBarHeight));
  arrow->SetBackgroundImage(ui::Image::Named("add_top_left_esc_over"), ControlStates::kNormal);
  arrow->SetBackgroundImage(ui::Image::Named("add_top_left_esc"), ControlStates::kHighlighted);
  arrow->AddTarget(this, ControlEvent::kTouchUpInside, [this] { BackButtonClick(); });
  DrawerTopView_->AddSubview(arrow);
  const Font font = Font::BoldSystem(kCalloutFontSize);
  const std::string title = Localized("loc_Back");
  // The button is as wide as the localized title in the bold font, plus 10 points.
  auto back = std::make_shared<Button>(Rect(30, 0, TextWidth(title, font) + 10, kBarHeight));
  back->SetTitle(title);
  back->title_label().SetFont(font);
  back->SetTitleColor(Color::White());
  back->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  back->AddTarget(this, ControlEvent::kTouchUpInside, [this] { BackButtonClick(); });
  DrawerTopView_->AddSubview(back);

  // Off until the single view has shown a picture.
  DrawerBtn_ = std::make_shared<Button>(Rect(0, S / 2 - 50, 30, 100));
  // The image reads "left" while the drawer is shut. "right" is set for both selected and
  // selected-highlighted, so pressing the open drawer's button keeps the same arrow.
  DrawerBtn_->SetTag(kDrawerTag);
  DrawerBtn_->SetImage(ui::Image::Named("left"));
  DrawerBtn_->SetImage(ui::Image::Named("right"), ControlStates::kSelected);
  DrawerBtn_->SetImage(ui::Image::Named("right"), ControlStates::kSelected | ControlStates::kHighlighted);
  DrawerBtn_->SetEnabled(false);
  DrawerBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { DrawerBtnClick(); });
  root.AddSubview(DrawerBtn_);

  // The shared cell nibs are registered before the table registers the add-device cell nib under
  // kFourCellIdentifier.
  RegisterSharedCellNibs();
  // The table is a quarter of the width and starts its own width left of x 0, so it is hidden.
  // With L = 667 it is 166.75 wide at x -166.75, sitting below the bar height.
  DrawerTable_ = std::make_shared<TableView>(Rect(-L / 4, kBarHeight, L / 4, S - kBarHeight));
  // An empty footer view leaves no separator lines under the last device row.
  DrawerTable_->SetTableFooterView(std::make_shared<View>());
  DrawerTable_->RegisterNib(Nib::Named(QVTAddDeviceCell::kNibName), kFourCellIdentifier);
  DrawerTable_->SetDataSource(this);
  DrawerTable_->SetDelegate(this);
  root.AddSubview(DrawerTable_);

  // Each line is one point wide and offset by 0.5, so it is centred on the midline that splits the
  // grid into quarters. Touches are turned off so taps pass through to the tiles.
  VerticalLine_ = std::make_shared<View>(Rect(L / 2 - 0.5, 0, 1, S));
  HorizontalLine_ = std::make_shared<View>(Rect(0, S / 2 - 0.5, L, 1));
  for (const auto& line : {VerticalLine_, HorizontalLine_}) {
    line->SetBackgroundColor(Color::Gray());
    line->SetUserInteractionEnabled(false);
    line->SetHidden(true);
    root.AddSubview(line);
  }
}

// ---------------------------------------------------------------- the drawer list

int QVTCameraVideoController::NumberOfRows(TableView&, int) { return static_cast<int>(FourPicArray_.size()); }

// Every drawer row has the same fixed height.
double QVTCameraVideoController::HeightForRow(TableView&, IndexPath) { return kDrawerRowHeight; }

std::shared_ptr<TableViewCell> QVTCameraVideoController::CellForRow(TableView& table, IndexPath path) {
  // If the dequeued cell is not a QVTAddDeviceCell, a plain empty cell is returned and no device
  // data is shown.
  auto cell = std::dynamic_pointer_cast<QVTAddDeviceCell>(table.DequeueReusableCell(kFourCellIdentifier, path));
  if (!cell) return std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, kFourCellIdentifier);
  // at() throws if the row is outside FourPicArray_. The rows come from NumberOfRows, which
  // reports its size.
  const auto& device = FourPicArray_.at(static_cast<size_t>(path.row));
  // The device's last snapshot is shown if it has one; otherwise a placeholder icon is used.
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

// Rows out of range, devices gone offline since load, and cameras already in the grid are ignored.
// Below kTiles the ID is appended and opens tile number equal to the new count, so the third pick
// opens tile 3.
void QVTCameraVideoController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (path.row < 0 || static_cast<size_t>(path.row) >= FourPicArray_.size()) return;
  const auto& device = FourPicArray_[static_cast<size_t>(path.row)];
  if (device->Status() != kStatusOnline) return;
  const int32_t id = device->ID();
  if (std::find(DataArray_.begin(), DataArray_.end(), id) != DataArray_.end()) return;
  // The device index is -1 when there is no device manager.
  const int32_t index = services_.device_manager ? services_.device_manager->GetDeviceIndex(id) : -1;
  if (static_cast<int>(DataArray_.size()) < kTiles) {
    DataArray_.push_back(id);
    OpenFourPicPlayView(static_cast<int>(DataArray_.size()), index);
  } else {
    // The oldest gives way: every camera moves up one tile.
    DataArray_.erase(DataArray_.begin());
    // Example: with tiles [A,B,C,D], picking E leaves [B,C,D,E], and all four tiles are rebuilt
    // from that list.
    DataArray_.push_back(id);
    OpenFourPictureViewAgain();
  }
}

// ---------------------------------------------------------------- the drawer

void QVTCameraVideoController::DrawerBtnClick() {
  // A tile growing or shrinking finishes first, so the grid's state is
  // settled before the drawer acts on it.
  if (tile_moving_) return;
  // Each press flips the selection: deselected closes the drawer, and selected opens it.
  DrawerBtn_->SetSelected(!DrawerBtn_->selected());
  if (!DrawerBtn_->selected()) {
    CloseDrawer();
    return;
  }
  DrawerTopView_->SetHidden(false);
  HideView();
  // is_first_time_ turns true on the first opening and stays true. That branch is where the single
  // view becomes the grid.
  if (!is_first_time_) {
    is_first_time_ = true;
    // The single view is ended only if the camera channel still has a renderer.
    if (session_.sink()->renderer(LiveVideoSink::kCameraChannel)) EndSingleView();
    TopView_->SetHidden(true);
    BottomView_->SetHidden(true);
    VerticalLine_->SetHidden(false);
    HorizontalLine_->SetHidden(false);
    // The tiles carry their own gestures from now on.
    for (const auto& g : video_gestures_) g->SetEnabled(false);
    // The current camera fills tile 1 at index_, and its ID becomes DataArray_'s first entry. The
    // ID is added only when device_ is set.
    OpenFourPicPlayView(1, index_);
    if (device_) DataArray_.push_back(device_->ID());
    is_four_pic_ = true;
    Animate(kDrawerSlide, [this] { SetY(*DrawerTopView_, 0); });
  } else if (!is_four_pic_) {
    RestoreGrid();
  }
  // The drawer's views are raised above the tiles before they slide in.
  BringFourPicToFront();
  // The table width is read before the animation, so the button ends flush with the table's right
  // edge.
  const double width = DrawerTable_->frame().width();
  Animate(kDrawerSlide, [this, width] {
    SetX(*DrawerTable_, 0);
    SetX(*DrawerBtn_, width);
  });
}

// Slides the table back by its own width and returns the button to x 0. It does not change the
// button's selection; DoubleGesture deselects it separately.
void QVTCameraVideoController::CloseDrawer() {
  const double width = DrawerTable_->frame().width();
  Animate(kDrawerSlide, [this, width] {
    SetX(*DrawerTable_, -width);
    SetX(*DrawerBtn_, 0);
  });
}

// The order matters: bars are reset first, which may close audio and stop a recording. Then the
// timers stop, the stream closes, queued pictures and answers are dropped, the parameter request
// count restarts, and the host view is hidden.
void QVTCameraVideoController::EndSingleView() {
  ResetControlBars();
  talk_timer_.Invalidate();
  GetDBVideo_.Invalidate();
  // The camera stops and gives its slots back before the renderer goes, so
  // no picture is handed to a renderer being released.
  if (device_) {
    if (CameraOperations* camera = device_->AsCamera()) camera->CloseStream();
  }
  session_.DropPictures(false);
  session_.DropAnswers();
  camera_param_requests_ = 0;
  host_->SetHidden(true);
}

// Deselects every button in both bars. If monitoring is on, it first closes the camera's audio and
// hides the call button. Any running recording is always stopped at the end.
void QVTCameraVideoController::ResetControlBars() {
  if (TopView_) {
    for (const auto& v : TopView_->subviews()) {
      if (auto* b = dynamic_cast<Button*>(v.get())) b->SetSelected(false);
    }
  }
  if (BottomView_) {
    if (MonitorBtn_ && MonitorBtn_->selected()) {
      if (CameraOperations* camera = device_ ? device_->AsCamera() : nullptr) camera->CloseAudio();
      CallBtn_->SetHidden(true);
    }
    for (const auto& v : BottomView_->subviews()) {
      if (auto* b = dynamic_cast<Button*>(v.get())) b->SetSelected(false);
    }
  }
  StopRunningRecording();
}

// ---------------------------------------------------------------- tiles

QVTFourPicController* QVTCameraVideoController::Tile(int number) const {
  // Tile numbers 1 to kTiles map to slots 0 to kTiles-1; for example, Tile(3) is tiles_[2]. Any
  // other number gives nullptr.
  return number >= 1 && number <= kTiles ? tiles_[static_cast<size_t>(number - 1)].get() : nullptr;
}

// A tile counts as enlarged only after the first drawer opening and while the grid is not shown.
// It is the tile numbered full_screen_index_.
QVTFourPicController* QVTCameraVideoController::EnlargedTile() const {
  return is_first_time_ && !is_four_pic_ ? Tile(full_screen_index_) : nullptr;
}

// Replaces whatever tile holds this slot. Even numbers go right and numbers above 2 go below, so
// with W = 667 and H = 375 tile 4 gets (333.5, 187.5, 333.5, 187.5). An out-of-range number only
// raises the drawer.
void QVTCameraVideoController::OpenFourPicPlayView(int number, int32_t deviceIndex) {
  if (number >= 1 && number <= kTiles) {
    auto& slot = tiles_[static_cast<size_t>(number - 1)];
    if (slot) {
      // Released here: it closes its stream before its renderer goes.
      if (FullScreenView_ == slot->view().get()) FullScreenView_ = nullptr;
      slot->view()->RemoveFromSuperview();
      slot.reset();
    }
    auto tile = std::make_shared<QVTFourPicController>(services_);
    tile->setPicIndex(deviceIndex);
    View& v = *tile->view();
    // The tag is the tile number; DoubleGesture reads it back as full_screen_index_.
    v.SetTag(number);
    AddSingleAndDoubleGesture(v);
    const double W = VideoPlayView_->bounds().width(), H = VideoPlayView_->bounds().height();
    const double x = number % 2 == 0 ? W / 2 : 0, y = number > 2 ? H / 2 : 0;
    tile->SetTileFrame({x, y, W / 2, H / 2});
    VideoPlayView_->AddSubview(tile->view());
    slot = std::move(tile);
  }
  BringFourPicToFront();
}

void QVTCameraVideoController::OpenFourPictureViewAgain() {
  // Rebuilds tiles 1 to DataArray_.size() in list order; slots beyond that count are left as they
  // are. An ID whose device index can't be found opens with index -1.
  for (size_t k = 0; k < DataArray_.size(); ++k) {
    const int32_t index = services_.device_manager ? services_.device_manager->GetDeviceIndex(DataArray_[k]) : -1;
    OpenFourPicPlayView(static_cast<int>(k) + 1, index);
  }
}

// The gestures capture the tile's view as a raw pointer, and that view holds the recognizers. The
// single tap waits for the double tap to fail, so a double tap never also fires a single tap.
void QVTCameraVideoController::AddSingleAndDoubleGesture(View& tile) {
  View* v = &tile;
  auto twice = std::make_shared<TapGestureRecognizer>();
  twice->SetNumberOfTapsRequired(2);
  twice->AddTarget(this, [this, v](GestureRecognizer&) { DoubleGesture(*v); });
  auto once = std::make_shared<TapGestureRecognizer>();
  once->RequireGestureRecognizerToFail(twice.get());
  once->AddTarget(this, [this, v](GestureRecognizer&) { SingleGesture(*v); });
  tile.AddGestureRecognizer(once);
  tile.AddGestureRecognizer(twice);
  // Swipes and pinches go to the controller's own handlers whichever tile they land on.
  for (const int direction : {SwipeDirection::kUp, SwipeDirection::kDown, SwipeDirection::kLeft, SwipeDirection::kRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->SetDirection(direction);
    swipe->AddTarget(this, [this, direction](GestureRecognizer&) { Swipe(direction); });
    tile.AddGestureRecognizer(swipe);
  }
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  pinch->AddTarget(this, [this](GestureRecognizer& g) { Pinch(static_cast<PinchGestureRecognizer&>(g)); });
  tile.AddGestureRecognizer(pinch);
}

// While a tile is enlarged, a tap goes to FullScreenSingleClick. In the grid it toggles the bar:
// it slides to 0 if it is above the top edge, and to -kBarHeight otherwise.
void QVTCameraVideoController::SingleGesture(View&) {
  if (!is_four_pic_) {
    FullScreenSingleClick();
    return;
  }
  const double y = DrawerTopView_->frame().y() < 0 ? 0 : -kBarHeight;
  Animate(kDrawerSlide, [this, y] { SetY(*DrawerTopView_, y); });
}

void QVTCameraVideoController::DoubleGesture(View& tile_view) {
  // A tile on its way to or from the whole screen finishes first.
  if (!is_first_time_ || tile_moving_) return;
  // Once a tile is enlarged, only a double tap on that same tile returns to the grid.
  if (!is_four_pic_) {
    if (&tile_view == FullScreenView_) RestoreGrid();
    return;
  }
  full_screen_index_ = tile_view.tag();
  QVTFourPicController* tile = Tile(full_screen_index_);
  // A tile that has shown no picture stays as it is.
  if (!tile || !tile->HasRenderer() || !tile->Device()) return;
  // device_ becomes the tile's camera, so the bars' actions target it.
  device_ = tile->Device();
  for (int n = 1; n <= kTiles; ++n) {
    if (QVTFourPicController* other = Tile(n); other && n != full_screen_index_) other->view()->SetHidden(true);
  }
  // The bars act on this camera: its parameters, its snapshots and
  // recordings.
  session_.Attach(device_);
  // Answers still pending for the previous camera are dropped. This controller is registered for
  // IPC parameter answers, and the request count restarts before the new request.
  session_.DropAnswers();
  session_.Answers().IpcParam(this);
  camera_param_requests_ = 0;
  AskCameraParams();
  // The stream is reopened in SD, and the quality buttons are set to match: SD selected, HD and
  // Fluent not.
  session_.ReopenStream(StreamMode::kSD, false);
  SDButton_->SetSelected(true);
  HDButton_->SetSelected(false);
  FluentButton_->SetSelected(false);
  // The saver is replaced only when it belongs to another device. The new saver reports stored
  // snapshots to SnapshotStored.
  if (session_.saver()->device() != device_) {
    session_.ReplaceSaver().SetSnapshotStored([this] { SnapshotStored(); });
  }
  // The tile's picture tap gets the saver; RestoreGrid hands it nullptr again.
  tile->SetPictureTap(session_.saver());

  FullScreenView_ = &tile_view;
  // The grid frame is kept so RestoreGrid can animate the tile back to it.
  FourPicFrame_ = tile_view.frame();
  const Rect whole = VideoPlayView_->bounds();
  // While tile_moving_ is set, the drawer button and further double taps wait. is_four_pic_ turns
  // false only when the animation completes.
  tile_moving_ = true;
  Animate(kTileResize, [tile, whole] { tile->SetTileFrame(whole); }, [this](bool) {
    tile_moving_ = false;
    is_four_pic_ = false;
  });

  TopView_->SetHidden(false);
  BottomView_->SetHidden(false);
  // The bars go to the top and bottom edges of the play view.
  SetY(*TopView_, 0);
  SetY(*BottomView_, whole.height() - kBarHeight);
  VerticalLine_->SetHidden(true);
  HorizontalLine_->SetHidden(true);
  DrawerTopView_->SetHidden(true);
  VideoPlayView_->BringSubviewToFront(&tile_view);
  // The drawer is closed and its button deselected, so the next press opens it again.
  CloseDrawer();
  DrawerBtn_->SetSelected(false);
  BringControlsToFront();
}

void QVTCameraVideoController::RestoreGrid() {
  // Does nothing unless a tile is enlarged and not moving. The stream drops back to Fluent, and
  // the bars and lines swap only once the tile is back in its frame.
  QVTFourPicController* tile = EnlargedTile();
  if (!tile || tile_moving_) return;
  for (int n = 1; n <= kTiles; ++n) {
    if (QVTFourPicController* other = Tile(n); other && n != full_screen_index_) other->view()->SetHidden(false);
  }
  HideView();
  ResetControlBars();
  tile->SetPictureTap(nullptr);
  session_.DropAnswers();
  camera_param_requests_ = 0;
  session_.ReopenStream(StreamMode::kFluent, false);
  const Rect back = FourPicFrame_;
  tile_moving_ = true;
  Animate(kTileResize, [tile, back] { tile->SetTileFrame(back); }, [this](bool) {
    tile_moving_ = false;
    TopView_->SetHidden(true);
    BottomView_->SetHidden(true);
    VerticalLine_->SetHidden(false);
    HorizontalLine_->SetHidden(false);
    DrawerTopView_->SetHidden(false);
    is_four_pic_ = true;
    BringFourPicToFront();
  });
}

void QVTCameraVideoController::BringFourPicToFront() {
  // Raises the drawer button, then the bar, then the table, so the table ends on top.
  View& root = *view();
  for (View* v : std::initializer_list<View*>{DrawerBtn_.get(), DrawerTopView_.get(), DrawerTable_.get()}) {
    if (v) root.BringSubviewToFront(v);
  }
}

// The bars and panels over the picture, in the order the first picture
// puts them (the four-view parts last but the record clock).
void QVTCameraVideoController::BringControlsToFront() {
  // Each view that exists is raised in list order, so each entry ends above the earlier ones and
  // Recording_ is topmost.
  View& root = *view();
  for (const auto& v : std::initializer_list<std::shared_ptr<View>>{
           TopView_, BottomView_, CallBtn_, ContrastBgImage_, BrightnessBgImage_, DefaultBgImage_,
           InfraredBgView_, WatchModeBgView_, PresetBgImage_, UpDirection_, DownDirection_,
           LeftDirection_, RightDirection_, AlarmNotice_, AlarmIPCView_, DrawerBtn_, DrawerTopView_,
           DrawerTable_, VerticalLine_, HorizontalLine_, RecordLabel_, Talkback_, SnapshotButton_,
           Recording_}) {
    if (v) root.BringSubviewToFront(v.get());
  }
  // The battery camera's watch-mode panel opens over its talk button.
  if (IsBatteryCamera() && WatchModeBgView_) root.BringSubviewToFront(WatchModeBgView_.get());
}

}  // namespace qvt
