// The whole P2P path on loopback: three rendezvous servers (127.0.0.1-3,
// port 32100), a relay (127.0.0.40), a device engine in the device role
// (127.0.0.20, port 32108) and a client engine whose LAN is 127.0.0.9, so
// its searches go to 127.0.0.255. Optionally a lossy proxy sits in the data
// path:
// - LAN: the proxy listens on 127.0.0.255:32108 and forwards to the device;
// - relayed: the servers list the proxy (127.0.0.41) as the relay, so both
//   ends reach the relay through it.
// A punched session goes straight to the device's login address.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "p2p/engine.h"
#include "testing/peers/relay/relay_server.h"
#include "testing/peers/rendezvous/rendezvous_server.h"
#include "testing/peers/udp_proxy/udp_proxy.h"

namespace peers {

enum class P2PPath { kLan, kPunched, kRelayed };
const char* P2PPathName(P2PPath path);

struct P2PLoopbackConfig {
  P2PPath path = P2PPath::kLan;
  bool proxy = false;  // not for punched sessions
  ProxyImpairment impairment;  // applied once connected
  // The proxy closes a client's mapping after this long without traffic.
  std::chrono::milliseconds proxy_mapping_idle{10000};
  std::string device_did = "QVTA-123456-XYZAB";
};

class P2PLoopback {
 public:
  static constexpr char kDeviceAddress[] = "127.0.0.20";
  static constexpr char kClientLan[] = "127.0.0.9";
  static constexpr char kLanBroadcast[] = "127.0.0.255";
  static constexpr char kRelayAddress[] = "127.0.0.40";
  static constexpr char kRelayProxyAddress[] = "127.0.0.41";

  explicit P2PLoopback(P2PLoopbackConfig config);
  ~P2PLoopback();
  P2PLoopback(const P2PLoopback&) = delete;
  P2PLoopback& operator=(const P2PLoopback&) = delete;

  // Starts the peers and both engines; the device logs in with the servers.
  bool Start(std::string* error);
  // Closes every session and stops everything.
  void Stop();

  // Connects the client to the device along the configured path. The
  // client's handle and the device's, or false with the reason.
  bool Connect(int* client_handle, int* device_handle, std::string* error);

  // One session between the two engines: the client's handle and the
  // device's.
  struct Pair {
    int client = -1;
    int device = -1;
  };
  // Opens n sessions at once and pairs them up: each client session names
  // itself with a 4-byte number on channel 7, which the device reads.
  bool OpenSessions(int n, std::vector<Pair>* pairs, std::string* error);

  P2PEngine& client() { return client_; }
  P2PEngine& device() { return device_; }
  UdpProxy* proxy() { return proxy_.get(); }
  const P2PLoopbackConfig& config() const { return config_; }

 private:
  int ConnectOnce();

  P2PLoopbackConfig config_;
  std::unique_ptr<RelayServer> relay_;
  std::vector<std::unique_ptr<RendezvousServer>> servers_;
  std::unique_ptr<UdpProxy> proxy_;
  P2PEngine device_;
  P2PEngine client_;
};

// The library logs every session event to standard output. Tools that print
// a table of their own call this first: it returns a stream on the original
// standard output and sends the library's lines to /dev/null (or, when
// keep_log, leaves them on standard error).
FILE* SeparateLibraryLog(bool keep_log);

}  // namespace peers
