// What the settings screens' tests share: a navigation stack with a root
// standing for the device list on the screen world, the folder the
// pictures go to (build/pictures/app/settings/), a page's shown texts and
// the world of a page over a fake camera.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/kit/settings_cells.h"
#include "app/kit/settings_form.h"
#include "app/shell/mytoast.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "testing/fakes/fake_devices.h"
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

// The value a row shows, the row scrolled into sight ("?" without one).
inline std::string ValueOf(qvt::QVTSettingsForm& page, qvt::ui::IndexPath path) {
  page.table()->ScrollToRow(path, qvt::ui::TableViewScrollPosition::kNone, false);
  page.table()->LayoutIfNeeded();
  auto* cell = dynamic_cast<qvt::QVTValueRowCell*>(page.table()->CellForRow(path));
  return cell ? cell->RowValue()->text() : "?";
}

// The text of the newest toast on the window, empty when none.
inline std::string LastToast(qvt::ui::Driver& driver) {
  std::string text;
  for (const auto& view : driver.window().subviews()) {
    if (dynamic_cast<qvt::mytoast*>(view.get()) && !view->subviews().empty()) {
      if (auto* label = dynamic_cast<qvt::ui::Label*>(view->subviews()[0].get())) text = label->text();
    }
  }
  return text;
}

// A page over a fake camera stored as device 0: what the camera answers is
// played on a worker thread, as its client would.
class FakeCameraPages : public ::testing::Test {
 protected:
  void AddCamera(int32_t type = qvt::kDeviceCamera, const char* name = "Porch",
                 const char* did = "CAM-000001-AAAAA") {
    const int32_t id = world_.AddDevice(type, name, did);
    ASSERT_GE(id, 1);
    camera_ = world_.devices().Camera(id);
  }
  template <class Page>
  std::shared_ptr<Page> Open(int32_t index = 0) {
    auto page = std::make_shared<Page>(world_.services(), index);
    stack_.Push(page);
    return page;
  }
  template <class R>
  void Answer(void (qvt::QVTIpcParamDelegate::*method)(const R&), const R& record) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(method, record); });
    world_.driver().RunUntilIdle();
  }
  template <class R>
  void Answer(void (qvt::QVTIpcParamDelegate::*method)(const R&, int32_t), const R& record) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(method, record); });
    world_.driver().RunUntilIdle();
  }
  void Result(int32_t code, int32_t result) {
    fakes::OnWorkerThread([&] { camera_->PlaySetResult(code, result); });
    world_.driver().RunUntilIdle();
  }
  void Done() {
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().FinishAnimations();
  }
  qvt::ui::TextField& Field(int tag) {
    return world_.driver().Get<qvt::ui::TextField>("TableView/TextField#" + std::to_string(tag));
  }
  // Clears the field, types `text` and presses return.
  void Retype(int tag, const std::string& text) {
    qvt::ui::TextField& field = Field(tag);
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  qvt::ui::AlertView* Alert() { return dynamic_cast<qvt::ui::AlertView*>(world_.driver().TopDialog()); }

  screen_world::ScreenWorld world_;
  Stack stack_{world_};
  std::shared_ptr<fakes::FakeCamera> camera_;
};

}  // namespace settings_test
