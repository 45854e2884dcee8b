/*
 * Implements socket addresses (name resolution and text forms) and an asynchronous UDP socket
 * whose public methods only change state in a shared Core under its mutex and then wake a
 * background I/O thread through an eventfd. On each turn, that thread handles a pending connect,
 * drains the send queue in order, and polls the wake descriptor and the socket, receiving in
 * bounded batches. Each result is posted as a closure to the serial delegate queue, where Deliver
 * runs it with the current delegate while tracking in_call so ReplaceDelegate can wait it out. The
 * thread and queued closures hold strong references to Core, and Close joins the thread before
 * closing descriptors.
 */
#include "platform/core/udp_socket.h"

#include "base/thread.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

namespace qvt {

namespace {

// Maps getaddrinfo's EAI_* codes to text with gai_strerror, so resolver failures travel as
// std::error_code values that cannot be confused with errno values.
class ResolveCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "resolve"; }
  std::string message(int code) const override { return gai_strerror(code); }
};

const std::error_category& resolve_category() {
  // One function-local instance, so every resolver error_code shares the same category object,
  // which is what error_code comparison checks.
  static ResolveCategory category;
  return category;
}

std::error_code Errno(int err) { return std::error_code(err, std::generic_category()); }

void SetError(std::error_code* out, std::error_code ec) {
  if (out) *out = ec;
}

// The largest UDP payload, plus one byte to tell a cut datagram.
constexpr size_t kReceiveBuffer = 65536;
// Datagrams handed to the delegate queue but not yet delivered; beyond this
// a slow delegate loses datagrams instead of memory growing without bound.
constexpr int kMaxPendingReceives = 4096;
// While a send with a time-out waits, poll() wakes this often to read the
// (possibly simulated) clock.
constexpr int kDeadlinePollMs = 10;

}  // namespace

// ---------------------------------------------------------------- SocketAddress

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
  // A null pointer, a non-positive length or one larger than sockaddr_storage leaves the address
  // empty (length_ 0), which empty() reports.
  if (!address || length <= 0 || static_cast<size_t>(length) > sizeof storage_) return;
  std::memcpy(&storage_, address, static_cast<size_t>(length));
  length_ = length;
}

std::optional<SocketAddress> SocketAddress::Resolve(std::string_view host, uint16_t port,
                                                    int family, std::error_code* error) {
  // An empty host needs no lookup: AF_INET6 gives the IPv6 wildcard, while AF_INET or AF_UNSPEC
  // gives the IPv4 wildcard.
  if (host.empty()) {
    SocketAddress a;
    if (family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage_);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_any;
      in6->sin6_port = htons(port);
      a.length_ = sizeof(sockaddr_in6);
    } else {
      auto* in = reinterpret_cast<sockaddr_in*>(&a.storage_);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_ANY);
      in->sin_port = htons(port);
      a.length_ = sizeof(sockaddr_in);
    }
    return a;
  }
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  // The port is passed as decimal text, and AI_NUMERICSERV keeps getaddrinfo from treating it as a
  // service name.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string host_text(host);
  const std::string port_text = std::to_string(port);
  const int rc = getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &list);
  if (rc != 0) {
    // EAI_SYSTEM means the real cause is in errno, so that is reported instead of the resolver
    // code.
    SetError(error, rc == EAI_SYSTEM ? Errno(errno) : std::error_code(rc, resolve_category()));
    return std::nullopt;
  }
  const addrinfo* pick = nullptr;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    // The first IPv4 entry wins, otherwise the first IPv6 one; for a list [v6 A, v4 B, v4 C], A is
    // taken, B replaces it, and C does not, because pick is already IPv4.
    if (!pick || (ai->ai_family == AF_INET && pick->ai_family != AF_INET)) pick = ai;
  }
  std::optional<SocketAddress> result;
  if (pick) {
    result = SocketAddress(pick->ai_addr, pick->ai_addrlen);
  } else {
    // The list held only families other than IPv4 and IPv6.
    SetError(error, std::error_code(EAI_FAMILY, resolve_category()));
  }
  // The chosen entry was already copied into result, so the list can be freed on both paths.
  freeaddrinfo(list);
  return result;
}

