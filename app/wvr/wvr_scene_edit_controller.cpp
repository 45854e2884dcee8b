/*
 * Adds or edits one scene of a WVR channel while showing that channel's live pictures.
 * Construction makes a RendererLink whose renderer maker is CreateRenderer, and a Pictures
 * delegate that keeps only the edited channel's pictures. ViewDidLoad builds the 16:9 play area
 * and the form under it, then takes the device's picture slot and opens the stream. When the link
 * asks for a renderer, CreateRenderer fits the video into the area and reveals it with the four
 * PTZ arrows. The form edits r_, the request copied from the list; the accessory field only opens
 * the device picker, and Done sends the record, tells the list and dismisses.
 */
#include "app/wvr/wvr_scene_edit_controller.h"

#include <cmath>

#include "app/kit/my_gl_view_controller.h"
#include "app/shell/mytoast.h"
#include "app/shell/theme.h"
#include "app/wvr/qvt_wvr_video_controller.h"
#include "device/device_manager.h"
#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/window.h"

namespace qvt {

using namespace qvt::ui;

// The editor's picture delegate, on the decoder threads: only its channel's
// pictures reach the renderer.
class QVTSceneEditController::Pictures final : public QVTWVRImageDelegate {
 public:
  Pictures(QVTSceneEditController& owner, int32_t channel) : owner_(owner), channel_(channel) {}
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height, int32_t channel) override {
    // Called on the decoder threads: pictures of any other channel are dropped before anything is
    // stored.
    if (channel != channel_) return;
    // The size is kept in atomics so the main thread can read it while decoding goes on.
    owner_.cam_width_.store(width);
    owner_.cam_height_.store(height);
    // Without a link (no main loop) nothing is delivered; taken_ counts only the pictures the link
    // accepted.
    if (owner_.link_ && owner_.link_->Deliver(yuv, len, width, height)) owner_.taken_.fetch_add(1);
  }

 private:
  QVTSceneEditController& owner_;
  const int32_t channel_;
};

QVTSceneEditController::QVTSceneEditController(const AppServices& services, const SceneEditRequest& request)
    : services_(services), r_(request) {
  if (services_.main_loop) {
    // The link exists only with a main loop; its maker captures this, which is why the destructor
    // tears the link down.
    link_ = std::make_unique<RendererLink>(
        *services_.main_loop, [this](std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
          return CreateRenderer(std::move(picture), width, height);
        });
  }
  // The channel is fixed here from the request, so later edits of r_ never change which pictures
  // pass.
  pictures_ = std::make_unique<Pictures>(*this, r_.EditChannel);
}

QVTSceneEditController::~QVTSceneEditController() {
  if (view_if_loaded()) view_if_loaded()->EndEditing(true);
  // The picture slot goes back (only while it is still ours) before the
  // renderer goes, so no picture is being delivered meanwhile.
  image_delegates_.reset();
  // The host lets go of the GL view before the link is torn down.
  if (host_) host_->SetGLView(nullptr);
  if (link_) link_->TearDown();
}

ui::Button* QVTSceneEditController::Arrow(int tag) const {
  // Tags 1 to 4, as BuildPlayArea sets them, map to arrows_[0] to arrows_[3]; any other tag gives
  // null.
  return tag >= kUpTag && tag <= kRightTag ? arrows_[static_cast<size_t>(tag - 1)].get() : nullptr;
}

ui::ImageView* QVTSceneEditController::ScenePictureAt(int i) const {
  return i >= 0 && i < static_cast<int>(scene_pictures_.size()) ? scene_pictures_[static_cast<size_t>(i)].get()
                                                                 : nullptr;
}

void QVTSceneEditController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  std::shared_ptr<NavigationItem> item = ShowBar("loc_Add", kWideBarTitle);
  if (auto* title = dynamic_cast<Label*>(item->title_view().get())) {
    title->SetText(Localized("loc_Add") + " " + Localized("loc_ProtectionRegion"));
    title->SetAdjustsFontSizeToFitWidth(true);
  }
  auto done_button = MakeBarTextButton("loc_Done");
  done_button->SetOutletName("DoneButton");
  done_button->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnDoneClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(done_button));

  const double width = root.bounds().width();
  BuildPlayArea(width);
  // The form starts at the play area's bottom edge.
  BuildForm(width, PlayView_->frame().MaxY());

  // The picture slot, then stream 1 of the channel.
  device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(r_.EditIndex) : nullptr;
  if (device_ && services_.main_loop) {
    image_delegates_ = std::make_unique<ScreenDelegates>(*services_.main_loop, device_);
    image_delegates_->Direct<QVTWVRImageDelegate>(pictures_.get());
    // The picture delegate is set before the slot is taken, so pictures have a target from the
    // first one.
    image_delegates_->Take();
    device_->OpenStream(r_.EditChannel, kStreamId);
  }
}

