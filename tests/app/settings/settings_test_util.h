// What the settings screens' tests share: a navigation stack with a root
// standing for the device list on the screen world, and the folder the
// pictures go to (build/pictures/app/settings/).
#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "testing/screen_world/screen_world.h"

namespace settings_test {

inline std::filesystem::path PictureDir() {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "app" / "settings";
  std::filesystem::create_directories(dir);
  return dir;
}

// A stack whose root stands for the device list.
struct Stack {
  explicit Stack(screen_world::ScreenWorld& world)
      : world(world), root(std::make_shared<qvt::ui::ViewController>()),
        nav(std::make_shared<qvt::ui::NavigationController>(root)) {
    // As the app's: every screen shows a bar of its own.
    nav->SetNavigationBarHidden(true);
    world.driver().SetRoot(nav);
  }
  void Push(std::shared_ptr<qvt::ui::ViewController> screen) {
    nav->PushViewController(std::move(screen), true);
    world.driver().FinishAnimations();
  }
  void Pop() {
    nav->PopViewController(true);
    world.driver().FinishAnimations();
  }
  qvt::ui::ViewController* Top() const { return nav->top_view_controller(); }
  size_t Depth() const { return nav->view_controllers().size(); }

  screen_world::ScreenWorld& world;
  std::shared_ptr<qvt::ui::ViewController> root;
  std::shared_ptr<qvt::ui::NavigationController> nav;
};

}  // namespace settings_test
