/*
 * Decides reachability by asking the kernel for a route with a connected UDP socket. Results are
 * polled on the main loop, and kChangedNotification is posted through the injected centre whenever
 * the status changes.
 */
#include "platform/core/reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/notification_center.h"

namespace qvt {

namespace {

// The discard port: connect() on a UDP socket only looks the route up.
constexpr uint16_t kProbePort = 9;

// True when connect() succeeds, meaning the kernel found a route; failing to create a socket
// counts as no route.
bool Routes(const sockaddr* address, socklen_t length) {
  const int fd = socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, address, length) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool Reachability::HasRouteTo(std::string_view host) {
  // Mapped so it parses as an IPv4 literal; any other name fails both parses below and returns
  // false.
  const std::string name = host == "localhost" ? std::string("127.0.0.1") : std::string(host);
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(kProbePort);
  if (inet_pton(AF_INET, name.c_str(), &v4.sin_addr) == 1) {
    return Routes(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(kProbePort);
  if (inet_pton(AF_INET6, name.c_str(), &v6.sin6_addr) == 1) {
    return Routes(reinterpret_cast<const sockaddr*>(&v6), sizeof(v6));
  }
  return false;
}

std::unique_ptr<Reachability> Reachability::ReachabilityWithHostName(std::string host, NotificationCenter* center) {
  return std::unique_ptr<Reachability>(
      new Reachability(std::move(host), center ? *center : NotificationCenter::Default()));
}

Reachability::Reachability(std::string host, NotificationCenter& center) : host_(std::move(host)), center_(center) {}

Reachability::~Reachability() { StopNotifier(); }

bool Reachability::StartNotifier() {
  // Already started: no new check and no extra post.
  if (poll_.IsValid()) return true;
  Check(true);
  // The timer belongs to timers_, and the destructor's StopNotifier cancels it, so the callback
  // capturing `this` does not start after destruction.
  poll_ = MainLoop::Main().ScheduleTimer(kPollInterval, true, [this] { Check(false); }, &timers_);
  return true;
}

void Reachability::StopNotifier() {
  poll_.Invalidate();
  timers_.CancelAll();
}

void Reachability::Check(bool force_post) {
  const NetworkStatus now = HasRouteTo(host_) ? NetworkStatus::kReachableViaWiFi : NetworkStatus::kNotReachable;
  // The forced check at start posts even when the status is unchanged.
  if (!force_post && now == status_) return;
  status_ = now;
  center_.Post(kChangedNotification, this);
}

}  // namespace qvt
