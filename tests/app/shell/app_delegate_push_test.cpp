// Push registration on the app delegate (testing/app_harness on a manual
// clock) against the test push server and the three relay servers on
// loopback: the first stage's push steps, device tokens kept as old and
// new, the relay client made anew with the new terminal number, the alias
// removed before it is set, the phone registration, and the push-status
// answers that may and may not change the user's switch.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_delegate.h"
#include "app/shell/common_helper.h"
#include "device/relay_packet.h"
#include "device/app_keys.h"
#include "platform/ui/application.h"
#include "platform/ui/user_notifications.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/push_server/push_server.h"
#include "testing/peers/relay_server/relay_server.h"
#include "tests/platform/core/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;
using qvt_testing::AppHarness;
using qvt_testing::AppHarnessOptions;

// Listener indexes follow the order the hosts are given to Start: this one is listener 0, which a
// simplified-Chinese phone asks, and the other is listener 1, which an en-GB phone uses.
constexpr char kChineseHost[] = "127.0.0.1";
constexpr char kOtherHost[] = "127.0.0.2";
const std::vector<uint8_t> kTokenA = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0x10, 0x32, 0x54, 0x76,
                                      0x98, 0xBA, 0xDC, 0xFE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                      0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
constexpr char kTokenAText[] = "abcdef01234567891032547698badcfe112233445566778899aabbccddeeff00";
const std::vector<uint8_t> kTokenB = {0x0B, 0xAD, 0xF0, 0x0D};

class AppDelegatePushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 leaves the choice of port to Start; Options reads the real port back through port(),
    // so SetUp must run before any harness is built.
    ASSERT_TRUE(server_.Start({kChineseHost, kOtherHost}, 0, &error)) << error;
  }

  // Each harness is not on its first run, has its home in the fixture's temp dir, and points at
  // both hosts, so the language alone picks the listener.
  AppHarnessOptions Options(std::vector<std::string> languages = {"en-GB"}) {
    AppHarnessOptions o;
    o.first_run = false;
    o.languages = std::move(languages);
    o.home = home_.path();
    o.push_server.hosts = {kChineseHost, kOtherHost};
    o.push_server.port = server_.port();
    return o;
  }

  // The push-status query of the launch, answered (or not) and taken in.
  void LaunchAndAnswerStatus(AppHarness& app, peers::PushStatusAnswer answer) {
    server_.SetGetAnswer(answer);
    app.Launch();
    // The launch's first request is the push-status query; with kSilence it stays open, so waiting
    // for the HTTP client to drain would only time out.
    ASSERT_TRUE(server_.AwaitRequest(1).has_value());
    if (answer != peers::PushStatusAnswer::kSilence) {
      EXPECT_TRUE(app.RunUntil([&] { return app.http().Pending() == 0; }, 5s));
    }
  }

  TempDir home_;
  peers::PushServerPeer server_;
};

TEST_F(AppDelegatePushTest, TheFirstStageStartsThePushServiceAndAsksForTheSwitchAndThePermission) {
  AppHarness app(Options({"zh-Hans-CN"}));
  LaunchAndAnswerStatus(app, peers::PushStatusAnswer::kTrue);
  ui::PushService& push = app.push_service();
  EXPECT_TRUE(push.started());
  EXPECT_FALSE(push.auto_alert());
  // Only the first three calls are checked by position, so later push-service calls such as alias
  // calls do not break the order test.
  ASSERT_GE(push.calls().size(), 3u);
  EXPECT_EQ(push.calls()[0].operation, "start");
  EXPECT_TRUE(push.calls()[0].on) << "https";
  EXPECT_EQ(push.calls()[1].operation, "register");
  EXPECT_EQ(push.calls()[2].operation, "autoAlert");
  EXPECT_TRUE(ui::Application::Shared().IsRegisteredForRemoteNotifications());

  const peers::PushServerRequest query = server_.Requests().front();
  EXPECT_EQ(query.method, "GET");
  EXPECT_EQ(query.listener, 0) << "a simplified-Chinese phone asks the Chinese host";
  EXPECT_EQ(query.target, "/v1/push/status?uuid=" + CommonHelper::getDeviceId(Keychain::Default(), Bundle::Main()));

  ui::UserNotificationCenter& center = ui::UserNotificationCenter::Current();
  EXPECT_EQ(center.authorization_requests(), 1);
  EXPECT_EQ(center.last_options(), 7);
  EXPECT_EQ(center.delegate(), &app.app());
  EXPECT_TRUE(app.defaults().GetBool(UserDefaultKey::kRemotePush, false));
}