void QVTSceneEditController::BuildPlayArea(double width) {
  View& root = *view();
  // The area is 16:9 under the bar: width 375 gives a height of 210.9375.
  PlayView_ = std::make_shared<View>(Rect(0, kBarHeight, width, width * 9 / 16));
  PlayView_->SetBackgroundColor(Color::Black());
  PlayView_->SetClipsToBounds(true);
  PlayView_->SetOutletName("PlayView");
  root.AddSubview(PlayView_);
  const Rect area = PlayView_->bounds();
  host_ = std::make_shared<GLHostView>(area);
  // The host stays hidden until CreateRenderer has a renderer for it.
  host_->SetHidden(true);
  PlayView_->AddSubview(host_);
  Activity_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(0, 0, 40, 40));
  Activity_->SetCenter(area.Center());
  PlayView_->AddSubview(Activity_);
  Activity_->StartAnimating();

  struct ArrowPlace {
    const char* image;
    double x, y;
  };
  constexpr ArrowPlace kPlaces[] = {
      {"control_up", 0.5, 0.1}, {"control_down", 0.5, 0.9}, {"control_left", 0.1, 0.5}, {"control_right", 0.9, 0.5}};
  for (int i = 0; i < 4; ++i) {
    auto b = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, kArrowSize, kArrowSize));
    b->SetImage(ui::Image::Named(kPlaces[i].image));
    // Each arrow is placed by fractions of the area: on 375 by 210.9375 the up arrow is centred at
    // (187.5, 21.1).
    b->SetCenter(Point{area.width() * kPlaces[i].x, area.height() * kPlaces[i].y});
    // Tags run 1 to 4 in the order up, down, left, right; Arrow and ArrowTapped both index with
    // tag - 1.
    b->SetTag(i + 1);
    b->SetHidden(true);
    b->SetOutletName(kPlaces[i].image);
    b->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& c) { ArrowTapped(c.tag()); });
    PlayView_->AddSubview(b);
    arrows_[static_cast<size_t>(i)] = std::move(b);
  }
}