std::string SocketAddress::Host() const {
  // Zero-filled, so an address of any other family yields an empty string.
  char text[INET6_ADDRSTRLEN] = {0};
  if (Family() == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, text, sizeof text);
  } else if (Family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, text, sizeof text);
  }
  return text;
}

uint16_t SocketAddress::Port() const {
  if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

std::string SocketAddress::ToString() const {
  // Brackets keep the IPv6 colons apart from the port colon, as in "[::1]:53".
  if (Family() == AF_INET6) return "[" + Host() + "]:" + std::to_string(Port());
  return Host() + ":" + std::to_string(Port());
}

bool SocketAddress::operator==(const SocketAddress& other) const {
  // Compares family, port and numeric host text rather than raw bytes; two empty addresses compare
  // equal.
  return Family() == other.Family() && Port() == other.Port() && Host() == other.Host();
}

// ---------------------------------------------------------------- Core

struct AsyncUdpSocket::Core {
  using Call = std::function<void(AsyncUdpSocketDelegate&, AsyncUdpSocket&)>;

  // One queued datagram: `to` is filled once the host is resolved, and a deadline of
  // TimePoint::max() means no time-out.
  struct SendItem {
    std::vector<uint8_t> data;
    std::string host;  // empty: to the connected peer
    uint16_t port = 0;
    std::optional<SocketAddress> to;
    Clock::TimePoint deadline;
    long tag = 0;
  };
  struct ConnectRequest {
    std::string host;
    uint16_t port = 0;
  };

  // All members are guarded by mutex except pending_receives, which is atomic, and buffer, which
  // only the I/O thread touches.
  Core(Clock& c, std::shared_ptr<SerialQueue> q) : clock(c), queue(std::move(q)) {}

  Clock& clock;
  std::shared_ptr<SerialQueue> queue;

  std::mutex mutex;
  // Signalled each time Deliver finishes a delegate call.
  std::condition_variable call_ended;
  AsyncUdpSocketDelegate* delegate = nullptr;
  AsyncUdpSocket* owner = nullptr;
  // Together with call_thread, this lets ReplaceDelegate tell a call running on another thread
  // from one on its own thread.
  bool in_call = false;
  std::thread::id call_thread;

  int fd = -1;
  int family = AF_UNSPEC;
  // Writing to this eventfd makes the I/O thread's poll() return, so it re-reads state changed by
  // public methods.
  int wake_fd = -1;
  std::thread io;
  bool stop = false;
  bool bound = false;
  bool connecting = false;
  bool connected = false;
  bool receiving = false;
  SocketAddress peer;
  std::optional<ConnectRequest> connect_request;
  std::deque<SendItem> sends;
  // Receive closures queued but not yet run; the I/O thread compares this with
  // kMaxPendingReceives.
  std::atomic<int> pending_receives{0};
  std::vector<uint8_t> buffer;  // the I/O thread's receive buffer

  // Queues a delegate call. Safe with or without the mutex held.
  void Post(Call call) {
    // The closure keeps Core alive until it runs, even after the AsyncUdpSocket is gone; Deliver
    // then finds owner cleared and drops the call.
    queue->Async([self = self_ref.lock(), call = std::move(call)] {
      if (self) self->Deliver(call);
    });
  }

  void Deliver(const Call& call) {
    AsyncUdpSocketDelegate* d;
    AsyncUdpSocket* o;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // With no delegate or a detached owner, the call is discarded, not kept for later.
      if (!delegate || !owner) return;
      d = delegate;
      o = owner;
      in_call = true;
      call_thread = std::this_thread::get_id();
    }
    // End's destructor clears in_call even when the call throws, and wakes any thread waiting in
    // ReplaceDelegate.
    struct End {
      Core& core;
      ~End() {
        std::lock_guard<std::mutex> lock(core.mutex);
        core.in_call = false;
        core.call_ended.notify_all();
      }
    } end{*this};
    // Runs without the mutex, so the delegate may call back into socket methods that take it.
    call(*d, *o);
  }

  // Clears the delegate (and with `detach` the owner) and waits out a call
  // running on another thread.
  void ReplaceDelegate(AsyncUdpSocketDelegate* next, bool detach) {
    std::unique_lock<std::mutex> lock(mutex);
    delegate = next;
    if (detach) owner = nullptr;
    const auto self = std::this_thread::get_id();
    // A call on the caller's own thread is not waited for, for example SetDelegate from inside a
    // delegate callback, which would otherwise wait on itself forever.
    call_ended.wait(lock, [&] { return !in_call || call_thread == self; });
  }

  void Wake() {
    if (wake_fd >= 0) {
      const uint64_t one = 1;
      // Adds 1 to the eventfd counter; only the readiness matters, so the write result is ignored.
      [[maybe_unused]] ssize_t n = ::write(wake_fd, &one, sizeof one);
    }
  }

  // Creates the socket of `want` family (AF_INET when unspecified). Caller
  // holds the mutex.
  std::error_code EnsureSocketLocked(int want) {
    // With no socket yet, AF_UNSPEC means IPv4; with a socket open, it means that socket's family.
    if (want == AF_UNSPEC) want = family == AF_UNSPEC ? AF_INET : family;
    // An open socket never changes family, so a request for another family, such as an IPv6
    // destination on an IPv4 socket, fails with EAFNOSUPPORT.
    if (fd >= 0) return family == want ? std::error_code() : Errno(EAFNOSUPPORT);
    // Non-blocking, so send and receive calls return EAGAIN instead of stalling the I/O thread,
    // which waits in poll() instead.
    const int s = ::socket(want, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return Errno(errno);
    fd = s;
    family = want;
    return {};
  }

  // Starts the I/O thread if it is not running. Caller holds the mutex.
  std::error_code StartLocked() {
    // One I/O thread per open socket; later calls do nothing until Close has joined it.
    if (io.joinable()) return {};
    if (wake_fd < 0) {
      wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      if (wake_fd < 0) return Errno(errno);
    }
    stop = false;
    // The thread holds a strong reference to Core, so Core outlives the AsyncUdpSocket until the
    // thread is joined.
    io = std::thread([self = self_ref.lock()] {
      NameThisThread("udp-io");
      self->IoLoop();
    });
    return {};
  }

  void FailSend(const SendItem& item, std::error_code ec) {
    const long tag = item.tag;
    Post([tag, ec](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) { d.DidNotSend(s, tag, ec); });
  }

  void IoLoop();
  void HandleConnectLocked(std::unique_lock<std::mutex>& lock);
  // Sends what it can; true when the front datagram waits for room.
  bool SendQueuedLocked(std::unique_lock<std::mutex>& lock);
  void ReceiveAll(int socket_fd);

  std::weak_ptr<Core> self_ref;
};

void AsyncUdpSocket::Core::HandleConnectLocked(std::unique_lock<std::mutex>& lock) {
  // Taking the request clears connect_request, so IoLoop does not handle it twice.
  ConnectRequest request = std::move(*connect_request);
  connect_request.reset();
  const int want = family;
  // Resolution may wait on DNS, so it runs unlocked; connecting stays true meanwhile, so Connect
  // refuses and peer sends keep waiting in the queue.
  lock.unlock();
  std::error_code ec;
  auto address = SocketAddress::Resolve(request.host, request.port, want, &ec);
  lock.lock();
  // Close asked to stop while the name was being resolved; CloseInternal resets the state.
  if (stop) return;
  // The socket is created in the resolved family when none exists; an open socket of another
  // family fails.
  if (address && !(ec = EnsureSocketLocked(address->Family()))) {
    if (::connect(fd, address->data(), address->size()) != 0) ec = Errno(errno);
  }
  connecting = false;
  if (!address || ec) {
    // Makes sure the delegate never receives an empty error code.
    if (!ec) ec = Errno(EHOSTUNREACH);
    Post([ec](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) { d.DidNotConnect(s, ec); });
    // Datagrams that waited for this connection cannot leave.
    std::erase_if(sends, [&](const SendItem& item) {
      if (!item.host.empty()) return false;
      FailSend(item, Errno(ENOTCONN));
      return true;
    });
    return;
  }
  // The peer sends left waiting go out on the loop's next SendQueuedLocked pass.
  connected = true;
  peer = *address;
  Post([a = *address](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) { d.DidConnect(s, a); });
}

bool AsyncUdpSocket::Core::SendQueuedLocked(std::unique_lock<std::mutex>& lock) {
  // Works front to back, so datagrams leave in queue order and a stalled front item holds back
  // those behind it.
  while (!sends.empty() && !stop) {
    SendItem& item = sends.front();
    // An expired item fails when the loop reaches it, which happens every kDeadlinePollMs while
    // any deadline is set.
    if (clock.Now() >= item.deadline) {
      FailSend(item, std::make_error_code(std::errc::timed_out));
      sends.pop_front();
      continue;
    }
    if (item.host.empty()) {
      // Returning false keeps poll() from waiting for POLLOUT; handling the connect ends the wait.
      if (connecting) return false;  // leaves once the connection is made
      if (!connected) {
        FailSend(item, Errno(ENOTCONN));
        sends.pop_front();
        continue;
      }
    } else if (!item.to) {
      // Only this thread takes items off the queue, so `item` stays put
      // while the name is resolved without the lock.
      const std::string host = item.host;
      const uint16_t port = item.port;
      const int want = family;
      lock.unlock();
      std::error_code ec;
      auto address = SocketAddress::Resolve(host, port, want, &ec);
      lock.lock();
      if (stop) return false;
      if (!address) {
        FailSend(item, ec);
        sends.pop_front();
        continue;
      }
      item.to = address;
    }
    // Peer sends use the family of the socket the connection made; the first host:port send
    // creates the socket in the resolved family.
    if (std::error_code ec = EnsureSocketLocked(item.to ? item.to->Family() : family)) {
      FailSend(item, ec);
      sends.pop_front();
      continue;
    }
    const ssize_t n = item.to ? ::sendto(fd, item.data.data(), item.data.size(), MSG_NOSIGNAL,
                                         item.to->data(), item.to->size())
                              : ::send(fd, item.data.data(), item.data.size(), MSG_NOSIGNAL);
    // The socket buffer is full: the item stays at the front, and true makes IoLoop wait for
    // POLLOUT.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Interrupted by a signal: the same front item is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailSend(item, Errno(errno));
    } else {
      const long tag = item.tag;
      Post([tag](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) { d.DidSend(s, tag); });
    }
    sends.pop_front();
  }
  return false;
}

