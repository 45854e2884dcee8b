// What a person would see wrong with the texts and controls on the window:
// a label or a field's placeholder cut short, a label shrunk below the
// 10-point floor, the texts of two labels drawn over each other, and a
// label or a control that runs off the screen. Only what is shown counts: hidden views, views whose alpha is
// 0, views outside the window and the rows of scroll views that are
// scrolled away are left out; a text covered by an opaque view drawn above
// it is not an overlap.
//
//   EXPECT_THAT(screen_world::TextFitProblems(world.driver().window()), ::testing::IsEmpty());
//   EXPECT_THAT(screen_world::LookInLanguages("device_list", dir, [](const screen_world::Look& look) {
//     ListFixture f;  // builds the screen in a world of its own
//     f.Show();
//     look(f.driver());
//   }), ::testing::IsEmpty());
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view.h"

namespace screen_world {

// One line per problem: what is wrong, the view's class and its text.
std::vector<std::string> TextFitProblems(const qvt::ui::View& root);

// Looks at a screen in every language (the user's first choice, English
// after it): `scenario` builds the screen in the state to look at, in a
// world of its own, and calls `look` with the driver there; `look` saves
// the window as <dir>/<language>/<name>.png and keeps TextFitProblems of
// it, each line led by the language.
using Look = std::function<void(qvt::ui::Driver&)>;
std::vector<std::string> LookInLanguages(const std::string& name, const std::filesystem::path& dir,
                                         const std::function<void(const Look&)>& scenario,
                                         const std::vector<std::string>& languages = {"en", "de"});

// Shows `screen` as the app shows a pushed screen: over a plain first
// screen in a navigation controller whose own bar is hidden. The
// controller is the driver's root.
std::shared_ptr<qvt::ui::NavigationController> ShowPushed(qvt::ui::Driver& driver,
                                                          std::shared_ptr<qvt::ui::ViewController> screen);

}  // namespace screen_world
