// A WVR settings test end to end: the simulated WVR (password "pw") by its
// DID over P2P on loopback (the link that checks the login and reports the
// WVR online), stored as device 0 and online before the test starts, on a
// navigation stack.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/shell/vep_hud.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/ui/driver.h"
#include "platform/ui/text_field.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"
#include "testing/screen_world/screen_world.h"
#include "testing/sim_world/sim_world.h"
#include "tests/app/settings/settings_test_util.h"

namespace wvr_test {

class WVRP2PSim : public ::testing::Test {
 protected:
  void SetUp() override {
    qvt::VepHUD::ResetSharedViews();
    ASSERT_TRUE(p2p_.configured());
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    started_ = true;
    ASSERT_GE(world_.AddDevice(qvt::kDeviceWVR, "Garage", wvr_.options().device_id, "", 0, kNasLinkP2p, "admin", "pw"),
              1);
    ASSERT_TRUE(world_.RunUntil([&] { return Device()->Status() == qvt::kStatusOnline; }, std::chrono::seconds(20)))
        << Device()->Status();
  }
  void TearDown() override {
    stack_.nav->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
    world_.manager().stopAllDevice();
    if (started_) server_.Stop();
    qvt::VepHUD::ResetSharedViews();
  }
  qvt::DevicePtr Device() { return world_.manager().DeviceAtIndex(0); }
  // The requests of `cgi` the WVR took, in order.
  std::vector<std::string> Logged(const std::string& cgi) {
    std::vector<std::string> out;
    for (const auto& e : wvr_.RequestLog()) {
      if (e.cgi == cgi) out.push_back(e.text);
    }
    return out;
  }
  void Done() {
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().FinishAnimations();
  }
  // Clears the field, types `text` and presses return.
  void Retype(int tag, const std::string& text) {
    auto& field = world_.driver().Get<qvt::ui::TextField>("TableView/TextField#" + std::to_string(tag));
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }

  peers::SimWvrDevice wvr_{sim_world::WvrOptions("pw", "WVRSIM-000001-QVTQA")};
  peers::SimWvrP2pServer server_{wvr_, sim_world::WvrP2POn("127.0.0.22")};
  bool started_ = false;
  // Set before the world starts the clients, undone after it has released them.
  sim_world::LoopbackP2PClient p2p_;
  screen_world::ScreenWorld world_{{.fake_devices = false}};
  settings_test::Stack stack_{world_};
};

}  // namespace wvr_test
