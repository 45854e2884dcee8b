/*
 * Builds and drives the scene grid of one WVR channel. SendFirstRequests asks for the accessory
 * list and then for the channel's scenes. Answered keeps the accessory list in codes_; when a
 * scene list of the exact record size arrives, it replaces every tile, so each tile names its
 * accessory from codes_ as held at that moment. A tap goes to TileTapped, which presents an editor
 * built by RequestForTile. A long press goes to TileLongPressed, which remembers the scene's zone,
 * sit and type for the delete that the menu and the confirm alert may lead to. A save or a delete
 * ends in ReadAgain, which clears the grid and asks again.
 */
#include "app/wvr/wvr_scene_controller.h"

#include <cmath>
#include <cstring>

#include "app/shell/theme.h"
#include "app/wvr/wvr_scene_edit_controller.h"
#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

// SceneIndex becomes the page's index(), which RequestForTile hands the editor as EditIndex;
// channel_ is the payload of the scene request and of every delete record.
QVTWVRSceneController::QVTWVRSceneController(const AppServices& services, int32_t SceneIndex, int32_t VideoChannel)
    : QVTSettingsPage(services, SceneIndex, Options::Titled("loc_ProtectionRegion").ReadOnly()),
      channel_(VideoChannel) {}

QVTWVRSceneController::~QVTWVRSceneController() {
  // The menu's view was added to the root view rather than kept under popup_, so it is taken off
  // there if the page goes while the menu is still shown.
  if (popup_) popup_->view()->RemoveFromSuperview();
}

void QVTWVRSceneController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  View& root = *view();
  const Rect b = root.bounds();
  scroll_ = std::make_shared<ScrollView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight));
  scroll_->SetBackgroundColor(Color::White());
  scroll_->SetOutletName("ScrollView");
  root.AddSubview(scroll_);
  // The spinner stays over the tiles.
  if (spinner()) root.BringSubviewToFront(spinner());
}

void QVTWVRSceneController::ViewWillAppear(bool animated) {
  QVTSettingsPage::ViewWillAppear(animated);
  Application::Shared().SetStatusBarHidden(false);
}

void QVTWVRSceneController::SendFirstRequests() {
  // The accessory list is asked for first so that codes_ can be filled before the scene answer
  // builds tiles that name accessories.
  Ask(kNasGetAlarmPnpCam);
  const int32_t channel = channel_;
  // channel_ is copied to a local int32 whose address and size make up the request's payload.
  AskWith(kNasGetChannelScene, &channel, sizeof(channel));
}

void QVTWVRSceneController::Answered(const DeviceAnswer& answer) {
  // Empty answers are dropped, and each branch also needs the exact record size, so a short or
  // long answer of either code leaves the grid and codes_ untouched.
  if (answer.record.empty()) return;
  if (answer.code == kNasGetAlarmPnpCam && answer.record.size() == sizeof(codes_)) {
    // Kept for the next build of the tiles.
    std::memcpy(&codes_, answer.record.data(), sizeof(codes_));
  } else if (answer.code == kNasGetChannelScene && answer.record.size() == sizeof(tagSTRU_WVR_CHANNEL_SCENE_LIST)) {
    tagSTRU_WVR_CHANNEL_SCENE_LIST list{};
    std::memcpy(&list, answer.record.data(), sizeof(list));
    // The old tiles go first, so a repeated scene answer replaces the grid instead of stacking a
    // second one over it.
    RemoveTiles();
    scenes_ = ScenesOf(list);
    // The flag is set before the build so that HasAddTile can decide whether the add tile goes in.
    scenes_built_ = true;
    CreateAddSceneUI();
  }
}

int QVTWVRSceneController::TilesPerRow() const {
  const double width = view_if_loaded() ? view_if_loaded()->bounds().width() : 0;
  // A width of 375 gives 3 tiles a row; a width under 100, or no loaded view (width 0), gives 0,
  // which is raised to 1.
  const int n = static_cast<int>(width / kTileWidth);
  return n < 1 ? 1 : n;
}

