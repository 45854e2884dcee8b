// The device manager over a store in the test's own documents folder, a fake
// relay and the test clock: loading by type, lookups, stopping and
// refreshing, the add/edit/remove rules, pending deletions, messages, Wi-Fi
// networks and the wake-up. Most devices are recording stand-ins; the
// concurrency cases use real camera objects over fake client links.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_fixture.h"
#include "device/app_keys.h"
#include "device/camera.h"
#include "device/device_manager.h"
#include "device/login_info.h"
#include "device/wifi_video_recorder.h"
#include "testing/fakes/eventually.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "sdk/camera/camera_commands.h"
#include "store_fixture.h"

namespace {

using namespace std::chrono_literals;
using qvt::DeviceClass;
using qvt::DevicePtr;
using qvt::QVTDeviceManager;
using fakes::Eventually;

// Alarm code raised through the fake links in the real-camera tests.
constexpr int kMotionAlarm = 32;

// What the manager did to the devices it made, one line per call.
class CallLog {
 public:
  // Locked because devices are driven from the control queue and other threads while the test
  // thread reads.
  void Add(int32_t id, const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::to_string(id) + " " + call);
  }
  // The prefix keeps its trailing space, so for id 1 a line "12 Start" does not match but "1
  // Start" yields "Start".
  std::vector<std::string> Of(int32_t id) const {
    const std::string prefix = std::to_string(id) + " ";
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& l : lines_) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }
  // A copy in the global order of calls across all devices, for checks that span devices.
  std::vector<std::string> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RecordingDevice : public qvt::QVTDevice {
 public:
  RecordingDevice(DeviceClass kind, int32_t id, CallLog& log)
      : QVTDevice(id), kind(kind), log_(log) {}
  // Logs every argument separated by spaces; an empty ip leaves two spaces, as in "Create
  // BEL-000123-ABCDE  0 admin pw 1".
  void Create(std::string_view did, std::string_view ip, int32_t port, std::string_view user,
              std::string_view pwd, int32_t linkMode) override {
    log_.Add(ID(), "Create " + std::string(did) + " " + std::string(ip) + " " +
                       std::to_string(port) + " " + std::string(user) + " " + std::string(pwd) +
                       " " + std::to_string(linkMode));
  }
  // Logs and reports success without connecting anything.
  bool Start() override {
    log_.Add(ID(), "Start");
    return true;
  }
  // The stop is logged first; with hold_stop set, it then blocks until the test fulfils the
  // promise.
  bool Stop() override {
    log_.Add(ID(), "Stop");
    if (hold_stop.valid()) hold_stop.wait();
    return true;
  }
  // As the camera object does.
  void updateListStatus(int32_t status) override { ProcessEvent(status); }

  // The class the manager asked make_device for.
  const DeviceClass kind;
  // Set: Stop returns only once it is ready, holding up the control queue.
  std::shared_future<void> hold_stop;

 private:
  CallLog& log_;
};

// Records registrations and wake-ups under a lock, since the manager calls it from its queues.
class FakeRelay : public qvt::BatteryRelay {
 public:
  void AddDeviceIDtoServer(std::string_view did) override {
    std::lock_guard<std::mutex> lock(mutex_);
    registered_.emplace_back(did);
  }
  void WakeUpDevice(std::string_view did, std::string_view ip) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each wake-up is kept as "DID ip".
    woken_.push_back(std::string(did) + " " + std::string(ip));
  }
  std::vector<std::string> Registered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return registered_;
  }
  std::vector<std::string> Woken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return woken_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> registered_;
  std::vector<std::string> woken_;
};

class DeviceManagerTest : public qvt_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_.Open());
  }
  // The manager goes before the store fixture is torn down.
  void TearDown() override {
    manager_.reset();
    StoreTest::TearDown();
  }

  // `recording`: stand-ins; else the real device classes.
  QVTDeviceManager& Manager(bool recording = true) {
    // With recording on, make_device hands the manager a RecordingDevice logging into calls_ for
    // every object it makes; otherwise the manager makes its own device classes.
    qvt::DeviceManagerServices services;
    services.clock = &clock_;
    services.global_queue = &queue_;
    services.relay = &relay_;
    services.notifications = &center_;
    if (recording) {
      services.make_device = [this](DeviceClass kind, int32_t id) {
        return std::make_shared<RecordingDevice>(kind, id, calls_);
      };
    }
    manager_ = std::make_unique<QVTDeviceManager>(std::move(services));
    return *manager_;
  }
  // GetAllDevice only queues the load; WaitIdle waits for the control queue to run it.
  void Load() {
    manager_->GetAllDevice();
    ASSERT_TRUE(manager_->WaitIdle());
  }
  // Lets the background jobs and the control work they queue run.
  void Settle() {
    // The global queue is drained first because its jobs may queue control work, which the
    // manager's wait then covers.
    ASSERT_TRUE(queue_.WaitIdle());
    ASSERT_TRUE(manager_->WaitIdle());
  }
  // Inserts straight into the store, bypassing the manager's rules; the name is "dev" plus the
  // type, so a type 1 row is named "dev1".
  int32_t Row(int32_t type, const std::string& did, const std::string& ip = "",
              int32_t link = 1, int32_t port = 80) {
    return store_.InsertDevice(0, "dev" + std::to_string(type), did, ip, port, "admin", "pw",
                               link, type);
  }
  qvt::StoreRows Rows() {
    qvt::StoreRows rows;
    store_.GetAllDevices(rows);
    return rows;
  }
  qvt::StoreRows PendingRows() {
    qvt::StoreRows rows;
    store_.GetAllDelDevice(rows);
    return rows;
  }
  // A reference cast: it throws std::bad_cast if the device is not a RecordingDevice.
  static RecordingDevice& Rec(const DevicePtr& device) {
    return dynamic_cast<RecordingDevice&>(*device);
  }
  std::vector<int32_t> ListedIds() {
    std::vector<int32_t> ids;
    for (const DevicePtr& d : manager_->getDeviceArr()) ids.push_back(d->ID());
    return ids;
  }

  qvt::ManualClock clock_;
  qvt::ConcurrentQueue queue_{"manager test global"};
  FakeRelay relay_;
  qvt::NotificationCenter center_;
  CallLog calls_;
  // Declared last, so it is destroyed first, before the log, relay, queue and clock it uses.
  std::unique_ptr<QVTDeviceManager> manager_;
};

// ---------------------------------------------------------------- loading and lookups

TEST_F(DeviceManagerTest, LoadMakesObjectsByTypeInRowOrderAndRestsBatteryDevices) {
  const int32_t cam = Row(qvt::kDeviceCamera, "CAM-000001-AAAAA");
  const int32_t wvr = Row(qvt::kDeviceWVR, "WVR-000002-BBBBB", "127.0.0.9", 0, 8080);
  const int32_t plug = Row(qvt::kDeviceSmartSwitch, "PLG-000003-CCCCC");
  // Types 7, 22 and -1 are stored but get no object at load.
  Row(7, "SEV-000004-DDDDD");
  const int32_t bat = Row(qvt::kDeviceBatteryCamera, "BAT-000005-EEEEE", "127.0.0.5");
  Row(22, "TWT-000006-FFFFF");
  const int32_t bell = Row(qvt::kDeviceBatteryDoorbell, "BEL-000007-GGGGG");
  Row(-1, "NEG-000008-HHHHH");

  QVTDeviceManager& m = Manager();
  // The load is queued, not run here.
  m.GetAllDevice();  // returns at once; the load runs on the control queue
  ASSERT_TRUE(m.WaitIdle());

  // Listed in row order with the types without objects skipped.
  ASSERT_EQ(ListedIds(), (std::vector<int32_t>{cam, wvr, plug, bat, bell}));
  EXPECT_EQ(m.DeviceCount(), 5u);
  // The smart switch is made with the recorder class.
  const std::vector<DeviceClass> kinds = {DeviceClass::kCamera, DeviceClass::kRecorder,
                                          DeviceClass::kRecorder, DeviceClass::kCamera,
                                          DeviceClass::kCamera};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Rec(m.DeviceAtIndex(i)).kind, kinds[i]) << i;

  const DevicePtr recorder = m.GetDeviceByID(wvr);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->DeviceName(), "dev1");
  EXPECT_EQ(recorder->DeviceID(), "WVR-000002-BBBBB");
  EXPECT_EQ(recorder->IP(), "127.0.0.9");
  EXPECT_EQ(recorder->port(), 8080);
  EXPECT_EQ(recorder->Username(), "admin");
  EXPECT_EQ(recorder->Password(), "pw");
  EXPECT_EQ(recorder->LinkMode(), 0);
  EXPECT_EQ(recorder->DeviceType(), qvt::kDeviceWVR);
  // A device is created with its row's values and then started.
  EXPECT_EQ(calls_.Of(wvr), (std::vector<std::string>{"Create WVR-000002-BBBBB 127.0.0.9 8080 admin pw 0",
                                                      "Start"}));
  EXPECT_EQ(calls_.Of(cam).back(), "Start");
  EXPECT_EQ(calls_.Of(plug).back(), "Start");
  // Battery types get only Create: they are left resting as disconnected.
  for (int32_t id : {bat, bell}) {
    EXPECT_EQ(calls_.Of(id).size(), 1u) << "created, not started";
    EXPECT_EQ(m.GetDeviceByID(id)->Status(), qvt::kStatusDisconnected);
  }
  // Battery devices are registered with the relay in row order.
  EXPECT_EQ(relay_.Registered(), (std::vector<std::string>{"BAT-000005-EEEEE", "BEL-000007-GGGGG"}));
  EXPECT_EQ(Rows().size(), 8u) << "rows without an object stay stored";

  // Lookups; nothing found is null or -1.
  EXPECT_EQ(m.DeviceAtIndex(-1), nullptr);
  EXPECT_EQ(m.DeviceAtIndex(5), nullptr);
  EXPECT_EQ(m.GetDeviceIndex(bat), 3);
  EXPECT_EQ(m.GetDeviceIndex(999), -1);
  EXPECT_EQ(m.GetDeviceByID(999), nullptr);
  // DID lookups ignore case.
  EXPECT_EQ(m.GetDeviceByDeviceID("bel-000007-ggggg"), m.DeviceAtIndex(4));
  EXPECT_EQ(m.GetDeviceByDeviceID("NONE-000000-XXXXX"), nullptr);
  EXPECT_TRUE(m.IsDeviceExistByDeviceID("cam-000001-aaaaa"));
  EXPECT_TRUE(m.IsDeviceExistByIPAddr("127.0.0.9"));
  EXPECT_FALSE(m.IsDeviceExistByIPAddr("127.0.0.99"));
  EXPECT_EQ(m.ListedDevices(), m.getDeviceArr());

  // A second load replaces the objects; the old ones are released.
  std::weak_ptr<qvt::QVTDevice> old = m.DeviceAtIndex(0);
  Load();
  EXPECT_TRUE(old.expired());
  EXPECT_EQ(ListedIds(), (std::vector<int32_t>{cam, wvr, plug, bat, bell}));
}

