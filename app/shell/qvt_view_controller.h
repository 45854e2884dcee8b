// The base of the app's screens: a light status bar and a navigation bar of
// its own at the top of its view (the navigation controller's bar stays
// hidden), drawn with the app's bar picture. Screens that are pushed follow
// one bar convention, set up by ShowBar(): the screen is the bar's
// delegate, the tint is white, and the bar holds a back item "loc_Back"
// below a title item whose view is a white, bold, centred label. The back
// item leaves the screen through LeaveScreen() and the bar itself never
// pops.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/view_controller.h"

namespace qvt {

// The title label of a screen's bar; most screens take the defaults.
struct BarTitle {
  double width = 120;
  double height = 30;
  double font_size = 20;
};
// For titles longer than a word.
inline constexpr BarTitle kWideBarTitle{200, 30, 20};

// A text button for the right of the bar ("loc_Done", ...): the key's
// text, white and bold, green while pressed, as wide as the text.
std::shared_ptr<ui::Button> MakeBarTextButton(std::string_view title_key);

// A landscape screen inside the portrait-only app, as it appears: the
// status bar hidden and the root a quarter turn over the application
// frame of `screen`, with landscape bounds.
void TurnToLandscape(ui::View& root, const ui::Screen& screen);

class QVTViewController : public ui::ViewController, public ui::NavigationBarDelegate {
 public:
  // The bar's height and place: 64 points at y 0 from system version 7 on,
  // else 44 at y 20 (below the status bar).
  static constexpr double kBarHeight = 64;
  static constexpr double kOldBarHeight = 44;
  static constexpr double kOldBarY = 20;

  const std::shared_ptr<ui::NavigationBar>& navBar() const { return navBar_; }
  void setNavBar(std::shared_ptr<ui::NavigationBar> bar);

  // The back item: leaves the screen and keeps the bar's items.
  bool ShouldPopItem(ui::NavigationBar& bar, ui::NavigationItem& item) override;

  // The white, bold, centred label of a bar's title item.
  static std::shared_ptr<ui::Label> MakeTitleLabel(std::string text, const BarTitle& title = {});

 protected:
  void ViewDidLoad() override;

  // The bar convention: a back item "loc_Back" and a title item showing the
  // text of `title_key`. Returns the title item (screens add buttons to it).
  std::shared_ptr<ui::NavigationItem> ShowBar(std::string_view title_key, const BarTitle& title = {});
  // A tab's root: the title item alone, no back item.
  std::shared_ptr<ui::NavigationItem> ShowTitleOnlyBar(std::string_view title_key, const BarTitle& title = {});

  // What the back item does; by default pops this screen off the
  // navigation controller, animated. Screens that were presented dismiss
  // themselves instead.
  virtual void LeaveScreen();

 private:
  std::shared_ptr<ui::NavigationBar> navBar_;
};

}  // namespace qvt
