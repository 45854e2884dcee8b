// The device manager against the simulated camera and WVR on their LAN
// links and three relay servers, all on loopback: a stored list loads into
// real connections, the battery camera is registered with the relay
// servers, and stopping and refreshing end and restore the connections.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "camera_fixture.h"
#include "device/camera.h"
#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "device/wifi_video_recorder.h"
#include "testing/fakes/eventually.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/wvr/nas_api.h"
#include "sdk/wvr/nas_command.h"
#include "store_fixture.h"
#include "testing/peers/relay_server/relay_server.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTDeviceManager;

// The admin password both simulated devices are built with; every stored row that must log in
// carries it.
constexpr char kPassword[] = "s3cret";
// DID of the battery camera row; every register packet the relay servers receive must carry it in
// its JSON.
constexpr char kBatteryDid[] = "BAT-000001-AAAAA";
// A 64-character token, stored under kNewDeviceToken before any relay client exists.
const std::string kToken(64, 'a');

// Status answers of both device kinds, counted.
class Answers : public qvt::QVTIpcParamDelegate, public qvt::QVTWVRParamDelegate {
 public:
  // Each camera status answer bumps its count inside the waiter, so a thread blocked in Await
  // wakes and rechecks.
  void DeviceStatusParam(const tag_STRU_STATUS_PARAMS&, int32_t) override {
    waiter.Change([&] { ++camera; });
  }
  // Same as above for the recorder's status answers.
  void WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM&) override {
    waiter.Change([&] { ++wvr; });
  }
  // Counts are cumulative, so after a stop and refresh a second round of answers is awaited as (2,
  // 2), not (1, 1); returns what the waiter returns.
  bool Await(int cameras, int wvrs) {
    return waiter.Await([&] { return camera >= cameras && wvr >= wvrs; });
  }
  // Guards both counters: Change and Await take its lock.
  qvt_test::Waiter waiter;
  int camera = 0;
  int wvr = 0;
};

// The relay client of the test, as the manager's relay.
class TestRelay : public qvt::BatteryRelay {
 public:
  // Both calls forward to the test's relay client; client is set only at the end of Start, after
  // all three servers are connected.
  void AddDeviceIDtoServer(std::string_view did) override { client->AddDeviceIDtoServer(did); }
  void WakeUpDevice(std::string_view did, std::string_view ip) override {
    client->WakeUpDevice(did, ip);
  }
  // Not owned: points at the fixture's relay_client_.
  qvt::QVTSocketManager* client = nullptr;
};