// The device list sends its first push sync when the load has ended: the
// notification comes once per load, with every device listed and started.
TEST_F(DeviceManagerTest, TheEndOfALoadIsPostedWithTheWholeList) {
  const int32_t cam = Row(qvt::kDeviceCamera, "CAM-000001-AAAAA");
  Row(qvt::kDeviceWVR, "WVR-000002-BBBBB");
  Row(qvt::kDeviceBatteryCamera, "BAT-000003-CCCCC");
  QVTDeviceManager& m = Manager();
  std::vector<uint32_t> listed_at_post;
  std::vector<size_t> calls_at_post;
  // At each post the observer notes how many devices are listed and how many calls the camera has
  // had.
  center_.AddObserver(this, std::string(qvt::AppNotification::kDeviceListLoaded),
                      [&](const qvt::Notification&) {
                        listed_at_post.push_back(m.DeviceCount());
                        calls_at_post.push_back(calls_.Of(cam).size());
                      });
  Load();
  Load();
  // The observer is removed while the locals its callback captures still exist.
  center_.RemoveObserver(this);
  EXPECT_EQ(listed_at_post, (std::vector<uint32_t>{3, 3}));
  // Two calls are Create and Start, so the camera was started before the post.
  EXPECT_EQ(calls_at_post.front(), 2u) << "created and started before the post";
}

TEST_F(DeviceManagerTest, StopAllThenRefreshRestartsWhatNeedsIt) {
  const int32_t cam = Row(qvt::kDeviceCamera, "CAM-000001-AAAAA");
  const int32_t wvr = Row(qvt::kDeviceWVR, "WVR-000002-BBBBB");
  const int32_t bat = Row(qvt::kDeviceBatteryDoorbell, "BAT-000003-CCCCC");
  QVTDeviceManager& m = Manager();
  Load();
  const auto picture = std::make_shared<const qvt::Image>();
  // Every device gets a picture, so the stop shows which ones drop it.
  for (const DevicePtr& d : m.getDeviceArr()) d->setSnapshot(picture);
  calls_.Clear();

  // Synchronous: statuses and pictures change before it returns.
  m.stopAllDevice();
  for (const DevicePtr& d : m.getDeviceArr()) EXPECT_EQ(d->Status(), qvt::kStatusStopped);
  EXPECT_EQ(m.GetDeviceByID(cam)->Snapshot(), nullptr);
  EXPECT_EQ(m.GetDeviceByID(bat)->Snapshot(), nullptr);
  EXPECT_NE(m.GetDeviceByID(wvr)->Snapshot(), nullptr) << "only cameras lose their picture";
  for (int32_t id : {cam, wvr, bat}) EXPECT_EQ(calls_.Of(id), std::vector<std::string>{"Stop"});

  calls_.Clear();
  // The refresh is queued: the camera and recorder are stopped and started again, and the battery
  // doorbell only has its status set.
  m.RefreshAllDevice();
  ASSERT_TRUE(m.WaitIdle());
  EXPECT_EQ(calls_.Of(cam), (std::vector<std::string>{"Stop", "Start"}));
  EXPECT_EQ(calls_.Of(wvr), (std::vector<std::string>{"Stop", "Start"}));
  EXPECT_TRUE(calls_.Of(bat).empty());
  EXPECT_EQ(m.GetDeviceByID(bat)->Status(), qvt::kStatusDisconnected);
  // Every stop comes before the first start: a P2P stop aborts the connects
  // in progress of every device, so a stop after another's start broke it.
  const auto id = [](int32_t v) { return std::to_string(v); };
  EXPECT_EQ(calls_.All(), (std::vector<std::string>{id(cam) + " Stop", id(wvr) + " Stop", id(cam) + " Start",
                                                    id(wvr) + " Start"}));
}

TEST_F(DeviceManagerTest, RefreshesLeaveConnectedAndHopelessDevicesAlone) {
  const int32_t cam = Row(qvt::kDeviceCamera, "CAM-000001-AAAAA");
  const int32_t wvr = Row(qvt::kDeviceSmartSwitch, "PLG-000002-BBBBB");
  const int32_t bat = Row(qvt::kDeviceBatteryCamera, "BAT-000003-CCCCC");
  QVTDeviceManager& m = Manager();
  Load();
  struct Case {
    int32_t status;
    bool restart;
  };
  // Each status is set on all three devices; with the first five nothing restarts, with the last
  // five the camera and switch are stopped and started.
  const Case cases[] = {{0, false},  {1, false},  {5, false},   {12, false},    {100, false},
                        {9, true},   {10, true},  {11, true},  {101, true},    {65535, true}};
  for (const bool all : {true, false}) {
    for (const Case& c : cases) {
      for (const DevicePtr& d : m.getDeviceArr()) d->setStatus(c.status);
      calls_.Clear();
      if (all) {
        m.RefreshAllDevice();
      } else {
        // RefreshDevice takes list indices; index 3 lies past the three listed devices.
        for (int32_t i = 0; i < 3; ++i) m.RefreshDevice(i);
        m.RefreshDevice(3);  // outside the list: nothing
      }
      ASSERT_TRUE(m.WaitIdle());
      const std::vector<std::string> restarted =
          c.restart ? std::vector<std::string>{"Stop", "Start"} : std::vector<std::string>{};
      EXPECT_EQ(calls_.Of(cam), restarted) << c.status << " all=" << all;
      EXPECT_EQ(calls_.Of(wvr), restarted) << c.status << " all=" << all;
      EXPECT_TRUE(calls_.Of(bat).empty()) << "battery devices are never restarted";
      // The battery's status changes only through RefreshAllDevice and only in the restart cases;
      // a per-index refresh leaves it as set.
      const int32_t battery = c.restart && all ? qvt::kStatusDisconnected : c.status;
      EXPECT_EQ(m.GetDeviceByID(bat)->Status(), battery) << c.status << " all=" << all;
    }
  }
}

TEST_F(DeviceManagerTest, AnUnopenableStoreLeavesEverythingEmpty) {
  // The documents "folder" is a file: the store cannot be made.
  qvt::AppPaths::SetDocuments(documents_ / "file");
  ASSERT_TRUE(qvt::WriteFileAtomically(documents_ / "file", std::string_view("x")));
  QVTDeviceManager& m = Manager();
  Load();
  EXPECT_EQ(m.DeviceCount(), 0u);
  // With no store, an add returns -1 and lists nothing, a message insert returns -1 and a Wi-Fi
  // insert fails.
  EXPECT_EQ(m.AddDevice("a", "CAM-000001-AAAAA", "", 0, "u", "p", 1, 0), -1);
  EXPECT_EQ(m.DeviceCount(), 0u);
  EXPECT_EQ(m.InsertAlarmMsg(1, 32, "", "a"), -1);
  EXPECT_FALSE(m.InsertWiFi("net", "pw"));
}

// ---------------------------------------------------------------- adding

