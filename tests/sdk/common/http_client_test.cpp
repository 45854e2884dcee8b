#include "sdk/common/http_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/common/net_test_util.h"
#include "testing/peers/http_device/http_device.h"
#include "testing/peers/socket_kit/socket_kit.h"

namespace {

using namespace std::chrono_literals;
using Mode = peers::HttpDevicePeer::Mode;

constexpr char kRequest[] =
    "GET /get_status.cgi?loginuse=admin&loginpas=secret&user=admin&pwd=secret& HTTP/1.1\r\n"
    "Host: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n";
constexpr char kStatus[] = "var alias=\"garden\";\r\nvar deviceid=\"ABCD-123456-EFGHI\";\r\nvar sys_ver=\"48.2.1\";\r\n";

// One exchange against the device with buffers of exactly the given sizes,
// so that any write past them shows up under ASan.
struct Exchange {
  int result = 0;
  std::string header;
  std::string body;
};

Exchange RunExchange(CHttpClient& client, uint16_t port, size_t header_capacity = 128000,
             size_t body_capacity = 128000) {
  Exchange out;
  char host[32] = "127.0.0.1";
  if (client.Connect(host, sizeof(host), port) != 1) {
    out.result = -100;
    return out;
  }
  EXPECT_EQ(client.Send(kRequest, sizeof(kRequest) - 1), static_cast<int>(sizeof(kRequest) - 1));
  auto header = std::make_unique<char[]>(header_capacity);
  auto body = std::make_unique<char[]>(body_capacity);
  out.result = client.ReadResponse(header.get(), header_capacity, body.get(), body_capacity);
  out.header = header.get();
  out.body = body.get();
  client.Close();
  return out;
}

struct AnswerCase {
  const char* name;
  Mode mode;
  std::string answer;   // body of get_status.cgi
  int expected;         // < 0: that result; else the body is expected whole
  std::string length_header = "Content-Length";
  size_t chunk_size = 7;
  uint64_t huge_length = 0, huge_send = 0;
  size_t body_capacity = 128000;
};

TEST(CHttpClient, AnswersOfEveryShape) {
  const std::string big(200000, 'x');
  const AnswerCase cases[] = {
      {"content-length", Mode::kNormal, kStatus, 0},
      {"lowercase length header", Mode::kNormal, kStatus, 0, "Content-length"},
      {"empty body", Mode::kNormal, "", 0},
      {"trickled", Mode::kSlow, kStatus, 0},
      {"chunked, chunks cut through lines", Mode::kChunked, kStatus, 0, "Content-Length", 7},
      {"chunked, one chunk", Mode::kChunked, "abcde", 0, "Content-Length", 5},
      {"closed before the body is complete", Mode::kEarlyClose, kStatus, -1000},
      {"body fills the buffer but its terminator", Mode::kNormal, std::string(99, 'v'), 0,
       "Content-Length", 7, 0, 0, 100},
      {"body one byte too long", Mode::kNormal, std::string(100, 'v'), CHttpClient::kTooLarge,
       "Content-Length", 7, 0, 0, 100},
      {"chunked body too long", Mode::kChunked, std::string(300, 'v'), CHttpClient::kTooLarge,
       "Content-Length", 64, 0, 0, 100},
      {"oversize, drained", Mode::kHugeLength, "", CHttpClient::kTooLarge, "Content-Length", 7,
       big.size(), big.size()},
      {"absurd length, refused at once", Mode::kHugeLength, "", CHttpClient::kTooLarge,
       "Content-Length", 7, 1ull << 40, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peers::HttpDevicePeer device;
    device.SetMode(c.mode);
    device.SetAnswer("get_status.cgi", c.answer);
    device.SetLengthHeaderName(c.length_header);
    device.SetChunkSize(c.chunk_size);
    device.SetHugeLength(c.huge_length, c.huge_send);
    ASSERT_TRUE(device.Start());
    CHttpClient client;
    const Exchange got = RunExchange(client, device.port(), 128000, c.body_capacity);
    if (c.expected == -1000) {
      // The peer's close ends the read with nothing to hand on.
      EXPECT_EQ(got.result, 0);
      EXPECT_EQ(got.body, "");
    } else if (c.expected < 0) {
      EXPECT_EQ(got.result, c.expected);
      EXPECT_EQ(got.body, "");
    } else {
      EXPECT_EQ(got.result, static_cast<int>(c.answer.size()));
      EXPECT_EQ(got.body, c.answer);
      EXPECT_NE(got.header.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
      EXPECT_EQ(got.header.substr(got.header.size() - 4), "\r\n\r\n");
    }
    const auto request = device.LastRequest();
    EXPECT_EQ(request.cgi, "get_status.cgi");
    EXPECT_EQ(request.query.at("loginuse"), "admin");
  }
}

TEST(CHttpClient, HeaderIsCutToItsBufferAndUnknownCgiGivesNothing) {
  peers::HttpDevicePeer device;
  device.SetAnswer("get_status.cgi", kStatus);
  ASSERT_TRUE(device.Start());
  CHttpClient client;
  const Exchange cut = RunExchange(client, device.port(), 16);
  EXPECT_EQ(cut.header, "HTTP/1.1 200 OK");  // 15 characters and the terminator
  EXPECT_EQ(cut.body, kStatus);

  peers::HttpDevicePeer empty;
  ASSERT_TRUE(empty.Start());  // knows no CGI at all: 404 with no body
  const Exchange missing = RunExchange(client, empty.port());
  EXPECT_EQ(missing.result, 0);
  EXPECT_NE(missing.header.find("404"), std::string::npos);
}

// A body that stops short keeps the reader for 15 waits of 2 seconds.
TEST(CHttpClient, StalledBodyGivesUpAfterFifteenWaits) {
  peers::HttpDevicePeer device;
  device.SetMode(Mode::kStalledBody);
  device.SetAnswer("get_status.cgi", std::string(25, 'b'));
  device.SetEarlyCloseShortBy(5);
  ASSERT_TRUE(device.Start());
  qvt::ManualClock clock;
  CHttpClient client(&clock);
  auto result = std::async(std::launch::async, [&] { return RunExchange(client, device.port()); });
  ASSERT_TRUE(device.AwaitRequests(1));
  EXPECT_TRUE(nettest::StillPendingAfter(clock, result, 29s));
  nettest::AdvanceUntilReady(clock, result);
  EXPECT_EQ(result.get().result, 0);
}

// A header line that stops is given up after 5 seconds, not after the
// 10 waits of each byte.
TEST(CHttpClient, StalledHeaderLineTimesOutAfterFiveSeconds) {
  peers::HttpDevicePeer device;
  device.SetMode(Mode::kStalledHeader);
  device.SetAnswer("get_status.cgi", kStatus);
  ASSERT_TRUE(device.Start());
  qvt::ManualClock clock;
  CHttpClient client(&clock);
  auto result = std::async(std::launch::async, [&] { return RunExchange(client, device.port()); });
  ASSERT_TRUE(device.AwaitRequests(1));
  EXPECT_TRUE(nettest::StillPendingAfter(clock, result, 4800ms, 100ms));
  const auto waited = nettest::AdvanceUntilReady(clock, result, 100ms);
  EXPECT_EQ(result.get().result, CHttpClient::kLineTimeout);
  EXPECT_LT(waited, 10s);
}

// A peer that sends a header (or trailer) line every second keeps each line
// well inside the line limit, yet is refused once the header limit has run
// on the client's clock; the next exchange of the same client is answered.
TEST(CHttpClient, LineEverySecondIsRefusedAtTheHeaderLimitAndTheNextAnswerIsTaken) {
  for (const Mode mode : {Mode::kHeaderLinePerSecond, Mode::kTrailerLinePerSecond}) {
    SCOPED_TRACE(mode == Mode::kHeaderLinePerSecond ? "header" : "trailer");
    qvt::ManualClock clock;
    peers::HttpDevicePeer device;
    device.SetMode(mode);
    device.SetPaceClock(&clock);
    device.SetAnswer("get_status.cgi", kStatus);
    ASSERT_TRUE(device.Start());
    CHttpClient client(&clock);
    const auto start = clock.Now();
    auto result = std::async(std::launch::async, [&] { return RunExchange(client, device.port()); });
    // The client's socket waits are not on the clock, so its progress is
    // watched through the kernel: the clock moves once the peer waits for
    // its next line and the client has taken what came, and has had a moment
    // to begin its limit. Each second is a step, and at the limit the client
    // is given time to notice before the clock moves on.
    ASSERT_TRUE(device.AwaitRequests(1));
    ASSERT_TRUE(clock.AwaitDeadline(start + 1s));
    for (int i = 0; i < 5000 && peers::TcpUnreadFrom(device.port()) != 0; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);
    auto settled = [&](int lines) {
      for (int i = 0; i < 5000; ++i) {
        if (result.wait_for(0ms) == std::future_status::ready) return;
        if (device.SlowLinesSent() >= lines && peers::TcpUnreadFrom(device.port()) == 0) return;
        std::this_thread::sleep_for(1ms);
      }
    };
    const int limit_seconds = static_cast<int>(CHttpClient::kHeaderLimit.count());
    int seconds = 0;
    while (result.wait_for(seconds < limit_seconds ? 0ms : 2s) != std::future_status::ready &&
           seconds < limit_seconds + 5) {
      clock.Advance(1s);
      ++seconds;
      settled(seconds);
    }
    if (result.wait_for(0ms) != std::future_status::ready) {
      client.Close();  // ends the exchange, so the test ends
      FAIL() << "the answer was not refused after " << seconds << " s";
    }
    EXPECT_EQ(result.get().result, CHttpClient::kLineTimeout);
    // Every line came a second after the one before, well inside the line
    // limit; the answer is refused when the header limit is up (a second
    // later when the client began reading only after the first second).
    EXPECT_GE(device.SlowLinesSent(), 14);
    EXPECT_GE(clock.Now() - start, CHttpClient::kHeaderLimit);
    EXPECT_LE(clock.Now() - start, CHttpClient::kHeaderLimit + 1s);

    device.SetMode(Mode::kNormal);
    auto next = std::async(std::launch::async, [&] { return RunExchange(client, device.port()); });
    ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
    const Exchange answered = next.get();
    EXPECT_EQ(answered.result, static_cast<int>(strlen(kStatus)));
    EXPECT_EQ(answered.body, kStatus);
    EXPECT_EQ(device.Requests(), 2);
  }
}

// A growing body takes answers larger than any fixed buffer, up to its limit.
TEST(CHttpClient, GrowingBodyTakesLargeAnswersUpToItsLimit) {
  const std::string large(600 * 1024, 'j');
  const struct {
    const char* name;
    Mode mode;
    std::string answer;
    size_t limit;
    int expected;  // < 0: that result; else the body is expected whole
  } cases[] = {
      {"600 KB", Mode::kNormal, large, 4u << 20, 0},
      {"600 KB chunked", Mode::kChunked, large, 4u << 20, 0},
      {"small", Mode::kNormal, kStatus, 4u << 20, 0},
      {"above the limit", Mode::kNormal, large, 500 * 1024, CHttpClient::kTooLarge},
      {"closed early", Mode::kEarlyClose, kStatus, 4u << 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peers::HttpDevicePeer device;
    device.SetMode(c.mode);
    device.SetChunkSize(65536);
    device.SetAnswer("get_status.cgi", c.answer);
    ASSERT_TRUE(device.Start());
    CHttpClient client;
    char host[32] = "127.0.0.1";
    ASSERT_EQ(client.Connect(host, sizeof(host), device.port()), 1);
    ASSERT_GT(client.Send(kRequest, sizeof(kRequest) - 1), 0);
    auto header = std::make_unique<char[]>(4096);
    std::vector<char> body(7, 'z');
    const int n = client.ReadResponse(header.get(), 4096, &body, c.limit);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), '\0');
    if (c.mode == Mode::kEarlyClose) {
      EXPECT_EQ(n, 0);
    } else if (c.expected < 0) {
      EXPECT_EQ(n, c.expected);
      EXPECT_EQ(body.size(), 1u);
    } else {
      ASSERT_EQ(n, static_cast<int>(c.answer.size()));
      EXPECT_EQ(std::string(body.data(), static_cast<size_t>(n)), c.answer);
    }
  }
}

TEST(CHttpClient, CloseFromAnotherThreadEndsAStalledRead) {
  peers::HttpDevicePeer device;
  device.SetMode(Mode::kStalledBody);
  device.SetAnswer("get_status.cgi", kStatus);
  ASSERT_TRUE(device.Start());
  CHttpClient client;
  auto result = std::async(std::launch::async, [&] { return RunExchange(client, device.port()); });
  ASSERT_TRUE(device.AwaitRequests(1));
  EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout);
  client.Close();
  ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(result.get().result, CHttpClient::kSocketError);
}

}  // namespace
