// The relay client against three relay servers and a battery device on
// loopback, on the test clock: heartbeat, registration, wake-up bursts,
// alarms from the servers and from the LAN, keep-awake, and going to the
// background and back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device/db_helper.h"
#include "device/socket_manager.h"
#include "testing/fakes/eventually.h"
#include "fake_relay_device_list.h"
#include "device/app_keys.h"
#include "sdk/camera/camera_commands.h"
#include "store_fixture.h"
#include "testing/peers/battery_device/battery_device.h"
#include "testing/peers/relay_server/relay_server.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTSocketManager;
using qvt_test::FakeRelayDeviceList;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kBatteryDid = "BAT-000001-AAAAA";  // the battery device peer
const std::string kDoorbellDid = "BAT-000002-BBBBB";
const std::string kCameraDid = "CAM-000003-CCCCC";
constexpr uint16_t kPhonePort = 50101;

// The notices the relay client posts.
class NoticeRecorder {
 public:
  explicit NoticeRecorder(qvt::NotificationCenter& center) : center_(center) {
    center_.AddObserver(this, std::string(qvt::AppNotification::kBatteryDoorBellNotice),
                        [this](const qvt::Notification& n) {
                          std::lock_guard<std::mutex> lock(mutex_);
                          notices_.push_back(n.user_info);
                          changed_.notify_all();
                        });
  }
  ~NoticeRecorder() { center_.RemoveObserver(this); }

  bool Await(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return notices_.size() >= n; });
  }
  std::vector<qvt::UserInfo> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
  }

 private:
  qvt::NotificationCenter& center_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<qvt::UserInfo> notices_;
};

qvt::UserInfo Notice(int index, int warn, long long times) {
  return {{"Index", index}, {"warnType", warn}, {"sendtimes", times}};
}

class RelayClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_.SetString(qvt::UserDefaultKey::kNewDeviceToken, kToken);
    std::string error;
    ASSERT_TRUE(servers_.Start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 20000, &error)) << error;
  }
  void TearDown() override {
    relay_.reset();
    servers_.Stop();
  }

  qvt::RelayServices Services() {
    qvt::RelayServices services;
    services.clock = &clock_;
    services.main_loop = &loop_;
    services.global_queue = &queue_;
    services.defaults = &defaults_;
    services.notifications = &center_;
    services.devices = &devices_;
    return services;
  }
  std::unique_ptr<QVTSocketManager> MakeRelay() {
    return std::make_unique<QVTSocketManager>(qvt::RelaySettings{}, Services());
  }

  bool AllServersConnected() {
    for (int i = 0; i < 3; ++i) {
      if (!relay_->IsServerConnected(i)) return false;
    }
    return true;
  }

  // Creates (or reopens) the sockets and runs the main loop until every
  // server socket is connected and the heartbeat has started.
  void Open(bool create = true) {
    if (create) {
      relay_->CreateUdpSocket();
    } else {
      relay_->ConnectLanSocket();
      relay_->ConnectServerSocket1();
      relay_->ConnectServerSocket2();
      relay_->ConnectServerSocket3();
    }
    // The loop is not run until all three are connected, so the first
    // connection report finds them all.
    ASSERT_TRUE(fakes::Eventually([&] { return AllServersConnected(); }));
    ASSERT_TRUE(loop_.RunUntil([&] { return relay_->HasHeartbeatTimer(); }));
  }

  // Moves the test clock on in 50 ms steps whenever something sleeps on it,
  // until `done`.
  void DriveClockUntil(const std::atomic<bool>& done) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!done) {
      if (clock_.Blocked() > 0) {
        clock_.Advance(std::chrono::steady_clock::now() < limit ? qvt::Duration(50ms) : qvt::Duration(1h));
        std::this_thread::sleep_for(200us);
      } else {
        std::this_thread::sleep_for(100us);
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now(), limit) << "the work did not end on the test clock";
  }

  // A wake-up on a thread of its own. With the clock standing, `at_start`
  // sees what goes out before the first pause; then the clock is driven to
  // the end. Returns the clock time the wake-up took.
  qvt::Duration WakeUp(const std::string& ip, const std::function<void()>& at_start) {
    std::atomic<bool> done{false};
    const auto start = clock_.Now();
    std::thread worker([&] {
      relay_->WakeUpDevice(kBatteryDid, ip);
      done = true;
    });
    at_start();
    DriveClockUntil(done);
    worker.join();
    return clock_.Now() - start;
  }

  // Bodies of the packets of `command` that `server` got, in order.
  std::vector<std::string> Bodies(int server, uint32_t command) {
    std::vector<std::string> out;
    for (const auto& p : servers_.Packets()) {
      if (p.server == server && p.packet.command == command) {
        EXPECT_TRUE(p.packet.well_formed) << p.packet.json;
        out.push_back(p.packet.json);
      }
    }
    return out;
  }

  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
  qvt::ConcurrentQueue queue_{"relay test global"};
  qvt::UserDefaults defaults_;
  qvt::NotificationCenter center_;
  FakeRelayDeviceList devices_;
  peers::RelayServerPeer servers_;
  std::unique_ptr<QVTSocketManager> relay_;
};