TEST_F(DeviceManagerTest, AddingFollowsTheDuplicateAndDidRules) {
  QVTDeviceManager& m = Manager();
  const int32_t first = m.AddDevice("Porch", "ABC-123456-DEFGH", "127.0.0.2", 81, "admin", "pw", 1,
                                    qvt::kDeviceCamera);
  ASSERT_GE(first, 1);
  const int32_t lan = m.AddDevice("Hall", "", "127.0.0.3", 81, "admin", "pw", 0, qvt::kDeviceCamera);
  ASSERT_GE(lan, 1);
  ASSERT_EQ(Rows().size(), 2u);

  struct Case {
    const char* what;
    const char* did;
    const char* ip;
    // -1 marks a duplicate and -2 a malformed battery DID.
    int32_t port, link, type, result;  // result: -1, -2, or 1 for "a new id"
  };
  // DID duplicates are caught in P2P mode whatever the case; on the LAN only the address counts,
  // so a listed DID at a new LAN address and a listed address in P2P mode are both accepted.
  const Case cases[] = {
      {"same DID in other case, P2P", "abc-123456-defgh", "127.0.0.4", 81, 1, 0, -1},
      {"same LAN address, other port", "", "127.0.0.3", 82, 0, 0, -1},
      {"same LAN address in P2P mode", "XYZ-000001-AAAAA", "127.0.0.3", 81, 1, 0, 1},
      {"listed DID on the LAN at a new address", "ABC-123456-DEFGH", "127.0.0.5", 81, 0, 0, 1},
      {"battery DID of 3, 5, 5", "BAT-12345-ABCDE", "", 0, 1, 9, -2},
      {"battery DID of 4 parts", "BAT-123456-ABCDE-X", "", 0, 1, 8, -2},
      {"battery DID without dashes", "BAT123456ABCDE", "", 0, 1, 8, -2},
  };
  // Each accepted type 0 add adds one row and one listed object; a refused add changes neither
  // count.
  size_t rows = 2;
  for (const Case& c : cases) {
    const int32_t id = m.AddDevice(c.what, c.did, c.ip, c.port, "admin", "pw", c.link, c.type);
    if (c.result == 1) {
      EXPECT_GE(id, 1) << c.what;
      ++rows;
    } else {
      EXPECT_EQ(id, c.result) << c.what;
    }
    EXPECT_EQ(Rows().size(), rows) << c.what;
    EXPECT_EQ(m.DeviceCount(), rows) << c.what;
  }
  EXPECT_EQ(calls_.Of(first), (std::vector<std::string>{"Create ABC-123456-DEFGH 127.0.0.2 81 admin pw 1",
                                                        "Start"}));
}

TEST_F(DeviceManagerTest, AddingABatteryDoorbellUpperCasesItsDidAndRestsIt) {
  QVTDeviceManager& m = Manager();
  // The DID is given in lower case and comes back upper-cased in the object, the row and the
  // registration.
  const int32_t id = m.AddDevice("Door", "bel-000123-abcde", "", 0, "admin", "pw", 1,
                                 qvt::kDeviceBatteryDoorbell);
  ASSERT_GE(id, 1);
  const DevicePtr bell = m.GetDeviceByID(id);
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->DeviceID(), "BEL-000123-ABCDE");
  EXPECT_EQ(Rows()[0].Text(qvt::StoreKey::kDid), "BEL-000123-ABCDE");
  EXPECT_EQ(bell->Status(), qvt::kStatusDisconnected);
  // Created with an empty address, not started, and registered with the relay.
  EXPECT_EQ(calls_.Of(id), std::vector<std::string>{"Create BEL-000123-ABCDE  0 admin pw 1"});
  EXPECT_EQ(relay_.Registered(), std::vector<std::string>{"BEL-000123-ABCDE"});
}

TEST_F(DeviceManagerTest, TypesWithoutAnObjectAtAddAreStoredAndListedAtTheNextLoad) {
  QVTDeviceManager& m = Manager();
  // A smart switch, type 7 and type 40 are stored without an object at add; only the recorder is
  // listed at once.
  const int32_t plug = m.AddDevice("Plug", "PLG-000001-AAAAA", "", 0, "a", "p", 1, qvt::kDeviceSmartSwitch);
  const int32_t seven = m.AddDevice("Seven", "SEV-000002-BBBBB", "", 0, "a", "p", 1, 7);
  const int32_t big = m.AddDevice("Big", "BIG-000003-CCCCC", "", 0, "a", "p", 1, 40);
  const int32_t wvr = m.AddDevice("Box", "WVR-000004-DDDDD", "", 0, "a", "p", 1, qvt::kDeviceWVR);
  for (int32_t id : {plug, seven, big, wvr}) EXPECT_GE(id, 1);
  EXPECT_EQ(ListedIds(), std::vector<int32_t>{wvr});
  EXPECT_EQ(Rec(m.GetDeviceByID(wvr)).kind, DeviceClass::kRecorder);
  EXPECT_EQ(Rows().size(), 4u);
  Load();
  // The next load lists the switch with the recorder class, while types 7 and 40 stay unlisted.
  EXPECT_EQ(ListedIds(), (std::vector<int32_t>{plug, wvr}));
  EXPECT_EQ(Rec(m.GetDeviceByID(plug)).kind, DeviceClass::kRecorder);
}

// ---------------------------------------------------------------- editing

TEST_F(DeviceManagerTest, EditingRefusesUnknownIdsAndDuplicatesAndChangesNothing) {
  QVTDeviceManager& m = Manager();
  const int32_t a = m.AddDevice("A", "AAA-000001-AAAAA", "127.0.0.2", 81, "u", "p", 1, 0);
  const int32_t b = m.AddDevice("B", "BBB-000002-BBBBB", "127.0.0.3", 81, "u", "p", 0, 0);
  const int32_t bat = m.AddDevice("C", "CCC-000003-CCCCC", "", 0, "u", "p", 1, 8);
  ASSERT_TRUE(m.WaitIdle());
  calls_.Clear();
  const qvt::StoreRows before = Rows();

  // Refused: an unknown id 999, another device's DID in other case, another's LAN address on
  // another port, and a battery DID of 3, 5 and 6 characters.
  EXPECT_FALSE(m.ModifyDevice("X", "ZZZ-000009-ZZZZZ", "", 0, "u", "p", 1, 0, 999));
  EXPECT_FALSE(m.ModifyDevice("X", "bbb-000002-bbbbb", "", 0, "u", "p", 1, 0, a));  // b's DID
  EXPECT_FALSE(m.ModifyDevice("X", "", "127.0.0.3", 82, "u", "p", 0, 0, a));        // b's address
  EXPECT_FALSE(m.ModifyDevice("X", "CCC-00003-CCCCCC", "", 0, "u", "p", 1, 8, bat)) << "malformed";
  // Its own DID and address are no duplicates.
  EXPECT_TRUE(m.ModifyDevice("B2", "BBB-000002-BBBBB", "127.0.0.3", 81, "u", "p", 0, 0, b));
  ASSERT_TRUE(m.WaitIdle());

  const qvt::StoreRows after = Rows();
  ASSERT_EQ(after.size(), 3u);
  // The refused edits left the rows and the untouched objects as they were, with no calls made on
  // them.
  EXPECT_EQ(after[0].Text(qvt::StoreKey::kName), before[0].Text(qvt::StoreKey::kName));
  EXPECT_EQ(after[2].Text(qvt::StoreKey::kDid), "CCC-000003-CCCCC");
  EXPECT_EQ(m.GetDeviceByID(a)->DeviceName(), "A");
  EXPECT_TRUE(calls_.Of(a).empty());
  EXPECT_TRUE(calls_.Of(bat).empty());
  EXPECT_EQ(calls_.Of(b),
            (std::vector<std::string>{"Stop", "Create BBB-000002-BBBBB 127.0.0.3 81 u p 0", "Start"}));
}