class DeviceManagerSimTest : public qvt_test::StoreTest {
 protected:
  // Setup order: the store is opened and both LAN servers and the three relay servers are started
  // before any manager exists, so the first load finds live peers.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_.Open());
    ASSERT_TRUE(camera_server_.Start());
    ASSERT_TRUE(wvr_server_.Start());
    std::string error;
    ASSERT_TRUE(relay_servers_.Start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 20000, &error))
        << error;
    defaults_.SetString(qvt::UserDefaultKey::kNewDeviceToken, kToken);
    SetNasConnectionMaker(nullptr);
  }
  // Teardown runs in reverse of setup: the relay client goes first because its services point at
  // the manager, and the manager is uninitialised and destroyed before the servers it is connected
  // to are stopped.
  void TearDown() override {
    relay_client_.reset();
    if (manager_) manager_->UnInitLib();
    manager_.reset();
    relay_servers_.Stop();
    wvr_server_.Stop();
    camera_server_.Stop();
    StoreTest::TearDown();
  }

  // The manager, and the relay client (whose device list it is) with its
  // server sockets connected.
  QVTDeviceManager& Start() {
    // The manager gets the test clock, the global queue and TestRelay; InitLib runs before the
    // relay client is built with the manager as its device list.
    qvt::DeviceManagerServices manager_services;
    manager_services.clock = &clock_;
    manager_services.global_queue = &queue_;
    manager_services.relay = &relay_;
    manager_ = std::make_unique<QVTDeviceManager>(manager_services);
    manager_->InitLib();
    qvt::RelayServices services;
    services.clock = &clock_;
    services.main_loop = &loop_;
    services.global_queue = &queue_;
    services.defaults = &defaults_;
    services.notifications = &center_;
    services.devices = manager_.get();
    relay_client_ = std::make_unique<qvt::QVTSocketManager>(qvt::RelaySettings{}, services);
    // The relay client opens its UDP socket and the test waits until all three servers report
    // connected, so the battery registrations of a later load reach every server.
    relay_client_->CreateUdpSocket();
    fakes::Eventually([&] {
      return relay_client_->IsServerConnected(0) && relay_client_->IsServerConnected(1) &&
             relay_client_->IsServerConnected(2);
    });
    // Only now does the manager's relay have a client to forward to.
    relay_.client = relay_client_.get();
    return *manager_;
  }

  // Members are built in declaration order and destroyed in reverse, so each scoped installer is
  // torn down before the audio backend or main loop it installs, and the loop before its clock.
  qvt::FakeAudioBackend audio_;
  qvt::ScopedAudioBackend scoped_audio_{&audio_};
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
  qvt::ScopedMainLoop scoped_loop_{loop_};
  qvt::ConcurrentQueue queue_{"sim test global"};
  qvt::UserDefaults defaults_;
  qvt::NotificationCenter center_;

  // The simulated camera is built with the shared admin password.
  peers::sim_camera::SimCamera camera_{[] {
    peers::sim_camera::SimCameraOptions o;
    o.identity.admin_password = kPassword;
    return o;
  }()};
  peers::sim_camera::LanServer camera_server_{camera_};
  // The simulated recorder likewise takes the shared password.
  peers::SimWvrDevice wvr_{[] {
    peers::SimWvrOptions o;
    o.password = kPassword;
    return o;
  }()};
  peers::SimWvrLanServer wvr_server_{wvr_};
  peers::RelayServerPeer relay_servers_;

  // Declared before manager_ so it is destroyed after the manager that holds a pointer to it.
  TestRelay relay_;
  std::unique_ptr<QVTDeviceManager> manager_;
  std::unique_ptr<qvt::QVTSocketManager> relay_client_;
};

TEST_F(DeviceManagerSimTest, AStoredListLoadsIntoRealConnectionsAndTheRelay) {
  const int32_t cam = store_.InsertDevice(0, "Hall", "SIMC-000001-ABCDE", "127.0.0.1",
                                          camera_server_.port(), "admin", kPassword, 0,
                                          qvt::kDeviceCamera);
  const int32_t wvr = store_.InsertDevice(0, "Garage", wvr_.options().device_id, "127.0.0.1",
                                          wvr_server_.port(), "admin", kPassword, 0,
                                          qvt::kDeviceWVR);
  // A type 7 row on port 1: it is stored, but the load makes no listed object for it, hence three
  // devices below.
  store_.InsertDevice(0, "Seven", "SEV-000001-AAAAA", "127.0.0.1", 1, "admin", "x", 0, 7);
  // The battery camera row has no address and link mode 1.
  const int32_t bat = store_.InsertDevice(0, "Door", kBatteryDid, "", 0, "admin", kPassword, 1,
                                          qvt::kDeviceBatteryCamera);
  QVTDeviceManager& m = Start();
  m.GetAllDevice();
  ASSERT_TRUE(m.WaitIdle());

  ASSERT_EQ(m.DeviceCount(), 3u);
  // Indices follow the row order, with the type 7 row skipped.
  const qvt::DevicePtr camera = m.DeviceAtIndex(0);
  const qvt::DevicePtr recorder = m.DeviceAtIndex(1);
  const qvt::DevicePtr battery = m.DeviceAtIndex(2);
  EXPECT_EQ(camera->ID(), cam);
  EXPECT_EQ(recorder->ID(), wvr);
  EXPECT_EQ(battery->ID(), bat);
  EXPECT_NE(dynamic_cast<qvt::QVTCamera*>(camera.get()), nullptr);
  EXPECT_NE(dynamic_cast<qvt::QVTWifiVideoRecorder*>(recorder.get()), nullptr);
  EXPECT_NE(dynamic_cast<qvt::QVTCamera*>(battery.get()), nullptr);
  // A battery camera is created but not started, so it rests disconnected.
  EXPECT_EQ(battery->Status(), qvt::kStatusDisconnected);
  // Waits for three register packets of the battery DID across the relay servers.
  ASSERT_TRUE(relay_servers_.AwaitCount(-1, qvt::kRelayRegister, 3));
  for (const auto& p : relay_servers_.Packets()) {
    if (p.packet.command == qvt::kRelayRegister) {
      EXPECT_NE(p.packet.json.find(kBatteryDid), std::string::npos) << p.packet.json;
    }
  }

  // Started: both answer over their connections.
  Answers answers;
  // Delegates are set before the requests, so no status answer goes uncounted.
  camera->setIpcParamDelegate(&answers);
  recorder->setWvrParamDelegate(&answers);
  ASSERT_TRUE(camera->GetParam(CGI_GET_STATUS));
  ASSERT_TRUE(recorder->GetParam(kNasGetStatus));
  EXPECT_TRUE(answers.Await(1, 1));

  // stopAllDevice is synchronous: right after it both report stopped and refuse new requests.
  m.stopAllDevice();
  EXPECT_EQ(camera->Status(), qvt::kStatusStopped);
  EXPECT_EQ(recorder->Status(), qvt::kStatusStopped);
  EXPECT_FALSE(camera->GetParam(CGI_GET_STATUS));
  EXPECT_FALSE(recorder->GetParam(kNasGetStatus));

  // A refresh restarts the camera and recorder over new connections; the battery camera stays
  // resting.
  m.RefreshAllDevice();
  ASSERT_TRUE(m.WaitIdle());
  EXPECT_EQ(battery->Status(), qvt::kStatusDisconnected);
  ASSERT_TRUE(camera->GetParam(CGI_GET_STATUS));
  ASSERT_TRUE(recorder->GetParam(kNasGetStatus));
  EXPECT_TRUE(answers.Await(2, 2));
  // Cleared before answers leaves scope, since the devices would otherwise keep pointing at a
  // destroyed local.
  camera->setIpcParamDelegate(nullptr);
  recorder->setWvrParamDelegate(nullptr);
}

