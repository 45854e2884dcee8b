// A sample screen on the screen world, as every device screen will be
// built: it takes its device's slots with a lease when it appears, hears
// from the device on the main loop through the adapters, and gives the
// slots back when it disappears. Status changes made on worker threads
// reach it on the main thread; nothing reaches it once it is gone; a screen
// pushed over it takes the slots and it has them again after the pop.
#include "testing/screen_world/screen_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device_codes.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/ui.h"
#include "sdk/camera/camera_commands.h"

namespace {

using namespace std::chrono_literals;
using fakes::FakeCamera;
using screen_world::ScreenWorld;

// What the screens heard, and on which thread. Declared before the world,
// so it outlives every screen.
class Heard {
 public:
  void Add(std::string line, bool on_main) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    all_on_main_ = all_on_main_ && on_main;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  size_t Count() const { return Lines().size(); }
  bool AllOnMain() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_on_main_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool all_on_main_ = true;
};

class StatusScreen : public qvt::ui::ViewController,
                     public qvt::QVTDeviceNotify,
                     public qvt::QVTIpcParamDelegate {
 public:
  StatusScreen(std::string name, qvt::AppServices& services, int32_t index, Heard& heard)
      : name_(std::move(name)),
        loop_(*services.main_loop),
        delegates_(*services.main_loop, services.device_manager->DeviceAtIndex(index)),
        heard_(heard) {
    delegates_.Notify(this).IpcParam(this);
  }
  ~StatusScreen() override { heard_.Add(name_ + " gone", loop_.IsLoopThread()); }

  void ViewDidLoad() override {
    status_ = std::make_shared<qvt::ui::Label>(qvt::ui::Rect(20, 100, 280, 30), "-");
    view()->AddSubview(status_);
  }
  void ViewWillAppear(bool) override { delegates_.Take(); }
  void ViewDidDisappear(bool) override { delegates_.Return(); }

  // The device's calls, on the main loop.
  void UpdateNotify(int32_t, bool isStatus) override {
    if (!isStatus) return;
    const int32_t status = delegates_.device()->Status();
    status_->SetText(std::to_string(status));
    heard_.Add(name_ + " status " + std::to_string(status), loop_.IsLoopThread());
  }
  void WifiParam(const tag_STRU_WIFI_PARAMS& wifi) override {
    heard_.Add(name_ + " wifi " + wifi.ssid, loop_.IsLoopThread());
  }

  bool Holds() const { return delegates_.Holds(); }
  std::string Shown() const { return status_->text(); }

 private:
  std::string name_;
  qvt::MainLoop& loop_;
  qvt::ScreenDelegates delegates_;
  Heard& heard_;
  std::shared_ptr<qvt::ui::Label> status_;
};

class ScreenWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = world_.AddDevice(qvt::kDeviceCamera, "Porch", "CAM-000001-AAAAA");
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    ASSERT_NE(camera_, nullptr);
  }
  std::shared_ptr<StatusScreen> Screen(const std::string& name) {
    return std::make_shared<StatusScreen>(name, world_.services(), 0, heard_);
  }

  Heard heard_;
  ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<FakeCamera> camera_;
};

TEST_F(ScreenWorldTest, TheWorldHandsScreensItsServices) {
  qvt::AppServices& s = world_.services();
  EXPECT_EQ(s.main_loop, &world_.loop());
  EXPECT_EQ(s.device_manager, &world_.manager());
  EXPECT_EQ(s.clock, &world_.clock());
  ASSERT_NE(s.relay, nullptr);
  EXPECT_EQ(s.notifications, &world_.notifications());
  EXPECT_EQ(s.defaults, &world_.defaults());
  EXPECT_EQ(s.datagram_sink, &world_.datagrams());
  ASSERT_TRUE(s.make_voice_player);
  EXPECT_NE(s.make_voice_player(), nullptr);
  ASSERT_TRUE(s.make_lan_search);
  EXPECT_NE(s.make_lan_search(), nullptr);
  world_.SetWifiName("home");
  EXPECT_EQ(s.current_wifi_name(), "home");
  // A pause on the main thread moves the manual clock and is recorded.
  const auto before = world_.clock().Now();
  EXPECT_TRUE(s.sleep(200ms));
  EXPECT_EQ(world_.clock().Now() - before, 200ms);
  EXPECT_EQ(world_.Sleeps(), std::vector<qvt::Duration>{200ms});
  // The store lives in the world's own home.
  EXPECT_TRUE(std::filesystem::exists(world_.home() / "Documents" / "qvt_camera_database.sqlite"));
  EXPECT_EQ(camera_->CallsOf("Create").size(), 1u);
  EXPECT_EQ(camera_->CountOf("Start"), 1u);
  // A played alarm is stored as the camera stores one; screens read the
  // device's messages by value.
  camera_->PlayAlarm(32);
  const qvt::MsgArray alarms = camera_->ReadMessagesOfType(qvt::kMsgAlarm);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0]->SubType, 32);
}

