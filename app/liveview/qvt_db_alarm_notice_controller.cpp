/*
 * Runs a doorbell call screen. ViewDidLoad finds the device at DBIndex_, subscribes to two
 * notifications, makes the shared Ring and builds the bar and the bell layout. Each ViewWillAppear
 * then starts a ring job on the global queue, arms the 30 s close for battery devices and
 * refreshes the event line. The answer tap, the hang-up tap, the bell's slide and the close timer
 * all set finished_ and cancel the timer, so the first one to act leaves the others inert. The
 * destructor cancels the timer, drops the observers and stops the Ring, whose jobs may still be
 * pausing.
 */
#include "app/liveview/qvt_db_alarm_notice_controller.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/core/bundle.h"
#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/sound.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Sets DBIndex from its user info "Index"; nothing posts it today.
constexpr std::string_view kDBAlarmIndex = "DBAlarmIndex";

// Phone or tablet: the sizes of the call screen's parts.
struct Sizes {
  // In order: the bell's side, the gap from the bell to the left arrows' left edge, the arrows'
  // width, the left-edge gaps from the left arrows to the answer icon and from the right arrows to
  // the hang-up icon, how far the icons sit above the bell's center, and the icons' side.
  double bell, arrow_gap, arrow_width, icon_gap_left, icon_gap_right, icon_lift, icon;
};
// The answer icon's center sits at bell/2 + arrow_gap + icon_gap_left - icon/2 left of the middle,
// and the hang-up icon's center at bell/2 + icon_gap_right + icon/2 right of it. On a phone that
// is -120 and +120; on a tablet it is -190 and +190. These are the slide's limits A and K.
constexpr Sizes kPhone{60, 50, 50, 70, 60, 30, 60};
constexpr Sizes kTablet{100, 80, 80, 100, 100, 40, 80};

}  // namespace

// Maps each known warn type to its text key. Any other value gets an empty string, which
// ViewWillAppear turns into an empty line without a lookup.
const char* DoorbellWarnKey(int32_t warnType) {
  switch (warnType) {
    case kDoorbellWarnCall: return "loc_DoorbellCall";
    case kDoorbellWarnPir: return "loc_DoorbellPirAlarm";
    case kDoorbellWarnLowBattery: return "loc_DoorbellLowBat";
    case kDoorbellWarnTamper: return "loc_TamperAlarm";
    default: return "";
  }
}

// The ring's sound, made once per screen. The ring jobs hold it too, so it
// is disposed of when the screen and the last job are done with it. The
// jobs pause on the services' clock, which need not outlive the screen: the
// screen cuts their pauses short when it goes and waits until none is left
// inside one.
struct QVTDBAlarmNoticeController::Ring {
  explicit Ring(Clock& clock) : sleeper(clock) {}
  ~Ring() {
    // Only a sound that was created is disposed of; an id left at 0 with made false is skipped.
    if (made) AudioServicesDisposeSystemSoundID(id);
  }
  // Counted under the mutex so that Stop's wait sees every queued job, including one that has not
  // started yet.
  void JobQueued() {
    std::lock_guard<std::mutex> lock(mutex);
    ++jobs;
  }
  void JobDone() {
    std::lock_guard<std::mutex> lock(mutex);
    --jobs;
    // Wakes Stop, which then rechecks jobs == 0.
    idle.notify_all();
  }
  // Ends every job's pauses and waits (bounded) for the jobs to leave.
  void Stop() {
    // Interrupting first makes any pause return early so the jobs can reach JobDone. The wait
    // gives up after 2 s even if a job is still inside, so the destructor blocks no longer than
    // that.
    sleeper.Interrupt();
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait_for(lock, std::chrono::seconds(2), [this] { return jobs == 0; });
  }
  Sleeper sleeper;
  SystemSoundID id = 0;
  // Set by ViewDidLoad when the sound was created; it gates disposal.
  bool made = false;
  std::mutex mutex;
  std::condition_variable idle;
  // Jobs queued and not yet done: StartRing raises it and the end of each job lowers it.
  int jobs = 0;
};

QVTDBAlarmNoticeController::QVTDBAlarmNoticeController(const AppServices& services) : services_(services) {
}

QVTDBAlarmNoticeController::~QVTDBAlarmNoticeController() {
  // Cancelling the timer first keeps CloseNoticeView from running on a screen being destroyed.
  // Removing the observers stops the notification callbacks, which capture this.
  CloseTime_.Invalidate();
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  if (ring_) ring_->Stop();
}