void AsyncUdpSocket::Core::ReceiveAll(int socket_fd) {
  // Allocated on the first receive and kept for the socket's life.
  if (buffer.empty()) buffer.resize(kReceiveBuffer);
  // A bounded batch, so sends and stop requests are not held up.
  for (int i = 0; i < 64; ++i) {
    sockaddr_storage from{};
    socklen_t from_len = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's full length even when it did not fit, which
    // the next check relies on.
    const ssize_t n = ::recvfrom(socket_fd, buffer.data(), buffer.size(), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN: drained. ECONNREFUSED and the like report an earlier send's
      // ICMP error on a connected socket; they end this batch only.
      return;
    }
    // A length beyond the buffer means the copy was cut, so the datagram is dropped instead of
    // being delivered partly.
    if (static_cast<size_t>(n) > buffer.size()) {
      std::fprintf(stderr, "udp: datagram of %zd bytes dropped (larger than %zu)\n", n, buffer.size());
      continue;
    }
    // Only this thread increments the counter, so a check followed by an increment cannot push it
    // past the limit.
    if (pending_receives.load() >= kMaxPendingReceives) {
      std::fprintf(stderr, "udp: delegate queue \"%s\" is behind; datagram dropped\n",
                   queue->name().c_str());
      continue;
    }
    ++pending_receives;
    // Copies exactly n bytes, so each DidReceive gets just its datagram.
    std::vector<uint8_t> data(buffer.begin(), buffer.begin() + n);
    SocketAddress address(reinterpret_cast<sockaddr*>(&from), from_len);
    queue->Async([self = self_ref.lock(), data = std::move(data), address]() {
      // Decremented when the closure runs, even when Deliver then drops the call, so the count
      // cannot stay high after the delegate is gone.
      --self->pending_receives;
      self->Deliver([&](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) { d.DidReceive(s, data, address); });
    });
  }
}

