// The Wi-Fi wizard on a manual clock: pages, the saved networks, the two
// sending jobs' timeline against recording engines, the search from 40 s
// left with the search responder on loopback, the result page and the
// model handed back, back and the background; the engines' limits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/devicelist/provisioning_jobs.h"
#include "app/devicelist/wifi_config_controller.h"
#include "device/device_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "testing/peers/search_responder/search_responder.h"
#include "tests/app/devicelist/device_list_test_support.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using namespace std::chrono_literals;
using devicelist_test::PictureDir;

// The ID carried by simulated answers; it is never added to the world's devices.
constexpr const char* kNewDID = "NEWD-000001-ABCDE";

// One recorded engine call: when it came (seconds on the world's clock since Start's tap) and the
// texts it was given.
struct Call {
  double at;  // seconds after the start
  std::string ssid, pwd;
};

// The wizard over a plain first screen; engines that record the moment of
// each call on the world's clock.
class WizardFixture {
 public:
  // Every fixture starts on network "HomeNet"; a case that needs another name sets it before Show.
  WizardFixture() { world_.SetWifiName("HomeNet"); }
  // Teardown runs only if Show ran. It stops the jobs, drops the window's root and releases the
  // wizard, then expects the jobs to reach idle.
  ~WizardFixture() {
    if (wizard_) {
      auto jobs = wizard_->Jobs();
      jobs->Stop();
      world_.driver().SetRoot(nullptr);
      wizard_.reset();
      EXPECT_TRUE(jobs->AwaitIdle());
    }
  }

  // The engines are replaced by recorders before the wizard is shown. Models handed back are
  // collected in returned_, and RunUntilIdle leaves the kind page up.
  void Show() {
    wizard_ = std::make_shared<QVTWIFIConfigController>(world_.services());
    WizardEngines engines;
    // Record returns 0, the value the limits test below reads from send_vuzur as a successful
    // send.
    engines.play_sound = [this](const std::string& s, const std::string& p) { return Record(sounds_, s, p); };
    engines.send_vuzur = [this](const std::string& s, const std::string& p) { return Record(sends_, s, p); };
    wizard_->setEngines(std::move(engines));
    wizard_->ReceiveModel([this](const QVTSearchDeviceModel& m) { returned_.push_back(m); });
    first_ = std::make_shared<QVTViewController>();
    nav_ = std::make_shared<NavigationController>(first_);
    nav_->SetNavigationBarHidden(true);
    world_.driver().SetRoot(nav_);
    nav_->PushViewController(wizard_, false);
    world_.driver().RunUntilIdle();
  }

  // Kind, tip, network page.
  void ToNetworkPage(int kind = kWizardCamera) {
    // The kind button moves to the tip page and Next to the network page, as the first test checks
    // page by page.
    wizard_->TypeBtnClick(kind);
    world_.driver().Tap("[loc_Next]");
  }
  // start_ is read before the tap, so calls made on the tap are recorded at 0 s. Settle then lets
  // the started jobs reach their first wait.
  void Start() {
    start_ = world_.clock().Now();
    world_.driver().Tap("[loc_StartConfiguration]");
    Settle();
  }

  double Elapsed() { return std::chrono::duration<double>(world_.clock().Now() - start_).count(); }

  // Lets every woken job run until it waits again for a later moment.
  void Settle() {
    // At most 5 s of real time per settle; otherwise the test fails instead of hanging.
    const auto limit = std::chrono::steady_clock::now() + 5s;
    auto jobs = wizard_->Jobs();
    while (std::chrono::steady_clock::now() < limit) {
      const auto next = world_.clock().NextDeadline();
      // Settled means every running job sleeps and the next deadline, if any, is later than now.
      if (jobs->Sleeping() == jobs->Running() && (!next || *next > world_.clock().Now())) return;
      std::this_thread::sleep_for(200us);
    }
    ADD_FAILURE() << "the jobs did not settle";
  }
  // Moves on to `seconds` after the start in 100-ms steps.
  void RunTo(double seconds) {
    // The clock moves first and the jobs settle after, so each call due at a step is recorded
    // before the next step. The 1e-9 absorbs rounding: RunTo(3.1) stops after 31 steps.
    while (Elapsed() + 1e-9 < seconds) {
      world_.driver().Advance(100ms);
      Settle();
    }
  }

  // Copies are taken under the lock, since the recorders are called from the jobs' threads.
  std::vector<Call> Sounds() { return Copy(sounds_); }
  std::vector<Call> Sends() { return Copy(sends_); }

