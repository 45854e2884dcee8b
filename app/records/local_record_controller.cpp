/*
 * Plays the recording at VideoPath_ full screen in landscape, with bars of its own over the movie.
 * ViewDidLoad hides the nav bar, observes CloseLocalRecordView and builds the screen;
 * CreateLocalRecordUI starts the movie, observes its finish and schedules a one-second repeating
 * timer that drives RefreshProgress. Dragging the slider pauses both the timer and the movie, and
 * letting go seeks and resumes both. The ways out call Pop, which removes this screen from the
 * navigation stack, and ViewWillDisappear shows the status bar again once the screen is off the
 * stack.
 */
#include "app/records/local_record_controller.h"

#include <cmath>
#include <cstdio>

#include "app/records/player_top_bar.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Writes one line to standard output and flushes it at once, so each lifecycle trace is out as
// soon as it is written.
void Console(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// Whole seconds of a time that may be anything a file reports; a time a
// hair below a whole second (a seek's arithmetic) counts as that second.
long WholeSeconds(double seconds) {
  // A NaN, infinite, zero or negative time counts as 0 s.
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  // Capped at 359999 s, which TimeText shows as 5999:59; otherwise cut to whole seconds, with 1e-6
  // added first so 2.9999995 becomes 3 while 2.7 stays 2.
  return seconds > 359999 ? 359999 : static_cast<long>(seconds + 1e-6);
}

}  // namespace

QVTLocalRecordController::QVTLocalRecordController(const AppServices& services) : services_(services) {}

QVTLocalRecordController::~QVTLocalRecordController() {
  // The observers are removed before the movie is stopped, so nothing the stop posts runs
  // PlayingDone on a screen being destroyed.
  StopObserving();
  Timer_.Invalidate();
  if (MoviePlayerView_) MoviePlayerView_->Stop();
  Console("play dealloc");
}

// Portrait only: the landscape look comes from turning the root view, not from the device
// rotating.
int QVTLocalRecordController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

std::string QVTLocalRecordController::TimeText(double current, double duration) {
  const long total = WholeSeconds(duration);
  // An unknown or zero duration shows dashes rather than 00:00/00:00.
  if (total <= 0) return "--:--/--:--";
  const long now = WholeSeconds(current);
  char text[96];
  // Minutes are not wrapped into hours: current 75.4 and duration 3600 give 01:15/60:00.
  std::snprintf(text, sizeof(text), "%02ld:%02ld/%02ld:%02ld", now / 60, now % 60, total / 60, total % 60);
  return text;
}

// ---------------------------------------------------------------- opening

void QVTLocalRecordController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  Console("play alloc");
  if (navBar()) navBar()->SetHidden(true);
  if (services_.notifications) {
    services_.notifications->AddObserver(this, std::string(AppNotification::kCloseLocalRecordView),
                                         [this](const Notification&) { CloseLocalRecordView(); });
  }
  const Size screen = services_.screen->bounds().size;
  // Width and height are swapped because the view is laid out in the turned, landscape frame.
  auto background = std::make_shared<ImageView>(Rect(0, 0, screen.height, screen.width));
  background->SetImageNamed("index_top_bg");
  view()->AddSubview(background);
  CreateLocalRecordUI();
}

void QVTLocalRecordController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  // The quarter turn is applied each time the screen is about to appear.
  TurnToLandscape(*view(), *services_.screen);
}

void QVTLocalRecordController::ViewWillDisappear(bool animated) {
  QVTViewController::ViewWillDisappear(animated);
  NavigationController* nav = navigation_controller();
  bool on_stack = false;
  if (nav) {
    // Still on the stack means another screen was pushed over this one; only when this screen has
    // left the stack is the status bar shown again.
    for (const auto& vc : nav->view_controllers()) on_stack = on_stack || vc.get() == this;
  }
  if (!on_stack) Application::Shared().SetStatusBarHidden(false);
}