TEST_F(RelayClientTest, HeartbeatOnAllThreeServersEvery30Seconds) {
  relay_ = MakeRelay();
  EXPECT_EQ(relay_->Token(), kToken);
  Open();
  EXPECT_TRUE(relay_->isCreate());
  EXPECT_TRUE(relay_->HasHeartbeatTimer());
  const std::string heartbeat = qvt::RelayHeartbeatBody(kToken);
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayHeartbeat, 1)) << s;

  loop_.AdvanceAndRun(30s);
  loop_.AdvanceAndRun(30s);
  // Registration behind the heartbeats marks that everything before it came.
  relay_->AddDeviceIDtoServer(kBatteryDid);
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayRegister, 1)) << s;
    // Three connection reports, one timer.
    EXPECT_EQ(Bodies(s, qvt::kRelayHeartbeat), std::vector<std::string>(3, heartbeat)) << s;
  }
  // A second creation on the same instance changes nothing.
  relay_->CreateUdpSocket();
  EXPECT_TRUE(AllServersConnected());
}

TEST_F(RelayClientTest, RegisterAndUnregisterOneCopyPerServer) {
  relay_ = MakeRelay();
  Open();
  relay_->AddDeviceIDtoServer(kBatteryDid);
  relay_->DeleteDeviceID(kDoorbellDid);
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayUnregister, 1)) << s;
    EXPECT_EQ(Bodies(s, qvt::kRelayRegister),
              std::vector<std::string>{"{\"terminalNo\":\"" + kToken + "\",\"device_id\":\"" + kBatteryDid + "\"}"});
    EXPECT_EQ(Bodies(s, qvt::kRelayUnregister),
              std::vector<std::string>{"{\n  \"terminalNo\": \"" + kToken + "\",\n  \"device_id\": \"" +
                                       kDoorbellDid + "\"\n}"});
  }
  EXPECT_EQ(servers_.Count(-1, qvt::kRelayUnregister), 3u);
}

TEST_F(RelayClientTest, StartupRegistersTheListedBatteryDevicesAfterThreeSeconds) {
  devices_.Add(1, kCameraDid, qvt::kDeviceCamera);
  devices_.Add(2, kBatteryDid, qvt::kDeviceBatteryCamera);
  devices_.Add(3, kDoorbellDid, qvt::kDeviceBatteryDoorbell);
  relay_ = MakeRelay();
  Open();
  loop_.AdvanceAndRun(2900ms);
  EXPECT_EQ(servers_.Count(-1, qvt::kRelayRegister), 0u);
  loop_.AdvanceAndRun(100ms);
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayRegister, 2)) << s;
    EXPECT_EQ(Bodies(s, qvt::kRelayRegister),
              (std::vector<std::string>{qvt::RelayRegisterBody(kToken, kBatteryDid),
                                        qvt::RelayRegisterBody(kToken, kDoorbellDid)}));
  }
}

