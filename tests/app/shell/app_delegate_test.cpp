// The app delegate launched on a manual clock (testing/app_harness): the
// two stages, the version check, background, foreground, termination and
// the acceptance alert.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/app_delegate.h"
#include "app/shell/guide_view_controller.h"
#include "app/shell/launch_image_controller.h"
#include "app/shell/placeholder_controller.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device_codes.h"
#include "device/app_keys.h"
#include "platform/core/bundle.h"
#include "platform/core/notification_center.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"
#include "testing/app_harness/app_harness.h"
#include "tests/platform/core/temp_dir.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using qvt_testing::AppHarness;
using qvt_testing::AppHarnessOptions;

// Options of the cases below.
AppHarnessOptions Options(bool first_run = true, std::filesystem::path home = {}) {
  AppHarnessOptions o;
  o.first_run = first_run;
  o.home = std::move(home);
  return o;
}
AppHarnessOptions InLanguage(std::string language) {
  AppHarnessOptions o;
  o.languages = {std::move(language)};
  return o;
}

std::string BundleShortVersion() { return Bundle::Main().InfoValue("CFBundleShortVersionString").get<std::string>(); }

// A camera and a WVR in the store, at addresses where nothing answers.
void StoreCameraAndWvr(AppHarness& app) {
  ASSERT_GE(app.StoreDevice("Hall", "TSTA-000001-QVTDC", "127.0.0.1", 1, "admin", "pw", 0, kDeviceCamera), 0);
  ASSERT_GE(app.StoreDevice("Garage", "WVRSIM-000001-QVTDW", "127.0.0.1", 2, "admin", "pw", 0, kDeviceWVR), 0);
}

TEST(AppDelegateTest, TheLaunchPictureShowsForThreeSecondsThenAFirstRunShowsTheGuide) {
  AppHarness app(InLanguage("zh-Hant-TW"));
  StoreCameraAndWvr(app);
  // Launch() runs only the first stage. The launch picture becomes the root, and the second stage
  // waits on the manual clock, which only moves when the test advances it.
  app.Launch();
  Driver& d = app.driver();
  auto* launch = dynamic_cast<QVTLaunchImageController*>(d.window().root_view_controller());
  ASSERT_NE(launch, nullptr);
  // The picture is chosen by the harness's preferred language, zh-Hant-TW in this case.
  EXPECT_EQ(launch->imageView()->image().name(), "繁体启动页");
  EXPECT_TRUE(Application::Shared().status_bar_hidden());
  EXPECT_EQ(d.window().background_color(), Color::White());
  EXPECT_TRUE(d.window().is_key_window());
  EXPECT_FALSE(app.app().second_stage_done());

  // Advancing 2.9 s and then 0.1 s brackets the three-second picture. At 2.9 s the root is
  // unchanged and no device is loaded. At exactly 3.0 s the second stage has run.
  d.Advance(Seconds(2.9));
  EXPECT_EQ(d.window().root_view_controller(), launch);
  EXPECT_EQ(app.manager().DeviceCount(), 0u) << "nothing loads during the picture";
  d.Advance(Seconds(0.1));
  EXPECT_TRUE(app.app().second_stage_done());
  auto* guide = dynamic_cast<QVTGuideViewController*>(d.window().root_view_controller());
  ASSERT_NE(guide, nullptr);
  // isFirst is compared with the string "YES", not with a bool.
  EXPECT_EQ(guide->isFirst(), "YES");
  // Showing the guide stores the bundle's short version, and the next launch compares against that
  // stored value.
  EXPECT_EQ(app.defaults().GetString(UserDefaultKey::kBundleVersion), BundleShortVersion());
  // Behind the guide the tabs and the device list exist already.
  ASSERT_TRUE(app.manager().WaitIdle());
  EXPECT_EQ(app.manager().DeviceCount(), 2u);
  ASSERT_NE(app.app().myTabViewController(), nullptr);
  EXPECT_EQ(app.app().myTabViewController()->view_controllers().size(), 3u);
  EXPECT_EQ(app.app().navigationController()->top_view_controller(), app.app().myTabViewController());
  EXPECT_NE(app.app().sceneModeVC(), nullptr);
  // The deferred deletion timer is armed during the second stage. Its first fire is one interval
  // after the clock's current time, which is already three seconds past launch.
  const Timer& deletion = app.app().DelDeviceToken();
  ASSERT_TRUE(deletion.IsValid());
  EXPECT_EQ(deletion.Interval(), QVTAppDelegate::kDeferredDeletionInterval);
  EXPECT_EQ(deletion.FireTime(), app.clock().Now() + QVTAppDelegate::kDeferredDeletionInterval);

  // The guide ends into the tabs.
  guide->guideView()->qvtScrollView()->SetContentOffset({3 * 320, 0});
  d.Drag({300, 300}, {60, 300});
  d.FinishAnimations();
  // After the guide, the navigation controller is the window's root and the device list tab is the
  // visible screen.
  EXPECT_EQ(d.window().root_view_controller(), app.app().navigationController());
  EXPECT_EQ(d.VisibleScreen(), app.app().deviceListVC());
}

