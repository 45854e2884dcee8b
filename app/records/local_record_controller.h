// Plays one MP4 recording kept on the phone, full screen and laid landscape
// by a quarter turn of its root view, on the platform's movie player with
// controls of its own: a play/pause button, a slider of the played fraction
// that seeks when let go, a time label refreshed every second, and bars a
// tap hides and shows. The screen closes when the movie ends or cannot be
// played, by Back, and on "CloseLocalRecordView" (which stops the movie).
#pragma once

#include <memory>
#include <string>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "platform/core/main_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/movie_player.h"

namespace qvt {

class QVTLocalRecordController : public QVTViewController {
 public:
  static constexpr double kBarHeight = kToolBarHeight;
  static constexpr Duration kRefreshInterval = std::chrono::seconds(1);

  explicit QVTLocalRecordController(const AppServices& services);
  ~QVTLocalRecordController() override;

  void setVideoPath(std::string path) { VideoPath_ = std::move(path); }
  const std::string& VideoPath() const { return VideoPath_; }

  int SupportedInterfaceOrientations() const override;

  // "mm:ss/mm:ss" of the current time and the duration, each cut to whole
  // seconds; "--:--/--:--" while the duration is not known.
  static std::string TimeText(double current, double duration);

  // ---- State, for tests and the tour.
  ui::MoviePlayerController* MoviePlayerView() const { return MoviePlayerView_.get(); }
  ui::View* MainView() const { return MainView_.get(); }
  ui::View* TopView() const { return TopView_.get(); }
  ui::View* BottomView() const { return BottomView_.get(); }
  ui::Button* PlayButton() const { return PlayButton_.get(); }
  ui::Slider* ProgressView() const { return ProgressView_.get(); }
  ui::Label* TimeLabel() const { return TimeLabel_.get(); }
  const Timer& timer() const { return Timer_; }

  // ---- Actions, as the controls, the timer and notifications call them.
  void BackButtonClick();
  void PlayButtonClick();
  void ProgressViewClick();
  void ProgressViewClickUp();
  void MainViewClick();
  void RefreshProgress();
  void PlayingDone();
  void CloseLocalRecordView();

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;

 private:
  void CreateLocalRecordUI();
  void Pop();
  void StopObserving();

  AppServices services_;
  std::string VideoPath_;
  std::shared_ptr<ui::MoviePlayerController> MoviePlayerView_;
  std::shared_ptr<ui::View> MainView_;
  std::shared_ptr<ui::View> TopView_, BottomView_;
  std::shared_ptr<ui::Button> PlayButton_;
  std::shared_ptr<ui::Slider> ProgressView_;
  std::shared_ptr<ui::Label> TimeLabel_;
  Timer Timer_;
};

}  // namespace qvt