TEST_F(AppDelegatePushTest, SystemsEightAndNineAskNoPermissionAtLaunch) {
  AppHarnessOptions options = Options();
  // The same options object is reused and only its system version changes, so both harnesses share
  // home_ and the server's request log unless it is cleared.
  for (const char* system : {"8.4", "9.3"}) {
    SCOPED_TRACE(system);
    options.system_version = system;
    AppHarness app(options);
    LaunchAndAnswerStatus(app, peers::PushStatusAnswer::kTrue);
    EXPECT_EQ(ui::UserNotificationCenter::Current().authorization_requests(), 0);
    // The settings screen's registration comes back and completes it.
    const int before = ui::Application::Shared().remote_registrations();
    ui::Application::Shared().RegisterUserNotificationSettings({7});
    app.loop().RunUntilIdle();
    EXPECT_EQ(ui::Application::Shared().remote_registrations(), before + 1);
    // Clearing makes the next iteration's AwaitRequest(1) count from its own launch instead of
    // this one's query.
    server_.Clear();
  }
}

TEST_F(AppDelegatePushTest, TokensAreKeptOldThenNewAndTheRelayTakesTheNewTerminalNumber) {
  peers::RelayServerPeer relay_servers;
  std::string error;
  // The relay servers run on the three loopback addresses at port 20000, and heartbeats carrying
  // the terminal number arrive there.
  ASSERT_TRUE(relay_servers.Start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 20000, &error)) << error;
  AppHarness app(Options());
  LaunchAndAnswerStatus(app, peers::PushStatusAnswer::kTrue);
  server_.Clear();
  // Before any token is delivered, the relay client has no terminal number.
  EXPECT_EQ(app.relay().Token(), std::nullopt);

  // Stdout is captured around the delivery to check that the token is only shown cut short.
  testing::internal::CaptureStdout();
  ui::Application::Shared().DeliverDeviceToken(kTokenA);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("token: 64 digits, abcd..."), std::string::npos) << log;
  EXPECT_EQ(log.find(kTokenAText), std::string::npos) << "the token is never logged whole";
  // Only the first four hex digits may appear; six already match kTokenAText's start and must be
  // absent.
  EXPECT_EQ(log.find("abcdef"), std::string::npos) << log;

  // The first token delivered is kept as the old token and no new token exists yet; every later
  // one overwrites only the new token.
  EXPECT_EQ(app.defaults().FindString(UserDefaultKey::kOldDeviceToken), kTokenAText);
  EXPECT_FALSE(app.defaults().Has(UserDefaultKey::kNewDeviceToken));
  // A new relay client with the token as its terminal number, heard by the
  // relay servers.
  EXPECT_EQ(app.relay().Token(), kTokenAText);
  // Polls the relay servers' packets until a heartbeat's JSON contains the given terminal number,
  // using RunUntil's default time limit.
  auto heard = [&](const std::string& terminal) {
    return app.RunUntil([&] {
      for (const auto& p : relay_servers.Packets()) {
        if (p.packet.command == kRelayHeartbeat && p.packet.json.find(terminal) != std::string::npos) return true;
      }
      return false;
    });
  };
  EXPECT_TRUE(heard(kTokenAText));

  // The alias: removed, then set, with the client id and the app's type.
  app.loop().RunUntilIdle();
  const std::string client_id = CommonHelper::getDeviceId(Keychain::Default(), Bundle::Main());
  std::vector<std::string> alias_calls;
  for (const auto& call : app.push_service().calls()) {
    // Only alias operations are collected, so the start, register and autoAlert calls do not
    // count.
    if (call.operation.find("Alias") == std::string::npos) continue;
    alias_calls.push_back(call.operation);
    EXPECT_EQ(call.alias, client_id);
    EXPECT_EQ(call.type, "org.example.qvt");
  }
  EXPECT_EQ(alias_calls, (std::vector<std::string>{"removeAlias", "setAlias"}));
  EXPECT_EQ(app.push_service().Alias("org.example.qvt"), client_id);

  // The phone registration reaches the push server.
  const auto upload = server_.AwaitRequest(1);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->method, "POST");
  EXPECT_EQ(upload->path, "/v1/phone/upload");
  // An en-GB phone sends its registration to listener 1, the non-Chinese host.
  EXPECT_EQ(upload->listener, 1);
  // The registration body carries the client id in both uuid and pushToken, not the device token,
  // and reports the language as EN_US.
  EXPECT_EQ(upload->Json(), nlohmann::json({{"uuid", client_id},
                                            {"pushToken", client_id},
                                            {"language", "EN_US"},
                                            {"clientType", "IOS"}}));

  // Every later token is the new one, the same token again too.
  ui::Application::Shared().DeliverDeviceToken(kTokenB);
  EXPECT_EQ(app.defaults().FindString(UserDefaultKey::kNewDeviceToken), "0badf00d");
  EXPECT_EQ(app.defaults().FindString(UserDefaultKey::kOldDeviceToken), kTokenAText);
  EXPECT_EQ(app.relay().Token(), "0badf00d");
  EXPECT_TRUE(heard("0badf00d"));
  ui::Application::Shared().DeliverDeviceToken(kTokenA);
  EXPECT_EQ(app.defaults().FindString(UserDefaultKey::kNewDeviceToken), kTokenAText);
  // Counted from the Clear: one upload for kTokenA, one for kTokenB and one for kTokenA again, so
  // a repeated token still registers.
  EXPECT_TRUE(server_.AwaitRequest(3).has_value()) << "one registration a token";
  app.Terminate();
  relay_servers.Stop();
}