TEST_F(RelayClientTest, WakeUpSendsItsBurstsToServersDeviceAndBroadcast) {
  peers::BatteryDevicePeer device;
  std::string error;
  ASSERT_TRUE(device.Start({kBatteryDid, "127.0.0.5", 9100, "127.255.255.255"}, &error)) << error;
  relay_ = MakeRelay();
  Open();

  const auto took = WakeUp("127.0.0.5", [&] {
    // The server passes come first.
    for (int s = 0; s < 3; ++s) ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayWakeUp, 1)) << s;
    EXPECT_EQ(device.UnicastWakes() + device.BroadcastWakes(), 0);
  });
  // Ten server passes 350 ms apart, then 26 broadcast pauses of 200 ms.
  EXPECT_GE(took, qvt::Duration(3500ms + 5200ms));
  ASSERT_TRUE(device.AwaitWakes(10, 51));
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayWakeUp, 10)) << s;
    EXPECT_EQ(Bodies(s, qvt::kRelayWakeUp),
              std::vector<std::string>(10, qvt::RelayServerWakeUpBody(kToken, kBatteryDid)));
  }
  EXPECT_EQ(device.UnicastWakes(), 10);
  EXPECT_EQ(device.BroadcastWakes(), 51);
  EXPECT_EQ(device.OtherPackets(), 0);
}

TEST_F(RelayClientTest, WakeUpWithServersClosedAndNoAddressOnlyBroadcasts) {
  peers::BatteryDevicePeer device;
  ASSERT_TRUE(device.Start({kBatteryDid, "127.0.0.5", 9100, "127.255.255.255"}));
  relay_ = MakeRelay();
  Open();
  relay_->CloseSocket();
  const auto took = WakeUp("", [] {});
  EXPECT_GE(took, qvt::Duration(3500ms + 5200ms));  // the server passes pause all the same
  ASSERT_TRUE(device.AwaitWakes(0, 51));
  EXPECT_EQ(device.UnicastWakes(), 0);
  EXPECT_EQ(servers_.Count(-1, qvt::kRelayWakeUp), 0u);
}

TEST_F(RelayClientTest, WithoutTerminalNumberOnlyTheLanWakeUpGoesOut) {
  defaults_.Remove(qvt::UserDefaultKey::kNewDeviceToken);
  peers::BatteryDevicePeer device;
  ASSERT_TRUE(device.Start({kBatteryDid, "127.0.0.5", 9100, "127.255.255.255"}));
  relay_ = MakeRelay();
  EXPECT_FALSE(relay_->Token());
  Open();
  loop_.AdvanceAndRun(30s);
  relay_->AddDeviceIDtoServer(kBatteryDid);
  relay_->DeleteDeviceID(kBatteryDid);
  WakeUp("127.0.0.5", [&] {
    // No server pass holds the bursts back: both start at once.
    EXPECT_TRUE(device.AwaitWakes(1, 1));
  });
  ASSERT_TRUE(device.AwaitWakes(10, 51));
  EXPECT_TRUE(servers_.Packets().empty());
}

TEST_F(RelayClientTest, EmptyTerminalNumberIsReadAgainByTheHeartbeat) {
  defaults_.SetString(qvt::UserDefaultKey::kNewDeviceToken, "");
  defaults_.SetString(qvt::UserDefaultKey::kOldDeviceToken, "old-token");  // not looked at: the new key is present
  relay_ = MakeRelay();
  EXPECT_EQ(relay_->Token(), "");
  defaults_.SetString(qvt::UserDefaultKey::kNewDeviceToken, kToken);
  Open();
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayHeartbeat, 1)) << s;
  EXPECT_EQ(Bodies(0, qvt::kRelayHeartbeat), std::vector<std::string>{qvt::RelayHeartbeatBody(kToken)});
  EXPECT_EQ(relay_->Token(), kToken);
}

