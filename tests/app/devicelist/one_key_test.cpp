// The two one-key screens on a manual clock: the sound-wave screen (15-s
// count-down, search every 3 s from 8 s, the smart-connection stream from
// 7 s, back, a second start) and the smart-connection screen (Done, the
// search at once and every 20 s, the list 3 s after the first new device,
// MAC and DID deduplication), with the new device peer on loopback
// decoding the stream and answering the search.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/devicelist/smart_connection_controller.h"
#include "app/devicelist/sonic_connection_controller.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "provisioning/datagram_sink.h"
#include "testing/peers/new_device/new_device.h"
#include "testing/peers/search_responder/search_responder.h"
#include "testing/screen_world/scoped_language.h"
#include "tests/app/devicelist/device_list_test_support.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using namespace std::chrono_literals;
using devicelist_test::PictureDir;

// Exercises the sound-wave and smart-connection one-key screens against a NewDevicePeer on
// loopback, which decodes the smart-connection stream and answers searches. OneKeyFixture sets a
// Wi-Fi name, shows a screen above a plain first controller, and moves the manual clock in 100-ms
// steps, letting provisioning jobs settle before each step. Picked serves as the delegate for both
// screens and collects every model handed back. Deliver feeds hand-made search answers to test the
// flag, MAC and DID rules. The tests cover the count-down and timers, back and restart, empty
// names, Done, and leaving while searching in two languages.
class Picked : public QVTSonicConnectionDelegate, public QVTSmartConnectionDelegate {
 public:
  void PassSonicModel(const QVTSearchDeviceModel& m) override { models.push_back(m); }
  void PassSCModel(const QVTSearchDeviceModel& m) override { models.push_back(m); }
  std::vector<QVTSearchDeviceModel> models;
};

// A screen over a plain first one, the clock moved in 100-ms steps.
class OneKeyFixture {
 public:
  // "HomeNet" becomes the current network name that the screens prefill.
  OneKeyFixture() { world_.SetWifiName("HomeNet"); }
  // Drops the driver's hold on the navigation stack before the members, and the screen with them,
  // are released.
  ~OneKeyFixture() { world_.driver().SetRoot(nullptr); }

  void Show(std::shared_ptr<QVTViewController> screen) {
    first_ = std::make_shared<QVTViewController>();
    nav_ = std::make_shared<NavigationController>(first_);
    nav_->SetNavigationBarHidden(true);
    world_.driver().SetRoot(nav_);
    nav_->PushViewController(screen, false);
    world_.driver().RunUntilIdle();
  }
  void MarkStart() { start_ = world_.clock().Now(); }
  // Seconds on the manual clock since MarkStart.
  double Elapsed() { return std::chrono::duration<double>(world_.clock().Now() - start_).count(); }
  // `jobs` may be null (nothing waits on the clock but the timers).
  void RunTo(double seconds, ProvisioningJobs* jobs = nullptr) {
    // The 1e-9 margin keeps rounding from adding a step; from 0, RunTo(7.1) makes 71 steps of 100
    // ms and stops.
    while (Elapsed() + 1e-9 < seconds) {
      const auto limit = std::chrono::steady_clock::now() + 5s;
      // Before each step, for at most 5 s of real time, waits until every job is asleep and no
      // clock deadline is due now. This way background work at this simulated time finishes before
      // the clock moves on. With null jobs the wait is skipped.
      while (jobs && std::chrono::steady_clock::now() < limit) {
        const auto next = world_.clock().NextDeadline();
        if (jobs->Sleeping() == jobs->Running() && (!next || *next > world_.clock().Now())) break;
        // Short real-time polling interval while the jobs settle.
        std::this_thread::sleep_for(200us);
      }
      world_.driver().Advance(100ms);
    }
  }
  Driver& driver() { return world_.driver(); }