TEST_F(DeviceManagerTest, EditingReconnectsWithTheNewValuesByType) {
  QVTDeviceManager& m = Manager();
  const int32_t cam = m.AddDevice("Cam", "CAM-000001-AAAAA", "", 0, "admin", "old", 1, 0);
  const int32_t wvr = m.AddDevice("Box", "WVR-000002-BBBBB", "", 0, "admin", "old", 1, 1);
  const int32_t bat = m.AddDevice("Bat", "BAT-000003-CCCCC", "", 0, "admin", "old", 1, 8);
  calls_.Clear();

  // The object takes the new name and type synchronously; the Stop, Create and Start run later on
  // the control queue.
  ASSERT_TRUE(m.ModifyDevice("Cam2", "CAM-000001-AAAAA", "127.0.0.7", 82, "root", "new", 1, 5, cam));
  // The object has the new values at once; the reconnection follows.
  EXPECT_EQ(m.GetDeviceByID(cam)->DeviceName(), "Cam2");
  EXPECT_EQ(m.GetDeviceByID(cam)->DeviceType(), 5);
  ASSERT_TRUE(m.ModifyDevice("Box2", "WVR-000002-BBBBB", "", 0, "admin", "new", 1, 1, wvr));
  // The battery DID is given in lower case and stored upper-cased.
  ASSERT_TRUE(m.ModifyDevice("Bat2", "bat-000003-ccccc", "", 0, "admin", "new", 1, 8, bat));
  ASSERT_TRUE(m.WaitIdle());

  EXPECT_EQ(calls_.Of(cam), (std::vector<std::string>{
                                "Stop", "Create CAM-000001-AAAAA 127.0.0.7 82 root new 1", "Start"}));
  EXPECT_EQ(calls_.Of(wvr), (std::vector<std::string>{
                                "Stop", "Create WVR-000002-BBBBB  0 admin new 1", "Start"}));
  // A battery device is stopped and created again but not started; it rests offline and is
  // registered once more.
  EXPECT_EQ(calls_.Of(bat), (std::vector<std::string>{"Stop", "Create BAT-000003-CCCCC  0 admin new 1"}));
  EXPECT_EQ(m.GetDeviceByID(bat)->Status(), qvt::kStatusOffline);
  EXPECT_EQ(relay_.Registered(),
            (std::vector<std::string>{"BAT-000003-CCCCC", "BAT-000003-CCCCC"}));
  const qvt::StoreRows rows = Rows();
  EXPECT_EQ(rows[0].Text(qvt::StoreKey::kUser), "root");
  EXPECT_EQ(rows[0].Int(qvt::StoreKey::kDeviceType), 5);
  EXPECT_EQ(rows[2].Text(qvt::StoreKey::kDid), "BAT-000003-CCCCC");

  // A camera edited to a recorder type keeps its class; a type without
  // objects changes the row only.
  calls_.Clear();
  // Editing a camera to recorder type 1 keeps its camera class and restarts it.
  ASSERT_TRUE(m.ModifyDevice("Cam3", "CAM-000001-AAAAA", "", 0, "root", "new", 1, 1, cam));
  // Editing to type 7 changes only the stored row: no calls, and the object keeps its old name.
  ASSERT_TRUE(m.ModifyDevice("Box3", "WVR-000002-BBBBB", "", 0, "admin", "x", 1, 7, wvr));
  ASSERT_TRUE(m.WaitIdle());
  EXPECT_EQ(Rec(m.GetDeviceByID(cam)).kind, DeviceClass::kCamera);
  EXPECT_EQ(calls_.Of(cam).back(), "Start");
  EXPECT_TRUE(calls_.Of(wvr).empty());
  EXPECT_EQ(m.GetDeviceByID(wvr)->DeviceName(), "Box2");
  EXPECT_EQ(Rows()[1].Int(qvt::StoreKey::kDeviceType), 7);
}

TEST_F(DeviceManagerTest, ACredentialChangeStartsTheCameraThirtySecondsLater) {
  QVTDeviceManager& m = Manager();
  const int32_t cam = m.AddDevice("Cam", "CAM-000001-AAAAA", "", 0, "admin", "old", 1, 0);
  const DevicePtr device = m.GetDeviceByID(cam);
  // Online and marked modified: the edit is treated as a credential change whose start is delayed.
  device->setStatus(qvt::kStatusOnline);
  device->setIsModify(true);
  calls_.Clear();

  ASSERT_TRUE(m.ModifyDevice("Cam", "CAM-000001-AAAAA", "", 0, "admin", "new", 1, 0, cam));
  ASSERT_TRUE(m.WaitIdle());
  // One waiter blocked on the test clock, the 30 s pause before the start.
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  EXPECT_EQ(calls_.Of(cam), (std::vector<std::string>{"Stop", "Create CAM-000001-AAAAA  0 admin new 1"}));
  // Stopped and created again with the new password; the device shows connecting while it waits.
  EXPECT_EQ(device->Status(), qvt::kStatusConnecting);
  EXPECT_TRUE(device->isModify());

  // At 29 s nothing more has happened; the last second releases the start and clears the modified
  // mark.
  clock_.Advance(29s);
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  ASSERT_TRUE(m.WaitIdle());
  EXPECT_EQ(calls_.Of(cam).size(), 2u);
  clock_.Advance(1s);
  Settle();
  EXPECT_EQ(calls_.Of(cam).back(), "Start");
  EXPECT_FALSE(device->isModify());
}

TEST_F(DeviceManagerTest, ARecorderTakingANewLoginKeepsItsConnectionUntilItIsBack) {
  QVTDeviceManager& m = Manager();
  const int32_t wvr = m.AddDevice("Box", "WVR-000001-AAAAA", "", 0, "admin", "old", 1, 1);
  const DevicePtr device = m.GetDeviceByID(wvr);
  device->setStatus(qvt::kStatusOnline);
  device->setIsModify(true);
  calls_.Clear();

  // The connection that asked the recorder to restart stays, so its
  // request goes out; the store and the object hold the new login at once.
  ASSERT_TRUE(m.ModifyDevice("Box", "WVR-000001-AAAAA", "", 0, "admin", "new", 1, 1, wvr));
  ASSERT_TRUE(m.WaitIdle());
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  EXPECT_TRUE(calls_.Of(wvr).empty());
  EXPECT_EQ(device->Password(), "new");
  EXPECT_EQ(Rows()[0].Text(qvt::StoreKey::kPwd), "new");
  EXPECT_EQ(device->Status(), qvt::kStatusConnecting);

  clock_.Advance(30s);
  Settle();
  // After 30 s the recorder is stopped, created with the new login and started.
  EXPECT_EQ(calls_.Of(wvr), (std::vector<std::string>{"Stop", "Create WVR-000001-AAAAA  0 admin new 1", "Start"}));
  EXPECT_FALSE(device->isModify());
}

// A camera that accepted a new administrator login restarts by itself
// with it, asked to by its connection: the store and the object take the
// login (and port) at once, and the connection stays until the restart
// request has surely gone out. A battery camera then rests as after an
// edit, a camera is started.
TEST_F(DeviceManagerTest, ACameraThatTookANewLoginKeepsItsConnectionUntilItIsBack) {
  QVTDeviceManager& m = Manager();
  const int32_t cam = m.AddDevice("Cam", "CAM-000001-AAAAA", "", 0, "admin", "old", 1, 0);
  const int32_t bat = m.AddDevice("Bat", "BAT-000002-BBBBB", "", 0, "admin", "old", 1, qvt::kDeviceBatteryCamera);
  ASSERT_TRUE(m.WaitIdle());
  m.GetDeviceByID(cam)->setStatus(qvt::kStatusOnline);
  const size_t registered = relay_.Registered().size();
  calls_.Clear();

  // The camera's row and object take the new user, password and port at once; the battery camera
  // passes port 0.
  ASSERT_TRUE(m.StoreAcceptedLogin(*m.GetDeviceByID(cam), "boss", "new", 14345));
  ASSERT_TRUE(m.StoreAcceptedLogin(*m.GetDeviceByID(bat), "boss", "new", 0));
  ASSERT_TRUE(m.WaitIdle());
  // Two pauses, one per device, block on the test clock.
  ASSERT_TRUE(clock_.AwaitBlocked(2));
  for (int32_t id : {cam, bat}) {
    EXPECT_TRUE(calls_.Of(id).empty()) << id;
    EXPECT_EQ(m.GetDeviceByID(id)->Password(), "new");
    EXPECT_TRUE(m.GetDeviceByID(id)->isModify());
  }
  EXPECT_EQ(m.GetDeviceByID(cam)->port(), 14345);
  EXPECT_EQ(Rows()[0].Text(qvt::StoreKey::kPwd), "new");
  EXPECT_EQ(Rows()[0].Int(qvt::StoreKey::kPort), 14345);
  EXPECT_EQ(m.GetDeviceByID(cam)->Status(), qvt::kStatusConnecting);

  clock_.Advance(30s);
  Settle();
  EXPECT_EQ(calls_.Of(cam), (std::vector<std::string>{"Stop", "Create CAM-000001-AAAAA  14345 boss new 1", "Start"}));
  // The battery camera is recreated but not started, rests offline and is registered one more
  // time.
  EXPECT_EQ(calls_.Of(bat), (std::vector<std::string>{"Stop", "Create BAT-000002-BBBBB  0 boss new 1"}));
  EXPECT_EQ(m.GetDeviceByID(bat)->Status(), qvt::kStatusOffline);
  EXPECT_EQ(relay_.Registered().size(), registered + 1);
  for (int32_t id : {cam, bat}) EXPECT_FALSE(m.GetDeviceByID(id)->isModify()) << id;
}