void QVTWVRSceneController::CreateAddSceneUI() {
  // The spinner stops even when there is no scroll view to build into.
  StopSpinner();
  if (!scroll_) return;
  const int n = TilesPerRow();
  const double width = view()->bounds().width();
  // m is half the spare width per tile, laid on both sides of every tile: width 375 with n 3 gives
  // m 12.5 and tiles at x 12.5, 137.5 and 262.5.
  const double m = (width - kTileWidth * n) / (2.0 * n);
  const int count = static_cast<int>(scenes_.size());
  // The add tile, when present, is last and has index count.
  const int tiles = HasAddTile() ? count + 1 : count;
  for (int i = 0; i < tiles; ++i) {
    const bool add = i == count;
    auto tile = std::make_shared<View>(
        Rect(m + (2 * m + kTileWidth) * (i % n), kRowPitch * (i / n) + kTileTop, kTileWidth, kTileHeight));
    tile->SetOutletName(add ? "AddTile" : "SceneTile");

    auto picture = std::make_shared<ImageView>(Rect(0, 0, kTileWidth, kTileWidth));
    // A null picture name leaves the tile's picture without an image.
    if (const char* name = add ? kAddScenePicture : ScenePicture(scenes_[i].Scenetype)) {
      picture->SetImageNamed(name);
    }
    picture->SetCornerRadius(kCornerRadius);
    picture->SetClipsToBounds(true);
    // The tag equals the tile index, the same index TilePicture takes and the gestures pass on.
    picture->SetTag(i);
    picture->SetUserInteractionEnabled(true);
    picture->SetOutletName("ScenePicture");
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->AddTarget(this, [this, i](GestureRecognizer& g) {
      // The tap acts only once recognized.
      if (g.state() == kGestureRecognized) TileTapped(i);
    });
    picture->AddGestureRecognizer(tap);
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->AddTarget(this, [this, i](GestureRecognizer& g) {
      // Only the begin of a long press acts, so holding the finger down opens one menu.
      if (g.state() == GestureState::kBegan) TileLongPressed(i);
    });
    picture->AddGestureRecognizer(press);
    tile->AddSubview(picture);

    auto name = std::make_shared<Label>(Rect(0, kTileWidth, kTileWidth, 20),
                                        add ? Localized("loc_Add") : scenes_[i].Name);
    name->SetFont(Font::BoldSystem(kCalloutFontSize));
    name->SetTextAlignment(TextAlignment::kCenter);
    name->SetTextColor(Color::Black());
    name->SetOutletName("SceneName");
    tile->AddSubview(name);

    std::string line;
    if (!add) {
      const QVTWVRSceneModel& s = scenes_[i];
      // Only Bound equal to 1 shows the accessory name; any other value shows the unbound text.
      line = s.Bound != 1 ? Localized("loc_UnboundEquipment")
                          : BoundAccessoryName(codes_, s.AlertorType, s.AlertorSit);
    }
    auto bound = std::make_shared<Label>(Rect(0, kTileWidth + 20, kTileWidth, 20), line);
    bound->SetFont(Font::System(kSmallFontSize));
    bound->SetTextAlignment(TextAlignment::kCenter);
    bound->SetTextColor(Color::LightGray());
    bound->SetOutletName("SceneDevice");
    tile->AddSubview(bound);

    scroll_->AddSubview(tile);
    // pictures_ keeps raw pointers in the same order as tiles_; RemoveTiles clears both together.
    pictures_.push_back(picture.get());
    tiles_.push_back(std::move(tile));
  }
  // With the add tile, count / n + 1 rows hold count + 1 tiles (count 6, n 3 gives 3 rows, 480
  // points); otherwise the height covers kNasMaxScenes tiles.
  const int rows = HasAddTile() ? count / n + 1 : (kNasMaxScenes + n - 1) / n;
  scroll_->SetContentSize(Size{width, kRowPitch * rows});
}

void QVTWVRSceneController::RemoveTiles() {
  for (const auto& t : tiles_) t->RemoveFromSuperview();
  tiles_.clear();
  pictures_.clear();
}

View* QVTWVRSceneController::TilePicture(int i) const {
  return i >= 0 && i < static_cast<int>(pictures_.size()) ? pictures_[static_cast<size_t>(i)] : nullptr;
}

SceneEditRequest QVTWVRSceneController::RequestForTile(int i) const {
  SceneEditRequest r;
  r.EditIndex = index();
  r.EditChannel = channel_;
  const int count = static_cast<int>(scenes_.size());
  if (i < 0 || i >= count) {
    // An index outside the scenes (the add tile) asks for a new scene in the lowest free slot,
    // with isEdit left false.
    r.Unused = LowestFreeScene(scenes_);
    return r;
  }
  const QVTWVRSceneModel& s = scenes_[static_cast<size_t>(i)];
  r.Unused = s.Index;
  r.SName = s.Name;
  r.ZONE = s.AlertorType;
  r.SIT = s.AlertorSit;
  r.SelectScene = s.Scenetype;
  // The request counts any nonzero Bound as bound, while the tile text needs Bound equal to 1.
  r.isBoundDevice = s.Bound != 0;
  r.BoundDeviceName = BoundAccessoryName(codes_, s.AlertorType, s.AlertorSit);
  r.isEdit = true;
  return r;
}

