/*
 * Tests the asynchronous UDP socket over real loopback sockets, with a Recorder delegate that logs
 * each callback. Bind, Connect and BeginReceiving report argument and state errors at once. Sends
 * and connections report their outcomes later through delegate calls, made on the socket's serial
 * queue when it has one, and each test waits for them with a bounded wait. The cases cover sending
 * while a connect is pending, failed sends, time-outs on an injected clock, the broadcast flag,
 * reopening after Close, and delegates freed or replaced during a callback.
 */
#include "platform/core/udp_socket.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvt::AsyncUdpSocket;
using qvt::SerialQueue;
using qvt::SocketAddress;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Records every delegate call, with the queue it ran on.
class Recorder : public qvt::AsyncUdpSocketDelegate {
 public:
  // Given a queue, each callback checks that it runs on that queue and sets off_queue_ if not;
  // without one, no check is made.
  explicit Recorder(std::shared_ptr<SerialQueue> queue = nullptr) : queue_(std::move(queue)) {}

  struct Event {
    explicit Event(std::string k, long t = 0, std::error_code e = {}, std::string d = {},
                   SocketAddress f = {})
        : kind(std::move(k)), tag(t), error(e), data(std::move(d)), from(f) {}
    std::string kind;
    long tag;
    std::error_code error;
    std::string data;
    SocketAddress from;
  };

  void DidConnect(AsyncUdpSocket&, const SocketAddress& a) override {
    Add(Event("connect", 0, {}, {}, a));
  }
  void DidNotConnect(AsyncUdpSocket&, std::error_code e) override {
    Add(Event("not-connect", 0, e));
  }
  void DidSend(AsyncUdpSocket&, long tag) override { Add(Event("sent", tag)); }
  void DidNotSend(AsyncUdpSocket&, long tag, std::error_code e) override {
    Add(Event("not-sent", tag, e));
  }
  void DidReceive(AsyncUdpSocket& s, const std::vector<uint8_t>& d, const SocketAddress& from) override {
    Add(Event("received", 0, {}, std::string(d.begin(), d.end()), from));
    // In echo mode each datagram goes straight back to its sender, with no time-out and tag 0.
    if (echo_) s.Send(d, from.Host(), from.Port(), AsyncUdpSocket::kNoTimeout, 0);
  }
  void DidClose(AsyncUdpSocket&, std::error_code) override { Add(Event("closed")); }

