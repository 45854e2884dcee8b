// The platform's push pieces: the registration for remote notifications and
// its answers, the user-notification centre, the push-service stand-in, and
// the device's vendor identifier and Foundation version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/main_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/push_service.h"
#include "platform/ui/user_notifications.h"
#include "tests/platform/core/temp_dir.h"

namespace {

using namespace qvt;
using namespace qvt::ui;

// Keeps every delegate answer in arrival order so that tests can check both how many answers came
// and what each one was.
struct Recorder : ApplicationDelegate {
  void DidRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::vector<uint8_t>& token) override {
    tokens.push_back(token);
  }
  void DidFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& error) override {
    errors.push_back(error);
  }
  void DidRegisterUserNotificationSettings(Application&, const UserNotificationSettings& settings) override {
    settings_answers.push_back(settings.types);
  }
  std::vector<std::vector<uint8_t>> tokens;
  std::vector<std::string> errors;
  std::vector<int> settings_answers;
};

// The application and notification centre are shared objects, reset before and after each test so
// that no state carries across. The fields are built in the order written: the loop needs the
// clock and the scope needs the loop.
class PushPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::Shared().Reset();
    UserNotificationCenter::Current().Reset();
    Application::Shared().SetDelegate(&recorder_);
  }
  void TearDown() override {
    Application::Shared().Reset();
    UserNotificationCenter::Current().Reset();
  }

  ManualClock clock_;
  MainLoop loop_{clock_};
  ScopedMainLoop scoped_{loop_};
  Recorder recorder_;
};

TEST_F(PushPlatformTest, ARegistrationIsAnsweredWithTheInstallationsTokenOrByTheTest) {
  Application& app = Application::Shared();
  app.RegisterForRemoteNotifications();
  loop_.RunUntilIdle();
  // With no token set, a registration gets no answer by itself.
  EXPECT_TRUE(recorder_.tokens.empty()) << "no token set: only a test answers";
  app.DeliverDeviceToken({0xAB, 0x01});
  // These two calls reach the delegate at once, without a pass of the loop.
  app.FailRemoteNotificationRegistration("no service");
  EXPECT_EQ(recorder_.tokens, (std::vector<std::vector<uint8_t>>{{0xAB, 0x01}}));
  EXPECT_EQ(recorder_.errors, std::vector<std::string>{"no service"});

  app.SetDeviceTokenForRegistration(std::vector<uint8_t>{1, 2, 3});
  app.RegisterForRemoteNotifications();
  // Once a token is set, the answer waits for the loop's next pass, which is why only one token is
  // seen before RunUntilIdle.
  EXPECT_EQ(recorder_.tokens.size(), 1u) << "answered on the loop's next pass";
  loop_.RunUntilIdle();
  ASSERT_EQ(recorder_.tokens.size(), 2u);
  EXPECT_EQ(recorder_.tokens[1], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(app.IsRegisteredForRemoteNotifications());
  EXPECT_EQ(app.remote_registrations(), 2);

  // Unregistered before the answer: none comes.
  app.RegisterForRemoteNotifications();
  // An unregistration that comes before the loop runs drops the pending answer.
  app.UnregisterForRemoteNotifications();
  loop_.RunUntilIdle();
  EXPECT_EQ(recorder_.tokens.size(), 2u);

  // The form of systems 8 and 9: the user's answer, then the settings hold.
  app.RegisterUserNotificationSettings({kUserNotificationTypeAlert | kUserNotificationTypeSound});
  // Until the loop answers, the current settings have no types. Afterwards both the delegate and
  // the current settings show the requested Alert | Sound, which the test expects as 6.
  EXPECT_EQ(app.CurrentUserNotificationSettings().types, kUserNotificationTypeNone);
  loop_.RunUntilIdle();
  EXPECT_EQ(recorder_.settings_answers, std::vector<int>{6});
  EXPECT_EQ(app.CurrentUserNotificationSettings().types, 6);
}

TEST_F(PushPlatformTest, TheInstallationTokenIsMadeOnceAndKeptPrivately) {
  TempDir home;
  AppPaths::SetHome(home.path());
  const std::vector<uint8_t> token = Application::InstallationDeviceToken();
  // The token is 32 bytes, the same on every call. The file that keeps it is readable and writable
  // by its owner only: 0600.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(Application::InstallationDeviceToken(), token);
  const auto file = AppPaths::Private() / "device_token";
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(PushPlatformTest, TheAuthorisationAnswerComesOnTheLoop) {
  UserNotificationCenter& center = UserNotificationCenter::Current();
  std::vector<bool> answers;
  center.RequestAuthorization(7, [&](bool granted, const std::optional<std::string>&) { answers.push_back(granted); });
  // Each request keeps the answer set when it was made, so the first request, made before
  // SetUserAnswer(false), is answered true even though both answers come on the later loop pass.
  center.SetUserAnswer(false);
  center.RequestAuthorization(7, [&](bool granted, const std::optional<std::string>&) { answers.push_back(granted); });
  EXPECT_TRUE(answers.empty());
  loop_.RunUntilIdle();
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(center.authorization_requests(), 2);
  EXPECT_EQ(center.last_options(), 7);
}

TEST_F(PushPlatformTest, ThePushServiceKeepsItsAliasAndAnswersOnTheLoop) {
  PushService push;
  std::vector<std::string> log;
  auto note = [&](const char* what) {
    // Builds a callback that logs the label, followed by ": " and the error when there is one.
    return [&log, what](const std::optional<std::string>& error) { log.push_back(std::string(what) + (error ? ": " + *error : "")); };
  };
  // Not started: alias calls fail.
  push.SetAlias("phone", "org.example.qvt", note("set before start"));
  EXPECT_FALSE(push.Start("not a key", nullptr, true));
  // A malformed key fails to start the service; a 24-character hexadecimal key starts it.
  EXPECT_TRUE(push.Start("0123456789abcdef01234567", nullptr, true));
  push.RegisterForRemoteNotifications();
  EXPECT_EQ(Application::Shared().remote_registrations(), 1);
  push.SetAutoAlert(false);
  EXPECT_FALSE(push.auto_alert());
  push.SetAlias("phone", "org.example.qvt", note("set"));
  // Only the next alias call fails. The set above has already been queued, so the failure falls on
  // the removal.
  push.FailAliasCalls(1, "busy");
  push.RemoveAlias("phone", "org.example.qvt", note("remove"));
  EXPECT_TRUE(log.empty());
  loop_.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"set before start: the push service is not started", "set", "remove: busy"}));
  EXPECT_EQ(push.Alias("org.example.qvt"), "phone") << "a failed removal keeps the alias";
  push.RemoveAlias("phone", "org.example.qvt", nullptr);
  EXPECT_EQ(push.Alias("org.example.qvt"), std::nullopt);
  push.DidReceiveRemoteNotification({{"aps", {{"alert", "motion"}}}});
  ASSERT_EQ(push.received().size(), 1u);
  std::vector<std::string> operations;
  for (const auto& call : push.calls()) operations.push_back(call.operation);
  // Every call is recorded, including the failed set before the start, both starts and both
  // removals.
  EXPECT_EQ(operations, (std::vector<std::string>{"setAlias", "start", "start", "register", "autoAlert", "setAlias",
                                                  "removeAlias", "removeAlias", "receive"}));
}