TEST(AppDelegateTest, TheNextLaunchOfTheSameVersionGoesStraightToTheTabs) {
  TempDir home;
  {
    // Each harness lives in its own scope, so it is torn down before the next harness opens the
    // same home directory.
    AppHarness first(Options(true, home.path()));
    first.LaunchToTabs();
    EXPECT_NE(dynamic_cast<QVTGuideViewController*>(first.driver().window().root_view_controller()), nullptr);
  }
  // first_run is still true here. It is the stored version matching the bundle's version that
  // skips the guide.
  AppHarness second(Options(true, home.path()));
  second.LaunchToTabs();
  Driver& d = second.driver();
  EXPECT_EQ(d.window().root_view_controller(), second.app().navigationController());
  // Without the guide, the status bar shows again while the tab container's navigation bar stays
  // hidden.
  EXPECT_TRUE(second.app().navigationController()->navigation_bar_hidden());
  EXPECT_FALSE(Application::Shared().status_bar_hidden());
  // The tabs are placeholders titled by their role until their screens exist.
  EXPECT_TRUE(d.Exists("<QVTPlaceholderController>/NavigationBar/Label[loc_DeviceList]"));
  // Tapping the item view selected as #2 makes the about tab the visible screen.
  d.Tap("QVTItemView#2");
  EXPECT_EQ(d.VisibleScreen(), second.app().aboutVC());
  EXPECT_TRUE(d.Exists("<QVTPlaceholderController>/NavigationBar/Label[loc_About]"));
  EXPECT_FALSE(d.Exists("NavigationBar/Button[loc_Back]")) << "a tab's root has no back item";
}

TEST(AppDelegateTest, AStoredOlderVersionShowsTheGuideAndStoresTheNewOne) {
  TempDir home;
  {
    // first_run is false and 0.9 is stored in the shared home, so the next launch finds a version
    // that differs from the bundle's.
    AppHarness old(Options(false, home.path()));
    old.defaults().SetString(UserDefaultKey::kBundleVersion, "0.9");
  }
  AppHarness app(Options(true, home.path()));
  app.LaunchToTabs();
  // The stored 0.9 differs from the bundle's version, so the guide shows and the stored value is
  // replaced with the current one.
  EXPECT_NE(dynamic_cast<QVTGuideViewController*>(app.driver().window().root_view_controller()), nullptr);
  EXPECT_EQ(app.defaults().GetString(UserDefaultKey::kBundleVersion), BundleShortVersion());
}

TEST(AppDelegateTest, TheTabsComeFromTheScreensByRole) {
  // A local subclass lets dynamic_cast tell a registered screen apart from a placeholder.
  class About : public QVTViewController {};
  ScreenArgs list_args;
  AppHarnessOptions options = Options(false);
  // Factories are registered for two roles only. The cloud tab has none and falls back to a
  // placeholder.
  options.screens = [&](ScreenRouter& screens) {
    screens.Register(ScreenRole::kAboutTab, [](const ScreenArgs&) { return std::make_shared<About>(); });
    screens.Register(ScreenRole::kDeviceListTab, [&](const ScreenArgs& args) {
      // The arguments are copied out so the test can inspect what the delegate passes to every
      // screen it builds.
      list_args = args;
      return std::make_shared<About>();
    });
  };
  AppHarness app(options);
  app.LaunchToTabs();
  EXPECT_NE(dynamic_cast<About*>(app.app().aboutVC()), nullptr);
  EXPECT_NE(dynamic_cast<QVTPlaceholderController*>(app.app().cloudVC()), nullptr);
  // The delegate passes itself as the device list delegate, along with its own router and its app
  // services. Those services point at the harness's manager, notification centre and loop.
  EXPECT_EQ(list_args.delegates.device_list, static_cast<DeviceListDelegate*>(&app.app()));
  EXPECT_EQ(list_args.router, &app.app().screens());
  EXPECT_EQ(list_args.services, &app.app().services().app);
  EXPECT_EQ(list_args.services->device_manager, &app.manager());
  // The centre and loop the harness's devices post on and from.
  EXPECT_EQ(list_args.services->notifications, &app.notifications());
  EXPECT_EQ(list_args.services->main_loop, &app.loop());
}

