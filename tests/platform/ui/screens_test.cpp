/*
 * Drives screens of the UI layer through a Driver and checks the order of their lifecycle
 * callbacks: pushing and popping on a navigation stack, switching tabs, presenting and dismissing,
 * adding views to the window, and the application's own lifecycle. Screens write each call into a
 * shared Log, which the tests compare with ElementsAre. Tests hold screens through weak_ptr or
 * drop their strong references, so that "gone" entries and expired pointers prove that a screen
 * was released once it left. The timer tests advance the driver's clock rather than sleeping.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sample_screens.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt::ui;
using sample::BarScreen;
using sample::Log;
using ::testing::ElementsAre;

// A notification an app posts when it goes to the background.
constexpr std::string_view kEnterBackground = "EnterBackground";

// The first screen of a two-screen app: "Next" pushes the second.
class ListScreen : public BarScreen {
 public:
  // The next screen is owned here only until it is pushed. After that, the navigation controller
  // holds its only reference.
  ListScreen(Log* log, std::shared_ptr<BarScreen> next) : BarScreen("List", log), next_(std::move(next)) {}
  void ViewDidLoad() override {
    BarScreen::ViewDidLoad();
    auto button = std::make_shared<Button>(Rect(20, 100, 120, 44));
    button->SetTitle("Next");
    // After the move, next_ is null, so a second tap pushes nothing.
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this] {
      if (next_) navigation_controller()->PushViewController(std::move(next_), true);
    });
    view()->AddSubview(button);
  }

 private:
  std::shared_ptr<BarScreen> next_;
};

TEST(Screens, TwoScreenAppPushesPopsAndTheBarVetoKeepsTheScreen) {
  Log log;  // outlives the screens
  Driver d;
  // Detail is moved into the list screen. The test keeps only a weak_ptr, so the stack decides
  // when detail dies.
  auto detail = std::make_shared<BarScreen>("Detail", &log);
  std::weak_ptr<BarScreen> weak_detail = detail;
  auto list = std::make_shared<ListScreen>(&log, std::move(detail));
  auto nav = std::make_shared<NavigationController>(list);
  // BarScreen draws its own bar, so the navigation controller's bar is hidden.
  nav->SetNavigationBarHidden(true);
  d.SetRoot(nav);
  EXPECT_THAT(log, ElementsAre("List load", "List will appear", "List did appear"));
  EXPECT_EQ(d.VisibleScreen(), list.get());

  log.clear();
  d.Tap("Button[Next]");
  ASSERT_FALSE(weak_detail.expired());
  EXPECT_EQ(d.VisibleScreen(), weak_detail.lock().get());
  EXPECT_EQ(nav->view_controllers().size(), 2u);
  EXPECT_THAT(log, ElementsAre("Detail load", "List will disappear", "Detail will appear", "List did disappear",
                               "Detail did appear"));
  EXPECT_FALSE(d.Exists("Button[Next]"));  // the list's view left the window

  // The bar's veto keeps the screen.
  log.clear();
  // ShouldPopItem returns false on both paths. With the veto set it also skips the pop, so the
  // screen stays and the bar still has both items.
  weak_detail.lock()->veto_back = true;
  d.PressBack();
  EXPECT_THAT(log, ElementsAre("Detail back"));
  EXPECT_EQ(d.VisibleScreen(), weak_detail.lock().get());
  EXPECT_EQ(weak_detail.lock()->bar().items().size(), 2u);

  log.clear();
  weak_detail.lock()->veto_back = false;
  // Without the veto the screen pops itself. "Detail gone" comes last, after "List did appear",
  // once the stack has dropped its only reference.
  d.PressBack();
  EXPECT_EQ(d.VisibleScreen(), list.get());
  EXPECT_THAT(log, ElementsAre("Detail back", "Detail will disappear", "List will appear", "Detail did disappear",
                               "List did appear", "Detail gone"));
  EXPECT_TRUE(weak_detail.expired());
  EXPECT_EQ(nav->view_controllers().size(), 1u);
  EXPECT_TRUE(d.Exists("<ListScreen>/Button[Next]"));
}

TEST(Screens, PopToRootAndReplacingTheStackReleaseTheScreensThatLeft) {
  Log log;  // outlives the screens
  Driver d;
  auto root = std::make_shared<BarScreen>("Root", &log);
  auto nav = std::make_shared<NavigationController>(root);
  d.SetRoot(nav);
  // The pushes are not animated. RunUntilIdle lets the loop settle before the pops.
  for (const char* name : {"A", "B", "C"}) nav->PushViewController(std::make_shared<BarScreen>(name, &log), false);
  d.RunUntilIdle();
  EXPECT_EQ(nav->top_view_controller()->TypeName(), "BarScreen");
  log.clear();

  // The popped screens come back to the caller. While `popped` holds them they stay alive, so no
  // "gone" appears until it is cleared and the loop runs; the log then reads A, B, C.
  auto popped = nav->PopToRootViewController(true);
  ASSERT_EQ(popped.size(), 3u);
  EXPECT_EQ(popped[0]->parent(), nullptr);
  // Only the top screen was on show, so only it disappears.
  EXPECT_THAT(log, ElementsAre("C will disappear", "Root will appear", "C did disappear", "Root did appear"));
  popped.clear();
  log.clear();
  d.RunUntilIdle();
  EXPECT_THAT(log, ElementsAre("A gone", "B gone", "C gone"));

  log.clear();
  // Replacing the stack swaps Root for New. The test's `root` variable still holds Root, so "Root
  // gone" is logged only after root.reset() and another pass.
  nav->SetViewControllers({std::make_shared<BarScreen>("New", &log)});
  d.RunUntilIdle();
  root.reset();
  d.RunUntilIdle();
  EXPECT_THAT(log, ElementsAre("New load", "Root will disappear", "New will appear", "Root did disappear",
                               "New did appear", "Root gone"));
}

TEST(Screens, TabBarSwitchesTabs) {
  Log log;  // outlives the screens
  Driver d;
  auto tabs = std::make_shared<TabBarController>();
  auto devices = std::make_shared<BarScreen>("Devices", &log);
  auto messages = std::make_shared<BarScreen>("Messages", &log);
  auto about = std::make_shared<BarScreen>("About", &log);
  devices->tab_bar_item().SetTitle(Localized("loc_DeviceList"));
  messages->tab_bar_item().SetTitle(Localized("loc_MyNews"));
  about->tab_bar_item().SetTitle(Localized("loc_About"));
  // Only the selected tab's view loads at first; Messages loads when its tab is first tapped.
  tabs->SetViewControllers({devices, messages, about});
  auto nav = std::make_shared<NavigationController>(tabs);
  d.SetRoot(nav);
  EXPECT_EQ(tabs->selected_index(), 0);
  EXPECT_EQ(d.VisibleScreen(), devices.get());
  EXPECT_THAT(log, ElementsAre("Devices load", "Devices will appear", "Devices did appear"));

  // The system tab bar.
  log.clear();
  d.Tap("TabBar/Button[loc_MyNews]");
  EXPECT_EQ(tabs->selected_index(), 1);
  EXPECT_EQ(d.VisibleScreen(), messages.get());
  EXPECT_THAT(log, ElementsAre("Messages load", "Devices will disappear", "Messages will appear",
                               "Devices did disappear", "Messages did appear"));

  // A custom bar over a hidden system bar selects from code.
  tabs->tab_bar().SetHidden(true);
  log.clear();
  tabs->SetSelectedIndex(2);
  EXPECT_EQ(d.VisibleScreen(), about.get());
  EXPECT_FALSE(d.Exists("TabBar"));
  tabs->SetSelectedIndex(2);  // selecting the selected tab again changes nothing
  tabs->SetSelectedIndex(7);  // out of range: ignored
  EXPECT_EQ(tabs->selected_index(), 2);
  EXPECT_THAT(log, ElementsAre("About load", "Messages will disappear", "About will appear",
                               "Messages did disappear", "About did appear"));
  EXPECT_EQ(about->tab_bar_controller(), tabs.get());
  // Screens in a tab bar controller report the navigation controller that holds the tab bar
  // controller.
  EXPECT_EQ(about->navigation_controller(), nav.get());  // the stack the tabs are on
}

// A screen with a repeating 5-second poll, a delayed call and an observer.
class PollingScreen : public BarScreen {
 public:
  PollingScreen(Log* log, std::shared_ptr<std::atomic<int>> polls) : BarScreen("Poll", log), polls_(std::move(polls)) {}
  void ViewDidLoad() override {
    BarScreen::ViewDidLoad();
    // The repeating timer counts through a shared atomic, so the count stays readable after the
    // screen is gone.
    poll_ = ScheduleTimer(5s, true, [this] { ++*polls_; });
    PerformAfter(30s, [this] { Note("late call"); });
    Observe(kEnterBackground, [this](const qvt::Notification&) { Note("background"); });
  }

 private:
  std::shared_ptr<std::atomic<int>> polls_;
  qvt::Timer poll_;
};

TEST(Screens, AScreensTimerFiresWithTheClockAndNeverAfterTheScreenIsGone) {
  Log log;  // outlives the screens
  Driver d;
  auto polls = std::make_shared<std::atomic<int>>(0);
  auto home = std::make_shared<BarScreen>("Home", &log);
  auto nav = std::make_shared<NavigationController>(home);
  d.SetRoot(nav);
  // This count is taken before the polling screen exists, so getting back to it proves that the
  // screen's observer was removed.
  const size_t observers = qvt::NotificationCenter::Default().ObserverCount();
  auto poll = std::make_shared<PollingScreen>(&log, polls);
  std::weak_ptr<PollingScreen> weak = poll;
  nav->PushViewController(std::move(poll), true);
  d.RunUntilIdle();

  EXPECT_EQ(polls->load(), 0);
  // The first poll fires at exactly 5 s, not at 4999 ms. By 15 s the count is 3.
  d.Advance(4999ms);
  EXPECT_EQ(polls->load(), 0);
  d.Advance(1ms);
  EXPECT_EQ(polls->load(), 1);
  d.Advance(10s);
  EXPECT_EQ(polls->load(), 3);
  qvt::NotificationCenter::Default().Post(kEnterBackground);
  EXPECT_EQ(log.back(), "Poll background");

  d.PressBack();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(log.back(), "Poll gone");
  // The delayed call was due 30 s after load. Advancing 60 s after the pop must run neither it nor
  // the timer.
  d.Advance(60s);
  EXPECT_EQ(polls->load(), 3);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Poll late call"), 0);
  EXPECT_EQ(qvt::NotificationCenter::Default().ObserverCount(), observers);
  qvt::NotificationCenter::Default().Post(kEnterBackground);
  EXPECT_EQ(log.back(), "Poll gone");
}

TEST(Screens, MainQueueJobsAndAnimationsOfAScreenAreDroppedWithIt) {
  Log log;  // outlives the screens
  Driver d;
  auto screen = std::make_shared<BarScreen>("Gone", &log);
  std::atomic<int> ran{0};
  // A client thread hands work to the screen, which goes before the loop runs.
  std::thread worker([&] { screen->RunOnMain([&] { ++ran; }); });
  worker.join();
  screen->Animate(300ms, [] {}, [&](bool) { ++ran; });
  screen->PerformAfter(1s, [&] { ++ran; });
  EXPECT_EQ(PendingAnimationCount(), 1);
  // Releasing the screen drops its pending animation at once. The jobs and the delayed call never
  // run, and the loop is left empty.
  screen.reset();
  EXPECT_EQ(PendingAnimationCount(), 0);
  d.Advance(5s);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(d.loop().PendingCount(), 0u);
}

TEST(Screens, PresentedScreenCoversThePresenterUntilItDismissesItself) {
  Log log;  // outlives the screens
  Driver d;
  auto list = std::make_shared<BarScreen>("List", &log);
  auto nav = std::make_shared<NavigationController>(list);
  nav->SetNavigationBarHidden(true);
  d.SetRoot(nav);
  log.clear();

  auto call = std::make_shared<BarScreen>("Call", &log);
  std::weak_ptr<BarScreen> weak_call = call;
  bool presented = false;
  // The completion is not called inside PresentViewController; RunUntilIdle runs it.
  list->PresentViewController(call, true, [&] { presented = true; });
  EXPECT_FALSE(presented);  // completions run at the next pass
  d.RunUntilIdle();
  EXPECT_TRUE(presented);
  EXPECT_EQ(list->presented_view_controller(), call.get());
  EXPECT_EQ(call->presenting_view_controller(), list.get());
  EXPECT_EQ(d.VisibleScreen(), call.get());
  EXPECT_THAT(log, ElementsAre("Call load", "List will disappear", "Call will appear", "List did disappear",
                               "Call did appear"));
  EXPECT_EQ(d.window().subviews().size(), 1u);  // the navigation view left the window

  // A second presentation from the same screen is refused.
  list->PresentViewController(std::make_shared<BarScreen>("Other", nullptr), false);
  EXPECT_EQ(list->presented_view_controller(), call.get());

  log.clear();
  bool dismissed = false;
  // After the reset, only the presentation keeps Call alive. Dismissing it releases the screen, so
  // "Call gone" ends the log.
  call.reset();
  weak_call.lock()->DismissViewController(true, [&] { dismissed = true; });
  d.RunUntilIdle();
  EXPECT_TRUE(dismissed);
  EXPECT_TRUE(weak_call.expired());
  EXPECT_EQ(d.VisibleScreen(), list.get());
  EXPECT_THAT(log, ElementsAre("Call will disappear", "List will appear", "Call did disappear", "List did appear",
                               "Call gone"));
}

TEST(Screens, OverlaysOnTheWindowAppearAndComeToTheFront) {
  Log log;  // outlives the screens
  Driver d;
  auto nav = std::make_shared<NavigationController>(std::make_shared<BarScreen>("Root", &log));
  d.SetRoot(nav);
  auto live = std::make_shared<BarScreen>("Live", &log);
  auto banner = std::make_shared<BarScreen>("Banner", &log);
  log.clear();
  // Adding a screen's view straight to the window loads it and sends both appearance calls.
  d.window().AddSubview(live->view());
  d.window().AddSubview(banner->view());
  EXPECT_THAT(log, ElementsAre("Live load", "Live will appear", "Live did appear", "Banner load",
                               "Banner will appear", "Banner did appear"));
  EXPECT_EQ(d.VisibleScreen(), banner.get());
  log.clear();
  d.window().AddSubview(live->view());  // already there: to the front, no appearance
  EXPECT_EQ(d.VisibleScreen(), live.get());
  EXPECT_TRUE(log.empty());
  // Everything off the window (as answering a doorbell does), then one back.
  for (const auto& v : std::vector(d.window().subviews())) v->RemoveFromSuperview();
  EXPECT_THAT(log, ElementsAre("Root will disappear", "Root did disappear", "Banner will disappear",
                               "Banner did disappear", "Live will disappear", "Live did disappear"));
  log.clear();
  d.window().AddSubview(nav->view());
  EXPECT_THAT(log, ElementsAre("Root will appear", "Root did appear"));
}

// The delegate logs a word for each lifecycle call. Launch also logs the state it sees, which must
// be inactive.
class RecordingAppDelegate : public ApplicationDelegate, public Trackable {
 public:
  explicit RecordingAppDelegate(Log* log) : log_(log) {}
  bool DidFinishLaunching(Application& app, const nlohmann::json&) override {
    log_->push_back(std::string("launch ") + (app.state() == ApplicationState::kInactive ? "inactive" : "?"));
    return true;
  }
  void DidBecomeActive(Application&) override { log_->push_back("active"); }
  void WillResignActive(Application&) override { log_->push_back("resign"); }
  void DidEnterBackground(Application&) override { log_->push_back("background"); }
  void WillEnterForeground(Application&) override { log_->push_back("foreground"); }
  void WillTerminate(Application&) override { log_->push_back("terminate"); }

 private:
  Log* log_;
};

TEST(Screens, ApplicationLifecycleCallsTheDelegateThenPostsTheSystemNotification) {
  Log log;  // outlives the screens
  Driver d;
  Application& app = Application::Shared();
  int observed = 0;
  int observer_key = 0;
  // The observer is keyed by the address of observer_key, which is also what RemoveObserver is
  // given.
  qvt::NotificationCenter::Default().AddObserver(&observer_key, std::string(SystemNotification::kDidEnterBackground),
                                                 [&](const qvt::Notification&) {
                                                   // The system notification is posted after the state
                                                   // has changed, so the observer sees kBackground.
                                                   EXPECT_EQ(app.state(), ApplicationState::kBackground);
                                                   ++observed;
                                                 });
  {
    RecordingAppDelegate delegate(&log);
    app.SetDelegate(&delegate);
    app.Launch();
    app.EnterBackground();
    EXPECT_EQ(app.state(), ApplicationState::kBackground);
    // A second EnterBackground logs nothing and posts nothing.
    app.EnterBackground();  // already there
    app.EnterForeground();
    app.Terminate();
  }
  // With the delegate destroyed nothing is logged, but the notification is still posted, which
  // makes observed 2.
  app.EnterBackground();  // the delegate is gone: not called
  qvt::NotificationCenter::Default().RemoveObserver(&observer_key);
  EXPECT_THAT(log, ElementsAre("launch inactive", "active", "resign", "background", "foreground", "active",
                               "terminate"));
  EXPECT_EQ(observed, 2);
  EXPECT_EQ(app.key_window(), &d.window());
  EXPECT_EQ(Screen::Main().bounds(), Rect(0, 0, 320, 568));
  // The visible status bar takes the top 20 points: the frame starts at y 20 and is 548 tall, the
  // full 568 once the bar is hidden.
  EXPECT_EQ(Screen::Main().ApplicationFrame(), Rect(0, 20, 320, 548));
  app.SetStatusBarHidden(true);
  EXPECT_EQ(Screen::Main().ApplicationFrame(), Rect(0, 0, 320, 568));
  app.SetIdleTimerDisabled(true);
  EXPECT_TRUE(app.idle_timer_disabled());
}

}  // namespace