  screen_world::ScreenWorld world_;
  std::shared_ptr<QVTViewController> first_;
  std::shared_ptr<NavigationController> nav_;
  Clock::TimePoint start_{};
};

// The peer's DID is what the picked model must carry at the end.
peers::NewDevicePeer::Settings DeviceSettings() {
  peers::NewDevicePeer::Settings s;
  s.device.did = "NEWD-000009-QVTAC";
  s.device.name = "Porch";
  s.device.type = kDeviceCamera;
  return s;
}

// The stream goes to the given redirect sink and runs on DefaultClock, not the world's manual
// clock, which is why one test measures it with real sleeps.
VezudOptions LoopbackStream(LoopbackRedirectSink& sink) {
  VezudOptions options;
  options.sink = &sink;
  options.clock = &DefaultClock();
  return options;
}

void Deliver(QVTSearchDeviceDelegate& screen, const std::string& mac, const std::string& did, int flag = 1) {
  // The answer is delivered on a second thread that is joined at once, so the call has finished
  // when Deliver returns; flag defaults to 1.
  std::thread([&] { screen.SearchDevice(kDeviceCamera, mac, "Cam", "127.0.0.1", 81, did, flag); }).join();
}

TEST(SonicConnectionTest, CountsDownSearchesFromEightSecondsAndHandsThePickBack) {
  peers::NewDevicePeer device;
  ASSERT_TRUE(device.Start(DeviceSettings()));
  device.Join();  // it heard the sound
  OneKeyFixture f;
  // The stored password, with its spaces, is what the screen prefills for HomeNet.
  ASSERT_TRUE(f.world_.manager().InsertWiFi("HomeNet", " pass 1 "));
  LoopbackRedirectSink sink;
  Picked picked;
  auto screen = std::make_shared<QVTSonicConnectionController>(f.world_.services());
  std::vector<std::pair<std::string, std::string>> played;
  // The sound player is replaced by a recorder of the name and password it is given; it returns 0.
  screen->setPlaySound([&](const std::string& s, const std::string& p) {
    played.emplace_back(s, p);
    return 0;
  });
  screen->setSmartOptions(LoopbackStream(sink));
  screen->setDelegate(&picked);
  f.Show(screen);
  EXPECT_EQ(screen->NameField()->text(), "HomeNet");
  EXPECT_EQ(screen->PwdField()->text(), " pass 1 ");
  f.driver().SavePicture(PictureDir() / "sonic_input.png");

  f.MarkStart();
  f.driver().Tap("[loc_StartConfiguration]");
  ASSERT_EQ(played.size(), 1u);
  // The sound gets the password trimmed, while the stream (checked below) carries it as typed.
  EXPECT_EQ(played[0].second, "pass 1");
  EXPECT_FALSE(screen->CountdownView()->hidden());
  EXPECT_EQ(screen->CountdownLabel()->DisplayText(), Localized("loc_SonicCountDown15"));
  f.driver().SavePicture(PictureDir() / "sonic_countdown.png");
  auto* jobs = screen->Smart()->Jobs().get();
  // At 6.9 s the sender still waits and the search timer runs but has not probed yet; at 7.1 s the
  // sender is running.
  f.RunTo(6.9, jobs);
  EXPECT_EQ(screen->Smart()->Status(), 0) << "the sender waits 7 s";
  EXPECT_TRUE(screen->SearchRunning()) << "search timer from 10 left";
  EXPECT_EQ(device.Probes(), 0);
  f.RunTo(7.1, jobs);
  EXPECT_EQ(screen->Smart()->Status(), 1);
  ASSERT_TRUE(device.AwaitVezud(10s)) << device.VezudDatagrams() << " datagrams";
  EXPECT_EQ(device.Vezud()->ssid, "HomeNet");
  EXPECT_EQ(device.Vezud()->password, " pass 1 ") << "as typed";
  f.RunTo(8, jobs);
  // The first device found hides the count-down and fills one table row.
  ASSERT_TRUE(f.world_.RunUntil([&] { return !screen->DeviceArray().empty(); }));
  EXPECT_TRUE(screen->CountdownView()->hidden()) << "the first device ends the count-down";
  EXPECT_EQ(screen->SonicTable()->NumberOfRows(0), 1);
  f.driver().SavePicture(PictureDir() / "sonic_found.png");
  f.RunTo(11, jobs);
  // Searching from 8 s every 3 s gives probes at 8 and 11 s, so at least two by now.
  EXPECT_TRUE(f.world_.RunUntil([&] { return device.Probes() >= 2; })) << "every 3 s";
  // Selecting the row hands its model to the delegate and returns to the first controller.
  f.driver().SelectRow(*screen->SonicTable(), 0, 0);
  f.driver().FinishAnimations();
  ASSERT_EQ(picked.models.size(), 1u);
  EXPECT_EQ(picked.models[0].DeviceID, "NEWD-000009-QVTAC");
  EXPECT_EQ(f.nav_->top_view_controller(), f.first_.get());
}

