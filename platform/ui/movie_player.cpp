/*
 * Plays a MediaFile's pictures into a VideoView from a repeating 20 ms timer on the main loop.
 * While playing, the playback time is position_ plus the main-loop clock time since started_;
 * otherwise it is position_ alone. One decoded picture is kept ahead in next_, ShowUpTo shows the
 * last picture due by a given time, and seeking backwards rewinds the file and decodes forward
 * from the start. Load opens the file lazily, and a load failure and the movie's end both go
 * through Finish, which posts the did-finish notification.
 */
#include "platform/ui/movie_player.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/notification_center.h"

namespace qvt::ui {

namespace {
// A picture appears at the first tick at or after its time, so at most about 20 ms late.
constexpr Duration kFrameInterval = std::chrono::milliseconds(20);
Clock::TimePoint PlaybackNow() { return MainLoop::Main().clock().Now(); }
}  // namespace

MoviePlayerController::MoviePlayerController(std::filesystem::path file)
    : path_(std::move(file)), view_(std::make_shared<VideoView>()) {}

MoviePlayerController::~MoviePlayerController() { CancelTimers(); }

bool MoviePlayerController::Load() {
  // Opens at most once; a failed load is remembered, so later calls return false without posting
  // again.
  if (file_) return true;
  if (load_failed_) return false;
  std::string error;
  file_ = MediaFile::Open(path_, &error);
  if (!file_ || !file_->has_video()) {
    file_.reset();
    load_failed_ = true;
    if (error.empty()) error = path_.string() + " has no video";
    std::fprintf(stderr, "movie player: %s\n", error.c_str());
    // The platform reports a file it cannot play as the end of playback.
    RunOnMain([this, error] { Finish(MovieFinishReason::kPlaybackError, error); });
    return false;
  }
  // Decodes the first picture ahead so ShowUpTo has one to compare against.
  next_ = file_->NextPicture();
  return true;
}

void MoviePlayerController::PrepareToPlay() { Load(); }

void MoviePlayerController::StartClock() {
  started_ = PlaybackNow();
  frame_timer_.Invalidate();
  frame_timer_ = ScheduleTimer(kFrameInterval, true, [this] { Tick(); });
}

void MoviePlayerController::Play() {
  if (state_ == MoviePlaybackState::kPlaying || !Load()) return;
  // Playing after the end, or from a position at or past it, starts again from 0.
  if (finished_ || position_ >= duration()) SetCurrentPlaybackTime(0);
  finished_ = false;
  state_ = MoviePlaybackState::kPlaying;
  StartClock();
  // Shows the picture due at the start position at once rather than waiting for the first tick.
  ShowUpTo(position_);
}

void MoviePlayerController::Pause() {
  if (state_ != MoviePlaybackState::kPlaying) return;
  // Freezes the elapsed time into position_ before the timer stops.
  position_ = current_playback_time();
  frame_timer_.Invalidate();
  state_ = MoviePlaybackState::kPaused;
}

void MoviePlayerController::Stop() {
  frame_timer_.Invalidate();
  state_ = MoviePlaybackState::kStopped;
  if (file_) SetCurrentPlaybackTime(0);
  position_ = 0;
}

double MoviePlayerController::current_playback_time() const {
  if (state_ != MoviePlaybackState::kPlaying) return position_;
  const double t = position_ + std::chrono::duration<double>(PlaybackNow() - started_).count();
  // Clamped to the duration: a position of 2 s plus 3.5 s elapsed in a 5 s movie gives 5.
  return std::min(t, duration());
}

void MoviePlayerController::SetCurrentPlaybackTime(double seconds) {
  if (!Load()) return;
  seconds = std::clamp(seconds, 0.0, duration());
  position_ = seconds;
  finished_ = false;
  // Resets the elapsed-time base so current_playback_time counts from the new position.
  if (state_ == MoviePlaybackState::kPlaying) started_ = PlaybackNow();
  // Pictures are decoded from the start up to the time asked for.
  if (seconds < shown_ || !next_) {
    // Also rewinds when next_ is empty, meaning decoding ran out at the end or on an error. A
    // forward jump otherwise continues from next_.
    file_->Rewind();
    next_ = file_->NextPicture();
    shown_ = -1;
  }
  ShowUpTo(seconds);
}

void MoviePlayerController::ShowUpTo(double seconds) {
  std::optional<MediaFile::Picture> due;
  // Keeps only the last picture timed at or before `seconds`, within 1e-6; the first later picture
  // stays in next_. With pictures at 0, 0.04 and 0.08 and seconds 0.05, 0.04 is shown and 0.08
  // waits.
  while (next_ && next_->time <= seconds + 1e-6) {
    due = std::move(next_);
    next_ = file_->NextPicture();
  }
  // When nothing is due, the current picture stays up.
  if (due) {
    shown_ = due->time;
    view_->SetPicture(std::move(due->image));
  }
}

void MoviePlayerController::Tick() {
  if (state_ != MoviePlaybackState::kPlaying || !file_) return;
  const double now = current_playback_time();
  ShowUpTo(now);
  // A decode error ends playback with its message; otherwise playback ends once the pictures run
  // out and the clock reaches the duration.
  if (file_->failed()) return Finish(MovieFinishReason::kPlaybackError, file_->error());
  if (!next_ && now >= duration()) Finish(MovieFinishReason::kPlaybackEnded, {});
}

void MoviePlayerController::Finish(MovieFinishReason reason, const std::string& error) {
  frame_timer_.Invalidate();
  // Leaves the position at the end so the next Play restarts from 0.
  position_ = duration();
  state_ = MoviePlaybackState::kStopped;
  finished_ = true;
  nlohmann::json info = {{"reason", static_cast<int>(reason)}};
  if (!error.empty()) info["error"] = error;
  NotificationCenter::Default().Post(SystemNotification::kMoviePlayerPlaybackDidFinish, this, std::move(info));
}

}  // namespace qvt::ui
