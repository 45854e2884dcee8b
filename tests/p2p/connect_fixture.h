// The other side of a connect on loopback: three rendezvous servers on
// 127.0.0.1-3, a scripted device on 127.0.0.20 (LAN searches reach it at
// 127.0.0.255) and relay servers on 127.0.0.4x, with a client engine on a
// manual clock whose LAN is the interface 127.0.0.9.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "p2p/engine.h"
#include "p2p_test_support.h"
#include "testing/peers/p2p_device/simulated_device.h"
#include "testing/peers/relay/relay_server.h"
#include "testing/peers/rendezvous/rendezvous_server.h"

namespace p2ptest {

constexpr char kDeviceDid[] = "QVTA-123456-XYZAB";
constexpr char kDeviceAddress[] = "127.0.0.20";
constexpr char kLanBroadcast[] = "127.0.0.255";

class ConnectFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (engine_) engine_->DeInitialize();
  }

  // A started client engine whose LAN is 127.0.0.9, so its searches go to 127.0.0.255.
  static std::unique_ptr<P2PEngine> StartClient(qvt::Clock& clock) {
    P2PEngineSettings settings;
    settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
    auto engine = std::make_unique<P2PEngine>(settings, clock);
    EXPECT_EQ(engine->Initialize(kP2PDefaultInitString), 0);
    return engine;
  }

  // The client on the manual clock.
  P2PEngine& Engine() {
    if (!engine_) engine_ = StartClient(clock_);
    return *engine_;
  }

  // Three servers; tune adjusts server k's configuration.
  void StartServers(const std::function<void(int, peers::RendezvousConfig&)>& tune = {}) {
    for (int k = 0; k < 3; ++k) {
      peers::RendezvousConfig config;
      config.address = "127.0.0." + std::to_string(k + 1);
      if (tune) tune(k, config);
      servers_.push_back(std::make_unique<peers::RendezvousServer>(config));
      std::string error;
      ASSERT_TRUE(servers_.back()->Start(&error)) << error;
    }
  }

  // The device, logged in with the servers when they run.
  peers::SimulatedDevice& StartDevice(peers::DeviceConfig config = {}) {
    config.address = kDeviceAddress;
    if (!servers_.empty()) config.servers = peers::DefaultServers();
    device_ = std::make_unique<peers::SimulatedDevice>(config);
    std::string error;
    EXPECT_TRUE(device_->Start(&error)) << error;
    if (!servers_.empty()) {
      EXPECT_TRUE(device_->AwaitLogins(3));
    }
    return *device_;
  }

  peers::RelayServer& StartRelay(const std::string& address, bool answers = true) {
    peers::RelayConfig config;
    config.address = address;
    config.answer_hello = answers;
    relays_.push_back(std::make_unique<peers::RelayServer>(config));
    std::string error;
    EXPECT_TRUE(relays_.back()->Start(&error)) << error;
    return *relays_.back();
  }

  // Every peer has dealt with what it was sent.
  bool PeersIdle() const {
    for (const auto& s : servers_) {
      if (!s->Idle()) return false;
    }
    for (const auto& r : relays_) {
      if (!r->Idle()) return false;
    }
    return !device_ || device_->Idle();
  }

  // No datagram waits unread in any socket of this test's network namespace.
  static bool SocketsDrained() {
    std::ifstream udp("/proc/self/net/udp");
    std::string line;
    std::getline(udp, line);  // the column names
    while (std::getline(udp, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues;
      fields >> slot >> local >> remote >> state >> queues;  // queues: tx:rx in hex
      const size_t colon = queues.find(':');
      if (colon != std::string::npos && std::stoul(queues.substr(colon + 1), nullptr, 16) != 0) return false;
    }
    return true;
  }

  // Nothing is left to do before the clock moves: no datagram waits unread
  // (unless it has waited 100 ms: nobody reads that socket until the clock
  // moves, as when a connect settles before its session threads start; a
  // shorter grace moved the clock past answers that a loaded machine had
  // not yet read), the
  // peers have dealt with what they were sent, and the connect's thread and
  // its worker have both been waiting on the clock, without waking, for 2 ms;
  // or only one thread has waited for 10 ms (a connect without a worker:
  // asking a device's DID, or settling after success).
  bool Settled() {
    const auto now = std::chrono::steady_clock::now();
    const uint64_t waits = clock_.WaitsBegun();
    const int blocked = clock_.Blocked();
    bool unread = !SocketsDrained();
    if (!unread) {
      unread_since_.reset();
    } else if (!unread_since_) {
      unread_since_ = now;
    } else if (now - *unread_since_ >= 100ms) {
      unread = false;
    }
    if (unread || !PeersIdle() || waits != quiet_waits_ || blocked != quiet_blocked_) {
      quiet_waits_ = waits;
      quiet_blocked_ = blocked;
      quiet_since_ = now;
      return false;
    }
    return now - quiet_since_ >= (blocked >= 2 ? 2ms : 10ms);
  }

  // Runs fn (a connect) while moving the clock in 100 ms steps whenever the
  // peers and the client have dealt with everything sent. extra runs before
  // each step and may hold it back.
  template <typename Fn>
  auto Drive(Fn fn, const std::function<bool()>& extra = [] { return true; }) {
    quiet_waits_ = ~0ull;
    unread_since_.reset();
    return RunDriven(clock_, fn, [&] { return Settled() && extra(); });
  }

  int Connect(const char* did, P2PConnectFlags flags) {
    return Drive([&] { return Engine().Connect(did, flags, 0); });
  }

  qvt::Duration Elapsed(qvt::Clock::TimePoint since) const { return clock_.Now() - since; }

  qvt::ManualClock clock_;
  uint64_t quiet_waits_ = ~0ull;
  int quiet_blocked_ = 0;
  std::chrono::steady_clock::time_point quiet_since_;
  std::optional<std::chrono::steady_clock::time_point> unread_since_;
  std::vector<std::unique_ptr<peers::RendezvousServer>> servers_;
  std::vector<std::unique_ptr<peers::RelayServer>> relays_;
  std::unique_ptr<peers::SimulatedDevice> device_;
  std::unique_ptr<P2PEngine> engine_;
};

}  // namespace p2ptest
