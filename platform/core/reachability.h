// A stand-in of the platform's reachability monitor: whether the machine
// has a route to a host, checked when the monitor starts and then every
// kPollInterval on the main loop, with a notification on each change.
// Only a route is looked up (a UDP connect, which sends nothing), and only
// for literal addresses and "localhost": a name that would need a DNS query
// counts as not reachable, so a monitor never puts a packet on a network.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/main_loop.h"

namespace qvt {

class NotificationCenter;

enum class NetworkStatus { kNotReachable, kReachableViaWiFi };

class Reachability {
 public:
  // Posted on the main loop with the monitor as its object.
  static constexpr std::string_view kChangedNotification = "kNetworkReachabilityChangedNotification";
  static constexpr Duration kPollInterval = std::chrono::seconds(10);

  // Null `center`: the default one.
  static std::unique_ptr<Reachability> ReachabilityWithHostName(std::string host,
                                                                NotificationCenter* center = nullptr);
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  // Checks now (posting the first result) and from then on every interval.
  bool StartNotifier();
  void StopNotifier();
  NetworkStatus CurrentReachabilityStatus() const { return status_; }
  bool IsReachable() const { return status_ != NetworkStatus::kNotReachable; }
  const std::string& host() const { return host_; }

  // Whether there is a route to `host` (see above).
  static bool HasRouteTo(std::string_view host);

 private:
  Reachability(std::string host, NotificationCenter& center);
  void Check(bool force_post);

  std::string host_;
  NotificationCenter& center_;
  NetworkStatus status_ = NetworkStatus::kNotReachable;
  TimerOwner timers_;
  Timer poll_;
};

}  // namespace qvt
