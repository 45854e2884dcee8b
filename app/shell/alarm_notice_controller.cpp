/*
 * Builds and drives the alarm banner. ViewDidLoad registers the background and alarm-event
 * observers and looks up the device by the id set beforehand. For a WVR it then takes the
 * parameter slot and asks for the two lists, and CreateAlarmUI lays out the views. After that,
 * alarmEvents refreshes the picture and the two WVR callbacks store their lists and rebuild the
 * alarm text. The pan handler either opens the live view or springs the knob back, and the dismiss
 * button hands control to the delegate. The destructor undoes the observers, the slot and the
 * prompt's animation.
 */
#include "app/shell/alarm_notice_controller.h"

#include <chrono>

#include "app/shell/alarm_type_text.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/device_operations.h"
#include "device/msg.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"

namespace qvt {

using ui::Button;
using ui::Color;
using ui::ContentMode;
namespace ControlEvent = ui::ControlEvent;
namespace ControlStates = ui::ControlStates;
using ui::Font;
using ui::GestureRecognizer;
using ui::GestureState;
using ui::ImageView;
using ui::Label;
using ui::PanGestureRecognizer;
using ui::Point;
using ui::Rect;
using ui::Size;
using ui::TextAlignment;
using ui::View;
using ui::Localized;

namespace {

constexpr double kPhonePictureScale = 0.7;

}  // namespace

QVTAlarmNoticeController::QVTAlarmNoticeController(AppServices services) : services_(std::move(services)) {}

QVTAlarmNoticeController::~QVTAlarmNoticeController() {
  // The slot goes back (when still this banner's) and the answers still
  // queued for the main loop are dropped; no notification starts after this.
  delegates_.reset();
  // Both observers capture this, so they are removed before the banner is freed.
  Notifications().RemoveObserver(this);
  if (prompt_) prompt_->stopAnimating();
}

QVTDeviceManager& QVTAlarmNoticeController::DeviceManager() const {
  return services_.device_manager ? *services_.device_manager : QVTDeviceManager::sharedDeviceManager();
}

NotificationCenter& QVTAlarmNoticeController::Notifications() const {
  return services_.notifications ? *services_.notifications : NotificationCenter::Default();
}

// False when no device was found for the id.
bool QVTAlarmNoticeController::IsWVR() const { return device_ && device_->DeviceType() == kDeviceWVR; }

void QVTAlarmNoticeController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  NotificationCenter& center = Notifications();
  center.AddObserver(this, std::string(AppNotification::kEnterBackground),
                     [this](const Notification&) { SystemEnterBackground(); });
  center.AddObserver(this, std::string(AppNotification::kAlarmEvents), [this](const Notification&) { alarmEvents(); });
  // id_ must be set before the view loads. An unknown id leaves device_ null, and the banner then
  // shows no name, no alarm text and an empty picture.
  device_ = DeviceManager().GetDeviceByID(id_);
  if (IsWVR()) {
    MainLoop& loop = services_.main_loop ? *services_.main_loop : MainLoop::Main();
    delegates_ = std::make_unique<ScreenDelegates>(loop, device_);
    // Take claims the WVR's slot for this banner before the two lists are requested, so the
    // replies reach WVRCameraParam and WVRSmartAlarm rather than another screen.
    delegates_->WVRParam(this);
    delegates_->Take();
    device_->GetParam(kCameraListCommand);
    device_->GetParam(kAccessoryListCommand);
  }
  CreateAlarmUI();
}

Size QVTAlarmNoticeController::Scaled(const ui::Image& image) {
  const Size size = image.size();
  // Any model name starting with "iPad" keeps the picture's own size; on a phone a 100 by 40
  // picture becomes 70 by 28.
  if (ui::Device::Current().model().starts_with("iPad")) return size;
  return {size.width * kPhonePictureScale, size.height * kPhonePictureScale};
}