TEST(SonicConnectionTest, BackReturnsToInputAndASecondStartEndsTheEarlierSender) {
  peers::NewDevicePeer device;
  ASSERT_TRUE(device.Start(DeviceSettings()));
  OneKeyFixture f;
  LoopbackRedirectSink sink;
  auto screen = std::make_shared<QVTSonicConnectionController>(f.world_.services());
  screen->setPlaySound([](const std::string&, const std::string&) { return 0; });
  screen->setSmartOptions(LoopbackStream(sink));
  f.Show(screen);
  screen->PwdField()->SetText("secret");
  f.MarkStart();
  f.driver().Tap("[loc_StartConfiguration]");
  f.RunTo(7.5, screen->Smart()->Jobs().get());
  ASSERT_EQ(screen->Smart()->Status(), 1);
  ASSERT_TRUE(device.AwaitVezud(10s));

  // The first back while searching stops the search and shows the input again, staying on the
  // screen.
  f.driver().PressBack();
  EXPECT_FALSE(screen->InputView()->hidden()) << "back while searching returns to input";
  EXPECT_EQ(f.nav_->top_view_controller(), screen.get());
  EXPECT_FALSE(screen->isSearching());
  f.MarkStart();
  f.driver().Tap("[loc_StartConfiguration]");
  // Within the new start's 7 s nothing sends: the earlier sender is gone.
  const size_t before = device.VezudDatagrams();
  std::this_thread::sleep_for(300ms);
  const size_t settled = device.VezudDatagrams();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(device.VezudDatagrams(), settled) << before;
  EXPECT_EQ(screen->Smart()->Status(), 0);

  // Answers that are not new, freshly provisioned devices are dropped.
  f.world_.AddDevice(kDeviceCamera, "Stored", "KNWN-000001-AAAAA");
  // Of the four answers, flag 0 and the stored DID are dropped, and the second answer for
  // NEWD-000001 is dropped despite its different MAC, so one device remains.
  Deliver(*screen, "00-00-00-00-00-01", "FLAG-000000-AAAAA", 0);
  Deliver(*screen, "00-00-00-00-00-02", "KNWN-000001-AAAAA");
  Deliver(*screen, "00-00-00-00-00-03", "NEWD-000001-AAAAA");
  Deliver(*screen, "00-00-00-00-00-04", "NEWD-000001-AAAAA");
  f.driver().RunUntilIdle();
  EXPECT_EQ(screen->DeviceArray().size(), 1u);

  f.driver().PressBack();
  f.driver().PressBack();
  f.driver().FinishAnimations();
  EXPECT_EQ(f.nav_->top_view_controller(), f.first_.get()) << "a second back closes";
  // The jobs are kept while the navigation stack, the root and the screen are released; AwaitIdle
  // then shows they finish without the screen.
  auto jobs = screen->Smart()->Jobs();
  f.nav_.reset();
  f.driver().SetRoot(nullptr);
  screen.reset();
  EXPECT_TRUE(jobs->AwaitIdle());
}