TEST_F(DeviceManagerTest, ALoginLongerThanItsFieldIsRefusedNotCut) {
  QVTDeviceManager& m = Manager();
  const std::string fits(qvt::kLoginTextMax, 'x');
  const std::string too_long(qvt::kLoginTextMax + 1, 'x');
  // A login one byte over kLoginTextMax is refused with kLoginTooLong in either field and writes
  // no row.
  EXPECT_EQ(m.AddDevice("Cam", "CAM-000001-AAAAA", "", 0, too_long, "pw", 1, 0), QVTDeviceManager::kLoginTooLong);
  EXPECT_EQ(m.AddDevice("Cam", "CAM-000001-AAAAA", "", 0, "admin", too_long, 1, 0), QVTDeviceManager::kLoginTooLong);
  EXPECT_TRUE(Rows().empty());
  const int32_t cam = m.AddDevice("Cam", "CAM-000001-AAAAA", "", 0, fits, fits, 1, 0);
  ASSERT_GT(cam, 0);
  // An edit with a too-long password is refused and the row and object keep the old one.
  EXPECT_FALSE(m.ModifyDevice("Cam", "CAM-000001-AAAAA", "", 0, "admin", too_long, 1, 0, cam));
  EXPECT_EQ(Rows()[0].Text(qvt::StoreKey::kPwd), fits);
  EXPECT_EQ(m.GetDeviceByID(cam)->Password(), fits);

  // The login record takes 63 bytes whole, and no more.
  const auto login = qvt::MakeLoginInfo("CAM-000001-AAAAA", "", 0, fits, fits);
  ASSERT_TRUE(login.has_value());
  EXPECT_EQ(std::string(login->szUser), fits);
  EXPECT_EQ(std::string(login->szPwd), fits);
  // MakeLoginInfo returns no value instead of cutting either field.
  EXPECT_FALSE(qvt::MakeLoginInfo("CAM-000001-AAAAA", "", 0, "admin", too_long).has_value());
  EXPECT_FALSE(qvt::MakeLoginInfo("CAM-000001-AAAAA", "", 0, too_long, "").has_value());
}

// ---------------------------------------------------------------- removing

TEST_F(DeviceManagerTest, RemovingDeletesFilesMessagesAndRowAndMovesTheOthersUp) {
  QVTDeviceManager& m = Manager();
  const int32_t a = m.AddDevice("A", "AAA-000001-AAAAA", "", 0, "u", "p", 1, 0);
  const int32_t b = m.AddDevice("B", "BBB-000002-BBBBB", "", 0, "u", "p", 1, 0);
  const int32_t c = m.AddDevice("C", "CCC-000003-CCCCC", "", 0, "u", "p", 1, 0);
  // Device files live in a folder named by the device id under documents; the snapshot message's
  // path is relative to documents.
  const std::filesystem::path folder = documents_ / std::to_string(b) / "2024-01-02";
  ASSERT_TRUE(qvt::CreateFolder(folder));
  ASSERT_TRUE(qvt::WriteFileAtomically(folder / "Snapshot-x.jpg", std::string_view("jpg")));
  ASSERT_GE(m.InsertSnapshotMsg(b, std::to_string(b) + "/2024-01-02/Snapshot-x.jpg", "B"), 1);
  ASSERT_GE(m.InsertAlarmMsg(a, 32, "", "A"), 1);
  std::weak_ptr<qvt::QVTDevice> removed = m.GetDeviceByID(b);

  // An unknown id removes nothing.
  EXPECT_FALSE(m.RemoveDeviceByID(999));
  EXPECT_EQ(m.DeviceCount(), 3u);
  EXPECT_TRUE(m.RemoveDeviceByID(b));
  EXPECT_EQ(ListedIds(), (std::vector<int32_t>{a, c}));
  // The devices after the removed one move up one index.
  EXPECT_EQ(m.GetDeviceIndex(c), 1);
  EXPECT_FALSE(std::filesystem::exists(documents_ / std::to_string(b)));
  EXPECT_EQ(m.GetDeviceMessageCount(b), 0);
  EXPECT_EQ(m.GetDeviceMessageCount(a), 1);
  EXPECT_EQ(Rows().size(), 2u);
  ASSERT_TRUE(m.WaitIdle());
  // The object is released once the control queue has run its queued work.
  EXPECT_TRUE(removed.expired());
  EXPECT_TRUE(calls_.Of(b).back() == "Start") << "not stopped by the manager";
}

TEST_F(DeviceManagerTest, AnEditFollowedByARemovalStartsNothingOnTheRemovedDevice) {
  QVTDeviceManager& m = Manager();
  const int32_t kept = m.AddDevice("A", "AAA-000001-AAAAA", "", 0, "u", "p", 1, 0);
  const int32_t cam = m.AddDevice("B", "BBB-000002-BBBBB", "", 0, "u", "p", 1, 0);
  const int32_t box = m.AddDevice("C", "CCC-000003-CCCCC", "", 0, "u", "p", 1, 1);
  const int32_t bat = m.AddDevice("D", "DDD-000004-DDDDD", "", 0, "u", "p", 1, 8);
  const int32_t later = m.AddDevice("E", "EEE-000005-EEEEE", "", 0, "u", "p", 1, 0);
  std::promise<void> release;
  // The kept device's Stop blocks on this future, so the control queue stays held until the
  // promise is fulfilled.
  Rec(m.GetDeviceByID(kept)).hold_stop = release.get_future().share();
  // Marked modified, so its edit below waits 30 s before starting.
  m.GetDeviceByID(later)->setIsModify(true);
  const size_t registered = relay_.Registered().size();
  calls_.Clear();

  // The first reconnection holds the control queue while the others are
  // edited and removed.
  ASSERT_TRUE(m.ModifyDevice("A2", "AAA-000001-AAAAA", "", 0, "u", "q", 1, 0, kept));
  // Each reconnection is queued behind the held stop, and the device is removed before it can run.
  for (int32_t id : {cam, box, bat}) {
    ASSERT_TRUE(m.ModifyDevice("X", m.GetDeviceByID(id)->DeviceID(), "", 0, "u", "q", 1,
                               m.GetDeviceByID(id)->DeviceType(), id));
    ASSERT_TRUE(m.RemoveDeviceByID(id));
  }
  // Releases the held stop; the queued work for removed devices then makes no calls.
  release.set_value();
  // A credential change removed while its start waits.
  ASSERT_TRUE(m.ModifyDevice("E2", "EEE-000005-EEEEE", "", 0, "u", "q", 1, 0, later));
  ASSERT_TRUE(m.WaitIdle());
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  // Removed during its 30 s pause, so after the advance it was stopped and created but never
  // started.
  ASSERT_TRUE(m.RemoveDeviceByID(later));
  clock_.Advance(30s);
  Settle();

  for (int32_t id : {cam, box, bat}) EXPECT_TRUE(calls_.Of(id).empty()) << id;
  EXPECT_EQ(calls_.Of(later), (std::vector<std::string>{"Stop", "Create EEE-000005-EEEEE  0 u q 1"}));
  EXPECT_EQ(relay_.Registered().size(), registered) << "a removed battery device is not registered";
  EXPECT_EQ(calls_.Of(kept),
            (std::vector<std::string>{"Stop", "Create AAA-000001-AAAAA  0 u q 1", "Start"}));
  EXPECT_EQ(ListedIds(), std::vector<int32_t>{kept});
}

// ---------------------------------------------------------------- pending deletions

TEST_F(DeviceManagerTest, APendingEntryIsWrittenOncePerDidOrAddress) {
  QVTDeviceManager& m = Manager();
  EXPECT_TRUE(m.AddDelDevice("A", "AAA-000001-AAAAA", "127.0.0.2", 81, "u", "p", 1, 0));
  // Matches the first entry by DID in other case: returns false and updates that entry instead of
  // adding one.
  EXPECT_FALSE(m.AddDelDevice("A2", "aaa-000001-aaaaa", "127.0.0.9", 82, "u", "q", 1, 0));
  EXPECT_TRUE(m.AddDelDevice("L", "", "127.0.0.3", 81, "u", "p", 0, 0));
  // Same LAN address on another port: false, and the entry takes the new name and type 4.
  EXPECT_FALSE(m.AddDelDevice("L2", "", "127.0.0.3", 90, "u", "p", 0, 4));
  // The load raises each entry's count to 1, which later updates keep.
  m.GetAllDelDevice();  // counts one load
  EXPECT_FALSE(m.AddDelDevice("A3", "AAA-000001-AAAAA", "127.0.0.2", 81, "u", "p", 1, 0));

  const qvt::StoreRows rows = PendingRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Text(qvt::StoreKey::kName), "A3");
  EXPECT_EQ(rows[0].Text(qvt::StoreKey::kDid), "AAA-000001-AAAAA");
  EXPECT_EQ(rows[0].Int(qvt::StoreKey::kCount), 1) << "the update keeps the count";
  EXPECT_EQ(rows[1].Text(qvt::StoreKey::kName), "L2");
  EXPECT_EQ(rows[1].Int(qvt::StoreKey::kDeviceType), 4);
}