void AsyncUdpSocket::Core::IoLoop() {
  SetCurrentThreadName("udp-io");
  // The loop holds the mutex except during poll() and inside the helpers that unlock to resolve
  // names.
  std::unique_lock<std::mutex> lock(mutex);
  while (!stop) {
    // A connect is handled before sends, so waiting peer sends see its outcome; continue then
    // re-checks stop.
    if (connect_request) {
      HandleConnectLocked(lock);
      continue;
    }
    const bool want_out = SendQueuedLocked(lock);
    if (stop) break;
    bool timed = false;
    // Any deadline makes poll() time out every kDeadlinePollMs so expired items can fail;
    // otherwise it waits until woken.
    for (const auto& item : sends) timed |= item.deadline != Clock::TimePoint::max();
    // The wake descriptor is always polled; the socket slot counts only when a socket exists,
    // since nfds is 1 otherwise.
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {fd, 0, 0}};
    if (receiving) fds[1].events |= POLLIN;
    if (want_out) fds[1].events |= POLLOUT;
    // The socket is closed only after this thread is joined, so the copied descriptor stays valid
    // while unlocked.
    const int socket_fd = fd;
    lock.unlock();
    const int rc = ::poll(fds, socket_fd >= 0 ? 2 : 1, timed ? kDeadlinePollMs : -1);
    if (rc > 0 && (fds[0].revents & POLLIN)) {
      uint64_t count;
      // Reading resets the eventfd counter, so several Wake calls cost one read and the next
      // poll() blocks again.
      [[maybe_unused]] ssize_t n = ::read(wake_fd, &count, sizeof count);
    }
    // POLLERR is reported even when POLLIN was not requested.
    if (rc > 0 && socket_fd >= 0 && (fds[1].revents & (POLLIN | POLLERR))) {
      // Receiving was on when poll() started.
      if (fds[1].events & POLLIN) {
        ReceiveAll(socket_fd);
      } else {
        // A pending ICMP error while not receiving: clear it so poll()
        // does not report it again and again.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(socket_fd, SOL_SOCKET, SO_ERROR, &err, &len);
      }
    }
    // POLLOUT readiness needs no action here; the next SendQueuedLocked pass retries the front
    // datagram.
    lock.lock();
  }
}

