// The toast: a short message in a dark rounded box near the bottom of the
// screen that fades in, stays a second and fades out by itself. Screens
// confirm a finished action or report a failure with it. There is no queue:
// each call is a new box on the key window, on top of any toast already
// there, running its own timeline; the window holds it until it leaves.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qvt {

class mytoast : public ui::View {
 public:
  // The timeline on the main loop's clock.
  static constexpr Duration kShowTime = std::chrono::milliseconds(200);
  static constexpr Duration kStayTime = std::chrono::seconds(1);
  static constexpr Duration kHideTime = std::chrono::milliseconds(800);

  // The text form (measured in bold 14 points, drawn in 14) on the key
  // window, started; nothing when there is no key window. Main thread.
  static void showWithText(std::string_view text);
  // The picture form, the same way.
  static void showWithImage(const ui::Image& image);

  // The boxes, transparent and not on any window yet. Their size and place
  // come from `screen`, the size of the window they will go on: the text
  // box's lower edge 65 points above the bottom, the picture box's 15.
  static std::shared_ptr<mytoast> createWithText(std::string_view text, ui::Size screen);
  static std::shared_ptr<mytoast> createWithImage(const ui::Image& image, ui::Size screen);

  using ui::View::View;

 private:
  static void ShowOnKeyWindow(std::shared_ptr<mytoast> toast);
  // Fade in; its end arms the 1-s timer of Hide.
  void Show();
  // Moves the fade-out to the main loop without waiting.
  void Hide();
  void HideThread();
  // The end of either animation, told apart by name: "show" arms the timer,
  // "hide" takes the toast off its window.
  void AnimationDidStop(std::string_view name, bool finished);
};

}  // namespace qvt