// Every type that receives pushes gets a pending object, started so it can
// be told to forget the phone: the cameras 0, 3, 4, 5, 7 and 8 (a battery
// camera answers once it is awake) and the recorders. The battery doorbell
// and the panorama camera get none.
TEST_F(DeviceManagerTest, PendingEntriesAreLoadedElevenTimesThenDropped) {
  QVTDeviceManager& m = Manager();
  ASSERT_TRUE(m.AddDelDevice("Cam", "CAM-000001-AAAAA", "", 0, "u", "p", 1, 0));
  ASSERT_TRUE(m.AddDelDevice("Box", "WVR-000002-BBBBB", "", 0, "u", "p", 1, 2));
  ASSERT_TRUE(m.AddDelDevice("Bat", "BAT-000003-CCCCC", "", 0, "u", "p", 1, 8));
  // Types 21 and 9 stay as entries but get no pending object, so four objects load from six
  // entries.
  ASSERT_TRUE(m.AddDelDevice("Pano", "PAN-000004-DDDDD", "", 0, "u", "p", 1, 21));
  ASSERT_TRUE(m.AddDelDevice("Seven", "SEV-000005-EEEEE", "", 0, "u", "p", 1, 7));
  ASSERT_TRUE(m.AddDelDevice("Bell", "BEL-000006-FFFFF", "", 0, "u", "p", 1, 9));
  const qvt::StoreRows rows = PendingRows();
  ASSERT_EQ(rows.size(), 6u);
  const int32_t cam = rows[0].Int(qvt::StoreKey::kID);
  const int32_t box = rows[1].Int(qvt::StoreKey::kID);
  const int32_t bat = rows[2].Int(qvt::StoreKey::kID);
  const int32_t seven = rows[4].Int(qvt::StoreKey::kID);

  std::weak_ptr<qvt::QVTDevice> previous;
  for (int load = 1; load <= 11; ++load) {
    m.GetAllDelDevice();
    // Each load releases the objects of the previous one before making new ones; on the first pass
    // the reference is empty.
    EXPECT_TRUE(previous.expired()) << "the earlier objects went before the load";
    ASSERT_EQ(m.GetDelDeviceCount(), 4) << load;
    const DevicePtr first = m.DelDeviceAtIndex(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ID(), cam);
    EXPECT_EQ(Rec(first).kind, DeviceClass::kCamera);
    EXPECT_EQ(Rec(m.DelDeviceByID(box)).kind, DeviceClass::kRecorder);
    for (const int32_t id : {bat, seven}) {
      ASSERT_NE(m.DelDeviceByID(id), nullptr) << id;
      EXPECT_EQ(Rec(m.DelDeviceByID(id)).kind, DeviceClass::kCamera) << id;
    }
    // Each pending object is started at every load.
    for (const int32_t id : {cam, box, bat, seven}) EXPECT_EQ(calls_.Of(id).back(), "Start") << id;
    EXPECT_EQ(m.DelDeviceAtIndex(4), nullptr);
    EXPECT_TRUE(relay_.Registered().empty()) << "a deleted device is not registered again";
    const qvt::StoreRows now = PendingRows();
    if (load < 11) {
      ASSERT_EQ(now.size(), 6u) << load;
      // Index 3 is the type 21 entry: entries without an object are counted too.
      EXPECT_EQ(now[0].Int(qvt::StoreKey::kCount), load);
      EXPECT_EQ(now[3].Int(qvt::StoreKey::kCount), load);
    } else {
      // The eleventh load deletes every entry, after loading their objects.
      EXPECT_TRUE(now.empty()) << "the eleventh load drops every entry";
    }
    previous = first;
  }
  EXPECT_EQ(m.DeviceCount(), 0u) << "pending objects are never listed";
}

TEST_F(DeviceManagerTest, ConfirmedEntriesGoAndPendingObjectsStop) {
  QVTDeviceManager& m = Manager();
  ASSERT_TRUE(m.AddDelDevice("Cam", "CAM-000001-AAAAA", "", 0, "u", "p", 1, 3));
  ASSERT_TRUE(m.AddDelDevice("Box", "WVR-000002-BBBBB", "", 0, "u", "p", 1, 1));
  ASSERT_TRUE(m.AddDelDevice("Seven", "SEV-000003-CCCCC", "", 0, "u", "p", 1, 7));
  m.GetAllDelDevice();
  const DevicePtr cam = m.DelDeviceAtIndex(0);
  const DevicePtr box = m.DelDeviceAtIndex(1);
  const DevicePtr seven = m.DelDeviceAtIndex(2);
  ASSERT_NE(seven, nullptr);
  cam->setSnapshot(std::make_shared<const qvt::Image>());
  seven->setSnapshot(std::make_shared<const qvt::Image>());
  calls_.Clear();

  // Synchronous: each pending object is stopped once and marked stopped; those of the camera class
  // drop their picture.
  m.StopAllDelDevice();
  for (const DevicePtr& d : {cam, box, seven}) {
    EXPECT_EQ(calls_.Of(d->ID()), std::vector<std::string>{"Stop"});
    EXPECT_EQ(d->Status(), qvt::kStatusStopped);
  }
  EXPECT_EQ(cam->Snapshot(), nullptr);
  EXPECT_EQ(seven->Snapshot(), nullptr);

  // An unknown id deletes nothing.
  EXPECT_FALSE(m.DeleteDelDeviceByID(999));
  // Deleting drops both the object and its entry, and the ones after it move up.
  EXPECT_TRUE(m.DeleteDelDeviceByID(cam->ID()));
  EXPECT_EQ(m.GetDelDeviceCount(), 2);
  EXPECT_EQ(m.DelDeviceByID(cam->ID()), nullptr);
  EXPECT_EQ(m.DelDeviceAtIndex(0), box);
  ASSERT_EQ(PendingRows().size(), 2u);
  EXPECT_EQ(PendingRows()[0].Text(qvt::StoreKey::kName), "Box");
}

TEST(DeviceManagerCheckId, TurnsNumberTailsIntoLetters) {
  struct Case {
    const char* in;
    const char* out;  // null: none
  };
  // Exactly 18 characters: the first two become "CS", the next six are kept and the last ten are
  // read as five two-digit letter codes from 65 to 90, so 65 66 67 78 89 gives ABCNY.
  const Case cases[] = {
      {"XX123456" "6566677889", "CS123456ABCNY"},  // 18 characters
      {"AB987654" "9090909090", "CS987654ZZZZZ"},
      {"AB987654" "6565656564", nullptr},           // 64 is below 'A'
      {"AB987654" "9191919191", nullptr},           // 91 is above 'Z'
      {"AB987654" "65656565X5", nullptr},           // not digits
      {"AB98765" "6565656565", nullptr},            // 17 characters
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto out = QVTDeviceManager::CheckID(c.in);
    if (c.out) {
      ASSERT_TRUE(out.has_value()) << c.in;
      EXPECT_EQ(*out, c.out);
    } else {
      EXPECT_FALSE(out.has_value()) << c.in;
    }
  }
}

// ---------------------------------------------------------------- messages, Wi-Fi, wake-up