// ---------------------------------------------------------------- AsyncUdpSocket

AsyncUdpSocket::AsyncUdpSocket(AsyncUdpSocketDelegate* delegate,
                               std::shared_ptr<SerialQueue> delegate_queue, Clock& clock)
    : queue_(delegate_queue ? std::move(delegate_queue)
                            : std::make_shared<SerialQueue>("udp socket delegate")),
      core_(std::make_shared<Core>(clock, queue_)) {
  // Must be set before anything posts a call or starts the thread, since both take strong
  // references through self_ref.
  core_->self_ref = core_;
  core_->delegate = delegate;
  core_->owner = this;
}

AsyncUdpSocket::~AsyncUdpSocket() {
  // Stop delegate calls first: a call in progress may itself use this
  // socket, and must not find it half closed.
  core_->ReplaceDelegate(nullptr, true);
  // DidNotSend calls for queued sends are still posted, but with the owner cleared Deliver drops
  // them.
  CloseInternal(false);
}

void AsyncUdpSocket::SetDelegate(AsyncUdpSocketDelegate* delegate) {
  core_->ReplaceDelegate(delegate, false);
}

bool AsyncUdpSocket::Bind(uint16_t port, std::error_code* error) { return Bind({}, port, error); }

bool AsyncUdpSocket::Bind(std::string_view interface_host, uint16_t port, std::error_code* error) {
  // Holds the order against Connect, EnableBroadcast and Close while the core mutex is released
  // during resolution.
  std::lock_guard<std::mutex> life(lifecycle_);
  int family;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->bound) {
      SetError(error, Errno(EINVAL));
      return false;
    }
    if (core_->connected || core_->connecting) {
      SetError(error, Errno(EISCONN));
      return false;
    }
    // A socket already opened, for example by EnableBroadcast, fixes the family that resolution
    // must return.
    family = core_->family;
  }
  std::error_code ec;
  // Resolved unlocked, since a name may need a DNS lookup.
  auto address = SocketAddress::Resolve(interface_host, port, family, &ec);
  if (!address) {
    SetError(error, ec);
    return false;
  }
  std::lock_guard<std::mutex> lock(core_->mutex);
  if ((ec = core_->EnsureSocketLocked(address->Family())) || (ec = core_->StartLocked())) {
    SetError(error, ec);
    return false;
  }
  if (::bind(core_->fd, address->data(), address->size()) != 0) {
    SetError(error, Errno(errno));
    return false;
  }
  core_->bound = true;
  // Wakes the I/O thread so its next poll() includes the socket, which may not have existed when
  // it started waiting.
  core_->Wake();
  return true;
}