TEST_F(PushPlatformTest, TheVendorIdentifierLastsForTheInstallation) {
  TempDir home;
  AppPaths::SetHome(home.path());
  Device& device = Device::Current();
  const std::string first = device.identifierForVendor();
  ASSERT_EQ(first.size(), 36u);
  EXPECT_EQ(first[8], '-');
  // A random UUID has 36 characters, with a dash at index 8 and the version digit 4 at index 14.
  EXPECT_EQ(first[14], '4') << "a random UUID";
  EXPECT_EQ(device.identifierForVendor(), first);
  device.ResetIdentifierForVendor();
  const std::string second = device.identifierForVendor();
  EXPECT_NE(second, first);
  // Another installation (another home) has its own.
  TempDir other;
  AppPaths::SetHome(other.path());
  // The identifier is kept per home directory: a new home gets a new one, and going back to the
  // first home brings back `second`.
  EXPECT_NE(device.identifierForVendor(), second);
  AppPaths::SetHome(home.path());
  EXPECT_EQ(device.identifierForVendor(), second);
}

TEST_F(PushPlatformTest, TheFoundationVersionFollowsTheSystemUnlessSet) {
  Device& device = Device::Current();
  struct Case {
    const char* system;
    bool above_1299;
  };
  for (const Case& c : {Case{"7.1", false}, Case{"8.4", false}, Case{"9.3.5", false}, Case{"10.0", true},
                        Case{"11.2", true}}) {
    device.SetSystemVersion(c.system);
    // From system 10 on, the Foundation version number is above 1299.
    EXPECT_EQ(device.FoundationVersionNumber() > 1299, c.above_1299) << c.system;
  }
  device.SetFoundationVersionNumber(1200.0);
  EXPECT_EQ(device.FoundationVersionNumber(), 1200.0);
  // Clearing the set number makes the device follow its system version again; the version is then
  // put back to 10.3.
  device.SetFoundationVersionNumber(std::nullopt);
  device.SetSystemVersion("10.3");
}

}  // namespace
