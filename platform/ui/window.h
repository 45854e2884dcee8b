// The window: the root of a view tree, its root screen and the ordered
// views laid over it (overlays, alerts, toasts), the first responder, and
// the entry for touches.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/view.h"

namespace qvt::ui {

class Window : public View {
 public:
  // As large as the main screen.
  Window();
  explicit Window(Rect frame);
  ~Window() override;

  // Shows the window and makes it the key window: the screens whose views
  // are in it appear.
  void MakeKeyAndVisible();
  void MakeKeyWindow();
  bool is_key_window() const;
  bool visible() const { return visible_; }
  // Hiding a shown window makes its screens disappear.
  void SetVisible(bool visible);

  // The new root's view is laid over the window's other views, the old
  // root's view leaves.
  void SetRootViewController(std::shared_ptr<ViewController> vc);
  ViewController* root_view_controller() const { return root_.get(); }

  Responder* first_responder() const { return first_responder_.get(); }
  // Gives `responder` the focus; false when it cannot take it or the
  // current one refuses to give it up.
  bool MakeFirstResponder(Responder* responder);
  // Takes the focus away without asking.
  void ClearFirstResponder();
  void ResignFirstResponderWithin(const View* subtree);

  // Touch input in window coordinates, one finger per id: a touch begins on
  // the view hit at its point (gesture recognisers of that view and its
  // superviews see it first) and keeps going to that view until it ends.
  // A tap count of 0 counts it as the platform does: a touch that begins
  // within kMultiTapInterval of the last tap's end and kMultiTapDistance of
  // its place is that tap's next.
  void SendTouch(int id, TouchPhase phase, Point location, int tap_count = 0);
  bool HasActiveTouches() const { return !touches_.empty(); }
  static constexpr Duration kMultiTapInterval = std::chrono::milliseconds(350);
  static constexpr double kMultiTapDistance = 45;

  // A motion event (a shake): to the first responder, else the window's
  // root screen, and up the responder chain.
  void SendMotion(MotionType motion);

  // Lays the tree out at the main loop's next pass.
  void ScheduleLayout();

  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  Window* AsWindow() override { return this; }

 private:
  friend class GestureRecognizer;
  struct ActiveTouch {
    Touch touch;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool view_cancelled = false;
  };
  void RecognizerBegan(GestureRecognizer& recognizer);
  void EndTouch(int id, TouchPhase phase, Point location);
  void PostKeyboard(bool show);

  bool visible_ = false;
  bool layout_pending_ = false;
  std::shared_ptr<ViewController> root_;
  WeakRef<Responder> first_responder_;
  std::map<int, std::unique_ptr<ActiveTouch>> touches_;
  struct LastTap {
    Point location;
    Clock::TimePoint ended{};
    int count = 0;
  };
  std::optional<LastTap> last_tap_;
};

}  // namespace qvt::ui
