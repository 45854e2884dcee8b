#include "testing/peers/p2p_loopback/p2p_loopback.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "p2p/init_string.h"
#include "p2p/interfaces.h"

namespace peers {

namespace {

constexpr int kAcceptMs = 3000;
constexpr int kNameChannel = 7;

P2PEngineSettings ClientSettings() {
  P2PEngineSettings settings;
  // The client engine sees a single fixed interface, eth0, on the client LAN address.
  settings.interfaces = P2PFixedInterfaces::One("eth0", P2PLoopback::kClientLan);
  return settings;
}

// Maps each path to connect flags; a value outside the enum gets the default flags.
P2PConnectFlags FlagsFor(P2PPath path) {
  switch (path) {
    case P2PPath::kLan: return kP2PConnectLanOnly;
    case P2PPath::kPunched: return P2PConnectPhase(0) | kP2PConnectNoRelay;
    case P2PPath::kRelayed: return P2PConnectPhase(15);
  }
  return kP2PConnectDefault;
}

}  // namespace

const char* P2PPathName(P2PPath path) {
  switch (path) {
    case P2PPath::kLan: return "LAN";
    case P2PPath::kPunched: return "punched";
    case P2PPath::kRelayed: return "relayed";
  }
  return "?";
}

P2PLoopback::P2PLoopback(P2PLoopbackConfig config) : config_(std::move(config)), client_(ClientSettings()) {}

P2PLoopback::~P2PLoopback() { Stop(); }

bool P2PLoopback::Start(std::string* error) {
  // A proxy is allowed only with the LAN and relayed paths, so asking for one on the punched path
  // fails Start.
  const bool proxied = config_.proxy && config_.path != P2PPath::kPunched;
  if (config_.proxy && !proxied) {
    *error = "the proxy sits in LAN and relayed paths only";
    return false;
  }
  sockaddr_in relay_hello{};
  if (config_.path != P2PPath::kLan) {
    RelayConfig relay;
    relay.address = kRelayAddress;
    relay_ = std::make_unique<RelayServer>(relay);
    if (!relay_->Start(error)) return false;
    relay_hello = relay_->HelloEndpoint();
    if (proxied) {
      // Both relay ports behind one proxy address: the client sends data to
      // the address that answered its hello.
      std::vector<ProxyRoute> routes;
      // Each route listens on the proxy address with the target's own port. The servers are handed
      // Front(0), the proxied hello endpoint, instead of the relay's.
      for (const sockaddr_in& target : {relay_->HelloEndpoint(), relay_->DataEndpoint()}) {
        routes.push_back({kRelayProxyAddress, ntohs(target.sin_port), target});
      }
      proxy_ = std::make_unique<UdpProxy>(routes, ProxyImpairment{}, config_.proxy_mapping_idle);
      if (!proxy_->Start(error)) return false;
      relay_hello = proxy_->Front(0);
    }
    for (int k = 0; k < 3; ++k) {
      RendezvousConfig c;
      c.address = "127.0.0." + std::to_string(k + 1);
      c.relays = {relay_hello};
      servers_.push_back(std::make_unique<RendezvousServer>(c));
      if (!servers_.back()->Start(error)) return false;
    }
  } else if (proxied) {
    // LAN with a proxy: searches to the broadcast address on the search port are forwarded to the
    // device.
    sockaddr_in device{};
    MakeEndpoint(kDeviceAddress, kP2PLanSearchPort, &device);
    proxy_ = std::make_unique<UdpProxy>(std::vector<ProxyRoute>{{kLanBroadcast, kP2PLanSearchPort, device}},
                                        ProxyImpairment{}, config_.proxy_mapping_idle);
    if (!proxy_->Start(error)) return false;
  }

  if (device_.Initialize(kP2PDefaultInitString) != 0 || client_.Initialize(kP2PDefaultInitString) != 0) {
    *error = "the engines do not start";
    return false;
  }
  P2PListenSettings listen;
  listen.did = config_.device_did;
  listen.bind_address = kDeviceAddress;
  // Without a proxy in front, the device hears the LAN searches itself.
  if (config_.path == P2PPath::kLan && !proxied) listen.search_address = kLanBroadcast;
  if (const int r = device_.Listen(listen); r != 0) {
    *error = "the device cannot listen on port " + std::to_string(kP2PLanSearchPort) + " (" + std::to_string(r) + ")";
    return false;
  }
  if (!servers_.empty()) {
    // Waits up to 300 × 10 ms = 3 s for all three server logins.
    for (int i = 0; i < 300 && device_.ListenerLogins() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (device_.ListenerLogins() < 3) {
      *error = "the device did not log in with the servers";
      return false;
    }
  }
  return true;
}

void P2PLoopback::Stop() {
  // The engines go down before the proxy, servers and relay they talk to.
  client_.DeInitialize();
  device_.DeInitialize();
  if (proxy_) proxy_->Stop();
  for (auto& s : servers_) s->Stop();
  if (relay_) relay_->Stop();
}

int P2PLoopback::ConnectOnce() { return client_.Connect(config_.device_did.c_str(), FlagsFor(config_.path), 0); }

bool P2PLoopback::Connect(int* client_handle, int* device_handle, std::string* error) {
  // Connects go through untouched, so that only the channels meet the loss.
  if (proxy_) proxy_->SetImpairment({});
  const int handle = ConnectOnce();
  // The device accepts only when the connect returned a handle, waiting up to 3000 ms.
  const int accepted = handle >= 0 ? device_.Accept(kAcceptMs) : -1;
  if (proxy_) proxy_->SetImpairment(config_.impairment);
  if (handle < 0) {
    *error = "connect failed with " + std::to_string(handle);
    return false;
  }
  if (accepted < 0) {
    *error = "the device accepted no session (" + std::to_string(accepted) + ")";
    // The client's handle is closed so that no half-open session stays behind.
    client_.Close(handle);
    return false;
  }
  *client_handle = handle;
  *device_handle = accepted;
  return true;
}

bool P2PLoopback::OpenSessions(int n, std::vector<Pair>* pairs, std::string* error) {
  pairs->assign(static_cast<size_t>(n), Pair{});
  if (proxy_) proxy_->SetImpairment({});
  std::vector<std::thread> connects;
  // Each connect runs on its own thread and writes only its own slot, so no lock is needed.
  for (int i = 0; i < n; ++i) {
    connects.emplace_back([this, i, pairs] {
      // A connect's phases count real ticks; sixteen at once on a loaded
      // machine may run one out, which is not what the callers test.
      int handle = ConnectOnce();
      if (handle == kP2PTimeOut) handle = ConnectOnce();
      (*pairs)[static_cast<size_t>(i)].client = handle;
    });
  }
  for (std::thread& t : connects) t.join();
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    const int handle = (*pairs)[static_cast<size_t>(i)].client;
    // The index is written as four big-endian bytes on channel 7 so the device can pair sessions,
    // which may be accepted in any order; for example, i=258 is sent as 0,0,1,2.
    const uint8_t name[4] = {static_cast<uint8_t>(i >> 24), static_cast<uint8_t>(i >> 16),
                             static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    if (handle < 0 || client_.Write(handle, kNameChannel, name, sizeof(name)) != 4) {
      *error = "connect " + std::to_string(i) + " failed with " + std::to_string(handle);
      ok = false;
    }
  }
  for (int i = 0; i < n && ok; ++i) {
    const int accepted = device_.Accept(kAcceptMs);
    uint8_t name[4] = {};
    int size = sizeof(name);
    const int r = accepted >= 0 ? device_.Read(accepted, kNameChannel, name, &size, kAcceptMs) : accepted;
    const uint32_t k = static_cast<uint32_t>(name[0]) << 24 | name[1] << 16 | name[2] << 8 | name[3];
    // Fails on a read error, an index out of range, or a name already paired.
    if (r != 0 || k >= static_cast<uint32_t>(n) || (*pairs)[k].device >= 0) {
      *error = "the device's session " + std::to_string(i) + " did not name itself (" + std::to_string(r) + ")";
      ok = false;
      break;
    }
    (*pairs)[k].device = accepted;
  }
  if (proxy_) proxy_->SetImpairment(config_.impairment);
  return ok;
}

FILE* SeparateLibraryLog(bool keep_log) {
  // Flushes pending output so it still reaches the original stdout before fd 1 is redirected.
  fflush(stdout);
  const int own = dup(STDOUT_FILENO);
  const int sink = keep_log ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
  // If either dup fails, nothing is redirected and stdout is returned.
  if (own < 0 || sink < 0) return stdout;
  // From here on, anything written to fd 1, such as the library's prints, goes to stderr or to
  // /dev/null. The returned stream writes to the original stdout, line-buffered.
  dup2(sink, STDOUT_FILENO);
  close(sink);
  FILE* out = fdopen(own, "w");
  if (!out) return stdout;
  setvbuf(out, nullptr, _IOLBF, 0);
  return out;
}

}  // namespace peers