void QVTAlarmNoticeController::CreateAlarmUI() {
  View& root = *view();
  const double w = root.bounds().width();
  const double h = root.bounds().height();

  background_ = std::make_shared<ImageView>(Rect(0, 0, w, h));
  background_->SetImageNamed("alarm_bg");
  background_->SetUserInteractionEnabled(true);
  root.AddSubview(background_);

  time_label_ = std::make_shared<Label>(Rect(0, 0, 200, 30));
  time_label_->SetCenter({w / 2, h * 0.2});
  time_label_->SetTextColor(Color::White());
  time_label_->SetTextAlignment(TextAlignment::kCenter);
  // A time handed in by the router is shown as given. Otherwise the wall clock's current time, cut
  // to whole seconds since the epoch, is formatted by LocalTimeText.
  if (alarmtime_) {
    time_label_->SetText(*alarmtime_);
  } else {
    const Clock& clock = services_.clock ? *services_.clock : MainLoop::Main().clock();
    const auto now = clock.WallNow();
    time_label_->SetText(
        LocalTimeText(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()));
  }
  root.AddSubview(time_label_);

  head_image_ = std::make_shared<ImageView>(Rect(0, 0, 100, 100));
  head_image_->SetCenter({w / 2, h * 0.4});
  head_image_->SetContentMode(ContentMode::kScaleAspectFill);
  // A WVR has no current alarm id: it counts as 0.
  CameraOperations* camera = device_ ? device_->AsCamera() : nullptr;
  // A camera still fetching a pushed alarm's picture gets the fixed picture until alarmEvents
  // refreshes it. Any other device, and a missing one, shows its stored snapshot now.
  if (camera && camera->CurrentAlarmID() >= 1) {
    head_image_->SetImageNamed("alarm_ipc");
  } else {
    // head_image_ is already assigned here, which refreshAlarmUI needs, since it returns early
    // without it.
    refreshAlarmUI();
  }
  root.AddSubview(head_image_);

  // 50 is half the picture's height and 10 the gap below it. With a view 640 high the picture is
  // centred at 256, the name row starts at 316 and the alarm text at 346.
  const double name_y = h * 0.4 + 50 + 10;
  name_label_ = std::make_shared<Label>(Rect(0, name_y, w, 20));
  name_label_->SetFont(Font::BoldSystem(17));
  name_label_->SetTextColor(Color::White());
  name_label_->SetTextAlignment(TextAlignment::kCenter);
  name_label_->SetText(device_ ? device_->DeviceName() : std::string());
  ShrinkToFit(*name_label_);  // a long name, as the alarm text below
  root.AddSubview(name_label_);

  alarm_notice_ = std::make_shared<Label>(Rect(0, name_y + 30, w, 30));
  alarm_notice_->SetTextColor(Color::White());
  alarm_notice_->SetTextAlignment(TextAlignment::kCenter);
  ShrinkToFit(*alarm_notice_);
  // A WVR's text waits for its lists and is set by RefreshAlarmType. A type without text leaves
  // the label empty.
  if (device_ && !IsWVR()) alarm_notice_->SetText(JudgeAlarmTypeWith(device_->AlarmType()));
  root.AddSubview(alarm_notice_);

  const ui::Image bar_image = ui::Image::Named("alarm_bar_bg");
  const double bar_height = Scaled(bar_image).height;
  // The bar is as tall as its scaled picture and sits flush with the bottom of the view.
  bar_ = std::make_shared<ImageView>(Rect(0, h - bar_height, w, bar_height));
  bar_->SetImage(bar_image);
  bar_->SetUserInteractionEnabled(true);
  root.AddSubview(bar_);
  const double bar_w = bar_->bounds().width();
  const double bar_h = bar_->bounds().height();

  prompt_ = std::make_shared<CUSFlashLabel>(Rect(0, 0, 200, 30));
  prompt_->SetCenter({bar_w / 2, bar_h / 2});
  prompt_->SetText(Localized("loc_ToSlideRightView"));
  prompt_->SetTextAlignment(TextAlignment::kCenter);
  prompt_->SetFont(Font::System(20));
  prompt_->SetContentMode(ContentMode::kCenter);
  prompt_->SetTextColor(Color::Gray());
  prompt_->setSpotlightColor(Color::White());
  bar_->AddSubview(prompt_);
  prompt_->startAnimating();

  const ui::Image knob_image = ui::Image::Named("alarm_open");
  const Size knob_size = Scaled(knob_image);
  knob_ = std::make_shared<ImageView>(Rect(0, 0, knob_size.width, knob_size.height));
  knob_->SetImage(knob_image);
  // The bar spans the full width, so 15% of it is the same x the pan handler springs the knob back
  // to.
  knob_->SetCenter({bar_w * 0.15, bar_h / 2});
  knob_->SetUserInteractionEnabled(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->AddTarget(this, [this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); });
  knob_->AddGestureRecognizer(pan_);
  bar_->AddSubview(knob_);

  const ui::Image no_image = ui::Image::Named("alarm_no");
  const Size no_size = Scaled(no_image);
  dismiss_ = std::make_shared<Button>(Rect(0, 0, no_size.width, no_size.height));
  dismiss_->SetBackgroundImage(no_image);
  dismiss_->SetBackgroundImage(ui::Image::Named("alarm_no_over"), ControlStates::kHighlighted);
  dismiss_->SetCenter({bar_w * 0.85, bar_h / 2});
  dismiss_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { CancelCheck(); });
  bar_->AddSubview(dismiss_);
}