  // Waits (real time, bounded) for an event of `kind` and returns it.
  std::optional<Event> WaitFor(const std::string& kind, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Event> found;
    // The predicate runs under the lock on each wake-up and takes the first event of the wanted
    // kind, so unrelated earlier events never block a match. The match is erased, so waiting twice
    // for one kind needs two such events; past the limit, found stays empty.
    cv_.wait_for(lock, limit, [&] {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->kind == kind) {
          found = *it;
          events_.erase(it);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  bool off_queue() const { return off_queue_; }
  void set_echo(bool on) { echo_ = on; }

 private:
  void Add(Event e) {
    // Checked before taking the lock; the flag is atomic, so callbacks on different threads may
    // set it at once.
    if (queue_ && !queue_->IsCurrent()) off_queue_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }

  std::shared_ptr<SerialQueue> queue_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::atomic<bool> off_queue_{false};
  std::atomic<bool> echo_{false};
};

// The relay client's shape: a connected socket with its own serial queue
// talks to a peer on 127.0.0.1, and every answer reaches the delegate on
// that queue.
TEST(AsyncUdpSocket, EchoOnLoopbackReachesTheDelegateOnItsSerialQueue) {
  auto echo_queue = std::make_shared<SerialQueue>("echo");
  Recorder echo_delegate(echo_queue);
  echo_delegate.set_echo(true);
  AsyncUdpSocket echo(&echo_delegate, echo_queue);
  // Port 0 lets the kernel choose; LocalPort then reports the chosen port, which must not be 0.
  ASSERT_TRUE(echo.Bind("127.0.0.1", 0));
  ASSERT_TRUE(echo.BeginReceiving());
  const uint16_t port = echo.LocalPort();
  ASSERT_NE(port, 0);

  auto queue = std::make_shared<SerialQueue>("SQueue1");
  Recorder client_delegate(queue);
  AsyncUdpSocket client(&client_delegate, queue);
  // Connect returns before the connection is made; the connect event arrives later through the
  // delegate.
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  ASSERT_TRUE(client.BeginReceiving());
  // Queued while the connection is under way; leaves once it is made.
  client.Send(Bytes("ping"), 5s, 110);

  auto connected = client_delegate.WaitFor("connect");
  ASSERT_TRUE(connected);
  // The connect event carries the peer address, formatted as host:port.
  EXPECT_EQ(connected->from.ToString(), "127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(client.IsConnected());
  auto sent = client_delegate.WaitFor("sent");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->tag, 110);

  auto reply = client_delegate.WaitFor("received");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, "ping");
  EXPECT_EQ(reply->from.Host(), "127.0.0.1");
  EXPECT_EQ(reply->from.Port(), port);
  auto request = echo_delegate.WaitFor("received");
  ASSERT_TRUE(request);
  // The echo side saw the client's own local port as the sender, so the connected client had a
  // local address though it was never bound explicitly.
  EXPECT_EQ(request->from.Port(), client.LocalPort());

  // A 256-byte packet, the relay's size, goes through whole.
  client.Send(std::vector<uint8_t>(256, 0xAA), AsyncUdpSocket::kNoTimeout, 111);
  auto big = client_delegate.WaitFor("received");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->data.size(), 256u);
  // No callback on either recorder ran off its socket's queue during the whole exchange.
  EXPECT_FALSE(client_delegate.off_queue());
  EXPECT_FALSE(echo_delegate.off_queue());
}

TEST(AsyncUdpSocket, RefusesWhatCannotWorkAndReportsFailedSends) {
  Recorder delegate;
  // A null queue is accepted; the callbacks then come without a queue to check.
  AsyncUdpSocket socket(&delegate, nullptr);
  std::error_code ec;
  EXPECT_FALSE(socket.BeginReceiving(&ec));  // neither bound nor connected
  // Port 0 is refused as a connect target with invalid_argument.
  EXPECT_FALSE(socket.Connect("127.0.0.1", 0, &ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  // Send reports failure through DidNotSend with the given tag, not through a return value.
  socket.Send(Bytes("x"), 1s, 5);  // no peer
  auto failed = delegate.WaitFor("not-sent");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->tag, 5);
  EXPECT_EQ(failed->error, std::errc::not_connected);

  ASSERT_TRUE(socket.Bind("127.0.0.1", 0, &ec)) << ec.message();
  EXPECT_FALSE(socket.Bind("127.0.0.1", 0, &ec));  // already bound
  // Port 9 only needs to be a valid target; connecting a UDP socket sends nothing.
  ASSERT_TRUE(socket.Connect("127.0.0.1", 9));
  EXPECT_FALSE(socket.Connect("127.0.0.1", 9, &ec));
  EXPECT_EQ(ec, std::errc::already_connected);
  ASSERT_TRUE(delegate.WaitFor("connect"));
  socket.Send(Bytes("x"), "127.0.0.1", 9, 1s, 6);  // addressed send on a connected socket
  auto wrong = delegate.WaitFor("not-sent");
  ASSERT_TRUE(wrong);
  // A connected socket refuses an addressed send with already_connected.
  EXPECT_EQ(wrong->error, std::errc::already_connected);
}

TEST(AsyncUdpSocket, SendTimeOutRunsOnTheInjectedClock) {
  qvt::ManualClock clock;
  Recorder delegate;
  // The clock is injected and never advanced in this test, so whether a send is late depends on it
  // alone.
  AsyncUdpSocket socket(&delegate, nullptr, clock);
  ASSERT_TRUE(socket.Bind("127.0.0.1", 0));
  // Already due when the I/O thread looks at it: fails with timed_out.
  socket.Send(Bytes("late"), "127.0.0.1", socket.LocalPort(), 0s, 7);
  auto failed = delegate.WaitFor("not-sent");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->tag, 7);
  EXPECT_EQ(failed->error, std::errc::timed_out);
  // With 3 s of allowance on a clock that does not move, the send is never late and goes out.
  socket.Send(Bytes("fine"), "127.0.0.1", socket.LocalPort(), 3s, 8);
  auto sent = delegate.WaitFor("sent");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->tag, 8);
}

