// A WVR live-view test end to end: the real recorder object reaches the
// simulated WVR by its DID over P2P (rendezvous servers on 127.0.0.1-3);
// the recorder is stored as device 0, online, its five sessions open and
// its four channel connections on line before the test starts. The screen world is made after the engine is
// configured and dropped before the P2P world stops.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/device_codes.h"
#include "device/device_manager.h"
#include "p2p/engine.h"
#include "platform/gl/context.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_world.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/wvr/wvr_channels_online.h"

namespace wvr_test {

class WVRWorldSim : public ::testing::Test {
 protected:
  explicit WVRWorldSim(peers::SimWvrOptions options) : wvr_(std::move(options)) {}

  void SetUp() override {
    using namespace std::chrono_literals;
    P2PDefaultEngine().DeInitialize();
    ASSERT_TRUE(P2PDefaultEngine().Configure(peers::SimWvrP2pWorld::ClientSettings()));
    std::string error;
    ASSERT_TRUE(p2p_.Start(&error)) << error;
    world_ = std::make_unique<screen_world::ScreenWorld>(screen_world::ScreenWorld::Options{.fake_devices = false});
    // Listening before the recorder is added.
    channels_online_ = std::make_unique<wvr_test::ChannelsOnline>(world_->notifications());
    ASSERT_GE(world_->AddDevice(qvt::kDeviceWVR, "Garage", wvr_.options().device_id, "", 0, kNasLinkP2p, "admin",
                                wvr_.options().password),
              1);
    ASSERT_TRUE(world_->RunUntil([&] { return Device() && Device()->Status() == qvt::kStatusOnline; }, 20s))
        << "the recorder comes online";
    ASSERT_TRUE(p2p_.recorder().AwaitSessions(5, 20s));
    ASSERT_TRUE(world_->RunUntil([&] { return channels_online_->All(); }, 20s))
        << "the four channel connections come on line";
  }
  void TearDown() override {
    CloseScreens();
    channels_online_.reset();
    world_.reset();
    p2p_.Stop();
    P2PDefaultEngine().Configure({});
    qvt::gl::Context::SetCurrent(nullptr);
  }
  // What TearDown takes off the window before the world goes.
  virtual void CloseScreens() {}

  qvt::DevicePtr Device() { return world_->manager().DeviceAtIndex(0); }
  // The live requests the recorder took for this channel and stream.
  int LiveRequests(int channel, int stream_id) const {
    int n = 0;
    const std::string want_channel = "channel=" + std::to_string(channel) + "&";
    const std::string want_stream = "streamid=" + std::to_string(80 + stream_id) + "&";
    for (const peers::SimWvrLogEntry& e : wvr_.RequestLog()) {
      if (e.cgi == "livestream.cgi" && e.text.find(want_channel) != std::string::npos &&
          e.text.find(want_stream) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }
  // The requests of `cgi` the recorder took, in order.
  std::vector<std::string> Logged(const std::string& cgi) const {
    std::vector<std::string> out;
    for (const auto& e : wvr_.RequestLog()) {
      if (e.cgi == cgi) out.push_back(e.text);
    }
    return out;
  }
  // A picture under build/pictures/wvr/.
  static std::filesystem::path PictureFile(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "wvr";
    std::filesystem::create_directories(dir);
    return dir / name;
  }

  peers::SimWvrDevice wvr_;
  peers::SimWvrP2pWorld p2p_{wvr_};
  std::unique_ptr<screen_world::ScreenWorld> world_;
  std::unique_ptr<wvr_test::ChannelsOnline> channels_online_;
};

}  // namespace wvr_test
