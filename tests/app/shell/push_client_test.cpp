// The push-server client against the test push server on two loopback
// hosts: the host rule, the six requests as the server reads them (method,
// path, both headers, indented JSON bodies) and the push-status answers.
#include "app/shell/push_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device/app_keys.h"
#include "testing/peers/push_server/push_server.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;
using nlohmann::json;

// Requests for a Chinese first language are expected on listener 0, the listener for this host;
// every other language lands on listener 1, the listener for kOtherHost.
constexpr char kChineseHost[] = "127.0.0.1";
constexpr char kOtherHost[] = "127.0.0.2";
constexpr char kClientId[] = "6a3f0c1e55b24c7d9e081f2a3b4c5d6e";

class PushClientTest : public ::testing::Test {
 protected:
  // Port 0 lets the server choose a free port, so settings_.port is read back from the server only
  // after Start succeeds. The default "en-GB" sends requests to the second host, which the
  // six-request test relies on when it expects listener 1.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start({kChineseHost, kOtherHost}, 0, &error)) << error;
    settings_.hosts = {kChineseHost, kOtherHost};
    settings_.port = server_.port();
    SetLanguages({"en-GB"});
  }

  void SetLanguages(const std::vector<std::string>& languages) {
    defaults_.SetStringArray(UserDefaultKey::kAppleLanguages, languages);
  }

  // Each call builds a fresh client over the shared settings, HTTP client and defaults; the lambda
  // supplies the id, so a test can pass an odd id to check how it is encoded.
  PushClient Client(std::string id = kClientId) {
    return PushClient(settings_, http_, defaults_, [id] { return id; });
  }

  // The next request the server records.
  peers::PushServerRequest Next() {
    // seen_ counts from one, so each call waits for the next request the server records. On a
    // timeout it records a failure and returns an empty request, so the rest of the test still
    // runs.
    auto request = server_.AwaitRequest(++seen_);
    if (!request) {
      ADD_FAILURE() << "no request " << seen_;
      return {};
    }
    return *request;
  }

  // Member order matters: the main loop needs the clock and the HTTP client needs the loop, so
  // each is declared after the thing it uses.
  ManualClock clock_;
  MainLoop loop_{clock_};
  ScopedMainLoop scoped_{loop_};
  HttpClient http_{{}, &loop_};
  UserDefaults defaults_;
  PushServerSettings settings_;
  peers::PushServerPeer server_;
  size_t seen_ = 0;
};

// Only the first language counts. "zh-" and "ZH-" prefixes pick the Chinese host and "ZH_CN",
// while a bare "zh", the mixed-case "zH-Hans", a Chinese second language and an empty list pick
// the other host and "EN_US".
TEST_F(PushClientTest, TheFirstLanguagePicksTheHostAndTheRegistrationsLanguage) {
  struct Case {
    std::vector<std::string> languages;
    int listener;
    const char* language;
  };
  const Case cases[] = {
      {{"zh-Hans-CN", "en-GB"}, 0, "ZH_CN"}, {{"ZH-TW"}, 0, "ZH_CN"},      {{"zh-Hant"}, 0, "ZH_CN"},
      {{"en-GB", "zh-Hans"}, 1, "EN_US"},   {{"zh"}, 1, "EN_US"},         {{"zH-Hans"}, 1, "EN_US"},
      {{"de"}, 1, "EN_US"},                 {{}, 1, "EN_US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages.empty() ? "none" : c.languages.front());
    SetLanguages(c.languages);
    // The client is rebuilt for each case, so it reads the language just set instead of one kept
    // from the case before.
    Client().sendPushInfo(kClientId);
    const peers::PushServerRequest request = Next();
    EXPECT_EQ(request.listener, c.listener);
    EXPECT_EQ(request.Json().value("language", ""), c.language);
  }
}

TEST_F(PushClientTest, TheSixRequestsAsTheServerReadsThem) {
  PushClient client = Client();
  // A null completion still sends the GET; nothing waits for its answer.
  client.getPushStatus(nullptr);
  client.SetPushStatus(true);
  client.SetPushStatus(false);
  client.sendPushInfo(kClientId);
  // The empty id in the middle is dropped, so the joined text has exactly one comma between the
  // two real ids.
  client.SyncTerminals({"TSTA-000001-QVTDC", "", "WVRSIM-000001-QVTDW"});
  client.EditTerminal("TSTA-000001-QVTDC", "TSTA-000002-QVTDC");
  client.DeleteTerminal("TSTA-000002-QVTDC");
  // The server's own golden texts: method, target and body.
  struct Expected {
    const char* method;
    const char* target;
    const char* body;
  };
  const Expected expected[] = {
      {"GET", "/v1/push/status?uuid=6a3f0c1e55b24c7d9e081f2a3b4c5d6e", ""},
      {"POST", "/v1/push/status", R"({"pushStatus": 1, "uuid": "6a3f0c1e55b24c7d9e081f2a3b4c5d6e"})"},
      {"POST", "/v1/push/status", R"({"pushStatus": 0, "uuid": "6a3f0c1e55b24c7d9e081f2a3b4c5d6e"})"},
      {"POST", "/v1/phone/upload",
       R"({"clientType": "IOS", "language": "EN_US", "pushToken": "6a3f0c1e55b24c7d9e081f2a3b4c5d6e",
           "uuid": "6a3f0c1e55b24c7d9e081f2a3b4c5d6e"})"},
      {"POST", "/v1/terminal/sync",
       R"({"terminalNos": "TSTA-000001-QVTDC,WVRSIM-000001-QVTDW", "uuid": "6a3f0c1e55b24c7d9e081f2a3b4c5d6e"})"},
      {"POST", "/v1/terminal/edit",
       R"({"newTerminalNo": "TSTA-000002-QVTDC", "oldTerminalNo": "TSTA-000001-QVTDC",
           "uuid": "6a3f0c1e55b24c7d9e081f2a3b4c5d6e"})"},
      {"DELETE", "/v1/terminal/delete",
       R"({"terminalNos": "TSTA-000002-QVTDC", "uuid": "6a3f0c1e55b24c7d9e081f2a3b4c5d6e"})"},
  };
  // Sent one after another, they may arrive in any order.
  std::vector<peers::PushServerRequest> got;
  // The seven requests are collected before any matching, because the server may record them in
  // any order.
  for (size_t i = 0; i < std::size(expected); ++i) got.push_back(Next());
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.method) + " " + e.target + " " + e.body);
    // Bodies are compared as parsed JSON, so member order and spacing don't matter; the GET's
    // empty golden text becomes a null json and must match an empty body.
    const json body = *e.body ? json::parse(e.body) : json();
    auto it = std::find_if(got.begin(), got.end(), [&](const peers::PushServerRequest& r) {
      return r.method == e.method && r.target == e.target && (body.is_null() ? r.body.empty() : r.Json() == body);
    });
    ASSERT_NE(it, got.end());
    EXPECT_EQ(it->listener, 1);
    EXPECT_EQ(it->Header("Content-Type"), "application/json; encoding=utf-8");
    EXPECT_EQ(it->Header("Accept"), "application/json");
    // Indented, one member a line.
    if (!body.is_null()) {
      EXPECT_NE(it->body.find("\n  \"uuid\": "), std::string::npos) << it->body;
    }
    // Erasing the match means no recorded request can satisfy two expected entries.
    got.erase(it);
  }
}