TEST_F(RelayClientTest, ServerAlarmsPostOneNoticePerDeviceAndTimeStamp) {
  devices_.Add(1, kCameraDid, qvt::kDeviceCamera);
  devices_.Add(2, kBatteryDid, qvt::kDeviceBatteryDoorbell);
  devices_.Add(3, kDoorbellDid, qvt::kDeviceBatteryDoorbell);
  NoticeRecorder notices(center_);
  relay_ = MakeRelay();
  Open();
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayHeartbeat, 1));

  auto packet = [](uint32_t command, const std::string& json) { return peers::RelayWireEncode(command, json); };
  const std::string alarm = peers::RelayWireAlarmJson("bat-000001-aaaaa", qvt::kDoorbellWarnCall, 1700000000);
  std::vector<uint8_t> short_length = packet(6, alarm);
  short_length[7] = static_cast<uint8_t>(short_length[7] - 1);  // cuts the JSON text
  std::vector<uint8_t> long_length = packet(6, alarm);
  long_length[6] = 0x00;
  long_length[7] = 241;
  std::vector<uint8_t> empty_length = packet(6, alarm);
  empty_length[6] = empty_length[7] = 0;
  std::vector<uint8_t> past_end = packet(6, alarm);
  past_end.resize(16 + alarm.size() - 1);

  ASSERT_TRUE(servers_.SendAlarm(0, "bat-000001-aaaaa", qvt::kDoorbellWarnCall, 1700000000));
  ASSERT_TRUE(notices.Await(1));
  ASSERT_TRUE(servers_.SendAlarm(0, kBatteryDid, qvt::kDoorbellWarnPir, 1700000000));  // same time stamp
  ASSERT_TRUE(servers_.SendAlarm(0, kDoorbellDid, qvt::kDoorbellWarnPir, 1700000000));  // another device
  const std::vector<std::vector<uint8_t>> dropped = {
      {0xFF, 0xFE, 0xAA, 0x55, 0x00, 0x10, 0x00},  // shorter than the header
      empty_length,
      long_length,
      past_end,
      short_length,  // no longer JSON
      packet(5, peers::RelayWireAlarmJson(kBatteryDid, 1, 1)),
      packet(7, peers::RelayWireAlarmJson(kBatteryDid, 1, 2)),
      packet(0x8004, peers::RelayWireAlarmJson(kBatteryDid, 1, 3)),
      packet(6, "[\"" + kBatteryDid + "\"]"),
      packet(6, peers::RelayWireAlarmJson("BAT-999999-ZZZZZ", 1, 4)),  // not listed
      packet(6, peers::RelayWireAlarmJson(kCameraDid, 1, 0)),          // time stamp 0 right after start
  };
  for (const auto& bytes : dropped) ASSERT_TRUE(servers_.SendToPhone(0, bytes));
  ASSERT_TRUE(servers_.SendAlarm(0, kBatteryDid, qvt::kDoorbellWarnTamper, 1700000005));
  ASSERT_TRUE(notices.Await(3));
  EXPECT_EQ(notices.All(), (std::vector<qvt::UserInfo>{Notice(1, 0, 1700000000), Notice(2, 1, 1700000000),
                                                       Notice(1, 4, 1700000005)}));
  EXPECT_TRUE(defaults_.GetBool(qvt::UserDefaultKey::kIsShow));
}

