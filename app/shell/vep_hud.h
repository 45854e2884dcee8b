// The HUD: a small box on the application window with a spinner and a
// caption while something is in progress, or a success or failure picture
// with a caption that goes away by itself, and a dismiss that fades
// whatever is shown. Any screen calls it on the window of its own view
// (VepHUD(*view()->window()).showHUDWithText(...)) without owning anything:
// four shared views, made on first use and kept for the process, carry it.
// Whether a HUD is up is read off those views: visible while the
// background's alpha is not 0, loading while the spinner turns.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/window.h"

namespace qvt {

// The `Type` argument.
enum VepHUDType : int {
  kVepHUDLoading = 0,  // spinner and caption, until dismissed
  kVepHUDSuccess = 1,  // "HUD_YES" and caption, leaves by itself
  kVepHUDFailure = 2,  // "HUD_NO" and caption, leaves by itself
  kVepHUDDismiss = 3,  // fades whatever is shown
};

// The dark translucent box (a black translucent bar with round corners).
class VepHUDBackgroundView : public ui::NavigationBar {
 public:
  using ui::NavigationBar::NavigationBar;
  static const std::shared_ptr<VepHUDBackgroundView>& shareHUDView();
};

class VepHUDImageView : public ui::ImageView {
 public:
  using ui::ImageView::ImageView;
  static const std::shared_ptr<VepHUDImageView>& shareHUDView();
};

class VepHUDLabel : public ui::Label {
 public:
  using ui::Label::Label;
  static const std::shared_ptr<VepHUDLabel>& shareHUDView();
};

class VepHUDIndicator : public ui::ActivityIndicator {
 public:
  using ui::ActivityIndicator::ActivityIndicator;
  static const std::shared_ptr<VepHUDIndicator>& shareHUDView();
};

// The window's HUD operations. Main thread only.
class VepHUD {
 public:
  // The short form's box, alpha and phases.
  static constexpr double kBoxSize = 100;
  static constexpr double kBackgroundAlpha = 1.0;
  static constexpr double kComeTime = 0.15;
  static constexpr double kStayTime = 1.0;
  static constexpr double kGoTime = 0.15;

  explicit VepHUD(ui::Window& window) : window_(window) {}

  // The short form: a 100-point box in the middle of the window, alpha 1,
  // 0.15 s in, 1 s shown (pictures), 0.15 s out.
  void showHUDWithText(std::string_view text, int type, bool enabled);
  // The full form: of `bounds` only the width w and height h count; the
  // box is centred at `center` (window coordinates); times in seconds.
  // With `enabled` false the whole window takes no touches until a later
  // HUD call passes true. A type outside 0 to 3 raises and places the views
  // and sets the window's flag, and shows nothing.
  void showHUDWithText(std::string_view text, int type, bool enabled, ui::Rect bounds, ui::Point center,
                       double background_alpha, double come_time, double stay_time, double go_time);

  // The width weight of a caption: a UTF-16 unit whose UTF-8 form takes 3
  // bytes (CJK and the like) weighs 1, any other 0.5; the sum rounded up.
  static int textLength(std::string_view text);

  // Read off the shared views.
  static bool IsVisible();
  static bool IsLoading();
  // Forgets the shared views (taken off their window, pending phases
  // dropped), so the next call makes new ones (tests).
  static void ResetSharedViews();

 private:
  struct Phases {
    double w, h, alpha, come, stay, go;
  };
  void showLoadingWithText(std::string_view text, const Phases& p);
  void showPhotoWithText(std::string_view text, const char* picture, const Phases& p);
  void showDismissWithText(const Phases& p);

  // The geometry and alpha steps the animations use.
  static void comeTimeBounds(double w, double h);
  static void goTimeBounds(double w, double h);
  static void goImageBounds(double w, double h);
  static void comeTimeAlpha(double alpha, bool with_image);
  static void stayTimeAlpha(double alpha);
  static void goTimeInit();

  ui::Window& window_;
};

}  // namespace qvt