TEST(AppDelegateTest, BackgroundPausesTheDeletionTimerAndForegroundRunsItsJobAtOnce) {
  AppHarness app(Options(false));
  app.LaunchToTabs();
  Driver& d = app.driver();
  int background_posts = 0;
  // The counter's address is the observer key, and the same pointer removes the observer at the
  // end.
  app.notifications().AddObserver(&background_posts, std::string(AppNotification::kEnterBackground),
                                  [&](const Notification&) { ++background_posts; });
  // 180 s after launch is one deferred deletion interval, so the job has run once.
  d.Advance(Seconds(180));
  EXPECT_EQ(app.app().deferred_deletion_runs(), 1);

  app.Background();
  EXPECT_EQ(background_posts, 1);
  // The background pauses the timer by moving its fire time to kDistantFuture. It also drops the
  // relay's server link and LAN port.
  EXPECT_EQ(app.app().DelDeviceToken().FireTime(), kDistantFuture);
  EXPECT_FALSE(app.relay().IsServerConnected(0));
  EXPECT_EQ(app.relay().LanPort(), 0);
  d.Advance(Seconds(600));
  EXPECT_EQ(app.app().deferred_deletion_runs(), 1) << "paused in the background";
  // The navigation view is still the window's front view.
  EXPECT_EQ(d.window().subviews().back().get(), app.app().navigationController()->view_if_loaded());

  // The foreground runs the job once at once, then rearms the timer a full interval from that
  // moment, as the 179 s and 1 s split below checks.
  app.Foreground();
  EXPECT_EQ(app.app().deferred_deletion_runs(), 2) << "at once";
  // RunUntil keeps running the loop until the relay has both its server link and a nonzero LAN
  // port again.
  EXPECT_TRUE(app.RunUntil([&] { return app.relay().IsServerConnected(0) && app.relay().LanPort() != 0; }));
  d.Advance(Seconds(179));
  EXPECT_EQ(app.app().deferred_deletion_runs(), 2);
  d.Advance(Seconds(1));
  EXPECT_EQ(app.app().deferred_deletion_runs(), 3) << "then every 180 s from there";
  // The observer captures a local by reference, so it is removed before that local goes out of
  // scope.
  app.notifications().RemoveObserver(&background_posts);
}

TEST(AppDelegateTest, BackgroundDuringTheGuideLeavesTheGuideInFront) {
  // With default options the launch ends on the guide, as the cast below requires.
  AppHarness app;
  app.LaunchToTabs();
  app.Background();
  app.Foreground();
  Driver& d = app.driver();
  auto* guide = dynamic_cast<QVTGuideViewController*>(d.window().root_view_controller());
  ASSERT_NE(guide, nullptr);
  // Coming back to the foreground must not put the navigation view in front of the guide.
  EXPECT_EQ(d.window().subviews().back().get(), guide->view_if_loaded());
}

TEST(AppDelegateTest, TerminationCancelsTheTimersAndClosesTheRelayBeforeTheLibraries) {
  AppHarness app(Options(false));
  StoreCameraAndWvr(app);
  app.LaunchToTabs();
  ASSERT_TRUE(app.manager().WaitIdle());
  EXPECT_EQ(app.manager().DeviceCount(), 2u);
  // Waiting for the relay's connection first makes its closing on termination observable.
  ASSERT_TRUE(app.RunUntil([&] { return app.relay().IsServerConnected(0); }));

  // Termination invalidates the deletion timer outright, unlike the background's pause. It also
  // disconnects the relay and leaves the manager with no devices.
  app.Terminate();
  EXPECT_TRUE(app.app().terminated());
  EXPECT_FALSE(app.app().DelDeviceToken().IsValid());
  EXPECT_FALSE(app.relay().IsServerConnected(0));
  EXPECT_EQ(app.relay().LanPort(), 0);
  EXPECT_EQ(app.manager().DeviceCount(), 0u);
  // Even after 400 s, more than two intervals, the cancelled timer never runs its job.
  app.driver().Advance(Seconds(400));
  EXPECT_EQ(app.app().deferred_deletion_runs(), 0);
}