int QVTDBAlarmNoticeController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

bool QVTDBAlarmNoticeController::IsBatteryDevice() const {
  return Device_ && IsBatteryDeviceType(Device_->DeviceType());
}

// ---------------------------------------------------------------- set-up

void QVTDBAlarmNoticeController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  // DBIndex_ must be set before this runs. With no device manager or no device at that index,
  // Device_ stays null: the title is empty and IsBatteryDevice is false, so the non-battery path
  // applies.
  Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(DBIndex_) : nullptr;
  if (NotificationCenter* center = services_.notifications) {
    center->AddObserver(this, std::string(AppNotification::kEnterBackground),
                        [this](const Notification&) { disDbController(); });
    center->AddObserver(this, std::string(kDBAlarmIndex), [this](const Notification& n) {
      const auto it = n.user_info.find(std::string(AppNotification::kInfoIndex));
      // Only an integer "Index" entry changes DBIndex_; Device_ is not looked up again.
      if (it != n.user_info.end() && it->is_number_integer()) DBIndex_ = it->get<int32_t>();
    });
  }
  // Made even when there is no sound, so StartRing always has a Ring to count jobs on.
  ring_ = std::make_shared<Ring>(*services_.clock);
  if (const auto path = services_.bundle->PathForResource("doorbell", "wav")) {
    // A zero status counts as made. Otherwise id stays 0 and the jobs still run their loop.
    ring_->made = AudioServicesCreateSystemSoundID(*path, &ring_->id) == 0;
  }
  if (!ring_->made) std::printf("doorbell call: no ring sound in the bundle\n");
  // The bar's title reads Device_, so the device must be found before this call.
  CreateBarUI();
  CreateMainUI();
}

void QVTDBAlarmNoticeController::CreateBarUI() {
  NavigationBar& bar = *navBar();
  bar.SetBackgroundImage(ui::Image());
  bar.SetBarTintColor(Color::Black());
  bar.SetBackgroundColor(Color::Black());
  bar.SetTintColor(Color::White());
  auto item = std::make_shared<NavigationItem>();
  item->SetTitleView(MakeTitleLabel(Device_ ? Device_->DeviceName() : std::string(), BarTitle{200, 30, 25}));
  bar.SetItems({item});
}

