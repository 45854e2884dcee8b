// An asynchronous UDP socket: bind, connect, broadcast, sends with a time-out
// and a tag, and a receive loop, with every result reported to a delegate on
// a serial queue. One I/O thread per open socket waits with poll().
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/clock.h"
#include "platform/core/dispatch.h"

namespace qvt {

// An IPv4 or IPv6 socket address.
class SocketAddress {
 public:
  SocketAddress() = default;
  SocketAddress(const sockaddr* address, socklen_t length);

  // A numeric address or a host name ("127.0.0.1", "::1", "localhost");
  // with AF_UNSPEC an IPv4 result is preferred. An empty host is the
  // wildcard address of the family (IPv4 for AF_UNSPEC).
  static std::optional<SocketAddress> Resolve(std::string_view host, uint16_t port,
                                              int family = AF_UNSPEC,
                                              std::error_code* error = nullptr);

  // The numeric host text ("192.0.2.1", "::1").
  std::string Host() const;
  uint16_t Port() const;
  int Family() const { return storage_.ss_family; }
  bool empty() const { return length_ == 0; }
  const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t size() const { return length_; }
  // "host:port", or "[host]:port" for IPv6.
  std::string ToString() const;

  bool operator==(const SocketAddress& other) const;

 private:
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

class AsyncUdpSocket;

// Results of an AsyncUdpSocket, called on its delegate queue. All optional.
class AsyncUdpSocketDelegate {
 public:
  virtual ~AsyncUdpSocketDelegate() = default;
  virtual void DidConnect(AsyncUdpSocket& /*socket*/, const SocketAddress& /*address*/) {}
  virtual void DidNotConnect(AsyncUdpSocket& /*socket*/, std::error_code /*error*/) {}
  virtual void DidSend(AsyncUdpSocket& /*socket*/, long /*tag*/) {}
  virtual void DidNotSend(AsyncUdpSocket& /*socket*/, long /*tag*/, std::error_code /*error*/) {}
  virtual void DidReceive(AsyncUdpSocket& /*socket*/, const std::vector<uint8_t>& /*data*/,
                          const SocketAddress& /*from*/) {}
  virtual void DidClose(AsyncUdpSocket& /*socket*/, std::error_code /*error*/) {}
};

class AsyncUdpSocket {
 public:
  // A send time-out that never expires.
  static constexpr Duration kNoTimeout = Duration(-1);

  // Delegate calls run on `delegate_queue` (a queue of the socket's own when
  // none is given). The delegate is not owned. Send time-outs run on `clock`.
  AsyncUdpSocket(AsyncUdpSocketDelegate* delegate, std::shared_ptr<SerialQueue> delegate_queue,
                 Clock& clock = DefaultClock());
  // Closes the socket without a DidClose call; waits out a delegate call in
  // progress on another thread.
  ~AsyncUdpSocket();
  AsyncUdpSocket(const AsyncUdpSocket&) = delete;
  AsyncUdpSocket& operator=(const AsyncUdpSocket&) = delete;

  // Replaces the delegate; when a delegate call is running on another
  // thread, waits until it returns, so the old delegate may be freed after.
  void SetDelegate(AsyncUdpSocketDelegate* delegate);
  const std::shared_ptr<SerialQueue>& delegate_queue() const { return queue_; }

  // Binds to `port` (0: any) on every interface, or on the address
  // `interface_host`. Fails when already bound or connected.
  bool Bind(uint16_t port, std::error_code* error = nullptr);
  bool Bind(std::string_view interface_host, uint16_t port, std::error_code* error = nullptr);
  bool EnableBroadcast(bool enable, std::error_code* error = nullptr);
  // Resolves and connects in the background; the result arrives as
  // DidConnect or DidNotConnect. Returns false (with the reason) when the
  // request is refused at once: already connected or connecting, no host,
  // port 0.
  bool Connect(std::string_view host, uint16_t port, std::error_code* error = nullptr);
  // Starts delivering datagrams to DidReceive. Needs a bound socket or a
  // connection (made or under way).
  bool BeginReceiving(std::error_code* error = nullptr);
  void PauseReceiving();

  // Queues a datagram for the connected peer (first form) or for host:port.
  // The result arrives as DidSend or DidNotSend with `tag`; a datagram not
  // sent within `timeout` (kNoTimeout: none) fails with timed_out. Sends
  // queued while a connection is under way leave once it is made.
  void Send(std::vector<uint8_t> data, Duration timeout, long tag);
  void Send(std::vector<uint8_t> data, std::string_view host, uint16_t port, Duration timeout,
            long tag);

  // Closes at once. Queued sends fail with operation_canceled, then the
  // delegate hears DidClose. The socket can be bound or connected again.
  void Close();

  bool IsClosed() const;
  bool IsConnected() const;
  // The bound local port, 0 when none.
  uint16_t LocalPort() const;
  std::optional<SocketAddress> ConnectedAddress() const;

 private:
  struct Core;
  void CloseInternal(bool notify);

  std::shared_ptr<SerialQueue> queue_;
  std::shared_ptr<Core> core_;
  std::mutex lifecycle_;  // orders Bind, Connect, EnableBroadcast and Close
};

}  // namespace qvt