TEST_F(AppDelegatePushTest, AFailedAliasRemovalStillSetsTheAliasAndAFailedRegistrationIsOnlyLogged) {
  AppHarness app(Options());
  LaunchAndAnswerStatus(app, peers::PushStatusAnswer::kTrue);
  // With alias calls failing, the removal's failure must not stop setAlias from being called, and
  // its error reaches the log.
  app.push_service().FailAliasCalls(2, "service busy");
  testing::internal::CaptureStdout();
  ui::Application::Shared().DeliverDeviceToken(kTokenA);
  app.loop().RunUntilIdle();
  // A failed remote registration is only logged; the test then checks that setAlias was still the
  // push service's last call.
  ui::Application::Shared().FailRemoteNotificationRegistration("no network");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("setAlias error = service busy"), std::string::npos) << log;
  EXPECT_NE(log.find("register for remote notification Error: no network"), std::string::npos) << log;
  EXPECT_EQ(app.push_service().calls().back().operation, "setAlias");
}

TEST_F(AppDelegatePushTest, AnOffSwitchFromTheServerTurnsRemotePushOffAndTheNextLaunchAsksNoPermission) {
  {
    AppHarness app(Options());
    LaunchAndAnswerStatus(app, peers::PushStatusAnswer::kFalse);
    EXPECT_FALSE(app.defaults().GetBool(UserDefaultKey::kRemotePush, true));
    // The permission was requested during launch, before the false answer turned remote push off.
    EXPECT_EQ(ui::UserNotificationCenter::Current().authorization_requests(), 1)
        << "the first launch asked before the answer came";
  }
  server_.Clear();
  AppHarness again(Options());
  LaunchAndAnswerStatus(again, peers::PushStatusAnswer::kTrue);
  // With remote push stored as off, the second launch makes no authorization request, while a true
  // answer still turns the switch back on.
  EXPECT_EQ(ui::UserNotificationCenter::Current().authorization_requests(), 0);
  EXPECT_TRUE(again.defaults().GetBool(UserDefaultKey::kRemotePush, false)) << "and the server's on turns it on";
}