TEST(SonicConnectionTest, AnEmptyNameAlertsAndStartsNothing) {
  OneKeyFixture f;
  f.world_.SetWifiName("");
  auto screen = std::make_shared<QVTSonicConnectionController>(f.world_.services());
  int plays = 0;
  screen->setPlaySound([&](const std::string&, const std::string&) { return ++plays; });
  f.Show(screen);
  f.driver().Tap("[loc_StartConfiguration]");
  EXPECT_EQ(plays, 0);
  EXPECT_EQ(screen->Smart(), nullptr);
  auto* alert = dynamic_cast<AlertView*>(f.driver().TopDialog());
  ASSERT_NE(alert, nullptr);
  // The message is "SSID" followed by the localized key, and neither the sound nor the sender
  // started.
  EXPECT_EQ(alert->message(), "SSID" + Localized("loc_CanNotBeEmpty"));
}

TEST(SmartConnectionTest, DoneSendsSearchesAndListsNewDevicesOnce) {
  peers::NewDevicePeer device;
  ASSERT_TRUE(device.Start(DeviceSettings()));
  OneKeyFixture f;
  // A stored device, so an answer carrying its DID is dropped.
  f.world_.AddDevice(kDeviceCamera, "Stored", "KNWN-000001-AAAAA");
  LoopbackRedirectSink sink;
  Picked picked;
  auto screen = std::make_shared<QVTSmartConnectionController>(f.world_.services());
  screen->setSmartOptions(LoopbackStream(sink));
  screen->setDelegate(&picked);
  f.Show(screen);
  f.driver().Type(*screen->PasswordField(), "pw 2");
  f.driver().SavePicture(PictureDir() / "smart_input.png");
  f.MarkStart();
  f.driver().Tap("<QVTSmartConnectionController>/NavigationBar/Button[loc_Done]");
  // Done hides itself and shows the view with tag 100 that covers the page while searching.
  ASSERT_TRUE(screen->isDone());
  EXPECT_TRUE(screen->DoneButton()->hidden());
  EXPECT_TRUE(f.driver().Exists("#100"));
  ASSERT_TRUE(device.AwaitVezud(10s)) << device.VezudDatagrams() << " datagrams";
  EXPECT_EQ(device.Vezud()->ssid, "HomeNet");
  EXPECT_EQ(device.Vezud()->password, "pw 2");
  EXPECT_TRUE(device.Joined());
  f.driver().SavePicture(PictureDir() / "smart_searching.png");
  // One search right after Done, none more until 20 s.
  EXPECT_TRUE(f.world_.RunUntil([&] { return device.Probes() >= 1; })) << "a search at once";
  f.RunTo(19.9);
  EXPECT_EQ(device.Probes(), 1);
  // The device's own answer comes at the next search; before it, the MAC
  // and DID rules.
  Deliver(*screen, "00-00-00-00-00-02", "KNWN-000001-AAAAA");
  // A flag of 2 is dropped as well; only freshly provisioned answers count.
  Deliver(*screen, "00-00-00-00-00-03", "NEWD-000003-AAAAA", 2);
  f.driver().RunUntilIdle();
  EXPECT_TRUE(screen->DeviceArray().empty());
  f.RunTo(20);
  ASSERT_TRUE(f.world_.RunUntil([&] { return !screen->DeviceArray().empty(); }));
  // The first new device sets isFirstFind and stops the search timer.
  EXPECT_TRUE(screen->isFirstFind());
  EXPECT_FALSE(screen->SearchRunning());
  // A second answer from the peer's MAC with another DID is dropped, while a new MAC with a new
  // DID is kept.
  Deliver(*screen, "00-1A-2B-3C-4D-5E", "OTHR-000001-AAAAA");  // the same MAC
  Deliver(*screen, "00-00-00-00-00-07", "NEWD-000007-AAAAA");
  f.driver().RunUntilIdle();
  // Devices are listed only 3 s after the first find, here at 23 s, when the cover goes.
  EXPECT_EQ(screen->Table()->NumberOfRows(0), 0) << "the list waits 3 s";
  f.RunTo(23);
  EXPECT_FALSE(f.driver().Exists("#100"));
  ASSERT_EQ(screen->Table()->NumberOfRows(0), 2);
  f.driver().SavePicture(PictureDir() / "smart_found.png");
  // Once the list is shown, further answers are ignored.
  Deliver(*screen, "00-00-00-00-00-08", "NEWD-000008-AAAAA");
  f.driver().RunUntilIdle();
  EXPECT_EQ(screen->DeviceArray().size(), 2u) << "no answers once listed";
  // The sender keeps running after the list is shown.
  EXPECT_EQ(screen->Smart()->Status(), 1) << "the sender runs until the screen goes";
  f.driver().SelectRow(*screen->Table(), 0, 0);
  f.driver().FinishAnimations();
  ASSERT_EQ(picked.models.size(), 1u);
  EXPECT_EQ(picked.models[0].DeviceID, "NEWD-000009-QVTAC");
}