void QVTDBAlarmNoticeController::CreateMainUI() {
  View& root = *view();
  const Size screen = services_.screen->bounds().size;
  const double W = screen.width, H = screen.height;
  const Sizes& s = Device::Current().IsPad() ? kTablet : kPhone;
  root.SetBackgroundColor(Color::White());

  auto picture = std::make_shared<ImageView>(Rect(0, 80, W, H / 2));
  picture->SetImageNamed("alarm_ipc");
  picture->SetContentMode(ContentMode::kScaleAspectFit);
  root.AddSubview(picture);

  // The bell starts centered at 80% of the screen height. The slide tracks its x offset from the
  // middle in RecordOffset_.
  ClockImage_ = std::make_shared<ImageView>(Rect(0, 0, s.bell, s.bell));
  ClockImage_->SetCenter({W / 2, 0.8 * H});
  ClockImage_->SetContentMode(ContentMode::kScaleAspectFit);
  ClockImage_->SetUserInteractionEnabled(true);
  ClockImage_->SetAnimationImages(ui::Image::NamedFrames("ring_alarm%d", 1, 4));
  ClockImage_->SetAnimationDuration(kBellCycle);
  // A repeat count of 0 animates without end.
  ClockImage_->SetAnimationRepeatCount(0);
  ClockImage_->StartAnimating();
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->AddTarget(this, [this](GestureRecognizer& g) { ShiftGestureMoving(static_cast<PanGestureRecognizer&>(g)); });
  ClockImage_->AddGestureRecognizer(pan_);
  root.AddSubview(ClockImage_);

  const Rect bell = ClockImage_->frame();
  // Both arrow strips are 30 high and centered vertically on the bell.
  const double arrow_y = bell.y() + bell.height() / 2 - 15;
  LeftArrows_ = std::make_shared<ImageView>(Rect(W / 2 - bell.width() / 2 - s.arrow_gap, arrow_y, s.arrow_width, 30));
  LeftArrows_->SetAnimationImages(ui::Image::NamedFrames("left%d", 1, 3));
  LeftArrows_->SetAnimationDuration(kBellCycle);
  LeftArrows_->StartAnimating();
  root.AddSubview(LeftArrows_);
  RightArrows_ = std::make_shared<ImageView>(Rect(W / 2 + bell.width() / 2, arrow_y, s.arrow_width, 30));
  RightArrows_->SetAnimationImages(ui::Image::NamedFrames("right%d", 1, 3));
  RightArrows_->SetAnimationDuration(kBellCycle);
  RightArrows_->StartAnimating();
  root.AddSubview(RightArrows_);

  // Both icons share one top edge, icon_lift above the bell's center.
  const double icon_y = ClockImage_->center().y - s.icon_lift;
  AnswerImage_ = std::make_shared<ImageView>(Rect(LeftArrows_->frame().x() - s.icon_gap_left, icon_y, s.icon, s.icon));
  AnswerImage_->SetImageNamed("open_doorbell_icon");
  AnswerImage_->SetTag(kAnswerTag);
  AnswerImage_->SetUserInteractionEnabled(true);
  auto answer_tap = std::make_shared<TapGestureRecognizer>();
  answer_tap->AddTarget(this, [this](GestureRecognizer&) { AnswerTapClick(); });
  AnswerImage_->AddGestureRecognizer(answer_tap);
  root.AddSubview(AnswerImage_);

  HangUpImage_ = std::make_shared<ImageView>(Rect(RightArrows_->frame().x() + s.icon_gap_right, icon_y, s.icon, s.icon));
  HangUpImage_->SetImageNamed("close_doorbell_icon");
  HangUpImage_->SetTag(kHangUpTag);
  HangUpImage_->SetUserInteractionEnabled(true);
  auto hang_up_tap = std::make_shared<TapGestureRecognizer>();
  hang_up_tap->AddTarget(this, [this](GestureRecognizer&) { HangUpTapClick(); });
  HangUpImage_->AddGestureRecognizer(hang_up_tap);
  root.AddSubview(HangUpImage_);

  // Raised above the arrows and icons so the bell stays visible and draggable when slid over them.
  root.BringSubviewToFront(ClockImage_.get());
}

// ---------------------------------------------------------------- each appearance

void QVTDBAlarmNoticeController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  // Rings on every appearance, not only the first.
  StartRing();
  // The self-close is armed only for battery devices, only when none is armed, and never after the
  // call has ended.
  if (IsBatteryDevice() && !CloseTime_.IsValid() && !finished_) {
    CloseTime_ = PerformAfter(kSelfCloseTime, [this] { CloseNoticeView(); });
  }
  Application::Shared().SetStatusBarHidden(false);
  // One line, made at the first appearance and kept.
  if (!WarnLabel_) {
    const Size screen = services_.screen->bounds().size;
    WarnLabel_ = std::make_shared<Label>(Rect(0, screen.height / 2 + 80, screen.width, 30));
    WarnLabel_->SetTextAlignment(TextAlignment::kCenter);
    WarnLabel_->SetTextColor(Color::Red());
    WarnLabel_->SetFont(Font::System(kSubheadFontSize));
    view()->AddSubview(WarnLabel_);
  }
  const char* key = DoorbellWarnKey(warnType_);
  WarnLabel_->SetText(*key ? Localized(key) : std::string());
}

void QVTDBAlarmNoticeController::StartRing() {
  // Counted even when there is no Ring.
  ++rings_started_;
  // The job holds its own reference, so the Ring outlives the screen until the job ends.
  std::shared_ptr<Ring> ring = ring_;
  if (!ring) return;
  // Counted before queuing, so a Stop that runs before the job starts still waits for it.
  ring->JobQueued();
  ConcurrentQueue::Global().Async([ring] {
    // Three plays, each followed by a 1.4 s pause, so an uninterrupted job lasts about 4.2 s. An
    // interrupt ends the loop before the next play or during a pause.
    for (int i = 0; i < kRings && !ring->sleeper.Interrupted(); ++i) {
      AudioServicesPlaySystemSound(ring->id);
      if (!ring->sleeper.SleepFor(kRingInterval)) break;
    }
    ring->JobDone();
  });
}

// ---------------------------------------------------------------- answer and hang-up