void QVTSceneEditController::BuildForm(double width, double top) {
  View& root = *view();
  ScrollView_ = std::make_shared<ScrollView>(Rect(0, top, width, root.bounds().height() - top));
  ScrollView_->SetOutletName("EditScroll");
  ScrollView_->SetClipsToBounds(true);
  root.AddSubview(ScrollView_);
  // A tap beside the field being edited ends the editing; the tap still
  // reaches what it landed on.
  auto tap = std::make_shared<TapGestureRecognizer>();
  // The tap does not cancel touches, so a tap on a field or picture still reaches it.
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    View* root = view_if_loaded();
    if (g.state() != kGestureRecognized || !root) return;
    Window* window = root->window();
    auto* editing = window ? dynamic_cast<View*>(window->first_responder()) : nullptr;
    // Only a first responder inside this page is ended, and only when the tap falls outside it
    // (checked next).
    if (!editing || !editing->IsDescendantOf(root)) return;
    const Point point = g.LocationInView(root);
    if (editing->PointInside(editing->ConvertPointFrom(point, root))) return;
    root->EndEditing(true);
  });
  ScrollView_->AddGestureRecognizer(tap);

  const double x = width * 0.1, w = width * 0.8;
  name_ = std::make_shared<TextField>(Rect(x, 30, w, 30));
  name_->SetBorderStyle(TextBorderStyle::kRoundedRect);
  name_->SetPlaceholder(Localized("loc_PleaseInputSceneName"));
  name_->SetTag(kNameTag);
  name_->SetDelegate(this);
  name_->SetOutletName("NameField");
  if (r_.isEdit) name_->SetText(r_.SName);
  // Every keystroke copies the name into r_, so Done and ShouldReturn see the current text.
  name_->AddTarget(this, ControlEvent::kEditingChanged, [this] { r_.SName = name_->text(); });
  ScrollView_->AddSubview(name_);

  device_field_ = std::make_shared<TextField>(Rect(x, 90, w, 30));
  device_field_->SetBorderStyle(TextBorderStyle::kRoundedRect);
  device_field_->SetPlaceholder(Localized("loc_PleaseSelectAlarmDevice"));
  device_field_->SetTag(kDeviceTag);
  device_field_->SetDelegate(this);
  device_field_->SetOutletName("DeviceField");
  if (r_.isBoundDevice) device_field_->SetText(r_.BoundDeviceName);
  ScrollView_->AddSubview(device_field_);
  auto icon = std::make_shared<ImageView>(Rect(x + w - 30, 90 + 6, 25, 18));
  icon->SetImageNamed("wvr_selected_device_icon");
  icon->SetTag(kDeviceIconTag);
  icon->SetUserInteractionEnabled(true);
  auto icon_tap = std::make_shared<TapGestureRecognizer>();
  icon_tap->AddTarget(this, [this](GestureRecognizer& g) {
    // The icon, like the field itself, opens the accessory picker.
    if (g.state() == kGestureRecognized) OpenPicker();
  });
  icon->AddGestureRecognizer(icon_tap);
  ScrollView_->AddSubview(icon);

  auto label = std::make_shared<Label>(Rect(x, 150, w, 20), Localized("loc_PleaseSelectScenePic"));
  label->SetFont(Font::System(kSubheadFontSize));
  label->SetTextColor(Color::DarkGray());
  ScrollView_->AddSubview(label);

  // The picture grid: c columns of 120 points in 80 % of the width.
  const int c = std::max(1, static_cast<int>(w / kPictureCell));
  const int rows = (8 + c - 1) / c;
  SceneArea_ = std::make_shared<View>(Rect(x, 180, w, kPictureCell * rows + 20));
  SceneArea_->SetBorderWidth(1);
  SceneArea_->SetBorderColor(Color::Black());
  SceneArea_->SetOutletName("SceneArea");
  ScrollView_->AddSubview(SceneArea_);
  // g is the equal gap left and right of each picture and between them, so the c pictures fill w.
  const double g = (w - kPictureSize * c) / (c + 1);
  for (int i = 0; i < 8; ++i) {
    auto p = std::make_shared<ImageView>(
        Rect(g + (g + kPictureSize) * (i % c), kPictureCell * (i / c) + 20, kPictureSize, kPictureSize));
    p->SetImageNamed(SceneTypePictureTable[static_cast<size_t>(i)]);
    p->SetTag(i);
    p->SetUserInteractionEnabled(true);
    p->SetBorderColor(Color::Red());
    // A picture starts bordered only when an existing scene is edited and its type matches.
    p->SetBorderWidth(r_.isEdit && r_.SelectScene == i ? kSelectedBorder : 0);
    auto t = std::make_shared<TapGestureRecognizer>();
    t->AddTarget(this, [this, i](GestureRecognizer& g) {
      if (g.state() == kGestureRecognized) PictureTapped(i);
    });
    p->AddGestureRecognizer(t);
    SceneArea_->AddSubview(p);
    scene_pictures_[static_cast<size_t>(i)] = std::move(p);
  }
  // The area starts at y 180, so the extra 250 leaves 70 points of scroll below it.
  ScrollView_->SetContentSize(Size{width, SceneArea_->frame().height() + 250});
}

void QVTSceneEditController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  Application::Shared().SetStatusBarHidden(false);
}