TEST_F(AppDelegatePushTest, OtherPushStatusAnswersChangeNothing) {
  const peers::PushStatusAnswer answers[] = {
      peers::PushStatusAnswer::kResultStatusFalse, peers::PushStatusAnswer::kNoObject,
      peers::PushStatusAnswer::kEmpty,             peers::PushStatusAnswer::kMalformed,
      peers::PushStatusAnswer::kServerError,       peers::PushStatusAnswer::kSilence,
      peers::PushStatusAnswer::kResultDataText,
  };
  for (peers::PushStatusAnswer answer : answers) {
    // Each answer is tried once with no stored switch and once with the switch stored as true.
    for (std::optional<bool> stored : {std::optional<bool>(), std::optional<bool>(true)}) {
      SCOPED_TRACE(static_cast<int>(answer));
      server_.Clear();
      // A fresh home per case means the defaults start empty, so Has() only reports what the case
      // stored itself.
      TempDir home;
      AppHarnessOptions options = Options();
      options.home = home.path();
      // The ten-second time-out matches the Advance below, so a silent server's query ends before
      // the checks.
      options.http_timeout = 10s;
      AppHarness app(options);
      if (stored) app.defaults().SetBool(UserDefaultKey::kRemotePush, *stored);
      LaunchAndAnswerStatus(app, answer);
      // A silent server: the time-out ends the query.
      app.driver().Advance(10s);
      EXPECT_EQ(app.http().Pending(), 0u);
      // The key exists only when the case stored it, so none of these answers writes the switch.
      EXPECT_EQ(app.defaults().Has(UserDefaultKey::kRemotePush), stored.has_value());
      // Read with a default of true, the switch stays on whether absent or stored as true.
      EXPECT_TRUE(app.defaults().GetBool(UserDefaultKey::kRemotePush, true));
    }
  }
}

TEST_F(AppDelegatePushTest, TerminationDropsTheRequestsStillOut) {
  AppHarness app(Options());
  LaunchAndAnswerStatus(app, peers::PushStatusAnswer::kSilence);
  // The silent answer leaves the status query as the single open request.
  EXPECT_EQ(app.http().Pending(), 1u);
  testing::internal::CaptureStdout();
  app.Terminate();
  EXPECT_EQ(app.http().Pending(), 0u);
  // Advancing well past any time-out shows that a dropped request never reports back to the
  // terminated app.
  app.driver().Advance(60s);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("http error"), std::string::npos) << "no answer reaches a terminated app: " << log;
}

TEST(PushStopRecordTest, TheTokenIsCutTo96BytesOfA104ByteRecord) {
  const std::string long_token(120, 'a');
  // A 120-character token fills the first 96 bytes of the 104-byte record; bytes 96 to 103 stay
  // zero.
  const std::vector<uint8_t> record = QVTAppDelegate::PushStopRecord(long_token);
  ASSERT_EQ(record.size(), 104u);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 96), long_token.substr(0, 96));
  EXPECT_TRUE(std::all_of(record.begin() + 96, record.end(), [](uint8_t b) { return b == 0; }));
  const std::vector<uint8_t> short_record = QVTAppDelegate::PushStopRecord("abcd");
  // For a four-character token the zero bytes after it end the C string, so reading the record as
  // text gives back exactly abcd.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(short_record.data())), "abcd");
}

}  // namespace
