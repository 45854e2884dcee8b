// The HTTP client against the push server and device peers on loopback:
// methods with bodies and headers, answers of any status, failures, the
// time-out on the loop's (manual) clock, and requests that never call back
// once cancelled or dropped.
#include "platform/core/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "testing/peers/http_device/http_device.h"
#include "testing/peers/push_server/push_server.h"

namespace {

using namespace std::chrono_literals;
using qvt::HttpClient;
using qvt::HttpRequest;
using qvt::HttpResponse;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 asks the system for a free port; Url() reads it back through server_.port().
    ASSERT_TRUE(server_.Start({"127.0.0.1"}, 0, &error)) << error;
  }

  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + std::string(path);
  }

  // Sends and runs the loop until the completion ran.
  std::optional<HttpResponse> Fetch(HttpClient& client, HttpRequest request) {
    // got stays empty if the completion has not run by the 5 s limit, so callers assert on
    // has_value().
    std::optional<HttpResponse> got;
    client.Send(std::move(request), [&](const HttpResponse& r) { got = r; });
    loop_.RunUntil([&] { return got.has_value(); }, 5s);
    return got;
  }

  // Members are built in declaration order and destroyed in reverse. loop_ holds clock_, and
  // scoped_ installs loop_, so scoped_ uninstalls the loop before it is destroyed.
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
  qvt::ScopedMainLoop scoped_{loop_};
  peers::PushServerPeer server_;
};

TEST_F(HttpClientTest, EveryMethodCarriesItsBodyAndHeaders) {
  HttpClient client({}, &loop_);
  struct Case {
    const char* method;
    std::optional<std::string> body;
  };
  // The last GET has no body, which the server must see as an empty body. The GET with "{}" shows
  // that a body is sent even on GET.
  const Case cases[] = {
      {"POST", R"({"a": 1})"}, {"DELETE", R"({"terminalNos": "X"})"}, {"PUT", "text"}, {"GET", "{}"}, {"GET", {}},
  };
  // n counts the requests the server has received; AwaitRequest(n) returns the nth one, so n rises
  // once per case.
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    HttpRequest request;
    request.method = c.method;
    request.url = Url("/v1/x?uuid=1");
    request.headers = {{"Content-Type", "application/json; encoding=utf-8"}, {"Accept", "application/json"}};
    request.body = c.body;
    ASSERT_TRUE(Fetch(client, request).has_value());
    const auto seen = server_.AwaitRequest(++n);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, c.method);
    EXPECT_EQ(seen->target, "/v1/x?uuid=1");
    EXPECT_EQ(seen->body, c.body.value_or(""));
    EXPECT_EQ(seen->Header("Content-Type"), "application/json; encoding=utf-8");
    EXPECT_EQ(seen->Header("Accept"), "application/json");
    // An empty result means the client added no Expect header of its own.
    EXPECT_EQ(seen->Header("Expect"), "");
  }
}

TEST_F(HttpClientTest, AnswersOfAnyStatusComeBackOnTheLoopThread) {
  HttpClient client({}, &loop_);
  // Completions must run on this thread, because it is the one that drives loop_ through RunUntil.
  const std::thread::id loop_thread = std::this_thread::get_id();
  struct Case {
    peers::PushStatusAnswer answer;
    int status;
    bool succeeded;
  };
  size_t n = 0;
  // Both answers carry the same body. kFalse gives status 200 and counts as succeeded;
  // kServerError gives 500, which is answered but not succeeded.
  for (const Case& c : {Case{peers::PushStatusAnswer::kFalse, 200, true},
                        Case{peers::PushStatusAnswer::kServerError, 500, false}}) {
    server_.SetGetAnswer(c.answer);
    std::optional<HttpResponse> got;
    std::thread::id ran_on;
    HttpRequest request;
    request.url = Url("/v1/push/status");
    client.Send(request, [&](const HttpResponse& r) {
      got = r;
      ran_on = std::this_thread::get_id();
    });
    // The server already has the request while the loop is idle, so an empty got shows that
    // completions are delivered only when the loop runs.
    ASSERT_TRUE(server_.AwaitRequest(++n));
    EXPECT_FALSE(got) << "nothing calls back while the loop does not run";
    ASSERT_TRUE(loop_.RunUntil([&] { return got.has_value(); }, 5s));
    EXPECT_EQ(ran_on, loop_thread);
    EXPECT_TRUE(got->answered());
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->succeeded(), c.succeeded);
    EXPECT_EQ(got->body, R"({"resultStatus": true, "resultData": false})");
  }
  // Finished requests no longer count as pending.
  EXPECT_EQ(client.Pending(), 0u);
}