std::unique_ptr<gl::GLViewController> QVTSceneEditController::CreateRenderer(std::shared_ptr<YUVPictureSlot> picture,
                                                                             int width, int height) {
  // With no main loop or no play area the link gets no renderer.
  if (!services_.main_loop || !PlayView_) return nullptr;
  auto renderer = std::make_unique<MyGLViewController>(*services_.main_loop, std::move(picture), *services_.bundle);
  // The host is fitted into the play area by the picture's width and height, using the live view's
  // rule.
  host_->SetFrame(QVTWVRVideoController::FitInTile(PlayView_->bounds(), width, height));
  gl::GLView& gl_view = renderer->view();
  gl_view.SetFrame({0, 0, host_->bounds().width(), host_->bounds().height()});
  gl_view.SetContentScaleFactor(services_.screen->scale());
  host_->SetGLView(&gl_view);
  host_->SetHidden(false);
  Activity_->StopAnimating();
  Activity_->SetHidden(true);
  // The arrows are raised above the host, which was added before them, and shown only now that
  // video is playing.
  is_playing_ = true;
  for (const auto& a : arrows_) {
    PlayView_->BringSubviewToFront(a.get());
    a->SetHidden(false);
  }
  return renderer;
}

void QVTSceneEditController::ArrowTapped(int tag) {
  if (tag < kUpTag || tag > kRightTag || !device_) return;
  // The tag was checked to be 1 to 4, so tag - 1 indexes the command table.
  device_->PtzControl(r_.EditChannel, kArrowCommands[static_cast<size_t>(tag - 1)]);
}

void QVTSceneEditController::PictureTapped(int i) {
  if (i < 0 || i >= static_cast<int>(scene_pictures_.size())) return;
  for (size_t k = 0; k < scene_pictures_.size(); ++k) {
    // Exactly one picture carries the border: the tapped one.
    scene_pictures_[k]->SetBorderWidth(static_cast<int>(k) == i ? kSelectedBorder : 0);
  }
  r_.SelectScene = i;
}

void QVTSceneEditController::OpenPicker() {
  // Editing ends before the picker covers the page.
  if (View* v = view_if_loaded()) v->EndEditing(true);
  auto picker = std::make_shared<QVTSelectDeviceController>(services_, r_.EditIndex);
  picker->setDelegate(this);
  PresentViewController(std::move(picker), true);
}

bool QVTSceneEditController::ShouldBeginEditing(TextField& field) {
  if (&field != device_field_.get()) return true;
  // The accessory field never takes the keyboard: it opens the picker.
  OpenPicker();
  return false;
}

bool QVTSceneEditController::ShouldReturn(TextField& field) {
  if (&field == name_.get()) {
    // Return commits the name and closes the keyboard; other fields just return true.
    r_.SName = field.text();
    if (View* v = view_if_loaded()) v->EndEditing(true);
  }
  return true;
}

void QVTSceneEditController::ReturnDeviceName(const std::string& name, int32_t zone, int32_t sit) {
  // A picked accessory marks the request bound and replaces its zone and sit.
  r_.isBoundDevice = true;
  r_.BoundDeviceName = name;
  r_.ZONE = zone;
  r_.SIT = sit;
  if (device_field_) device_field_->SetText(name);
}

void QVTSceneEditController::btnDoneClick() {
  if (View* v = view_if_loaded()) v->EndEditing(true);
  // The field's text is taken once more in case editing ended without a change event.
  if (name_) r_.SName = name_->text();
  // An empty name stops the save with a message; nothing is sent and the page stays.
  if (r_.SName.empty()) {
    mytoast::showWithText(Localized("loc_SceneName") + Localized("loc_CanNotBeEmpty"));
    return;
  }
  // Without a device nothing is sent, yet the list is still told and the page dismissed.
  if (device_) {
    const NasChannelSceneParam record =
        SceneSaveRecord(r_.Unused, r_.EditChannel, r_.isBoundDevice, r_.ZONE, r_.SIT, r_.SName, r_.SelectScene);
    // A record the client refuses is no save: the editor stays as it is.
    if (!device_->SetParam(&record, kNasSetChannelScene, static_cast<int32_t>(sizeof(record)))) {
      mytoast::showWithText(Localized("loc_SettingFailed"));
      return;
    }
  }
  SceneEditDelegate* to = delegate_;
  // The delegate is cleared before it is called, so the list reads again at most once per editor.
  delegate_ = nullptr;
  if (to) to->UpdateSceneBoundStatus();
  Dismiss();
}

void QVTSceneEditController::LeaveScreen() {
  // Leaving without Done clears the delegate, so the list is not read again.
  delegate_ = nullptr;
  Dismiss();
}

void QVTSceneEditController::Dismiss() {
  if (ViewController* presenter = presenting_view_controller()) presenter->DismissViewController(true);
}

}  // namespace qvt
