/*
 * Runs a loopback UDP forwarder on one background thread. Start binds one nonblocking front socket
 * per route plus an eventfd, then starts Run. Run polls the eventfd, the fronts and one socket per
 * client mapping. A datagram from a new client on a front gets a socket of its own, bound to the
 * front's address, toward the target, and the target's replies on that socket leave through the
 * front. Every datagram passes through Forward, which draws loss, duplicate and reorder decisions
 * under the mutex and then sends at once or queues on a heap that SendDue empties. Mappings and
 * held datagrams belong to the proxy thread alone; the mutex guards only the impairment, generator
 * and stats, which SetImpairment and Stats reach from other threads.
 */
#include "testing/peers/udp_proxy/udp_proxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "testing/peers/p2p_peer_wire/peer_wire.h"

namespace peers {

namespace {

// Large kernel buffers let bursts queue while the thread is busy elsewhere; the kernel may cap
// them at its configured maximum.
constexpr int kSocketBuffer = 4 << 20;
// Covers the largest IPv4 UDP payload, so recvfrom never truncates a datagram.
constexpr size_t kMaxDatagram = 65536;
// Upper bound on poll's sleep while mappings exist, so idle mappings are expired even when no
// traffic arrives.
constexpr int kExpiryCheckMs = 1000;

int BindSocket(const sockaddr_in& at, std::string* error) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::string("proxy: socket: ") + strerror(errno);
    return -1;
  }
  for (int option : {SO_RCVBUF, SO_SNDBUF}) setsockopt(fd, SOL_SOCKET, option, &kSocketBuffer, sizeof(kSocketBuffer));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
    *error = "proxy: bind " + EndpointText(at) + ": " + strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool IsLoopback(const sockaddr_in& a) { return (ntohl(a.sin_addr.s_addr) >> 24) == 127; }

}  // namespace

UdpProxy::UdpProxy(std::vector<ProxyRoute> routes, ProxyImpairment impairment, std::chrono::milliseconds mapping_idle)
    : routes_(std::move(routes)), mapping_idle_(mapping_idle), impairment_(impairment), rng_(impairment.seed) {}

UdpProxy::~UdpProxy() { Stop(); }

bool UdpProxy::Start(std::string* error) {
  for (const ProxyRoute& r : routes_) {
    if (!IsLoopbackAddress(r.front_address) || !IsLoopback(r.target)) {
      *error = "proxy: not a loopback route: " + r.front_address + " -> " + EndpointText(r.target);
      return false;
    }
    sockaddr_in at{};
    if (!MakeEndpoint(r.front_address, r.front_port, &at)) {
      *error = "proxy: not an IPv4 address: " + r.front_address;
      return false;
    }
    const int fd = BindSocket(at, error);
    // A later failure leaves the fronts bound so far in fronts_; Stop, which the destructor also
    // calls, closes them.
    if (fd < 0) return false;
    socklen_t length = sizeof(at);
    // Reads back the port the kernel picked when front_port is 0, so Front reports the real
    // endpoint.
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    fronts_.push_back(fd);
    front_endpoints_.push_back(at);
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    *error = "proxy: eventfd failed";
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void UdpProxy::Stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Makes the eventfd readable, which ends Run; joining before any close keeps the thread from
    // using a closed descriptor. A second Stop finds nothing joinable and empty vectors.
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof(one));
    thread_.join();
  }
  for (int fd : fronts_) close(fd);
  for (const Mapping& m : mappings_) close(m.fd);
  fronts_.clear();
  mappings_.clear();
  held_.clear();
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
}

void UdpProxy::SetImpairment(const ProxyImpairment& impairment) {
  std::lock_guard<std::mutex> lock(mutex_);
  impairment_ = impairment;
  rng_.seed(impairment.seed);
}

ProxyStats UdpProxy::Stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

sockaddr_in UdpProxy::Front(size_t route) const {
  return route < front_endpoints_.size() ? front_endpoints_[route] : sockaddr_in{};
}