void QVTLocalRecordController::CreateLocalRecordUI() {
  // W and H are the landscape width and height, taken from the screen's height and width.
  const Size screen = services_.screen->bounds().size;
  const double W = screen.height, H = screen.width;  // turned

  // The player is made with the path as it is now, so the path must be set before the view loads.
  MoviePlayerView_ = std::make_shared<MoviePlayerController>(VideoPath_);
  MoviePlayerView_->SetControlStyle(MovieControlStyle::kNone);
  MoviePlayerView_->view()->SetFrame({0, 0, W, H});
  view()->AddSubview(MoviePlayerView_->view());
  // The movie's end (or its failure) closes the screen.
  Observe(SystemNotification::kMoviePlayerPlaybackDidFinish, [this](const Notification&) { PlayingDone(); },
          MoviePlayerView_.get());
  // Playback starts at once, which is why PlayButton_ starts selected below.
  MoviePlayerView_->Play();

  // A clear layer over the movie that takes the taps toggling both bars; the bars are added after
  // it, so they lie above it.
  MainView_ = std::make_shared<View>(Rect(0, 0, W, H));
  MainView_->SetBackgroundColor(Color::Clear());
  MainView_->SetOutletName("MainView");
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(this, [this](GestureRecognizer&) { MainViewClick(); });
  MainView_->AddGestureRecognizer(tap);
  view()->AddSubview(MainView_);

  TopView_ = MakePlayerTopBar(W, kBarHeight, this, [this] { BackButtonClick(); });
  view()->AddSubview(TopView_);

  auto bottom = std::make_shared<ImageView>(Rect(0, H - kBarHeight, W, kBarHeight));
  bottom->SetImageNamed("full_scree_bg");
  bottom->SetUserInteractionEnabled(true);
  bottom->SetOutletName("BottomView");
  BottomView_ = bottom;
  PlayButton_ = std::make_shared<Button>(Rect(0, 0, 60, kBarHeight));
  PlayButton_->SetImage(ui::Image::Named("videoback_p_1"));
  PlayButton_->SetImage(ui::Image::Named("videoback_stop_1"), ControlStates::kSelected);
  PlayButton_->SetImage(ui::Image::Named("videoback_stop_1"), ControlStates::kSelected | ControlStates::kHighlighted);
  // Selected shows the stop image while the movie plays; the unselected play image shows while it
  // is paused.
  PlayButton_->SetSelected(true);
  PlayButton_->SetOutletName("PlayButton");
  PlayButton_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { PlayButtonClick(); });
  BottomView_->AddSubview(PlayButton_);
  // The slider holds the played fraction from 0 to 1 and sits between the play button and the time
  // label.
  ProgressView_ = std::make_shared<Slider>(Rect(65, 0, W - 150, kBarHeight));
  ProgressView_->SetBackgroundColor(Color::Clear());
  ProgressView_->SetMinimumTrackTintColor(Color::Green());
  ProgressView_->SetMinimumValue(0);
  ProgressView_->SetMaximumValue(1.0);
  ProgressView_->SetValue(0);
  ProgressView_->SetOutletName("ProgressView");
  ProgressView_->AddTarget(this, ControlEvent::kValueChanged, [this] { ProgressViewClick(); });
  // Any end of a drag, inside, outside or cancelled, seeks and resumes; without the outside and
  // cancel cases the movie would stay paused with the timer held off.
  ProgressView_->AddTarget(this, ControlEvent::kTouchUpInside | ControlEvent::kTouchUpOutside | ControlEvent::kTouchCancel,
                           [this] { ProgressViewClickUp(); });
  BottomView_->AddSubview(ProgressView_);
  TimeLabel_ = std::make_shared<Label>(Rect(W - 80, 0, 80, kBarHeight), "--:--/--:--");
  TimeLabel_->SetTextColor(Color::White());
  TimeLabel_->SetTextAlignment(TextAlignment::kCenter);
  TimeLabel_->SetFont(Font::System(kCaptionFontSize));
  TimeLabel_->SetOutletName("TimeLabel");
  BottomView_->AddSubview(TimeLabel_);
  view()->AddSubview(BottomView_);

  // Repeats every second until invalidated by PlayingDone, CloseLocalRecordView or the destructor.
  Timer_ = ScheduleTimer(kRefreshInterval, true, [this] { RefreshProgress(); });
}

