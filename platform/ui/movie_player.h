// The movie player: plays a local MP4 file into its view (a VideoView)
// without controls of its own, timed on the main loop's clock. When the
// movie ends, or cannot be played, it posts the did-finish notification
// (object: the player; user info {"reason": 0 ended, 1 error, and "error"
// with the reason of a failure}). Stop() ends playback without it.
//
//   player_ = std::make_shared<MoviePlayerController>(path);
//   player_->view()->SetFrame(view()->bounds());
//   view()->AddSubview(player_->view());
//   Observe(SystemNotification::kMoviePlayerPlaybackDidFinish, [this](auto&) { PlayingDone(); }, player_.get());
//   player_->Play();
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/media_file.h"
#include "platform/ui/object.h"
#include "platform/ui/video_view.h"

namespace qvt::ui {

namespace SystemNotification {
inline constexpr std::string_view kMoviePlayerPlaybackDidFinish = "MPMoviePlayerPlaybackDidFinishNotification";
}  // namespace SystemNotification

enum class MoviePlaybackState { kStopped = 0, kPlaying = 1, kPaused = 2, kInterrupted = 3, kSeekingForward = 4,
                                kSeekingBackward = 5 };
enum class MovieFinishReason { kPlaybackEnded = 0, kPlaybackError = 1, kUserExited = 2 };
enum class MovieControlStyle { kNone, kEmbedded, kFullscreen, kDefault };

class MoviePlayerController : public Trackable, public TimerHost {
 public:
  explicit MoviePlayerController(std::filesystem::path file);
  ~MoviePlayerController() override;

  const std::filesystem::path& content_path() const { return path_; }
  const std::shared_ptr<VideoView>& view() const { return view_; }
  MovieControlStyle control_style() const { return control_style_; }
  void SetControlStyle(MovieControlStyle s) { control_style_ = s; }

  // Opens the file; a failure is reported by the did-finish notification
  // at the main loop's next pass.
  void PrepareToPlay();
  void Play();
  void Pause();
  // Back to the start, stopped; no notification.
  void Stop();

  MoviePlaybackState playback_state() const { return state_; }
  // Seconds; 0 until the file is open.
  double duration() const { return file_ ? file_->duration() : 0; }
  double current_playback_time() const;
  // Jumps to a time (clamped to the movie); the picture there shows at once.
  void SetCurrentPlaybackTime(double seconds);

 private:
  bool Load();
  void Tick();
  void ShowUpTo(double seconds);
  void Finish(MovieFinishReason reason, const std::string& error);
  void StartClock();

  std::filesystem::path path_;
  std::shared_ptr<VideoView> view_;
  std::unique_ptr<MediaFile> file_;
  bool load_failed_ = false;
  MovieControlStyle control_style_ = MovieControlStyle::kDefault;
  MoviePlaybackState state_ = MoviePlaybackState::kStopped;
  double position_ = 0;           // seconds, while not playing
  Clock::TimePoint started_{};    // loop time at `position_`, while playing
  std::optional<MediaFile::Picture> next_;  // decoded, not yet due
  double shown_ = -1;             // time of the picture on show
  Timer frame_timer_;
  bool finished_ = false;
};

}  // namespace qvt::ui
