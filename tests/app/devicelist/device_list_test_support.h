// What the device list's tests share: the list in a navigation controller
// on the screen world, a screen router whose every role opens a recording
// screen, and a recording app delegate.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/devicelist/device_cell.h"
#include "app/devicelist/device_list_view_controller.h"
#include "app/shell/mytoast.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "testing/screen_world/screen_world.h"

namespace devicelist_test {

// A screen of another folder as the router opens it.
class OpenedScreen : public qvt::QVTViewController {
 public:
  explicit OpenedScreen(qvt::ScreenRole role) : role_(role) {}
  qvt::ScreenRole role() const { return role_; }

 protected:
  void ViewDidLoad() override {
    QVTViewController::ViewDidLoad();
    view()->SetBackgroundColor(qvt::ui::Color::White());
    ShowBar(qvt::RoleInfo(role_).title_key);
  }

 private:
  qvt::ScreenRole role_;
};

struct Opened {
  qvt::ScreenRole role;
  qvt::ScreenArgs args;
};

class RecordingListDelegate : public qvt::DeviceListDelegate {
 public:
  void ChangeViewWith(std::shared_ptr<qvt::QVTDevice> device) override {
    calls.push_back("ChangeViewWith " + std::to_string(device->ID()));
  }
  void OpenNewPlayViewWith(int32_t index, bool isAlarm) override {
    calls.push_back("OpenNewPlayViewWith " + std::to_string(index) + " " + std::to_string(isAlarm));
  }
  std::vector<std::string> calls;
};

// The texts of the toasts on the window, oldest first.
inline std::vector<std::string> ToastTexts(qvt::ui::Driver& d) {
  std::vector<std::string> out;
  for (const auto& v : d.window().subviews()) {
    if (dynamic_cast<qvt::mytoast*>(v.get())) {
      for (const auto& part : v->subviews()) out.push_back(part->DisplayText());
    }
  }
  return out;
}

inline std::filesystem::path PictureDir() {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "devicelist";
  std::filesystem::create_directories(dir);
  return dir;
}

// The list in a navigation controller whose bar is hidden (the screens
// draw their own, as in the app), over the world's device manager.
class ListFixture {
 public:
  explicit ListFixture(screen_world::ScreenWorld::Options options = {}) : world_(options) {
    for (int r = 0; r < qvt::kScreenRoleCount; ++r) {
      const auto role = static_cast<qvt::ScreenRole>(r);
      if (role == qvt::ScreenRole::kDeviceListTab) continue;
      router_.Register(role, [this, role](const qvt::ScreenArgs& args) {
        opened_.push_back({role, args});
        return std::make_shared<OpenedScreen>(role);
      });
    }
  }

  void Show() {
    list_ = std::make_shared<qvt::QVTDeviceListViewController>(world_.services(), &router_, &delegate_);
    nav_ = std::make_shared<qvt::ui::NavigationController>(list_);
    nav_->SetNavigationBarHidden(true);
    world_.driver().SetRoot(nav_);
    Idle();
  }

  void Idle() { world_.driver().RunUntilIdle(); }
  qvt::ui::Driver& driver() { return world_.driver(); }
  qvt::QVTDeviceManager& manager() { return world_.manager(); }

  fakes::FakeDeviceBase& Fake(int32_t id) {
    if (auto camera = world_.devices().Camera(id)) return *camera;
    auto recorder = world_.devices().Recorder(id);
    if (!recorder) throw std::runtime_error("no fake " + std::to_string(id));
    return *recorder;
  }
  std::shared_ptr<qvt::QVTDevice> Device(int32_t id) { return manager().GetDeviceByID(id); }

  int32_t Add(int32_t type, const std::string& name, const std::string& did, const std::string& user = "user",
              const std::string& password = "pw1x") {
    const int32_t id = world_.AddDevice(type, name, did, "", 0, 1, user, password);
    EXPECT_GT(id, 0) << did;
    // The manager makes a smart switch's object at the next load only.
    if (type == qvt::kDeviceSmartSwitch) world_.Reload();
    return id;
  }
  // A status event of the device's connection, handled by the list.
  void Play(int32_t id, int32_t status) {
    Fake(id).PlayStatus(status);
    Idle();
  }

  // The cell of device row `row`, scrolled into view.
  qvt::QVTDeviceCell& Row(int row) {
    qvt::ui::TableView& table = *list_->tblDataView();
    table.ScrollToRow({1, row}, qvt::ui::TableViewScrollPosition::kTop, false);
    Idle();
    auto* cell = dynamic_cast<qvt::QVTDeviceCell*>(table.CellForRow({1, row}));
    if (!cell) throw std::runtime_error("no cell for row " + std::to_string(row));
    return *cell;
  }
  void TapRow(int row) {
    qvt::ui::TableView& table = *list_->tblDataView();
    driver().SelectRow(table, 1, row);
  }
  // Back to the list, with no alert left.
  void BackToList() {
    while (qvt::ui::DialogView* dialog = driver().TopDialog()) dialog->DismissWithClickedButtonIndex(0, false);
    nav_->PopToRootViewController(false);
    Idle();
  }
  std::string LastOpened() const {
    return opened_.empty() ? std::string("nothing") : qvt::RoleInfo(opened_.back().role).name;
  }

  screen_world::ScreenWorld world_;
  qvt::ScreenRouter router_;
  RecordingListDelegate delegate_;
  std::vector<Opened> opened_;
  std::shared_ptr<qvt::QVTDeviceListViewController> list_;
  std::shared_ptr<qvt::ui::NavigationController> nav_;
};

}  // namespace devicelist_test