void UdpProxy::Run() {
  std::vector<pollfd> fds;
  std::vector<uint8_t> buffer(kMaxDatagram);
  for (;;) {
    ExpireMappings();
    fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
    for (int fd : fronts_) fds.push_back({fd, POLLIN, 0});
    for (const Mapping& m : mappings_) fds.push_back({m.fd, POLLIN, 0});
    // Sleeps until the earliest held datagram is due, rounded up and clamped to 0..1000 ms, e.g.
    // 2.3 ms gives 3. With no held datagrams it sleeps at most 1000 ms while mappings exist, and
    // without limit otherwise.
    int timeout = mappings_.empty() ? -1 : kExpiryCheckMs;
    if (!held_.empty()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(held_.front().due - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, kExpiryCheckMs));
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    // Any event on the eventfd, slot 0, ends the thread.
    if (fds[0].revents) return;
    SendDue();
    // fds was built before this pass. New mappings are only appended, and expiry runs only at the
    // top of the loop, so slots past the fronts still match the first `mapped` entries of
    // mappings_.
    const size_t mapped = mappings_.size();  // FromClient may add mappings
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const size_t index = i - 1;
      // Everything waiting now, so a full socket buffer cannot build up.
      for (;;) {
        sockaddr_in from{};
        socklen_t from_length = sizeof(from);
        const ssize_t n = recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
        // Also the way out once the socket is drained, when recvfrom fails with EAGAIN.
        if (n < 0) break;
        if (index < fronts_.size()) {
          FromClient(index, buffer.data(), static_cast<size_t>(n), from);
        } else if (index - fronts_.size() < mapped) {
          FromTarget(mappings_[index - fronts_.size()], buffer.data(), static_cast<size_t>(n));
        }
      }
    }
  }
}

void UdpProxy::FromClient(size_t route, const uint8_t* data, size_t size, const sockaddr_in& from) {
  auto it = std::find_if(mappings_.begin(), mappings_.end(),
                         [&](const Mapping& m) { return m.route == route && SameEndpoint(m.client, from); });
  if (it == mappings_.end()) {
    const size_t on_route =
        std::count_if(mappings_.begin(), mappings_.end(), [&](const Mapping& m) { return m.route == route; });
    // A client beyond the limit has its datagram dropped without a mapping or a count.
    if (on_route >= kMaxClientsPerRoute) return;
    sockaddr_in at = front_endpoints_[route];
    // Port 0 gives each client a fresh ephemeral port on the front's address, so the target can
    // tell clients apart as separate sources.
    at.sin_port = 0;
    std::string error;
    const int fd = BindSocket(at, &error);
    if (fd < 0) return;
    mappings_.push_back({route, from, fd, {}});
    it = mappings_.end() - 1;
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.clients;
  }
  it->used = std::chrono::steady_clock::now();
  Forward(it->fd, routes_[route].target, data, size);
}

void UdpProxy::ExpireMappings() {
  const auto now = std::chrono::steady_clock::now();
  // Both passes use the same `now`, so the mappings closed here are exactly the ones erased below.
  const auto quiet = [&](const Mapping& m) { return now - m.used > mapping_idle_; };
  for (const Mapping& m : mappings_) {
    if (!quiet(m)) continue;
    close(m.fd);
    // A held datagram must not leave from a closed, perhaps reused, socket.
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const Held& h) { return h.fd == m.fd; }), held_.end());
    // remove_if does not keep heap order, so the heap is rebuilt before SendDue relies on front().
    std::make_heap(held_.begin(), held_.end(), std::greater<Held>());
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.expired;
  }
  mappings_.erase(std::remove_if(mappings_.begin(), mappings_.end(), quiet), mappings_.end());
}

void UdpProxy::FromTarget(Mapping& m, const uint8_t* data, size_t size) {
  // Replies also count as use, so a target that keeps answering keeps the mapping open.
  m.used = std::chrono::steady_clock::now();
  Forward(fronts_[m.route], m.client, data, size);
}

void UdpProxy::Forward(int fd, const sockaddr_in& to, const uint8_t* data, size_t size) {
  bool drop, twice, hold;
  std::chrono::microseconds hold_for;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A share p passes when a draw modulo one million is below p·1e6, e.g. 0.05 gives 50000 of a
    // million. A share of 0 consumes no draw.
    auto chance = [&](double p) { return p > 0 && static_cast<double>(rng_() % 1000000) < p * 1e6; };
    ++stats_.received;
    drop = chance(impairment_.loss);
    // Duplicate and reorder are drawn only for datagrams that are not dropped, so changing one
    // share changes which later datagrams the others hit.
    twice = !drop && chance(impairment_.duplicate);
    hold = !drop && chance(impairment_.reorder);
    hold_for = impairment_.hold;
    stats_.dropped += drop;
    stats_.duplicated += twice;
    stats_.held += hold;
  }
  if (drop) return;
  for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
    // When a datagram is both held and duplicated, only the first copy waits, so its twin goes out
    // first.
    if (hold && copy == 0) {
      held_.push_back({std::chrono::steady_clock::now() + hold_for, held_order_++, fd, to,
                       std::vector<uint8_t>(data, data + size)});
      std::push_heap(held_.begin(), held_.end(), std::greater<Held>());
      continue;
    }
    sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }
}

void UdpProxy::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  while (!held_.empty() && held_.front().due <= now) {
    // The heap is a min-heap on due time, then arrival order, so datagrams that fall due together
    // leave in the order they came.
    std::pop_heap(held_.begin(), held_.end(), std::greater<Held>());
    const Held& h = held_.back();
    sendto(h.fd, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof(h.to));
    held_.pop_back();
  }
}

}  // namespace peers
