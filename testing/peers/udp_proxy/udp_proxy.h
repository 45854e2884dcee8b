// A UDP proxy on loopback for tests and benchmarks: each route listens on a
// front address and forwards to a target; every client that writes to the
// front gets a socket of its own toward the target (bound to the front's
// address, like a NAT's mapping), and the target's answers go back to that
// client from the front. On the way, in both directions, a generator with a
// seed drops, duplicates and holds back datagrams so later ones overtake
// them. Given the same order of arrival, the same datagrams are hit. A
// mapping that carried nothing for a while is closed, as a NAT's would be.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace peers {

struct ProxyImpairment {
  double loss = 0;       // share of datagrams dropped
  double duplicate = 0;  // share sent twice
  double reorder = 0;    // share held back for `hold`
  std::chrono::microseconds hold{5000};
  uint64_t seed = 1;
};

struct ProxyRoute {
  std::string front_address;  // a loopback address
  uint16_t front_port = 0;    // 0: any free port
  sockaddr_in target{};       // a loopback endpoint
};

struct ProxyStats {
  uint64_t received = 0;    // datagrams taken in, both directions
  uint64_t dropped = 0;
  uint64_t duplicated = 0;
  uint64_t held = 0;        // held back
  uint64_t clients = 0;     // client mappings made
  uint64_t expired = 0;     // and closed after a quiet spell
};

class UdpProxy {
 public:
  // Mappings per route; datagrams from further clients are dropped.
  static constexpr size_t kMaxClientsPerRoute = 256;

  explicit UdpProxy(std::vector<ProxyRoute> routes, ProxyImpairment impairment = {},
                    std::chrono::milliseconds mapping_idle = std::chrono::seconds(10));
  ~UdpProxy();
  UdpProxy(const UdpProxy&) = delete;
  UdpProxy& operator=(const UdpProxy&) = delete;

  // Binds the front sockets (loopback only) and starts forwarding.
  bool Start(std::string* error);
  void Stop();

  // From the next datagram on; the generator starts again from the seed.
  void SetImpairment(const ProxyImpairment& impairment);
  ProxyStats Stats() const;
  // Where clients of a route send to.
  sockaddr_in Front(size_t route) const;

 private:
  struct Mapping {
    size_t route;
    sockaddr_in client;
    int fd;  // toward the target
    std::chrono::steady_clock::time_point used;
  };
  struct Held {
    std::chrono::steady_clock::time_point due;
    uint64_t order;
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    bool operator>(const Held& o) const { return due != o.due ? due > o.due : order > o.order; }
  };

  void Run();
  void FromClient(size_t route, const uint8_t* data, size_t size, const sockaddr_in& from);
  void FromTarget(Mapping& m, const uint8_t* data, size_t size);
  // Applies the impairment to one datagram and sends or holds it.
  void Forward(int fd, const sockaddr_in& to, const uint8_t* data, size_t size);
  void SendDue();
  void ExpireMappings();

  std::vector<ProxyRoute> routes_;
  std::vector<int> fronts_;
  std::vector<sockaddr_in> front_endpoints_;
  std::chrono::milliseconds mapping_idle_;
  std::vector<Mapping> mappings_;  // proxy thread only
  std::vector<Held> held_;         // a heap, proxy thread only
  uint64_t held_order_ = 0;
  int wake_fd_ = -1;
  std::thread thread_;

  mutable std::mutex mutex_;  // impairment, generator and stats
  ProxyImpairment impairment_;
  std::mt19937_64 rng_;
  ProxyStats stats_;
};

}  // namespace peers