  screen_world::ScreenWorld world_;
  std::shared_ptr<QVTWIFIConfigController> wizard_;
  std::shared_ptr<QVTViewController> first_;
  std::shared_ptr<NavigationController> nav_;
  std::vector<QVTSearchDeviceModel> returned_;
  Clock::TimePoint start_{};

 private:
  // Runs on a job thread. Elapsed is read inside the lock, so the recorded times follow each
  // list's order.
  int Record(std::vector<Call>& calls, const std::string& s, const std::string& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back({Elapsed(), s, p});
    return 0;
  }
  std::vector<Call> Copy(const std::vector<Call>& calls) {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls;
  }
  std::mutex mutex_;
  std::vector<Call> sounds_, sends_;
};

// Rounds each time to tenths, so 3.2000001 compares as 3.2.
std::vector<double> Times(const std::vector<Call>& calls) {
  std::vector<double> out;
  for (const Call& c : calls) out.push_back(std::round(c.at * 10) / 10);
  return out;
}

// The lambda captures by reference, which holds because the thread is joined before Answer
// returns. flag defaults to 1; a later test shows a 0 is not listed.
void Answer(QVTWIFIConfigController& wizard, const std::string& did, int flag = 1) {
  // As the search socket's thread delivers it.
  std::thread([&] { wizard.SearchDevice(kDeviceCamera, "00-1A-2B-3C-4D-5E", "NewCam", "127.0.0.1", 81, did, flag); })
      .join();
}

TEST(WiFiWizardTest, PagesFollowTheKindAndTheSavedPasswordIsOfferedAndUpdated) {
  WizardFixture f;
  // A saved entry under the current network name should fill the password field, and a new
  // password should replace it.
  ASSERT_TRUE(f.world_.manager().InsertWiFi("HomeNet", "old secret"));
  f.Show();
  Driver& d = f.world_.driver();
  EXPECT_FALSE(f.wizard_->DeviceTypeView()->hidden());
  d.SavePicture(PictureDir() / "wizard_kind.png");
  f.wizard_->TypeBtnClick(kWizardBatteryDoorbell);
  EXPECT_TRUE(f.wizard_->DeviceTypeView()->hidden());
  EXPECT_FALSE(f.wizard_->TipPage()->hidden());
  EXPECT_EQ(f.wizard_->DevType(), kWizardBatteryDoorbell);
  d.SavePicture(PictureDir() / "wizard_tip.png");
  d.Tap("[loc_Next]");
  EXPECT_FALSE(f.wizard_->ConfigPage()->hidden());
  EXPECT_EQ(f.wizard_->NameField()->text(), "HomeNet");
  EXPECT_EQ(f.wizard_->PwdField()->text(), "old secret");
  d.SavePicture(PictureDir() / "wizard_network.png");

  f.wizard_->PwdField()->SetText(" pass 1 ");
  f.Start();
  EXPECT_FALSE(f.wizard_->AnimationView()->hidden());
  EXPECT_EQ(f.wizard_->CountdownLabel()->text(), "60");
  d.SavePicture(PictureDir() / "wizard_pairing.png");
  std::vector<SavedWiFi> saved;
  f.world_.manager().GetWiFi(saved);
  ASSERT_EQ(saved.size(), 1u);
  // The entry is updated in place (one entry), keeping the spaces as typed.
  EXPECT_EQ(saved[0].PWD, " pass 1 ") << "saved as typed";
  // The sound wave carries the trimmed texts, vuzur the typed ones.
  f.RunTo(3.1);
  ASSERT_FALSE(f.Sounds().empty());
  EXPECT_EQ(f.Sounds()[0].pwd, "pass 1");
  ASSERT_FALSE(f.Sends().empty());
  EXPECT_EQ(f.Sends()[0].pwd, " pass 1 ");
}

TEST(WiFiWizardTest, ANewNetworkIsInsertedAndNoNameStartsNothing) {
  {
    WizardFixture f;
    f.world_.SetWifiName("Other");
    // The saved network is not the current one ("Other"), so the password field starts empty, and
    // Start appends a second entry.
    ASSERT_TRUE(f.world_.manager().InsertWiFi("HomeNet", "x"));
    f.Show();
    f.ToNetworkPage();
    EXPECT_EQ(f.wizard_->PwdField()->text(), "");
    f.wizard_->PwdField()->SetText("fresh");
    f.Start();
    std::vector<SavedWiFi> saved;
    f.world_.manager().GetWiFi(saved);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].SSID, "Other");
    EXPECT_EQ(saved[1].PWD, "fresh");
  }
  {
    WizardFixture f;
    // With no network name, Start leaves the page, the countdown, the jobs and the saved list
    // untouched.
    f.world_.SetWifiName("");
    f.Show();
    f.ToNetworkPage();
    f.Start();
    EXPECT_FALSE(f.wizard_->ConfigPage()->hidden()) << "the page stays";
    EXPECT_FALSE(f.wizard_->CountdownRunning());
    EXPECT_EQ(f.wizard_->Jobs()->Running(), 0);
    std::vector<SavedWiFi> saved;
    f.world_.manager().GetWiFi(saved);
    EXPECT_TRUE(saved.empty());
  }
}

