/*
 * Builds and runs the toast. The create functions size and place a transparent box that ignores
 * touches, working from a screen size. The show functions put a new box on the key window and
 * start it. Its life runs as a chain of callbacks: Show fades in, AnimationDidStop("show")
 * schedules Hide after kStayTime, Hide posts HideThread to the main loop, and
 * AnimationDidStop("hide") takes the box off the window.
 */
#include "app/shell/mytoast.h"

#include <algorithm>
#include <cmath>

#include "app/shell/theme.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace qvt {

using namespace qvt::ui;

namespace {
constexpr double kMinHeight = 38;
constexpr double kPadding = 20;      // above and below the content
constexpr double kSideMargin = 10;   // free on each side of the box
constexpr double kTextBottom = 65;   // the text box's lower edge above the screen's bottom
constexpr double kImageBottom = 15;  // the picture box's
}  // namespace

std::shared_ptr<mytoast> mytoast::createWithText(std::string_view text, Size screen) {
  // Measured in bold so the regular face it is drawn in always fits.
  const Size measured = MeasureText(text, Font::BoldSystem(kSmallFontSize), {screen.width - 40, 9999});
  // The box is the text height plus padding, but never less than kMinHeight. A text 17 high gives
  // 38 (raised from 37), and one 40 high gives 60.
  const double height = std::max(measured.height + kPadding, kMinHeight);
  // Example: on a 480-high screen, a 38-high box starts at floor(480 - 38 - 65) = 377.
  const double y = std::floor(screen.height - height - kTextBottom);
  auto toast = std::make_shared<mytoast>(Rect(kSideMargin, y, screen.width - 2 * kSideMargin, height));
  toast->SetBackgroundColor(ControlBarColor());
  toast->SetClipsToBounds(true);
  toast->SetCornerRadius(10);
  toast->SetAlpha(0);
  // It blocks nothing: touches pass through to what lies below.
  toast->SetUserInteractionEnabled(false);

  auto label = std::make_shared<Label>();
  label->SetBackgroundColor(Color::Clear());
  label->SetTextAlignment(TextAlignment::kCenter);
  label->SetFont(Font::System(kSmallFontSize));
  label->SetTextColor(Color::White());
  label->SetNumberOfLines(0);
  label->SetText(std::string(text));
  const Size box = toast->bounds().size;
  // The label gets ten points of slack beyond the measured width and is then centred in the box,
  // floored to whole points.
  const Size size{measured.width + 10, measured.height};
  label->SetFrame({std::floor((box.width - size.width) / 2), std::floor((box.height - size.height) / 2), size.width,
                   size.height});
  toast->AddSubview(std::move(label));
  return toast;
}

std::shared_ptr<mytoast> mytoast::createWithImage(const ui::Image& image, Size screen) {
  const Size picture = image.size();
  const double height = std::max(picture.height + kPadding, kMinHeight);
  const double y = std::floor(screen.height - height - kImageBottom);
  auto toast = std::make_shared<mytoast>(Rect(kSideMargin, y, screen.width - 2 * kSideMargin, height));
  toast->SetBackgroundColor(ControlBarColor());
  toast->SetClipsToBounds(true);
  toast->SetCornerRadius(5);
  toast->SetAlpha(0);
  toast->SetUserInteractionEnabled(false);

  auto view = std::make_shared<ImageView>(image);
  const Size box = toast->bounds().size;
  view->SetFrame({std::floor((box.width - picture.width) / 2), std::floor((box.height - picture.height) / 2),
                  picture.width, picture.height});
  toast->AddSubview(std::move(view));
  return toast;
}

void mytoast::showWithText(std::string_view text) {
  Window* window = Application::Shared().key_window();
  if (!window) return;
  // The box is sized from the key window's bounds, not from the screen's.
  ShowOnKeyWindow(createWithText(text, window->bounds().size));
}

void mytoast::showWithImage(const ui::Image& image) {
  Window* window = Application::Shared().key_window();
  if (!window) return;
  ShowOnKeyWindow(createWithImage(image, window->bounds().size));
}

void mytoast::ShowOnKeyWindow(std::shared_ptr<mytoast> toast) {
  // The key window is looked up again here because this function receives only the toast.
  Window* window = Application::Shared().key_window();
  if (!window) return;
  window->AddSubview(toast);
  toast->Show();
}

void mytoast::Show() {
  // The finished flag is not used, so a fade-in that ends early still arms the stay timer.
  Animate(
      kShowTime, [this] { SetAlpha(1); }, [this](bool finished) { AnimationDidStop("show", finished); });
}

void mytoast::Hide() {
  RunOnMain([this] { HideThread(); });
}

void mytoast::HideThread() {
  Animate(
      kHideTime, [this] { SetAlpha(0); }, [this](bool finished) { AnimationDidStop("hide", finished); });
}

void mytoast::AnimationDidStop(std::string_view name, bool /*finished*/) {
  if (name == "show") {
    // Each toast arms its own timer, so toasts shown close together leave at their own times.
    PerformAfter(kStayTime, [this] { Hide(); });
  } else if (name == "hide") {
    // The window held the last reference: the toast goes with it, after
    // this call.
    ReleaseLater(shared_from_this());
    RemoveFromSuperview();
  }
}

}  // namespace qvt
