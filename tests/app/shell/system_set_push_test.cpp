// The push switch of the app settings in the launched app, against the test
// push server on loopback: off stores NO, sends pushStatus 0 and leaves the
// push service; on sends 1 and registers again by the path of the phone's
// system and Foundation version.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/about_view_controller.h"
#include "app/shell/common_helper.h"
#include "app/shell/shared_cells.h"
#include "app/shell/system_set_controller.h"
#include "device/app_keys.h"
#include "platform/ui/application.h"
#include "platform/ui/user_notifications.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/push_server/push_server.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

// Each test gets a fresh push server on loopback; Options then points every launched app at the
// port that server was given.
class SystemSetPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the server pick a free port, which Options reads back through server_.port(); if
    // Start fails, the test stops with the server's error text.
    ASSERT_TRUE(server_.Start({"127.0.0.1"}, 0, &error)) << error;
  }

  // Builds the options for an app that has run before and reports `system` as its version. Both
  // push hosts name the same loopback server, so whichever one the app uses reaches it. Only the
  // about tab's screen is registered.
  qvt_testing::AppHarnessOptions Options(const char* system) {
    qvt_testing::AppHarnessOptions o;
    o.first_run = false;
    o.system_version = system;
    o.push_server.hosts = {"127.0.0.1", "127.0.0.1"};
    o.push_server.port = server_.port();
    o.screens = [](ScreenRouter& screens) { screens.Register(ScreenRole::kAboutTab, MakeAboutScreen); };
    return o;
  }

  // The n-th push-status change the server heard (counting from 1).
  std::optional<nlohmann::json> AwaitStatusChange(size_t n) {
    // Request indexes count from 1 since the last Clear, and each wait gives up after 5000. Each
    // status POST decrements n, so the bound shrinks as matches are found: with n=2 and request 1
    // a status change, requests 2 and 3 are left to hold the second one.
    for (size_t i = 1; i <= n + 2; ++i) {
      std::optional<peers::PushServerRequest> request = server_.AwaitRequest(i, 5000);
      if (!request) return std::nullopt;
      if (request->method == "POST" && request->path == "/v1/push/status" && --n == 0) return request->Json();
    }
    return std::nullopt;
  }

  peers::PushServerPeer server_;
};

TEST_F(SystemSetPushTest, OffLeavesThePushServiceAndOnRegistersByTheSystemsPath) {
  // kSettings is the older system's path, which registers user-notification settings. kAuthorised
  // and kRefused ask the notification center, which answers yes or no. kTypes, with Foundation
  // 1299, counts neither a request nor a settings registration.
  enum Path { kSettings, kAuthorised, kRefused, kTypes };
  struct Case {
    const char* system;
    std::optional<double> foundation;
    Path path;
  };
  const Case cases[] = {
      {"9.3", std::nullopt, kSettings},
      {"10.3", std::nullopt, kAuthorised},
      {"10.3", std::nullopt, kRefused},
      {"10.3", 1299, kTypes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system) + (c.foundation ? " Foundation 1299" : "") +
                 (c.path == kRefused ? " refused" : ""));
    // Clearing restarts the request indexes, so AwaitStatusChange counts only this case's
    // requests.
    server_.Clear();
    qvt_testing::AppHarness app(Options(c.system));
    // The Foundation version is set after the harness is built and before launch, so launch
    // already sees it.
    ui::Device::Current().SetFoundationVersionNumber(c.foundation);
    app.LaunchToTabs();
    // Launch-time HTTP must finish first, so the switch taps start from a quiet app.
    ASSERT_TRUE(app.RunUntil([&] { return app.http().Pending() == 0; }, 5s));
    ui::Application& platform = ui::Application::Shared();
    ui::UserNotificationCenter& center = ui::UserNotificationCenter::Current();
    // The answer is set before any tap, so a later authorization request gets it.
    center.SetUserAnswer(c.path != kRefused);

    ui::Driver& d = app.driver();
    // The third tab item opens the about screen, and its first row pushes the settings screen.
    d.Tap("QVTItemView#2");
    auto* about = dynamic_cast<QVTAboutViewController*>(app.app().aboutVC());
    ASSERT_NE(about, nullptr);
    d.SelectRow(*about->tblDataView(), 0, 0);
    d.FinishAnimations();
    auto* settings = dynamic_cast<QVTSystemSetController*>(d.VisibleScreen());
    ASSERT_NE(settings, nullptr);
    auto* cell = dynamic_cast<QVTMailSwitchCell*>(settings->table()->CellForRow({QVTSystemSetController::kPushTag, 0}));
    ASSERT_NE(cell, nullptr);
    ui::Switch& push_switch = *cell->MailSwitch;
    ASSERT_TRUE(push_switch.on());
    // These baselines keep registrations made during launch out of the later comparisons.
    const int authorisations = center.authorization_requests();
    const int settings_registrations = platform.user_notification_registrations();

    d.Tap(push_switch);
    ASSERT_TRUE(app.defaults().Has(UserDefaultKey::kRemotePush));
    // With true as the fallback, reading false shows that NO was actually stored.
    EXPECT_FALSE(app.defaults().GetBool(UserDefaultKey::kRemotePush, true));
    EXPECT_FALSE(platform.IsRegisteredForRemoteNotifications());
    const std::optional<nlohmann::json> off = AwaitStatusChange(1);
    ASSERT_TRUE(off);
    // The body must hold exactly these two keys.
    EXPECT_EQ(*off, nlohmann::json({{"uuid", CommonHelper::getDeviceId(Keychain::Default(), Bundle::Main())}, {"pushStatus", 0}}));

    const int registrations = platform.remote_registrations();
    d.Tap(push_switch);
    // With false as the fallback, reading true shows that YES was stored.
    EXPECT_TRUE(app.defaults().GetBool(UserDefaultKey::kRemotePush, false));
    // This is the second status change since Clear, because the off change was the first.
    const std::optional<nlohmann::json> on = AwaitStatusChange(2);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->value("pushStatus", -1), 1);
    // Draining the loop lets the asynchronous authorization and registration finish before the
    // counts are checked.
    app.loop().RunUntilIdle();
    const bool registered = c.path != kRefused;
    EXPECT_EQ(platform.IsRegisteredForRemoteNotifications(), registered);
    EXPECT_EQ(platform.remote_registrations(), registrations + (registered ? 1 : 0));
    EXPECT_EQ(platform.user_notification_registrations(), settings_registrations + (c.path == kSettings ? 1 : 0));
    const bool asked = c.path == kAuthorised || c.path == kRefused;
    EXPECT_EQ(center.authorization_requests(), authorisations + (asked ? 1 : 0));
    if (asked) {
      EXPECT_EQ(center.last_options(), 7);
    }
    // The app is ended before the next case builds its own harness.
    app.Terminate();
  }
}

}  // namespace