TEST_F(RelayClientTest, LanAlarmFromTheBatteryDevicePostsOneNoticeAndTakesItsAddress) {
  devices_.Add(1, kCameraDid, qvt::kDeviceCamera, "127.0.0.7");
  auto battery = devices_.Add(2, kBatteryDid, qvt::kDeviceBatteryCamera, "127.0.0.9");
  NoticeRecorder notices(center_);
  peers::BatteryDevicePeer device;
  ASSERT_TRUE(device.Start({kBatteryDid, "127.0.0.5", 9100, "127.255.255.255"}));
  relay_ = MakeRelay();
  Open();
  ASSERT_EQ(relay_->LanPort(), kPhonePort);

  ASSERT_TRUE(device.SendLanAlarm("127.0.0.1", kPhonePort, qvt::kDoorbellWarnPir, 1700000100));
  ASSERT_TRUE(notices.Await(1));
  EXPECT_EQ(battery->IP(), "127.0.0.5");
  ASSERT_TRUE(device.SendLanAlarm("127.0.0.1", kPhonePort, qvt::kDoorbellWarnPir, 1700000100));  // repeat
  // What may not move an address: a camera's name, an unlisted one, no JSON
  // object at all.
  ASSERT_TRUE(device.SendDatagram("127.0.0.1", kPhonePort,
                                  peers::RelayWireAlarmJson(kCameraDid, qvt::kDoorbellWarnPir, 1700000101)));
  ASSERT_TRUE(device.SendDatagram("127.0.0.1", kPhonePort,
                                  peers::RelayWireAlarmJson("BAT-999999-ZZZZZ", qvt::kDoorbellWarnPir, 1700000102)));
  ASSERT_TRUE(device.SendDatagram("127.0.0.1", kPhonePort, "[\"" + kBatteryDid + "\"]"));
  ASSERT_TRUE(device.SendDatagram("127.0.0.1", kPhonePort, "{\"terminalNo\":"));
  ASSERT_TRUE(device.SendLanAlarm("127.0.0.1", kPhonePort, qvt::kDoorbellWarnLowBattery, 1700000200));
  ASSERT_TRUE(notices.Await(3));
  EXPECT_EQ(notices.All(), (std::vector<qvt::UserInfo>{Notice(1, 1, 1700000100), Notice(0, 1, 1700000101),
                                                       Notice(1, 3, 1700000200)}));
  EXPECT_EQ(devices_.Updates(), (std::vector<std::pair<std::string, std::string>>{{kBatteryDid, "127.0.0.5"}}));
  EXPECT_EQ(devices_.ListedDevices()[0]->IP(), "127.0.0.7");
}

TEST_F(RelayClientTest, BackgroundClosesAndForegroundReopens) {
  relay_ = MakeRelay();
  Open();
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayHeartbeat, 1));
  relay_->CloseSocket();
  EXPECT_FALSE(relay_->HasHeartbeatTimer());
  EXPECT_FALSE(AllServersConnected());
  EXPECT_EQ(relay_->LanPort(), 0);
  relay_->AddDeviceIDtoServer(kBatteryDid);  // lost: nothing is queued while closed
  loop_.AdvanceAndRun(90s);

  Open(/*create=*/false);
  EXPECT_TRUE(relay_->isCreate());
  EXPECT_EQ(relay_->LanPort(), kPhonePort);
  EXPECT_TRUE(relay_->HasHeartbeatTimer());
  relay_->DeleteDeviceID(kBatteryDid);
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayUnregister, 1)) << s;
    EXPECT_EQ(Bodies(s, qvt::kRelayHeartbeat).size(), 2u) << s;
    EXPECT_EQ(Bodies(s, qvt::kRelayRegister).size(), 0u) << s;
  }
}