bool AsyncUdpSocket::EnableBroadcast(bool enable, std::error_code* error) {
  std::lock_guard<std::mutex> life(lifecycle_);
  std::lock_guard<std::mutex> lock(core_->mutex);
  std::error_code ec;
  // Creates an IPv4 socket when none exists, so broadcast can be enabled before Bind or the first
  // send.
  if ((ec = core_->EnsureSocketLocked(AF_UNSPEC)) || (ec = core_->StartLocked())) {
    SetError(error, ec);
    return false;
  }
  const int on = enable ? 1 : 0;
  if (::setsockopt(core_->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    SetError(error, Errno(errno));
    return false;
  }
  return true;
}

bool AsyncUdpSocket::Connect(std::string_view host, uint16_t port, std::error_code* error) {
  std::lock_guard<std::mutex> life(lifecycle_);
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (core_->connected || core_->connecting) {
    SetError(error, Errno(EISCONN));
    return false;
  }
  // An empty host would resolve to the wildcard, and port 0 is no destination.
  if (host.empty() || port == 0) {
    SetError(error, Errno(EINVAL));
    return false;
  }
  if (std::error_code ec = core_->StartLocked()) {
    SetError(error, ec);
    return false;
  }
  // Only the request is recorded here; resolution and connect() happen on the I/O thread in
  // HandleConnectLocked.
  core_->connect_request = Core::ConnectRequest{std::string(host), port};
  core_->connecting = true;
  core_->Wake();
  return true;
}

bool AsyncUdpSocket::BeginReceiving(std::error_code* error) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Accepted once any socket exists (bound, or made by a send or EnableBroadcast) or while a
  // connect is under way; the flag only decides whether IoLoop polls for POLLIN.
  if (core_->fd < 0 && !core_->connecting) {
    SetError(error, Errno(ENOTCONN));
    return false;
  }
  core_->receiving = true;
  core_->Wake();
  return true;
}