TEST_F(HttpClientTest, FailuresAreReportedNotAnswered) {
  HttpClient client({}, &loop_);
  // Nothing listens there.
  peers::PushServerPeer gone;
  std::string error;
  ASSERT_TRUE(gone.Start({"127.0.0.3"}, 0, &error)) << error;
  const uint16_t closed_port = gone.port();
  gone.Stop();
  HttpRequest refused;
  refused.url = "http://127.0.0.3:" + std::to_string(closed_port) + "/";
  auto got = Fetch(client, refused);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->outcome, HttpResponse::Outcome::kFailed);
  EXPECT_FALSE(got->error.empty());

  // A header that would smuggle another one is refused before it leaves.
  HttpRequest smuggling;
  smuggling.url = Url("/");
  // The CRLF inside the value would begin a new header line, so the request must fail before any
  // byte is sent.
  smuggling.headers = {{"Accept", "application/json\r\nX-Other: 1"}};
  got = Fetch(client, smuggling);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->outcome, HttpResponse::Outcome::kFailed);

  // Other schemes are not spoken.
  HttpRequest file;
  file.url = "file:///etc/hostname";
  got = Fetch(client, file);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->outcome, HttpResponse::Outcome::kFailed);
  // None of the three requests reached server_. The refused one went to another address, the
  // smuggling one was stopped early, and the file URL never touches HTTP.
  EXPECT_EQ(server_.Count(), 0u);
}

// The answer limit is 4096 bytes; the error text must quote that number.
TEST_F(HttpClientTest, AnAnswerLongerThanTheLimitFails) {
  qvt::HttpSettings settings;
  settings.max_answer_bytes = 4096;
  HttpClient client(settings, &loop_);
  peers::HttpDevicePeer device;
  ASSERT_TRUE(device.Start());
  device.SetMode(peers::HttpDevicePeer::Mode::kHugeLength);
  // The device peer is put in its huge-length mode with 100000 in both settings, far beyond the
  // 4096 limit.
  device.SetHugeLength(100000, 100000);
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(device.port()) + "/get_status.cgi";
  auto got = Fetch(client, request);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->outcome, HttpResponse::Outcome::kFailed);
  EXPECT_NE(got->error.find("4096"), std::string::npos) << got->error;
}

TEST_F(HttpClientTest, TheTimeOutRunsOnTheLoopsClock) {
  qvt::HttpSettings settings;
  settings.timeout = 10s;
  HttpClient client(settings, &loop_);
  // The server never answers. On the manual clock, 9999 ms passes with no call, and the final 1 ms
  // reaches the 10 s time-out, which must report kTimedOut and clear Pending.
  server_.SetGetAnswer(peers::PushStatusAnswer::kSilence);
  std::optional<HttpResponse> got;
  HttpRequest request;
  request.url = Url("/v1/push/status");
  client.Send(request, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(server_.AwaitRequest(1));
  loop_.AdvanceAndRun(9999ms);
  EXPECT_FALSE(got) << "no answer, and the time-out has not passed";
  loop_.AdvanceAndRun(1ms);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->outcome, HttpResponse::Outcome::kTimedOut);
  EXPECT_EQ(client.Pending(), 0u);
}

// Three requests: the first is cancelled by id, the second by CancelAll, and the third is still in
// flight when the client is destroyed. None of them may call back.
TEST_F(HttpClientTest, CancelledAndDroppedRequestsNeverCallBack) {
  server_.SetGetAnswer(peers::PushStatusAnswer::kTrue);
  int calls = 0;
  HttpRequest request;
  request.url = Url("/v1/push/status");
  {
    HttpClient client({}, &loop_);
    const HttpClient::RequestId one = client.Send(request, [&](const HttpResponse&) { ++calls; });
    client.Send(request, [&](const HttpResponse&) { ++calls; });
    client.Cancel(one);
    EXPECT_EQ(client.Pending(), 1u);
    client.CancelAll();
    EXPECT_EQ(client.Pending(), 0u);
    // A third, left in flight when the client goes.
    client.Send(request, [&](const HttpResponse&) { ++calls; });
    // Waits for the server to have seen a request, so that an answer can be on its way when the
    // client goes.
    server_.AwaitRequest(1, 2000);
  }
  // Runs the loop for 300 ms with a predicate that is never true, to deliver whatever arrived. The
  // 60 s advance then passes any time-out.
  loop_.RunUntil([] { return false; }, 300ms);
  loop_.AdvanceAndRun(60s);
  EXPECT_EQ(calls, 0);
}

}  // namespace
