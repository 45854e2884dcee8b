// The list of the machine's up IPv4 interfaces and the LAN search broadcast
// over them. The list comes from a provider, so tests and platforms without
// the kernel's list can give their own. The search reaches only the networks
// a setting names: loopback unless a deployment names its LAN.
#pragma once

#include <net/if.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "p2p/net.h"

constexpr int kP2PMaxInterfaces = 16;

// One IPv4 entry of the platform's interface configuration. Alias entries
// keep their label ("eth0:1").
struct P2PInterfaceEntry {
  std::string name;
  in_addr address{};
  bool up = false;
};

class P2PInterfaceProvider {
 public:
  virtual ~P2PInterfaceProvider() = default;
  // The IPv4 entries in the platform's order. False when the list cannot be
  // read (the provider prints why).
  virtual bool List(std::vector<P2PInterfaceEntry>* entries) = 0;
};

// The kernel's list (SIOCGIFCONF into a 2000-byte buffer, flags by
// SIOCGIFFLAGS). Prints "socket failed" or "ioctl error" on failure.
class P2PSystemInterfaces final : public P2PInterfaceProvider {
 public:
  bool List(std::vector<P2PInterfaceEntry>* entries) override;
};

// A list given once.
class P2PFixedInterfaces final : public P2PInterfaceProvider {
 public:
  explicit P2PFixedInterfaces(std::vector<P2PInterfaceEntry> entries) : entries_(std::move(entries)) {}
  // One up interface with a dotted IPv4 address (none when it is not one).
  static std::shared_ptr<P2PFixedInterfaces> One(const std::string& name, const char* ipv4);
  bool List(std::vector<P2PInterfaceEntry>* entries) override {
    *entries = entries_;
    return true;
  }

 private:
  std::vector<P2PInterfaceEntry> entries_;
};

// An IPv4 network a.b.c.d/n, the address in host order.
struct P2PIpv4Network {
  uint32_t address = 0;
  int prefix = 32;  // 0..32
  bool Contains(in_addr a) const;
};

constexpr P2PIpv4Network kP2PLoopbackNetwork{0x7F000000u, 8};  // 127.0.0.0/8

// "a.b.c.d/n" (n 0..32; the host bits are cleared) or a bare dotted address
// (/32). False for anything else.
bool p2p_parse_ipv4_network(const char* text, P2PIpv4Network* out);

// One used interface: the name cut at ':', the address and its dotted text.
struct P2PInterface {
  char name[IFNAMSIZ] = {};
  char addressText[16] = {};
  in_addr address{};
};

// The up interfaces, at most 16, each name once: an entry whose cut name
// equals that of the previous entry kept is an alias and skipped. Returns
// the number written to out; 0 when the provider fails.
int p2p_list_interfaces(P2PInterfaceProvider& provider, P2PInterface out[kP2PMaxInterfaces]);

// Where a LAN search goes: a.b.c.255:port of every listed interface a.b.c.d
// except 127.0.0.1 (whatever the netmask), keeping only those whose address
// and a.b.c.255 both lie in one of the networks.
std::vector<sockaddr_in> p2p_lan_search_targets(P2PInterfaceProvider& provider, uint16_t port,
                                                const std::vector<P2PIpv4Network>& networks);

// Sends the datagram to every p2p_lan_search_targets destination with
// p2p_send_broadcast_to. Returns the number of sends that succeeded.
int p2p_lan_broadcast(const uint8_t* buffer, size_t length, int socket, uint16_t port,
                      P2PInterfaceProvider& provider, const std::vector<P2PIpv4Network>& networks,
                      const P2PAddressing& addressing);