std::string QVTAlarmNoticeController::JudgeAlarmTypeWith(int32_t alarmType) const {
  return qvt::JudgeAlarmTypeWith(device_ ? device_->DeviceName() : std::string(), alarmType);
}

void QVTAlarmNoticeController::alarmEvents() {
  RunOnMain([this] { refreshAlarmUI(); });
}

void QVTAlarmNoticeController::refreshAlarmUI() {
  if (!head_image_) return;
  std::shared_ptr<const qvt::Image> snapshot = device_ ? device_->Snapshot() : nullptr;
  // No device or no snapshot sets an empty image, which clears any earlier picture or the
  // placeholder.
  head_image_->SetImage(snapshot ? ui::Image::FromPixels(*snapshot) : ui::Image());
  head_image_->SetCornerRadius(kHeadCornerRadius);
  head_image_->SetClipsToBounds(true);
}

void QVTAlarmNoticeController::SystemEnterBackground() {
  // Only a WVR banner has delegates_; for a camera this does nothing.
  if (delegates_) delegates_->Return();
}

void QVTAlarmNoticeController::CancelCheck() {
  // With no delegate the button does nothing and the banner stays.
  if (delegate_) delegate_->CloseAlarmNoticeView();
}

void QVTAlarmNoticeController::handlePan(PanGestureRecognizer& pan) {
  View* banner = view().get();
  const double w = banner->bounds().width();
  // SetTranslation at the end zeroes the translation on every call, so t is the movement since the
  // previous call, not since the touch began.
  const double t = pan.TranslationInView(banner).x;
  // The knob follows only while the offset so far lies between 0 and half the width. The test uses
  // the offset before t is added, so one step may pass the half. With w 320, an offset of 150 plus
  // a move of 30 reaches 180, and later moves leave the knob where it is.
  if (record_offset_ >= 0 && record_offset_ <= w / 2) {
    record_offset_ += t;
    const Point c = knob_->center();
    knob_->SetCenter({c.x + t, c.y});
  }
  if (pan.state() == GestureState::kEnded) {
    // Released at or past half the width, the battery and panorama overlays are told to close and
    // the delegate opens the live view. Otherwise the knob springs back and the offset restarts at
    // 0.
    if (record_offset_ >= w / 2) {
      NotificationCenter& center = Notifications();
      center.Post(AppNotification::kCloseBatteryDBView);
      center.Post(AppNotification::kClosePanoramaView);
      if (delegate_) {
        // The index is looked up in the manager's list at release time, and is -1 when there is no
        // device.
        const int32_t index = device_ ? DeviceManager().GetDeviceIndex(device_->ID()) : -1;
        delegate_->OpenNewPlayViewWith(index, true);
      }
    } else {
      // The animation block holds its own reference to the knob.
      std::shared_ptr<ImageView> knob = knob_;
      Animate(kSpringBackTime, [knob, x = w * 0.15] { knob->SetCenter({x, knob->center().y}); });
      record_offset_ = 0;
    }
  }
  pan.SetTranslation({0, 0}, banner);
}

void QVTAlarmNoticeController::WVRCameraParam(const tagNasCameraParam& cameras) {
  // Each list is copied and kept, so the text is rebuilt from whichever lists have arrived, and a
  // later copy replaces the earlier one.
  camera_names_ = cameras;
  RefreshAlarmType();
}

void QVTAlarmNoticeController::WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& accessories) {
  code_list_ = accessories;
  RefreshAlarmType();
}

void QVTAlarmNoticeController::RefreshAlarmType() {
  // Returns early until CreateAlarmUI has made the label.
  if (!device_ || !alarm_notice_) return;
  std::optional<std::string> text =
      WVRAlarmText(device_->AlarmType(), device_->AlarmChannel(), camera_names_ ? &*camera_names_ : nullptr,
                   code_list_ ? &*code_list_ : nullptr);
  // No text back keeps the text already on show.
  if (text) alarm_notice_->SetText(std::move(*text));
}

std::shared_ptr<ui::ViewController> MakeAlarmNoticeScreen(const ScreenArgs& args) {
  // Without services in the arguments, an empty AppServices makes the banner use the process's
  // own.
  auto banner = std::make_shared<QVTAlarmNoticeController>(args.services ? *args.services : AppServices{});
  banner->setId(args.device_id);
  // An empty text leaves alarmtime_ unset, so the banner shows the wall clock's time.
  if (!args.text.empty()) banner->setAlarmtime(args.text);
  banner->setDelegate(args.delegates.alarm_notice);
  return banner;
}

}  // namespace qvt