// A server relays a doorbell press to the port it last heard the phone
// from, and each reopening gives the server sockets new ports: whichever
// order they connect in after a background trip, every server hears the
// phone's new port at once, so a press a few seconds later arrives.
TEST_F(RelayClientTest, ADoorbellPressAfterEveryBackgroundTripArrives) {
  devices_.Add(1, kBatteryDid, qvt::kDeviceBatteryDoorbell);
  NoticeRecorder notices(center_);
  relay_ = MakeRelay();
  Open();
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(servers_.AwaitCount(s, qvt::kRelayHeartbeat, 1)) << s;
  constexpr int kTrips = 24;
  for (int trip = 0; trip < kTrips; ++trip) {
    SCOPED_TRACE("trip " + std::to_string(trip));
    size_t heard[3];
    for (int s = 0; s < 3; ++s) heard[s] = servers_.Count(s, qvt::kRelayHeartbeat);
    relay_->CloseSocket();
    loop_.AdvanceAndRun(10s);
    // Back in front: one server's socket connects, and its report reaches
    // the main loop, before the others'; every fourth trip all four
    // connects go out together as the app delegate makes them.
    relay_->ConnectLanSocket();
    const int first = trip % 4;
    if (first < 3) {
      const std::function<void()> connect[3] = {[&] { relay_->ConnectServerSocket1(); },
                                                [&] { relay_->ConnectServerSocket2(); },
                                                [&] { relay_->ConnectServerSocket3(); }};
      connect[first]();
      ASSERT_TRUE(loop_.RunUntil([&] { return relay_->HasHeartbeatTimer(); }));
      for (int s = 0; s < 3; ++s) {
        if (s != first) connect[s]();
      }
    } else {
      relay_->ConnectServerSocket1();
      relay_->ConnectServerSocket2();
      relay_->ConnectServerSocket3();
    }
    ASSERT_TRUE(loop_.RunUntil([&] {
      for (int s = 0; s < 3; ++s) {
        if (servers_.Count(s, qvt::kRelayHeartbeat) <= heard[s]) return false;
      }
      return true;
    })) << "a server did not hear the phone's new port";
    loop_.AdvanceAndRun(3s);
    // Pressed: the first server that heard the phone relays it.
    ASSERT_TRUE(servers_.SendAlarm(0, kBatteryDid, qvt::kDoorbellWarnCall, 1700000000 + trip));
    ASSERT_TRUE(notices.Await(static_cast<size_t>(trip) + 1)) << "the press did not arrive";
  }
  // One heartbeat per server and trip, none twice.
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Bodies(s, qvt::kRelayHeartbeat).size(), 1u + kTrips) << s;
  EXPECT_EQ(notices.All().size(), static_cast<size_t>(kTrips));
}

// The keep-awake timer runs while any screen holds it: each SendSetting
// holds it until its own EndSendSetting.
TEST_F(RelayClientTest, KeepAwakeSendsTheControlCommandEveryTenSeconds) {
  auto first = devices_.Add(1, kBatteryDid, qvt::kDeviceBatteryDoorbell);
  auto second = devices_.Add(2, kDoorbellDid, qvt::kDeviceBatteryDoorbell);
  relay_ = MakeRelay();
  auto sent = [](const std::shared_ptr<qvt_test::RecordingDevice>& d) {
    for (const auto& r : d->SentRecords()) {
      EXPECT_EQ(r.type, CGI_BAT_DOOR_CONTROL);
      EXPECT_EQ(r.len, 4);
      EXPECT_EQ(r.value, 2);
    }
    return d->SentRecords().size();
  };

  relay_->SendSetting(1);
  EXPECT_EQ(sent(second), 1u);
  EXPECT_TRUE(relay_->HasKeepAwakeTimer());
  loop_.AdvanceAndRun(20s);
  EXPECT_EQ(sent(second), 3u);
  relay_->SendSetting(0);  // once; the timer stays with the first position
  loop_.AdvanceAndRun(10s);
  EXPECT_EQ(sent(first), 1u);
  EXPECT_EQ(sent(second), 4u);
  EXPECT_EQ(relay_->KeepAwakeHolders(), 2);
  // The second session ends; the first one's timer goes on.
  relay_->EndSendSetting();
  EXPECT_TRUE(relay_->HasKeepAwakeTimer());
  loop_.AdvanceAndRun(10s);
  EXPECT_EQ(sent(second), 5u);
  relay_->EndSendSetting();
  EXPECT_FALSE(relay_->HasKeepAwakeTimer());
  loop_.AdvanceAndRun(30s);
  EXPECT_EQ(sent(second), 5u);
  relay_->EndSendSetting();  // nothing held: nothing changes
  EXPECT_EQ(relay_->KeepAwakeHolders(), 0);
  relay_->SendSetting(7);  // no device there
  EXPECT_EQ(sent(first) + sent(second), 6u);
  EXPECT_TRUE(relay_->HasKeepAwakeTimer());
  relay_->EndSendSetting();
  EXPECT_FALSE(relay_->HasKeepAwakeTimer());
}

