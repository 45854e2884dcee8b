// The app launched on a manual clock for the overlay and alarm tests: two
// cameras, a WVR, a wired and a battery doorbell and a plug in its list,
// stopped and marked online, and stand-in screens for the overlay roles.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_delegate.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/audio/fake_backend.h"
#include "platform/ui/sound.h"
#include "platform/ui/ui.h"
#include "testing/app_harness/app_harness.h"

namespace qvt_testing {

using namespace qvt;

// A screen of another folder as the app delegate sees it: made by role,
// with the arguments it was given.
class StandInScreen : public ui::ViewController {
 public:
  StandInScreen(ScreenRole role, ScreenArgs args) : role_(role), args_(std::move(args)) {}
  ScreenRole role() const { return role_; }
  const ScreenArgs& args() const { return args_; }

 private:
  ScreenRole role_;
  ScreenArgs args_;
};

inline void RegisterStandIns(ScreenRouter& screens) {
  for (ScreenRole role : {ScreenRole::kCameraLiveView, ScreenRole::kWVRLiveView, ScreenRole::kWiredDoorbellLiveView,
                          ScreenRole::kAlarmBanner, ScreenRole::kDoorbellCall}) {
    screens.Register(role, [role](const ScreenArgs& args) { return std::make_shared<StandInScreen>(role, args); });
  }
}

// The list of the cases: two cameras, a WVR, a wired and a battery doorbell.
enum : int32_t { kCameraA = 0, kCameraB = 1, kWvr = 2, kWiredDoorbell = 3, kBatteryDoorbell = 4, kPlug = 5 };

// The app on a manual clock with the list above, its devices stopped (their
// status is the test's), every role a stand-in unless `screens` says more.
class OverlayWorld {
 public:
  explicit OverlayWorld(std::function<void(ScreenRouter&)> screens = {}) : app_(Options(std::move(screens))) {
    ids_.push_back(app_.StoreDevice("Hall", "TSTA-000001-QVTDA", "127.0.0.1", 1, "admin", "pw", 0, kDeviceCamera));
    ids_.push_back(app_.StoreDevice("Yard", "TSTA-000002-QVTDB", "127.0.0.1", 1, "admin", "pw", 0, kDeviceCamera));
    ids_.push_back(app_.StoreDevice("Garage", "WVRS-000001-QVTDW", "127.0.0.1", 1, "admin", "pw", 0, kDeviceWVR));
    ids_.push_back(
        app_.StoreDevice("Porch", "TSTA-000003-QVTDD", "127.0.0.1", 1, "admin", "pw", 0, kDeviceWiredDoorbell));
    ids_.push_back(
        app_.StoreDevice("Gate", "TSTA-000004-QVTDE", "127.0.0.1", 1, "admin", "pw", 0, kDeviceBatteryDoorbell));
    ids_.push_back(
        app_.StoreDevice("Plug", "WVRS-000002-QVTDP", "127.0.0.1", 1, "admin", "pw", 0, kDeviceSmartSwitch));
    app_.LaunchToTabs();
    EXPECT_TRUE(app_.manager().WaitIdle());
    app_.manager().stopAllDevice();
    EXPECT_TRUE(app_.manager().WaitIdle());
    for (int32_t i = 0; i < static_cast<int32_t>(ids_.size()); ++i) Device(i)->setStatus(kStatusOnline);
    ui::ClearSoundLog();
  }

  QVTAppDelegate& app() { return app_.app(); }
  AppHarness& harness() { return app_; }
  ui::Driver& driver() { return app_.driver(); }
  int32_t Id(int32_t index) const { return ids_.at(index); }
  DevicePtr Device(int32_t index) { return app_.manager().DeviceAtIndex(index); }

  // The window's subviews back to front: "nav", a stand-in's role name
  // (with its index), or the class of another screen.
  std::vector<std::string> Stack() {
    std::vector<std::string> names;
    for (const auto& view : driver().window().subviews()) {
      if (app().navigationController() && view.get() == app().navigationController()->view().get()) {
        names.push_back("nav");
      } else if (auto* stand_in = dynamic_cast<StandInScreen*>(view->view_controller())) {
        names.push_back(std::string(RoleInfo(stand_in->role()).name) + "#" + std::to_string(stand_in->args().index));
      } else if (view->view_controller()) {
        names.push_back(view->view_controller()->TypeName());
      }
    }
    return names;
  }

  void Advance(qvt::Duration d) { driver().Advance(d); }

 private:
  static AppHarnessOptions Options(std::function<void(ScreenRouter&)> screens) {
    AppHarnessOptions o;
    o.first_run = false;
    o.screens = [screens](ScreenRouter& router) {
      RegisterStandIns(router);
      if (screens) screens(router);
    };
    return o;
  }

  FakeAudioBackend audio_;
  ScopedAudioBackend scoped_audio_{&audio_};
  AppHarness app_;
  std::vector<int32_t> ids_;
};

}  // namespace qvt_testing