// Broadcast on the loopback network only: without the flag the kernel
// refuses the broadcast address; with it the datagram arrives.
TEST(AsyncUdpSocket, BroadcastNeedsTheFlag) {
  Recorder receiver_delegate;
  AsyncUdpSocket receiver(&receiver_delegate, nullptr);
  // Bound by port alone, so the receiver accepts datagrams sent to the loopback broadcast address.
  ASSERT_TRUE(receiver.Bind(0));
  ASSERT_TRUE(receiver.BeginReceiving());
  const uint16_t port = receiver.LocalPort();

  Recorder delegate;
  AsyncUdpSocket sender(&delegate, nullptr);
  ASSERT_TRUE(sender.Bind("127.0.0.1", 0));
  sender.Send(Bytes("wake"), "127.255.255.255", port, 1s, 10086);
  auto refused = delegate.WaitFor("not-sent");
  ASSERT_TRUE(refused);
  // Without the broadcast flag the kernel refuses the send, which arrives as permission_denied.
  EXPECT_EQ(refused->error, std::errc::permission_denied);

  ASSERT_TRUE(sender.EnableBroadcast(true));
  sender.Send(Bytes("wake"), "127.255.255.255", port, 1s, 10086);
  ASSERT_TRUE(delegate.WaitFor("sent"));
  auto got = receiver_delegate.WaitFor("received");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, "wake");
}

// The relay sockets close in the background and open again in the
// foreground on the same objects.
TEST(AsyncUdpSocket, CloseReportsAndTheSocketCanOpenAgain) {
  Recorder delegate;
  AsyncUdpSocket socket(&delegate, nullptr);
  ASSERT_TRUE(socket.Bind("127.0.0.1", 0));
  const uint16_t first_port = socket.LocalPort();
  ASSERT_TRUE(socket.BeginReceiving());
  // Close completes asynchronously, so the state is checked only after the closed event.
  socket.Close();
  ASSERT_TRUE(delegate.WaitFor("closed"));
  EXPECT_TRUE(socket.IsClosed());
  // A closed socket reports local port 0.
  EXPECT_EQ(socket.LocalPort(), 0);

  // Binding the earlier port again succeeds, so Close released it.
  ASSERT_TRUE(socket.Bind("127.0.0.1", first_port));  // the same port is free again
  ASSERT_TRUE(socket.BeginReceiving());
  Recorder peer_delegate;
  AsyncUdpSocket peer(&peer_delegate, nullptr);
  // peer is neither bound nor connected; the test expects an addressed Send on it to go out
  // anyway.
  peer.Send(Bytes("again"), "127.0.0.1", first_port, 1s, 1);
  auto got = delegate.WaitFor("received");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, "again");
}

// A delegate that frees its socket from inside a callback, and a delegate
// replaced while one of its calls runs: neither may crash nor hang.
TEST(AsyncUdpSocket, DelegateLifetimeIsSafe) {
  struct Freeing : qvt::AsyncUdpSocketDelegate {
    std::unique_ptr<AsyncUdpSocket> socket;
    std::atomic<bool> done{false};
    void DidReceive(AsyncUdpSocket&, const std::vector<uint8_t>&, const SocketAddress&) override {
      // The socket is destroyed from inside its own receive callback, running on its queue.
      socket.reset();
      done = true;
    }
  };
  auto queue = std::make_shared<SerialQueue>("freeing");
  Freeing freeing;
  freeing.socket = std::make_unique<AsyncUdpSocket>(&freeing, queue);
  ASSERT_TRUE(freeing.socket->Bind("127.0.0.1", 0));
  ASSERT_TRUE(freeing.socket->BeginReceiving());
  const uint16_t port = freeing.socket->LocalPort();

  struct Slow : qvt::AsyncUdpSocketDelegate {
    std::atomic<bool> in_call{false}, release{false}, returned{false};
    void DidSend(AsyncUdpSocket&, long) override {
      in_call = true;
      for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(1ms);
      returned = true;
    }
  };
  Slow slow;
  AsyncUdpSocket sender(&slow, nullptr);
  // This bye datagram is also what reaches the freeing socket's port and sets off its
  // self-destruction.
  sender.Send(Bytes("bye"), "127.0.0.1", port, 1s, 1);
  while (!slow.in_call) std::this_thread::sleep_for(1ms);
  std::atomic<bool> replaced{false};
  std::thread replacer([&] {
    // SetDelegate must block until the running DidSend returns; replaced still being false after
    // 20 ms shows it is waiting.
    sender.SetDelegate(nullptr);
    replaced = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(replaced.load());
  slow.release = true;
  replacer.join();
  EXPECT_TRUE(slow.returned.load());

  for (int i = 0; i < 5000 && !freeing.done; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(freeing.done.load());
  // WaitIdle confirms that the freeing socket's queue drained after the socket was destroyed from
  // its callback.
  EXPECT_TRUE(queue->WaitIdle());
}

}  // namespace