TEST_F(PushClientTest, AnEmptyListSyncsAnEmptyTextAndOddIdsStayInTheirRequests) {
  Client().SyncTerminals({});
  // An empty list still sends the member, as an empty text rather than leaving it out.
  EXPECT_EQ(Next().Json(), json({{"uuid", kClientId}, {"terminalNos", ""}}));
  Client("a b&c=d").getPushStatus(nullptr);
  // The space, '&' and '=' are percent-encoded (%20, %26, %3D), so the id cannot split the query
  // into extra parameters.
  EXPECT_EQ(Next().query, "uuid=a%20b%26c%3Dd");
  // A DID that is not UTF-8 still goes out, its bad byte replaced.
  Client().DeleteTerminal("TSTA-\xff" "01");
  // The expected text holds the UTF-8 bytes of the replacement character U+FFFD in place of the
  // lone 0xff byte.
  EXPECT_EQ(Next().Json().value("terminalNos", ""), "TSTA-\xef\xbf\xbd" "01");
}

TEST_F(PushClientTest, ThePushStatusAnswerReachesItsCompletion) {
  server_.SetGetAnswer(peers::PushStatusAnswer::kFalse);
  std::optional<HttpResponse> got;
  Client().getPushStatus([&](const HttpResponse& r) { got = r; });
  // The completion runs on the main loop, so the test pumps the loop until it fires and fails if
  // that takes longer than five seconds.
  ASSERT_TRUE(loop_.RunUntil([&] { return got.has_value(); }, 5s));
  EXPECT_TRUE(got->succeeded());
  EXPECT_EQ(PushClient::ParsePushStatus(got->body), false);
}

// The cases show that resultStatus may be true or 1, resultData may be a bool or a number (2
// counts as on), and any missing member, string, null, non-object, truncated or empty answer gives
// no value.
TEST(PushStatusAnswerTest, OnlyASwitchUnderATrueStatusCounts) {
  struct Case {
    const char* answer;
    std::optional<bool> on;
  };
  const Case cases[] = {
      {R"({"resultStatus": true, "resultData": true})", true},
      {R"({"resultStatus": true, "resultData": false})", false},
      {R"({"resultStatus": 1, "resultData": 0})", false},
      {R"({"resultStatus": true, "resultData": 2})", true},
      {R"({"resultStatus": false, "resultData": false})", std::nullopt},
      {R"({"resultStatus": true, "resultData": "false"})", std::nullopt},
      {R"({"resultStatus": true, "resultData": null})", std::nullopt},
      {R"({"resultStatus": true})", std::nullopt},
      {R"({"resultStatus": "true", "resultData": false})", std::nullopt},
      {R"({"resultData": false})", std::nullopt},
      {R"([false])", std::nullopt},
      {R"({"resultStatus": true, "resultData": fa)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PushClient::ParsePushStatus(c.answer), c.on) << c.answer;
}

TEST(PushHostRuleTest, IPv6HostsAreBracketed) {
  UserDefaults defaults;
  PushServerSettings settings;
  // Both hosts are the same address, so the URL is the same whichever host the languages pick.
  settings.hosts = {"::1", "::1"};
  settings.port = 20020;
  ManualClock clock;
  MainLoop loop(clock);
  HttpClient http({}, &loop);
  PushClient client(settings, http, defaults, [] { return std::string("id"); });
  EXPECT_EQ(client.BaseUrl(), "http://[::1]:20020");
}

}  // namespace
