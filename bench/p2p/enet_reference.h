// The reference for the channel benchmark: ENet, a reliable-UDP library,
// doing the same work through the same lossy proxy: a server (standing in
// for the device) on its own host and thread, a client host per session on
// a thread each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/peers/udp_proxy/udp_proxy.h"

namespace bench {

struct EnetResult {
  bool ok = false;
  std::string error;
  double seconds = 0;            // from the start signal until every client has everything
  uint64_t bytes = 0;            // delivered and checked
  std::vector<double> rtts_ms;   // latency runs
};

// Where the server listens and where the proxy in front of it does.
struct EnetPlace {
  const char* server_address = "127.0.0.61";
  uint16_t server_port = 40001;
  const char* proxy_address = "127.0.0.60";
  uint16_t proxy_port = 40000;
};

bool EnetStart(std::string* error);
// "1.3.17", from the library's own version.
std::string EnetVersion();

// sessions clients each receive bytes from the server on one reliable
// channel, in 32 KiB packets, checked against the transfer pattern. The
// proxy's impairment is switched on once all are connected.
EnetResult EnetTransfer(peers::UdpProxy& proxy, const EnetPlace& place, const peers::ProxyImpairment& impairment,
                        int sessions, uint64_t bytes);

// rounds of a 64-byte request answered by the server with 64 bytes.
EnetResult EnetRequestAnswer(peers::UdpProxy& proxy, const EnetPlace& place, const peers::ProxyImpairment& impairment,
                             int rounds);

}  // namespace bench