// ---------------------------------------------------------------- progress

void QVTLocalRecordController::RefreshProgress() {
  if (!MoviePlayerView_) return;
  const double duration = MoviePlayerView_->duration();
  const double current = MoviePlayerView_->current_playback_time();
  // Before the movie is loaded its duration is 0: nothing to divide by.
  ProgressView_->SetValue(duration > 0 ? current / duration : 0);
  TimeLabel_->SetText(TimeText(current, duration));
}

void QVTLocalRecordController::ProgressViewClick() {
  if (!MoviePlayerView_) return;
  // A fire time far ahead holds the timer without invalidating it, so its refresh does not move
  // the slider under the finger.
  Timer_.SetFireTime(kDistantFuture);
  PlayButton_->SetSelected(false);
  MoviePlayerView_->Pause();
}

void QVTLocalRecordController::ProgressViewClickUp() {
  if (!MoviePlayerView_) return;
  // A fire time in the past makes the held timer fire at once and then keep its one-second
  // interval.
  Timer_.SetFireTime(kDistantPast);
  PlayButton_->SetSelected(true);
  const double value = ProgressView_->value();
  ProgressView_->SetValue(value);
  // The fraction times the duration: letting go at 0.25 of a 120 s movie seeks to 30 s.
  MoviePlayerView_->SetCurrentPlaybackTime(value * MoviePlayerView_->duration());
  MoviePlayerView_->Play();
}

// ---------------------------------------------------------------- controls

void QVTLocalRecordController::PlayButtonClick() {
  // The button flips whatever the player's state; a state other than playing, paused or stopped
  // leaves the movie as it is.
  PlayButton_->SetSelected(!PlayButton_->selected());
  if (!MoviePlayerView_) return;
  switch (MoviePlayerView_->playback_state()) {
    case MoviePlaybackState::kPlaying:
      MoviePlayerView_->Pause();
      break;
    case MoviePlaybackState::kPaused:
    case MoviePlaybackState::kStopped:
      MoviePlayerView_->Play();
      break;
    default:
      break;
  }
}

void QVTLocalRecordController::MainViewClick() {
  // Each tap flips both bars together, so they are always shown or hidden as a pair.
  BottomView_->SetHidden(!BottomView_->hidden());
  TopView_->SetHidden(!TopView_->hidden());
}

// ---------------------------------------------------------------- closing

void QVTLocalRecordController::PlayingDone() {
  Console("play done");
  // Observers and the timer go first so nothing calls back during teardown; keep holds this object
  // alive while the player is removed and the screen is popped.
  StopObserving();
  Timer_.Invalidate();
  auto keep = weak_from_this().lock();
  if (MoviePlayerView_) {
    MoviePlayerView_->view()->RemoveFromSuperview();
    MoviePlayerView_.reset();
  }
  Pop();
}

void QVTLocalRecordController::BackButtonClick() {
  // Without a player, Back does nothing.
  if (!MoviePlayerView_) return;
  MoviePlayerView_->Stop();
  Pop();
}

void QVTLocalRecordController::CloseLocalRecordView() {
  Console("play close");
  // The movie stops with the screen rather than playing on unseen.
  if (MoviePlayerView_) MoviePlayerView_->Stop();
  Timer_.Invalidate();
  Pop();
}

void QVTLocalRecordController::Pop() {
  // Removing the screen may drop the navigation controller's reference to it; keep holds this
  // object until the method returns.
  auto keep = weak_from_this().lock();
  NavigationController* nav = navigation_controller();
  if (!nav) return;
  // Removes this controller itself from the stack, without animation.
  nav->RemoveViewController(this, false);
}

void QVTLocalRecordController::StopObserving() {
  // Drops the base class's observations, such as the movie's finish, and this object's entries in
  // the app's notification centre, such as CloseLocalRecordView.
  ViewController::StopObserving();
  if (services_.notifications) services_.notifications->RemoveObserver(this);
}

}  // namespace qvt