TEST_F(DeviceManagerTest, MessagesReadBackByDeviceDayAndType) {
  QVTDeviceManager& m = Manager();
  // Installs the manager as the message source that device objects read through.
  qvt::ScopedMessageSource source(m);
  const std::string today = qvt_test::LocalDay();
  const int32_t alarm = m.InsertAlarmMsg(7, 32, "", "Porch");
  ASSERT_GE(alarm, 1);
  // The picture path is set afterwards on the alarm row by its message id.
  m.UpdateAlarmImagePath(alarm, "7/" + today + "/Alarm-1.jpg");
  ASSERT_GE(m.InsertSnapshotMsg(7, "7/" + today + "/Snapshot-1.jpg", "Porch"), 1);
  ASSERT_GE(m.InsertLocalRecordMsg(7, "2024-03-01 10:00:00", "2024-03-01 10:01:00", "7/r.mp4", 3,
                                   "Porch"), 1);
  ASSERT_GE(m.InsertRemoteRecordMsg(7, "card.mp4", "2024-03-02 08:00:00", "2024-03-02 08:05:00",
                                    2, 4096, 2), 1);
  ASSERT_GE(m.InsertAlarmRecordMsg(7, "2024-03-01 11:00:00", "2024-03-01 11:01:00", "7/a.mp4", 3), 1);
  ASSERT_GE(m.InsertAlarmMsg(8, 40, "", "Door"), 1);

  qvt::MsgArray alarms;
  // Device 7 has one alarm, carrying the updated path and today's local date.
  m.GetDeviceMessageByMsgType(7, qvt::kMsgAlarm, alarms);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0]->MessageID, alarm);
  EXPECT_EQ(alarms[0]->SubType, 32);
  EXPECT_EQ(alarms[0]->picPath, "7/" + today + "/Alarm-1.jpg");
  EXPECT_EQ(alarms[0]->HappenDate.substr(0, 10), today);

  qvt::MsgArray snapshots;
  // By type and day: a snapshot comes back with subtype -1, size 0 and channel 0.
  m.GetDeviceMessageByMsgTypeDate(7, qvt::kMsgSnapshot, today, snapshots);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0]->SubType, -1);
  EXPECT_EQ(snapshots[0]->RecordSize, 0);
  EXPECT_EQ(snapshots[0]->Channel, 0);

  // The readers append; "all" is newest first and carries the channel.
  qvt::MsgArray all = {std::make_shared<qvt::QVTMsg>()};
  m.GetDeviceAllMessage(7, all);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0]->MessageID, 0) << "the caller's record stays in front";
  int32_t remote_channel = -1, local_channel = -1;
  for (const qvt::MsgPtr& msg : all) {
    if (msg->MsgType == qvt::kMsgRemoteRecord) remote_channel = msg->Channel;
    if (msg->MsgType == qvt::kMsgLocalRecord) local_channel = msg->Channel;
  }
  EXPECT_EQ(remote_channel, 2);
  EXPECT_EQ(local_channel, 0) << "local recordings are stored with channel 0";
  qvt::MsgArray remote;
  m.GetDeviceMessageByMsgType(7, qvt::kMsgRemoteRecord, remote);
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(remote[0]->Channel, 0) << "the readers by type leave the channel out";
  EXPECT_EQ(remote[0]->SubType, 2);
  EXPECT_EQ(remote[0]->RecordSize, 4096);
  EXPECT_EQ(remote[0]->picPath, "card.mp4");

  qvt::MsgArray day;
  // By day: the two records dated 2024-03-01, local recording at 10:00 before alarm recording at
  // 11:00.
  m.GetDeviceMessage(7, "2024-03-01", day);
  ASSERT_EQ(day.size(), 2u);
  EXPECT_EQ(day[0]->MsgType, qvt::kMsgLocalRecord) << "oldest first";
  EXPECT_EQ(day[1]->MsgType, qvt::kMsgAlarmRecord);

  qvt::MsgArray groups;
  // One group per day for the type, with its message count.
  m.GetDeviceDayGroupMessage(7, qvt::kMsgLocalRecord, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->HappenDate, "2024-03-01");
  EXPECT_EQ(groups[0]->Count, 1);
  EXPECT_EQ(m.GetDeviceMessageCount(7), 5);
  EXPECT_EQ(m.GetDeviceMessageCountByMsgType(7, qvt::kMsgSnapshot), 1);
  EXPECT_EQ(m.GetDeviceMessageCountByMsgType(99, qvt::kMsgSnapshot), 0);

  qvt::MsgArray every;
  // Alarms of every device: one each for devices 7 and 8.
  m.GetAllDeviceAlarmMsg(qvt::kMsgAlarm, every);
  ASSERT_EQ(every.size(), 2u);
  EXPECT_EQ(every[0]->DeviceID + every[1]->DeviceID, 7 + 8) << "each with its device";

  // The device objects' wrappers read through the installed manager.
  RecordingDevice device(DeviceClass::kCamera, 7, calls_);
  device.GetSnapshotCount();
  EXPECT_EQ(device.SnapshotCount(), 1);

  // Removing the alarm and the remote recording leaves device 7 three messages.
  EXPECT_TRUE(m.RemoveMessage(alarm));
  EXPECT_TRUE(m.RemoveRemoteRecord());
  EXPECT_EQ(m.GetDeviceMessageCount(7), 3);
  EXPECT_TRUE(m.RemoveDeviceMessage(8));
  EXPECT_EQ(m.GetDeviceMessageCount(8), 0);
}

TEST_F(DeviceManagerTest, WiFiNetworksAreKeptPerInsertAndModifiedByName) {
  QVTDeviceManager& m = Manager();
  ASSERT_TRUE(m.InsertWiFi("home", "one"));
  // A second insert with the same SSID adds another network.
  ASSERT_TRUE(m.InsertWiFi("home", "two"));
  ASSERT_TRUE(m.InsertWiFi("work", "w"));
  // Modifying by name changes every network of that name; an unknown name still returns true.
  EXPECT_TRUE(m.ModifyWiFi("home", "three"));
  EXPECT_TRUE(m.ModifyWiFi("nowhere", "x"));
  // GetWiFi appends after what the caller's vector holds.
  std::vector<qvt::SavedWiFi> nets = {{"kept", "k"}};
  m.GetWiFi(nets);
  ASSERT_EQ(nets.size(), 4u);
  EXPECT_EQ(nets[0].SSID, "kept");
  EXPECT_EQ(nets[1].SSID, "home");
  EXPECT_EQ(nets[1].PWD, "three");
  EXPECT_EQ(nets[2].PWD, "three");
  EXPECT_EQ(nets[3].SSID, "work");
  EXPECT_EQ(nets[3].PWD, "w");
}

TEST_F(DeviceManagerTest, WakeUpSendsTheWakeAndRestartsFourSecondsLater) {
  const int32_t bat = Row(qvt::kDeviceBatteryCamera, "BAT-000001-AAAAA", "127.0.0.5");
  QVTDeviceManager& m = Manager();
  Load();
  calls_.Clear();
  // Indices outside the list and a null device send nothing.
  m.WakeUpBattery(1);  // outside the list
  m.WakeUpBattery(-1);
  m.WakeUpBatteryDevice(nullptr);
  Settle();
  EXPECT_TRUE(relay_.Woken().empty());

  // The wake goes out on a background job, hence the wait for it; a 4 s pause on the test clock
  // then holds the restart.
  m.WakeUpBattery(0);
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  ASSERT_TRUE(Eventually([&] { return !relay_.Woken().empty(); }));
  EXPECT_EQ(relay_.Woken(), std::vector<std::string>{"BAT-000001-AAAAA 127.0.0.5"});
  EXPECT_TRUE(calls_.Of(bat).empty());
  // After 4 s the battery device is stopped and started.
  clock_.Advance(4s);
  Settle();
  EXPECT_EQ(calls_.Of(bat), (std::vector<std::string>{"Stop", "Start"}));

  // The relay client heard the device at a new LAN address.
  m.UpdateDeviceAddress(m.GetDeviceByID(bat), "127.0.0.6");
  m.UpdateDeviceAddress(nullptr, "127.0.0.7");
  EXPECT_EQ(m.GetDeviceByID(bat)->IP(), "127.0.0.6");
  EXPECT_EQ(Rows()[0].Text(qvt::StoreKey::kIp), "127.0.0.6");
}

TEST_F(DeviceManagerTest, DestroyingAManagerEndsItsPausesAtOnce) {
  QVTDeviceManager& m = Manager();
  const int32_t cam = m.AddDevice("Cam", "CAM-000001-AAAAA", "", 0, "u", "p", 1, 0);
  m.GetDeviceByID(cam)->setIsModify(true);
  ASSERT_TRUE(m.ModifyDevice("Cam", "CAM-000001-AAAAA", "", 0, "u", "q", 1, 0, cam));
  m.WakeUpBattery(0);
  // Two pauses are blocked on the test clock: the credential start and the wake-up restart.
  ASSERT_TRUE(clock_.AwaitBlocked(2));
  manager_.reset();  // neither 30 s nor 4 s of test time pass
  EXPECT_TRUE(queue_.WaitIdle());
  // The camera was recreated but the destroyed manager never started it.
  EXPECT_EQ(calls_.Of(cam).back(), "Create CAM-000001-AAAAA  0 u q 1");
}

TEST_F(DeviceManagerTest, TheSharedManagerIsOneAndServesTheDeviceObjects) {
  // One shared instance, also installed as the device message source and the relay device list.
  QVTDeviceManager& shared = QVTDeviceManager::sharedDeviceManager();
  EXPECT_EQ(&QVTDeviceManager::sharedDeviceManager(), &shared);
  EXPECT_EQ(qvt::DeviceMessageSource::Shared(), &shared);
  EXPECT_EQ(qvt::RelayDeviceList::Shared(), &shared);
}

// ---------------------------------------------------------------- real camera objects

class DeviceManagerCameraTest : public DeviceManagerTest {
 protected:
  void SetUp() override {
    DeviceManagerTest::SetUp();
    // The camera library is set up before real camera objects exist, and cleaned up only after the
    // manager is gone.
    qvt::QVTCamera::InitLib();
  }
  void TearDown() override {
    manager_.reset();
    qvt::QVTCamera::CleanupLib();
    DeviceManagerTest::TearDown();
  }

  // Camera connections are made on fake links, listed by MadeLinks; recorder connections are not.
  fakes::ScopedFakeLinks fake_links_{{.camera = true, .nas = false}};

  qvt::FakeAudioBackend audio_;
  qvt::ScopedAudioBackend scoped_audio_{&audio_};
  qvt::ManualClock loop_clock_;
  qvt::MainLoop loop_{loop_clock_};
  qvt::ScopedMainLoop scoped_loop_{loop_};
};

// A settings screen that renames the device when the device confirms the
// new name: the edit runs on the connection's own thread.
class Renamer : public qvt::QVTIpcParamDelegate {
 public:
  Renamer(QVTDeviceManager& manager, int32_t id) : manager_(manager), id_(id) {}
  // Runs on the connection's own thread; only a result of 1 triggers the edit, and the outcome and
  // thread are written under the waiter's lock.
  void SetParamReturn(int32_t, int32_t result, int32_t) override {
    const bool edited =
        result == 1 && manager_.ModifyDevice("Garden", "CAM-000001-AAAAA", "", 0, "admin", "new",
                                             1, 0, id_);
    waiter.Change([&] {
      this->edited = edited;
      thread = std::this_thread::get_id();
      done = true;
    });
  }
  qvt_test::Waiter waiter;
  bool done = false;
  bool edited = false;
  std::thread::id thread;