void AsyncUdpSocket::PauseReceiving() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // While paused, the socket is not read, so arriving datagrams wait in the kernel buffer until
  // BeginReceiving.
  core_->receiving = false;
  core_->Wake();
}

void AsyncUdpSocket::Send(std::vector<uint8_t> data, Duration timeout, long tag) {
  // An empty host marks a send to the connected peer.
  Send(std::move(data), {}, 0, timeout, tag);
}

void AsyncUdpSocket::Send(std::vector<uint8_t> data, std::string_view host, uint16_t port,
                          Duration timeout, long tag) {
  Core::SendItem item;
  item.data = std::move(data);
  item.host = std::string(host);
  item.port = port;
  item.tag = tag;
  item.deadline = Clock::TimePoint::max();
  // A negative timeout, such as kNoTimeout, keeps the max deadline.
  if (timeout >= Duration::zero()) item.deadline = core_->clock.Now() + timeout;
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Refusals are reported through DidNotSend on the delegate queue, never by a return value.
  if (!host.empty() && core_->connected) {
    core_->FailSend(item, Errno(EISCONN));
    return;
  }
  // A peer send is accepted while a connect is under way and waits in the queue for its outcome.
  if (host.empty() && !core_->connected && !core_->connecting) {
    core_->FailSend(item, Errno(ENOTCONN));
    return;
  }
  // Starts the I/O thread, so a send alone is enough to get I/O going.
  if (std::error_code ec = core_->StartLocked()) {
    core_->FailSend(item, ec);
    return;
  }
  core_->sends.push_back(std::move(item));
  core_->Wake();
}

void AsyncUdpSocket::Close() { CloseInternal(true); }

void AsyncUdpSocket::CloseInternal(bool notify) {
  std::lock_guard<std::mutex> life(lifecycle_);
  std::thread io;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Nothing open: no state changes and no DidClose.
    if (!core_->io.joinable() && core_->fd < 0) return;
    core_->stop = true;
    core_->Wake();
    // Moved out so it can be joined without the mutex, which the thread needs to leave its loop.
    io = std::move(core_->io);
  }
  if (io.joinable()) io.join();
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Descriptors are closed only after the join, so the thread never polls a closed or reused
  // descriptor.
  if (core_->fd >= 0) ::close(core_->fd);
  if (core_->wake_fd >= 0) ::close(core_->wake_fd);
  core_->fd = -1;
  core_->wake_fd = -1;
  core_->family = AF_UNSPEC;
  core_->bound = core_->connecting = core_->connected = core_->receiving = false;
  core_->peer = SocketAddress();
  core_->connect_request.reset();
  // Reset so a later Bind, Connect or Send can start a new thread.
  core_->stop = false;
  // Posted before DidClose on the same serial queue, so the delegate hears about every dropped
  // send first.
  for (const auto& item : core_->sends) {
    core_->FailSend(item, std::make_error_code(std::errc::operation_canceled));
  }
  core_->sends.clear();
  if (notify) {
    core_->Post([](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) { d.DidClose(s, {}); });
  }
}

bool AsyncUdpSocket::IsClosed() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  // A connect under way counts as open even before its socket exists.
  return core_->fd < 0 && !core_->connecting;
}

bool AsyncUdpSocket::IsConnected() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->connected;
}

uint16_t AsyncUdpSocket::LocalPort() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (core_->fd < 0) return 0;
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  // Reports the port the kernel chose, for example after Bind with port 0 or after the first
  // sendto on an unbound socket.
  if (::getsockname(core_->fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  return SocketAddress(reinterpret_cast<sockaddr*>(&local), len).Port();
}

std::optional<SocketAddress> AsyncUdpSocket::ConnectedAddress() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (!core_->connected) return std::nullopt;
  return core_->peer;
}

}  // namespace qvt