TEST_F(ScreenWorldTest, StatusFromAWorkerThreadIsShownOnTheMainThread) {
  auto screen = Screen("home");
  world_.driver().SetRoot(screen);
  ASSERT_TRUE(screen->Holds());
  fakes::OnWorkerThread([&] { camera_->PlayStatus(qvt::kStatusConnecting); });
  EXPECT_EQ(heard_.Count(), 0u) << "nothing runs on the worker's thread";
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen->Shown(), "0");
  fakes::OnWorkerThread([&] { camera_->PlayStatus(qvt::kStatusOnline); });
  world_.driver().RunUntilIdle();
  EXPECT_EQ(heard_.Lines(), (std::vector<std::string>{"home status 0", "home status 100"}));
  EXPECT_TRUE(heard_.AllOnMain());
  EXPECT_EQ(screen->Shown(), "100");

  // A record answer is copied: the caller's record is gone when it runs.
  fakes::OnWorkerThread([&] {
    auto wifi = std::make_unique<tag_STRU_WIFI_PARAMS>();
    std::strcpy(wifi->ssid, "attic");
    camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::WifiParam, *wifi);
  });
  world_.driver().RunUntilIdle();
  EXPECT_EQ(heard_.Lines().back(), "home wifi attic");
}

TEST_F(ScreenWorldTest, ALateCallbackAfterTheScreenIsGoneTouchesNothing) {
  auto screen = Screen("gone");
  std::weak_ptr<StatusScreen> weak = screen;
  auto home = std::make_shared<qvt::ui::ViewController>();
  auto nav = std::make_shared<qvt::ui::NavigationController>(home);
  world_.driver().SetRoot(nav);
  nav->PushViewController(std::move(screen), false);
  world_.driver().RunUntilIdle();
  ASSERT_TRUE(weak.lock()->Holds());

  // Calls queued for the main loop, and a worker that keeps calling while
  // the screen goes: none reaches it once it is gone (the address
  // sanitizer build reports any that would).
  fakes::OnWorkerThread([&] { camera_->PlayStatus(qvt::kStatusOffline); });
  std::atomic<bool> run{true};
  std::thread worker([&] {
    for (int i = 0; i < 20000 && run; ++i) camera_->PlayStatus(qvt::kStatusOnline);
  });
  nav->PopViewController(false);
  world_.driver().RunUntilIdle();
  EXPECT_TRUE(weak.expired());
  run = false;
  worker.join();
  fakes::OnWorkerThread([&] { camera_->PlayStatus(qvt::kStatusConnecting); });
  world_.driver().RunUntilIdle();
  const std::vector<std::string> lines = heard_.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "gone gone") << "nothing after the screen went";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "gone gone"), 1);
  EXPECT_EQ(camera_->delegate(), nullptr) << "the slot was given back";
}

TEST_F(ScreenWorldTest, APushedScreenTakesTheSlotAndTheFirstHasItAgainAfterThePop) {
  auto first = Screen("first");
  auto nav = std::make_shared<qvt::ui::NavigationController>(first);
  world_.driver().SetRoot(nav);
  ASSERT_TRUE(first->Holds());

  auto second = Screen("second");
  std::weak_ptr<StatusScreen> second_weak = second;
  nav->PushViewController(second, true);
  second.reset();
  world_.driver().FinishAnimations();
  EXPECT_TRUE(second_weak.lock()->Holds());
  EXPECT_FALSE(first->Holds()) << "the first gave back nothing it had lost";
  fakes::OnWorkerThread([&] { camera_->PlayStatus(qvt::kStatusOnline); });
  world_.driver().RunUntilIdle();
  EXPECT_EQ(heard_.Lines(), std::vector<std::string>{"second status 100"});

  nav->PopViewController(true);
  world_.driver().FinishAnimations();
  EXPECT_TRUE(second_weak.expired());
  EXPECT_TRUE(first->Holds());
  fakes::OnWorkerThread([&] { camera_->PlayStatus(qvt::kStatusOffline); });
  world_.driver().RunUntilIdle();
  EXPECT_EQ(heard_.Lines(), (std::vector<std::string>{"second status 100", "second gone",
                                                       "first status 9"}));
  EXPECT_TRUE(heard_.AllOnMain());
}

// Fake devices or the real objects, in a fresh home each time.
TEST(ScreenWorld, RealDevicesOrFakesAndAFreshHomeEachTime) {
  std::filesystem::path first_home;
  {
    ScreenWorld world;
    first_home = world.home();
    const int32_t wvr = world.AddDevice(qvt::kDeviceWVR, "Garage", "WVR-000001-AAAAA");
    ASSERT_NE(world.devices().Recorder(wvr), nullptr);
    EXPECT_NE(world.manager().DeviceAtIndex(0)->AsRecorder(), nullptr);
    // Seven and the other types without objects are stored only.
    EXPECT_GE(world.AddDevice(7, "Seven", "SEV-000002-BBBBB"), 1);
    EXPECT_EQ(world.manager().DeviceCount(), 1u);
    world.Reload();
    EXPECT_EQ(world.manager().DeviceCount(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(first_home));
  ScreenWorld real({.fake_devices = false});
  EXPECT_NE(real.home(), first_home);
  const int32_t id = real.AddDevice(qvt::kDeviceCamera, "Porch", "CAM-000001-AAAAA", "127.0.0.1",
                                    1, /*linkMode=*/0);
  ASSERT_GE(id, 1);
  EXPECT_EQ(real.devices().Made().size(), 0u);
  ASSERT_NE(real.manager().GetDeviceByID(id), nullptr);
  EXPECT_NE(real.manager().GetDeviceByID(id)->AsCamera(), nullptr);
}

}  // namespace