// A camera of type 7 deleted while it is down is kept as a pending
// deletion: the next load makes a camera object of it and starts it, so it
// can be told to forget the phone once it is up (the device list writes
// the entry when it deletes a device that is not online).
TEST_F(DeviceManagerSimTest, ATypeSevenCameraDeletedWhileDownIsPendingAfterTheNextLoad) {
  // The port is kept and the camera server stopped, so the device is down while it is added and
  // deleted.
  const int port = camera_server_.port();
  camera_server_.Stop();
  QVTDeviceManager& m = Start();
  const int32_t row = m.AddDevice("Seven", "SEV-000001-AAAAA", "127.0.0.1", port, "admin",
                                  kPassword, 0, qvt::kDeviceOtherCamera);
  ASSERT_GE(row, 1);
  EXPECT_EQ(m.DeviceCount(), 0u) << "type 7 is stored without an object";
  // Records the pending deletion; the load below turns it into a started camera object.
  ASSERT_TRUE(m.AddDelDevice("Seven", "SEV-000001-AAAAA", "127.0.0.1", port, "admin", kPassword,
                             0, qvt::kDeviceOtherCamera));
  m.GetAllDelDevice();
  ASSERT_EQ(m.GetDelDeviceCount(), 1);
  const qvt::DevicePtr pending = m.DelDeviceAtIndex(0);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->DeviceType(), qvt::kDeviceOtherCamera);
  EXPECT_EQ(pending->DeviceID(), "SEV-000001-AAAAA");
  ASSERT_NE(pending->AsCamera(), nullptr);
  // Started: its connection tries the camera, and reaches it once it is up.
  const auto* camera = dynamic_cast<qvt::QVTCamera*>(pending.get());
  ASSERT_NE(camera, nullptr);
  // A non-negative userid shows a connection was made for it.
  EXPECT_GE(camera->userid(), 0);
  EXPECT_NE(pending->Status(), qvt::kStatusOnline);
  // The camera comes back on the same port, and the pending object's connection reaches it.
  ASSERT_TRUE(camera_server_.Start("127.0.0.1", static_cast<uint16_t>(port)));
  Answers answers;
  pending->setIpcParamDelegate(&answers);
  ASSERT_TRUE(pending->GetParam(CGI_GET_STATUS));
  EXPECT_TRUE(answers.Await(1, 0));
  pending->setIpcParamDelegate(nullptr);
  m.StopAllDelDevice();
  EXPECT_EQ(pending->Status(), qvt::kStatusStopped);
}

}  // namespace