TEST_F(RelayClientTest, KeepAwakeStaysWithItsDeviceWhenTheListChanges) {
  auto first = devices_.Add(1, kBatteryDid, qvt::kDeviceBatteryDoorbell);
  auto second = devices_.Add(2, kDoorbellDid, qvt::kDeviceBatteryDoorbell);
  auto third = devices_.Add(3, kCameraDid, qvt::kDeviceBatteryCamera);
  relay_ = MakeRelay();

  relay_->SendSetting(1);
  devices_.Remove(1);  // the second device is now at position 0, the third at 1
  loop_.AdvanceAndRun(10s);
  EXPECT_EQ(second->SentRecords().size(), 2u);
  EXPECT_TRUE(third->SentRecords().empty());
  devices_.Remove(2);  // gone: nobody else is kept awake in its place
  loop_.AdvanceAndRun(20s);
  EXPECT_EQ(second->SentRecords().size(), 2u);
  EXPECT_TRUE(third->SentRecords().empty());
  EXPECT_TRUE(first->SentRecords().empty());
  relay_->EndSendSetting();
}

TEST_F(RelayClientTest, SharedInstanceUntilCleaned) {
  qvt::RelaySettings settings;
  settings.lan_port = 0;
  QVTSocketManager::ConfigureShared(settings, Services());
  auto first = QVTSocketManager::sharedSocket();
  EXPECT_EQ(QVTSocketManager::sharedSocket(), first);
  first->CreateUdpSocket();
  first->CloseSocket();
  defaults_.SetString(qvt::UserDefaultKey::kNewDeviceToken, "new-token");
  QVTSocketManager::cleanSocket();
  auto second = QVTSocketManager::sharedSocket();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Token(), "new-token");
  EXPECT_FALSE(second->isCreate());
  EXPECT_EQ(first->Token(), kToken);  // the forgotten one lives on with its holder
  QVTSocketManager::cleanSocket();
  QVTSocketManager::ConfigureShared({}, {});
}

class RelayAddressStoreTest : public qvt_test::StoreTest {};

TEST_F(RelayAddressStoreTest, RewritesTheRowAndTheObject) {
  ASSERT_TRUE(store_.Open());
  const int32_t id = store_.InsertDevice(5, "Door", kBatteryDid, "10.0.0.9", 81, "admin", "pw", 0,
                                         qvt::kDeviceBatteryDoorbell);
  ASSERT_GT(id, 0);
  qvt::QVTDevice device(id);
  device.setDeviceName("Door");
  device.setDeviceID(kBatteryDid);
  device.setIP("10.0.0.9");
  device.setPort(81);
  device.setUsername("admin");
  device.setPassword("pw");
  device.setDeviceType(qvt::kDeviceBatteryDoorbell);
  ASSERT_TRUE(qvt::StoreRelayDeviceAddress(store_, device, "127.0.0.5"));
  EXPECT_EQ(device.IP(), "127.0.0.5");
  qvt::StoreRows rows;
  store_.GetAllDevices(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text("IP"), "127.0.0.5");
  EXPECT_EQ(rows[0].Int("PARENT_ID"), 0);
  EXPECT_EQ(rows[0].Int("LINKMODE"), 1);
  EXPECT_EQ(rows[0].Text("DID"), kBatteryDid);
  EXPECT_EQ(rows[0].Text("PWD"), "pw");

  store_.Close();
  EXPECT_FALSE(qvt::StoreRelayDeviceAddress(store_, device, "127.0.0.6"));
  EXPECT_EQ(device.IP(), "127.0.0.5");
}

}  // namespace