TEST(SmartConnectionTest, WithoutWiFiDoneDoesNothing) {
  OneKeyFixture f;
  f.world_.SetWifiName("");
  auto screen = std::make_shared<QVTSmartConnectionController>(f.world_.services());
  f.Show(screen);
  f.driver().Tap("<QVTSmartConnectionController>/NavigationBar/Button[loc_Done]");
  EXPECT_FALSE(screen->isDone());
  EXPECT_EQ(screen->Smart(), nullptr);
  // With no Wi-Fi name Done starts nothing and the table keeps its three rows.
  EXPECT_EQ(screen->Table()->NumberOfRows(0), 3);
}

// While it searches, the page is covered below its bar only: Back leaves
// the screen with no device answering, and the sender goes with it.
class SmartConnectionSearching : public ::testing::TestWithParam<const char*> {};

TEST_P(SmartConnectionSearching, BackLeavesTheScreenWhileNoDeviceAnswers) {
  OneKeyFixture f;
  screen_world::ScopedLanguage language(GetParam());
  LoopbackRedirectSink sink;
  auto screen = std::make_shared<QVTSmartConnectionController>(f.world_.services());
  screen->setSmartOptions(LoopbackStream(sink));
  // Only a weak reference is kept, so that expiring proves the screen was released after Back.
  std::weak_ptr<QVTSmartConnectionController> weak = screen;
  f.Show(std::move(screen));
  f.driver().Type(*weak.lock()->PasswordField(), "pw 2");
  f.driver().Tap("<QVTSmartConnectionController>/NavigationBar/Button[loc_Done]");
  ASSERT_TRUE(weak.lock()->isDone());
  View& cover = f.driver().Get("#100");
  // The cover's top edge in window coordinates lies at or below the bar height, leaving the bar
  // and its Back button reachable.
  EXPECT_GE(cover.ConvertRectTo(cover.bounds(), nullptr).y(), QVTViewController::kBarHeight);
  f.RunTo(1);
  f.driver().SavePicture(PictureDir() / (std::string("smart_searching_") + GetParam() + ".png"));

  f.driver().Tap("<QVTSmartConnectionController>/NavigationBar/Button[loc_Back]");
  f.driver().FinishAnimations();
  f.driver().RunUntilIdle();
  EXPECT_EQ(f.nav_->top_view_controller(), f.first_.get());
  EXPECT_TRUE(weak.expired()) << "the screen, its search and its sender are gone";
}

// Runs the search-cover check in English and in German.
INSTANTIATE_TEST_SUITE_P(Languages, SmartConnectionSearching, ::testing::Values("en", "de"));

}  // namespace