TEST(AppDelegateTest, TerminationDuringTheLaunchPictureStartsNothingLater) {
  AppHarness app;
  app.Launch();
  // Terminating while the picture shows means its three-second timer must not start the second
  // stage afterwards.
  app.Terminate();
  app.driver().Advance(Seconds(10));
  EXPECT_FALSE(app.app().second_stage_done());
  // A plain termination leaves exit_code empty. The decline case below is where a code gets set.
  EXPECT_EQ(app.app().exit_code(), std::nullopt);
}

// The acceptance alert, as a screen would show it.
std::shared_ptr<AlertView> ShowAcceptAlert(QVTAppDelegate& app, int tag = QVTAppDelegate::kAcceptAlertTag) {
  // The delegate is the alert's delegate. Button 0 is the cancel title Decline and button 1 is
  // Accept.
  auto alert = std::make_shared<AlertView>("Terms", "Accept?", &app, "Decline", std::vector<std::string>{"Accept"});
  // The delegate acts on the tag. With kAcceptAlertTag the buttons decline or accept, while the
  // tag 7 used below is ignored.
  alert->SetTag(tag);
  alert->Show();
  return alert;
}

TEST(AppDelegateTest, DecliningTheAcceptanceAlertEndsTheAppNormallyWithExitCodeZero) {
  AppHarness app;
  int exits = 0;
  // Counting the handler's calls checks that the exit is requested exactly once.
  app.app().SetExitHandler([&](int) { ++exits; });
  app.Launch();
  auto alert = ShowAcceptAlert(app.app());
  // RunUntilIdle lets the alert finish showing before its button is pressed.
  app.driver().RunUntilIdle();
  app.driver().PressAlertButton(0);
  EXPECT_TRUE(app.app().terminated());
  EXPECT_EQ(app.app().exit_code(), 0);
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(app.defaults().Has(UserDefaultKey::kAccept));
  // The fallback of true proves the stored false is what was read. Has() checks that the key was
  // written at all.
  EXPECT_FALSE(app.defaults().GetBool(UserDefaultKey::kAccept, true));
  // Declining also keeps the pending launch timer from reaching the second stage.
  app.driver().Advance(Seconds(5));
  EXPECT_FALSE(app.app().second_stage_done());
}

TEST(AppDelegateTest, AcceptingStartsTheSecondStageTwoSecondsLaterAndOtherAlertsAreIgnored) {
  AppHarness app;
  app.Launch();
  // Tag 7 is not the acceptance tag, so pressing its button 0 neither terminates the app nor
  // writes kAccept.
  auto other = ShowAcceptAlert(app.app(), 7);
  app.driver().RunUntilIdle();
  app.driver().PressAlertButton(0);
  EXPECT_FALSE(app.app().terminated());
  EXPECT_FALSE(app.defaults().Has(UserDefaultKey::kAccept));

  auto alert = ShowAcceptAlert(app.app());
  app.driver().RunUntilIdle();
  // Button 1 stores kAccept as true and schedules the second stage two seconds later, bracketed
  // here by 1.9 s and 0.1 s.
  app.driver().PressAlertButton(1);
  EXPECT_TRUE(app.defaults().GetBool(UserDefaultKey::kAccept));
  app.driver().Advance(Seconds(1.9));
  EXPECT_FALSE(app.app().second_stage_done());
  app.driver().Advance(Seconds(0.1));
  EXPECT_TRUE(app.app().second_stage_done());
  // The launch timer's own request a second later finds everything made.
  auto* nav = app.app().navigationController();
  app.driver().Advance(Seconds(1));
  EXPECT_EQ(app.app().navigationController(), nav);
}

TEST(AppDelegateTest, ReachabilityMonitorsWatchLoopbackHostsAndOnlyLog) {
  AppHarness app;
  app.Launch();
  const auto& monitors = app.app().reachability_monitors();
  // Launch creates two monitors, both on loopback hosts, so each reports reachable without any
  // network.
  ASSERT_EQ(monitors.size(), 2u);
  for (const auto& m : monitors) EXPECT_TRUE(m->IsReachable()) << m->host();
  EXPECT_FALSE(Reachability::HasRouteTo("example.org")) << "a name that needs a lookup is not looked up";
}

}  // namespace