void QVTWVRSceneController::TileTapped(int i) {
  if (i < 0 || i >= TileCount()) return;
  // The add tile's index is refused once the channel is full or the scenes are being read again.
  if (i == static_cast<int>(scenes_.size()) && !HasAddTile()) return;
  std::shared_ptr<ViewController> editor;
  if (editor_maker_) {
    // The maker gets the request and this page as the editor's delegate; a null editor is not
    // presented.
    editor = editor_maker_(RequestForTile(i), this);
  } else {
    auto made = std::make_shared<QVTSceneEditController>(services(), RequestForTile(i));
    made->setDelegate(this);
    editor = std::move(made);
  }
  if (editor) PresentViewController(std::move(editor), true);
}

void QVTWVRSceneController::TileLongPressed(int i) {
  // One menu at a time, and only over a scene: the add tile and indexes past the scenes do
  // nothing.
  if (popup_ || i < 0 || i >= static_cast<int>(scenes_.size())) return;
  const QVTWVRSceneModel& s = scenes_[static_cast<size_t>(i)];
  // The alert later carries only the slot, so the delete record takes zone, sit and type from
  // these.
  Zone_ = s.AlertorType;
  Sit_ = s.AlertorSit;
  SType_ = s.Scenetype;
  auto popup = std::make_shared<QVTPopupViewController>();
  // The scene's slot becomes the menu's tag and returns as the code of EditAccessoriesWith.
  popup->setPopTag(s.Index);
  popup->setPopRow(2);
  popup->setPopTitle(s.Name);
  popup->setDelegate(this);
  View& root = *view();
  popup->view()->SetFrame(root.bounds());
  root.AddSubview(popup->view());
  popup_ = std::move(popup);
}

void QVTWVRSceneController::RemovePopupView() {
  if (!popup_) return;
  // The menu goes after this call returns: it may be the caller.
  std::shared_ptr<QVTPopupViewController> menu = std::move(popup_);
  menu->view()->RemoveFromSuperview();
  // The empty job holds the last reference until a later turn of the main loop; with no main loop
  // the menu goes when this call returns.
  if (services().main_loop) services().main_loop->RunAsync([menu] {}, &jobs_);
}

void QVTWVRSceneController::EditAccessoriesWith(int32_t code) {
  RemovePopupView();
  // The code must be a valid slot, 0 to kNasMaxScenes - 1.
  if (code < 0 || code >= kNasMaxScenes) return;
  auto alert = std::make_shared<AlertView>("", Localized("loc_ConfirmDelete"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  // The slot travels on the alert's tag to ClickedButtonAtIndex.
  alert->SetTag(code);
  alert->Show();
}

void QVTWVRSceneController::ClickedButtonAtIndex(AlertView& alert, int index) {
  // Only button 1, the confirm button, deletes; cancel and any other index do nothing.
  if (index != 1) return;
  // Refused: the scene is still there, and so is its tile.
  if (!SendOrSay(kNasSetChannelScene, SceneDeleteRecord(codes_, alert.tag(), channel_, Zone_, Sit_, SType_))) return;
  ReadAgain();
}

void QVTWVRSceneController::UpdateSceneBoundStatus() { ReadAgain(); }

void QVTWVRSceneController::ReadAgain() {
  RemoveTiles();
  StartSpinner();
  scenes_.clear();
  // With scenes_built_ false, HasAddTile is false until the new scene answer arrives.
  scenes_built_ = false;
  SendFirstRequests();
}

void QVTWVRSceneController::LeaveScreen() {
  RemovePopupView();
  // The live view takes the parameter slot back in ReopenVideo; ours goes
  // back only while we still hold it.
  WVRSceneDelegate* opener = delegate_;
  // The delegate is cleared before it is called, so ReopenVideo runs at most once even if
  // LeaveScreen is reached again.
  delegate_ = nullptr;
  // The live view runs without the status bar.
  Application::Shared().SetStatusBarHidden(true);
  if (opener) opener->ReopenVideo();
  if (ViewController* presenter = presenting_view_controller()) presenter->DismissViewController(true);
}

}  // namespace qvt