TEST(WiFiWizardTest, TimelineUntilADeviceAnswersAndIsPicked) {
  peers::SearchResponderPeer responder;
  responder.SetAnswers({});  // silent: the test answers in its place
  ASSERT_TRUE(responder.Start("127.0.0.1", 8600));
  WizardFixture f;
  f.Show();
  f.ToNetworkPage();
  f.wizard_->PwdField()->SetText("secret");
  f.Start();
  f.RunTo(24.9);
  // A sound pass every 5 s from the start: 0, 5, 10, 15, 20 by 24.9 s.
  EXPECT_EQ(Times(f.Sounds()), (std::vector<double>{0, 5, 10, 15, 20}));
  const std::vector<double> sends = Times(f.Sends());
  ASSERT_EQ(sends.size(), 30u);
  // Ten sends 200 ms apart from 3 s; each burst 6 s after the one before ended.
  for (int burst = 0; burst < 3; ++burst) {
    // Burst 0 runs 3.0 to 4.8 s and burst 1 starts at 11.0 s (3 + 8), so burst 2 spans 19.0 to
    // 20.8 s.
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(sends[burst * 10 + i], 3 + burst * 8 + i * 0.2, 1e-6);
  }
  EXPECT_EQ(responder.Probes(), 0) << "no search before 25 s";
  // The countdown starts at 60 and drops once a second: 24 whole seconds by 24.9 s leaves 36.
  EXPECT_EQ(f.wizard_->CountNub(), 36);
  f.RunTo(25);
  EXPECT_TRUE(responder.AwaitProbes(1)) << "the first search at 25 s";
  f.RunTo(27);
  // An answer at 27 s shows the results before the countdown has ended and stops it.
  Answer(*f.wizard_, kNewDID);
  f.world_.driver().RunUntilIdle();
  EXPECT_TRUE(f.wizard_->isExit());
  EXPECT_FALSE(f.wizard_->DeviceView()->hidden()) << "results before the countdown ends";
  EXPECT_FALSE(f.wizard_->CountdownRunning());
  ASSERT_EQ(f.wizard_->SearchArr().size(), 1u);
  f.world_.driver().SavePicture(PictureDir() / "wizard_result.png");
  f.RunTo(40);
  // Still one probe at 40 s: once isExit is set, no further search goes out.
  EXPECT_EQ(responder.Probes(), 1) << "isExit ends the searching";
  // Picking the row hands the model back once and pops to the first screen.
  f.world_.driver().SelectRow(*f.wizard_->DeviceTable(), 0, 0);
  f.world_.driver().FinishAnimations();
  ASSERT_EQ(f.returned_.size(), 1u);
  EXPECT_EQ(f.returned_[0].DeviceID, kNewDID);
  EXPECT_EQ(f.returned_[0].DeviceName, "NewCam");
  EXPECT_EQ(f.nav_->top_view_controller(), f.first_.get()) << "the wizard left";
}

