// Internal to the interface layer: how moves of views in and out of a
// shown window turn into the appear and disappear calls of screens.
//
// A screen appears when its root view enters a shown window and disappears
// when it leaves one. Moves made inside one transaction call every "will"
// at the move and every "did" when the outermost transaction ends, so a
// push reads: old will-disappear, new will-appear, old did-disappear, new
// did-appear.
#pragma once

#include <optional>

namespace qvt::ui {
class View;
class Window;
}  // namespace qvt::ui

namespace qvt::ui::internal {

class AppearanceTransaction {
 public:
  // With `animated`, the calls started inside the scope say so (by default
  // they take the enclosing transaction's word).
  explicit AppearanceTransaction(std::optional<bool> animated = std::nullopt);
  ~AppearanceTransaction();
  AppearanceTransaction(const AppearanceTransaction&) = delete;
  AppearanceTransaction& operator=(const AppearanceTransaction&) = delete;

 private:
  bool saved_animated_;
};

// Calls will-appear (or will-disappear) on every screen whose root view is
// in the subtree, parents first, and queues the matching "did" calls.
void SubtreeWillChangeAppearance(View& root, bool appearing);

// The window when it is shown, else null.
Window* ShownWindow(Window* window);

}  // namespace qvt::ui::internal
