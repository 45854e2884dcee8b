/*
 * Drives CAPTcpClientSocket against loopback peers. A host name is resolved and the numeric
 * address written back into the caller's buffer. Failing targets leave no descriptor open, a
 * connect to a full backlog ends at its time limit on an injected clock, and Close from another
 * thread ends a blocked receive or connect.
 */
#include "sdk/common/tcp_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "base/util.h"
#include "testing/peers/http_device/http_device.h"
#include "testing/peers/socket_kit/socket_kit.h"
#include "tests/sdk/common/net_test_util.h"

namespace {

using namespace std::chrono_literals;

// A listener that accepts one connection and echoes what it gets.
class EchoListener {
 public:
  // ListenLoopback with port 0 writes the chosen port into port_. The thread accepts one
  // connection and echoes until the peer closes, a send fails, or the stop signal ends a wait.
  EchoListener() : fd_(peers::ListenLoopback(0, 4, &port_)) {
    thread_ = std::thread([this] {
      if (peers::WaitReadable(fd_, stop_, 5000) != peers::Wait::kReady) return;
      const int conn = accept(fd_, nullptr, nullptr);
      char buffer[256];
      for (;;) {
        if (peers::WaitReadable(conn, stop_, 5000) != peers::Wait::kReady) break;
        const ssize_t n = recv(conn, buffer, sizeof(buffer), 0);
        if (n <= 0 || !peers::SendAll(conn, buffer, static_cast<size_t>(n))) break;
      }
      close(conn);
    });
  }
  ~EchoListener() {
    // Signal before join, so a thread still inside WaitReadable returns instead of waiting out its
    // limit.
    stop_.Signal();
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  // Declared before fd_, so this default is set before fd_'s initializer writes the chosen port;
  // in the other order the 0 would overwrite it.
  uint16_t port_ = 0;
  int fd_;
  peers::StopSignal stop_;
  std::thread thread_;
};

TEST(CAPTcpClientSocket, ResolvesNameWritesAddressBackAndEchoes) {
  EchoListener echo;
  CAPTcpClientSocket socket;
  char host[64] = "localhost";
  ASSERT_EQ(socket.Connect(host, sizeof(host), echo.port()), 1);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_EQ(socket.PeerAddress(), "127.0.0.1");
  EXPECT_EQ(socket.Connect(host, sizeof(host), echo.port()), 1);  // already connected

  EXPECT_EQ(socket.Send("ping", 4), 4);
  char reply[8] = {};
  int got = 0;
  while (got < 4) {
    const int n = socket.RecvFor(reply + got, 4 - got, 2s);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_STREQ(reply, "ping");
  socket.Close();
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_EQ(socket.Send("x", 1), -1);
}

TEST(CAPTcpClientSocket, RefusedBadOrUnknownTargetsFailWithoutLeaks) {
  // A port nobody listens on: take a free one and let it go.
  uint16_t free_port = 0;
  // Closing the listener frees the port, so a connect to it is refused.
  close(peers::ListenLoopback(0, 1, &free_port));
  CAPTcpClientSocket socket;
  const int before = nettest::OpenDescriptors();
  struct Case {
    const char* host;
    int port;
  } cases[] = {{"127.0.0.1", free_port}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"", 80}};
  // The cases are a refused port, port 0, 70000 (beyond the 16-bit port range) and an empty host;
  // each returns 0 and leaves the socket unconnected.
  for (const auto& c : cases) {
    char host[32];
    SafeStrCpy(host, c.host, sizeof(host));
    EXPECT_EQ(socket.Connect(host, sizeof(host), c.port), 0) << c.host << ":" << c.port;
    EXPECT_FALSE(socket.IsConnected());
  }
  // The descriptor count matches the one taken before, so every failed attempt closed its socket.
  EXPECT_EQ(nettest::OpenDescriptors(), before);
}

TEST(CAPTcpClientSocket, ConnectToFullBacklogFailsAtItsLimitWithoutLeak) {
  peers::HttpDevicePeer device;
  device.SetMode(peers::HttpDevicePeer::Mode::kFullBacklog);
  ASSERT_TRUE(device.Start());
  qvt::ManualClock clock;
  CAPTcpClientSocket socket(&clock);
  const int before = nettest::OpenDescriptors();
  auto result = std::async(std::launch::async, [&] {
    char host[32] = "127.0.0.1";
    return socket.Connect(host, sizeof(host), device.port());
  });
  // The connect is still pending after 9900 ms of clock time and ends only after at least 100 ms
  // more, which puts the limit at or beyond 10 s of the injected clock.
  EXPECT_TRUE(nettest::StillPendingAfter(clock, result, 9900ms));
  const auto waited = nettest::AdvanceUntilReady(clock, result);
  EXPECT_EQ(result.get(), 0);
  EXPECT_GE(waited, 100ms);
  EXPECT_EQ(nettest::OpenDescriptors(), before);
}

TEST(CAPTcpClientSocket, CloseFromAnotherThreadEndsBlockedCallsPromptly) {
  EchoListener echo;
  CAPTcpClientSocket socket;
  char host[32] = "127.0.0.1";
  ASSERT_EQ(socket.Connect(host, sizeof(host), echo.port()), 1);
  auto blocked = std::async(std::launch::async, [&] {
    char buffer[16];
    return socket.Recv(buffer, sizeof(buffer));
  });
  // 50 ms with no result shows the receive really blocked before Close.
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
  const auto start = std::chrono::steady_clock::now();
  socket.Close();
  ASSERT_EQ(blocked.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(blocked.get(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  // Closing a connect in progress ends it too.
  peers::HttpDevicePeer full;
  full.SetMode(peers::HttpDevicePeer::Mode::kFullBacklog);
  ASSERT_TRUE(full.Start());
  auto connecting = std::async(std::launch::async, [&] {
    char target[32] = "127.0.0.1";
    return socket.Connect(target, sizeof(target), full.port());
  });
  EXPECT_EQ(connecting.wait_for(50ms), std::future_status::timeout);
  // Repeated in case the connect had not made its socket yet.
  for (int i = 0; i < 20 && connecting.wait_for(100ms) != std::future_status::ready; ++i) {
    socket.Close();
  }
  ASSERT_EQ(connecting.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(connecting.get(), 0);
}

}  // namespace