 private:
  QVTDeviceManager& manager_;
  const int32_t id_;
};

TEST_F(DeviceManagerCameraTest, AnEditFromASetResultHandlerReconnectsWithoutWaitingForItself) {
  QVTDeviceManager& m = Manager(/*recording=*/false);
  const int32_t id = m.AddDevice("Porch", "CAM-000001-AAAAA", "", 0, "admin", "old", 1, 0);
  const DevicePtr device = m.GetDeviceByID(id);
  ASSERT_NE(dynamic_cast<qvt::QVTCamera*>(device.get()), nullptr);
  ASSERT_EQ(qvt_test::MadeLinks().size(), 1u);
  // Sets the fake link's reply to the alias request.
  qvt_test::MadeLinks().At(0)->Answer("set_alias.cgi", "result=0;");

  Renamer renamer(m, id);
  device->setIpcParamDelegate(&renamer);
  CameraAliasParam alias{};
  std::strcpy(alias.alias, "Garden");
  ASSERT_TRUE(device->SetParam(&alias, CGI_SET_ALIAS, sizeof(alias)));
  ASSERT_TRUE(renamer.waiter.Await([&] { return renamer.done; }));
  ASSERT_TRUE(m.WaitIdle());
  device->setIpcParamDelegate(nullptr);

  // The fields were written under this mutex on the connection thread, so they are read under it.
  std::lock_guard<std::mutex> lock(renamer.waiter.mutex());
  EXPECT_TRUE(renamer.edited);
  EXPECT_NE(renamer.thread, std::this_thread::get_id());
  EXPECT_EQ(device->DeviceName(), "Garden");
  // A new connection with the new login, started.
  ASSERT_EQ(qvt_test::MadeLinks().size(), 2u);
  qvt_test::FakeCameraLink& link = *qvt_test::MadeLinks().At(1);
  EXPECT_STREQ(link.Login().szPwd, "new");
  EXPECT_TRUE(Eventually([&] { return link.SenderThreadsStarted() == 1; }));
}

// A screen restarts a device from one of its callbacks, on the
// connection's own thread: the restart runs on the control queue, so the
// stop joins that thread from outside and the device comes back.
class Restarter : public qvt::QVTIpcParamDelegate {
 public:
  Restarter(QVTDeviceManager& manager, DevicePtr device)
      : manager_(manager), device_(std::move(device)) {}
  // Asks for the restart from the connection's thread, then records that thread so the test knows
  // the call returned.
  void SetParamReturn(int32_t, int32_t, int32_t) override {
    manager_.RestartDevice(device_);
    waiter.Change([&] { thread = std::this_thread::get_id(); });
  }
  qvt_test::Waiter waiter;
  std::thread::id thread;

 private:
  QVTDeviceManager& manager_;
  // Holds a strong reference, so the device lives while the delegate can be called.
  DevicePtr device_;
};

TEST_F(DeviceManagerCameraTest, ARestartAskedForFromTheDevicesOwnThreadRestartsIt) {
  QVTDeviceManager& m = Manager(/*recording=*/false);
  const int32_t id = m.AddDevice("Porch", "CAM-000001-AAAAA", "", 0, "admin", "pw", 1, 0);
  const DevicePtr device = m.GetDeviceByID(id);
  std::shared_ptr<qvt_test::FakeCameraLink> link = qvt_test::MadeLinks().At(0);
  ASSERT_NE(link, nullptr);
  // The first sending thread must be running before the request is made.
  ASSERT_TRUE(Eventually([&] { return link->SenderThreadsStarted() == 1; }));
  link->Answer("set_alias.cgi", "result=0;");

  Restarter restarter(m, device);
  device->setIpcParamDelegate(&restarter);
  CameraAliasParam alias{};
  std::strcpy(alias.alias, "Garden");
  ASSERT_TRUE(device->SetParam(&alias, CGI_SET_ALIAS, sizeof(alias)));
  ASSERT_TRUE(restarter.waiter.Await([&] { return restarter.thread != std::thread::id(); }));
  device->setIpcParamDelegate(nullptr);
  ASSERT_TRUE(m.WaitIdle());
  EXPECT_NE(restarter.thread, std::this_thread::get_id());
  // The same connection, stopped and started: a new sending thread runs.
  EXPECT_EQ(qvt_test::MadeLinks().size(), 1u);
  EXPECT_TRUE(Eventually([&] { return link->SenderThreadsStarted() == 2; }));
  ASSERT_TRUE(device->SetParam(&alias, CGI_SET_ALIAS, sizeof(alias)));
  EXPECT_TRUE(link->AwaitSent(2));
  m.RestartDevice(nullptr);  // nothing
}

// A screen may still hold a removed camera, and its connection may still
// report: nothing more is stored under the removed id.
TEST_F(DeviceManagerCameraTest, AlarmsOfARemovedCameraStoreNoRowOrFile) {
  QVTDeviceManager& m = Manager(/*recording=*/false);
  qvt::ScopedMessageSource source(m);
  const int32_t id = m.AddDevice("Porch", "CAM-000001-AAAAA", "", 0, "admin", "pw", 1, 0);
  const DevicePtr device = m.GetDeviceByID(id);
  ASSERT_EQ(qvt_test::MadeLinks().size(), 1u);
  qvt_test::FakeCameraLink& link = *qvt_test::MadeLinks().At(0);
  // A 64 by 48 grey RGB image, encoded as JPEG and delivered as the snapshot result.
  qvt::Image image{64, 48, qvt::PixelFormat::kRgb, std::vector<uint8_t>(64 * 48 * 3, 0x80)};
  std::vector<uint8_t> jpeg = qvt::EncodeJpeg(image, 0.9).value();
  const auto answer = [&] {
    link.InvokeGetResult(CGI_SNAPSHOT, jpeg.data(), static_cast<int>(jpeg.size()));
  };
  const std::filesystem::path folder = documents_ / std::to_string(id);

  // The alarm stores a message and waits for its picture; the removal then deletes that message.
  link.InvokeAlarm(kMotionAlarm);  // awaiting its picture when the camera goes
  ASSERT_EQ(m.GetDeviceMessageCount(id), 1);
  ASSERT_TRUE(m.RemoveDeviceByID(id));
  // Answers and alarms after the removal store no row and make no folder, yet the device still
  // takes the picture.
  answer();
  link.InvokeAlarm(kMotionAlarm);
  answer();

  EXPECT_EQ(m.GetDeviceMessageCount(id), 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
  ASSERT_NE(device->Snapshot(), nullptr) << "the answers were taken";
  EXPECT_EQ(device->Snapshot()->width, 64);
}

TEST_F(DeviceManagerCameraTest, StoppingAllWhileAlarmsAreStoredFinishes) {
  QVTDeviceManager& m = Manager(/*recording=*/false);
  qvt::ScopedMessageSource source(m);
  const int32_t a = m.AddDevice("A", "AAA-000001-AAAAA", "", 0, "admin", "pw", 1, 0);
  const int32_t b = m.AddDevice("B", "BBB-000002-BBBBB", "", 0, "admin", "pw", 1, 0);
  ASSERT_EQ(qvt_test::MadeLinks().size(), 2u);

  // Each link's alarm thread reports alarms without pause; every alarm is
  // stored under the data lock while the connection's stop waits for it.
  std::atomic<bool> run{true};
  std::vector<std::thread> alarm_threads;
  for (size_t i = 0; i < 2; ++i) {
    std::shared_ptr<qvt_test::FakeCameraLink> link = qvt_test::MadeLinks().At(i);
    // Each thread raises up to 20000 alarms on its link; its copy of the link's shared pointer
    // keeps it alive.
    alarm_threads.emplace_back([link, &run] {
      for (int i = 0; i < 20000 && run; ++i) link->InvokeAlarm(kMotionAlarm);
    });
  }
  // Both devices must have stored alarms before the rounds start, so stops run while alarms are
  // being stored.
  const auto stored = [&] {
    return m.GetDeviceMessageCount(a) > 0 && m.GetDeviceMessageCount(b) > 0;
  };
  EXPECT_TRUE(Eventually(stored, 1s));
  // Each round must return: a stop that waits for an alarm while that alarm waits on the data lock
  // would hang here.
  for (int round = 0; round < 20; ++round) {
    m.stopAllDevice();
    EXPECT_EQ(m.GetDeviceByID(a)->Status(), qvt::kStatusStopped);
    m.RefreshAllDevice();
    ASSERT_TRUE(m.WaitIdle());
  }
  // The alarm threads end and are joined before the final stop and the manager's teardown.
  run = false;
  for (std::thread& t : alarm_threads) t.join();
  m.stopAllDevice();
}

}  // namespace