void QVTDBAlarmNoticeController::AnswerTapClick() {
  // The first of answer, hang-up or self-close sets finished_; later taps and slides return here.
  if (finished_) return;
  finished_ = true;
  StopCloseTimer();
  // The delegate may release this screen.
  auto keep = shared_from_this();
  if (services_.notifications) services_.notifications->Post(AppNotification::kCloseBatteryDBView);
  if (delegate_) delegate_->OpenDoorBellViewWith(DBIndex_, isNotice_);
  // Only battery devices dismiss here; for other types the host removes the screen.
  if (IsBatteryDevice()) DismissViewController(true);
}

void QVTDBAlarmNoticeController::HangUpTapClick() {
  if (finished_) return;
  finished_ = true;
  StopCloseTimer();
  auto keep = shared_from_this();
  // Battery devices only dismiss. Other types send the busy command only for a notice call that
  // has a device. The delegate is told in every case.
  if (IsBatteryDevice()) {
    DismissViewController(true);
  } else if (isNotice_ && Device_) {
    // The busy flag is the record's first integer; the rest goes as zeros.
    uint8_t record[kBusyRecordSize] = {};
    const int32_t busy = 1;
    // Writes the value in native byte order into bytes 0 to 3; bytes 4 to 35 stay zero.
    std::memcpy(record, &busy, sizeof(busy));
    Device_->SetParam(record, kBusyCommand, kBusyRecordSize);
  }
  if (delegate_) delegate_->CloseDBAlarmNoticeView();
}

void QVTDBAlarmNoticeController::StopCloseTimer() {
  CloseTime_.Invalidate();
  // Resetting to an empty Timer makes IsValid false, which closeTimerArmed reports.
  CloseTime_ = {};
}

// ---------------------------------------------------------------- the bell's slide

void QVTDBAlarmNoticeController::ShiftGestureMoving(PanGestureRecognizer& pan) {
  View* root = view().get();
  const double half = services_.screen->bounds().width() / 2;
  const double A = AnswerImage_->center().x - half;
  const double K = HangUpImage_->center().x - half;
  const double t = pan.TranslationInView(root).x;
  // Moves apply only while the offset lies within [A, K], so the move that crosses a limit still
  // lands. For example, on a phone, at 110 with t = 20 the offset becomes 130, and later drags
  // leave the bell where it is.
  if (A <= RecordOffset_ && RecordOffset_ <= K) {
    RecordOffset_ += t;
    const Point c = ClockImage_->center();
    ClockImage_->SetCenter({c.x + t, c.y});
  }
  // Zeroing the translation makes each callback's t the change since the previous callback, not
  // since the pan began.
  pan.SetTranslation({0, 0}, root);
  if (pan.state() != GestureState::kEnded) return;
  // On release, an offset at or past K hangs up and one at or past A answers. Anywhere between,
  // the bell springs back to the middle over 0.5 s and the offset returns to 0.
  if (RecordOffset_ >= K) {
    HangUpTapClick();
  } else if (RecordOffset_ <= A) {
    AnswerTapClick();
  } else {
    std::shared_ptr<ImageView> bell = ClockImage_;
    // The block holds the bell view by shared_ptr, so the animation keeps it alive.
    Animate(kSpringBackTime, [bell, half] { bell->SetCenter({half, bell->center().y}); });
    RecordOffset_ = 0;
  }
}

// ---------------------------------------------------------------- closing

void QVTDBAlarmNoticeController::CloseNoticeView() {
  // Reached from the 30 s timer. Dropping the observers keeps a later background notification from
  // dismissing again, and finished_ makes taps do nothing. The delegate is not told.
  if (services_.notifications) services_.notifications->RemoveObserver(this);
  StopCloseTimer();
  finished_ = true;
  DismissViewController(true);
}

void QVTDBAlarmNoticeController::disDbController() {
  // Dismisses without animation, and only when something presented this screen.
  if (presenting_view_controller()) DismissViewController(false);
}

// ---------------------------------------------------------------- by role

std::shared_ptr<ui::ViewController> MakeDoorbellCallScreen(const ScreenArgs& args) {
  // Every field is set before the screen is returned, so all are in place when its view loads.
  auto screen = std::make_shared<QVTDBAlarmNoticeController>(*args.services);
  screen->setDBIndex(args.index);
  screen->setIsNotice(args.alarm);
  screen->setWarnType(args.warn_type);
  screen->setDelegate(args.delegates.db_alarm_notice);
  return screen;
}

}  // namespace qvt