TEST(WiFiWizardTest, AFoundDeviceOrBackStopsTheSending) {
  struct Case {
    const char* name;
    bool back;  // else a device answers
    size_t sounds, sends;
  };
  // At 12 s: sound passes 0, 5, 10 went out; the second burst is at its
  // sixth send (11.0 .. 12.0).
  const Case cases[] = {{"answer", false, 3, 16}, {"back", true, 3, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WizardFixture f;
    f.Show();
    f.ToNetworkPage();
    f.wizard_->PwdField()->SetText("secret");
    f.Start();
    f.RunTo(12.1);
    if (c.back) {
      f.world_.driver().PressBack();
      f.world_.driver().FinishAnimations();
      EXPECT_EQ(f.nav_->top_view_controller(), f.first_.get());
    } else {
      Answer(*f.wizard_, kNewDID);
      f.world_.driver().RunUntilIdle();
      EXPECT_FALSE(f.wizard_->DeviceView()->hidden());
    }
    // Both back and an answer set isExit, and nothing more is sent afterwards.
    EXPECT_TRUE(f.wizard_->isExit());
    f.RunTo(40);
    EXPECT_EQ(f.Sounds().size(), c.sounds);
    EXPECT_EQ(f.Sends().size(), c.sends);
    EXPECT_TRUE(f.wizard_->Jobs()->AwaitIdle());
  }
}

TEST(WiFiWizardTest, OnlyNewFreshlyProvisionedDevicesAreListed) {
  WizardFixture f;
  f.world_.AddDevice(kDeviceCamera, "Porch", "KNWN-000001-AAAAA");
  f.Show();
  f.ToNetworkPage();
  f.Start();
  // Flag 0 is dropped, an ID already in the manager is dropped, a differently cased ID is listed,
  // and its repeat is dropped, so exactly one row remains.
  Answer(*f.wizard_, kNewDID, 0);
  Answer(*f.wizard_, "KNWN-000001-AAAAA");
  Answer(*f.wizard_, "knwn-000001-aaaaa");  // exact comparison: a new one
  Answer(*f.wizard_, "knwn-000001-aaaaa");
  f.world_.driver().RunUntilIdle();
  ASSERT_EQ(f.wizard_->SearchArr().size(), 1u);
  EXPECT_EQ(f.wizard_->SearchArr()[0].DeviceID, "knwn-000001-aaaaa");
  EXPECT_EQ(f.wizard_->DeviceTable()->NumberOfRows(0), 1);
}

TEST(WiFiWizardTest, TheCountdownPausesInTheBackgroundAndEndsOnTheResultPage) {
  WizardFixture f;
  f.Show();
  f.ToNetworkPage();
  f.Start();
  f.RunTo(5);
  // Five seconds in, the countdown reads 60 − 5 = 55.
  EXPECT_EQ(f.wizard_->CountNub(), 55);
  NotificationCenter::Default().Post(SystemNotification::kDidEnterBackground);
  f.world_.driver().RunUntilIdle();
  // Ten seconds pass in the background: the countdown stays paused, but the sound at 15 s still
  // goes out (0, 5, 10, 15 makes 4).
  f.RunTo(15);
  EXPECT_EQ(f.wizard_->CountNub(), 55) << "paused";
  EXPECT_EQ(f.Sounds().size(), 4u) << "the jobs go on";
  NotificationCenter::Default().Post(SystemNotification::kWillEnterForeground);
  f.world_.driver().RunUntilIdle();
  // Returning fires one tick at once, so 54 seconds remain, and reaching 0 takes until 15 + 54 =
  // 69 s.
  EXPECT_EQ(f.wizard_->CountNub(), 54) << "fires at once on return";
  f.RunTo(15 + 54);
  EXPECT_EQ(f.wizard_->CountNub(), 0);
  EXPECT_FALSE(f.wizard_->DeviceView()->hidden());
  EXPECT_TRUE(f.wizard_->SearchRunning()) << "searching goes on on the result page";
  f.world_.driver().SavePicture(PictureDir() / "wizard_result_empty.png");
}

TEST(WiFiWizardTest, TheEnginesGetOnlyTextsWithinTheirLimits) {
  struct Case {
    std::string ssid, pwd;
    bool sound, vuzur;
  };
  // The passwords sit on either side of the sound's 32-character and vuzur's 64-character limits;
  // a 33-character SSID fits neither engine.
  const std::string p32(32, 'p'), p33(33, 'p'), p64(64, 'p'), p65(65, 'p'), s33(33, 's');
  const Case cases[] = {
      {"HomeNet", p32, true, true}, {"HomeNet", p33, false, true}, {"HomeNet", p64, false, true},
      {"HomeNet", p65, false, false}, {s33, "pw", false, false},  {"HomeNet", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid.size());
    SCOPED_TRACE(c.pwd.size());
    EXPECT_EQ(WizardEngines::SoundFits(c.ssid, c.pwd), c.sound);
    EXPECT_EQ(WizardEngines::VuzurFits(c.ssid, c.pwd), c.vuzur);
    RecordingDatagramSink sink;
    VuzurSettings settings;
    // A zero byte interval sends a whole frame at once, and the null speaker is fine because only
    // send_vuzur is called.
    settings.byte_interval = Duration(0);
    WizardEngines engines = WizardEngines::Make(nullptr, sink, DefaultClock(), settings);
    EXPECT_EQ(engines.send_vuzur(c.ssid, c.pwd) == 0, c.vuzur);
    // The recording sink gets datagrams exactly when VuzurFits holds, so a refused text sends
    // nothing at all.
    EXPECT_EQ(sink.Count() > 0, c.vuzur);
  }
  // Trimming removes spaces and tabs at both ends only, and all blanks become empty.
  EXPECT_EQ(TrimWhitespace(" \t pass 1 \t"), "pass 1");
  EXPECT_EQ(TrimWhitespace("   "), "");
}

}  // namespace
