/*
 * Turns the platform's interface configuration into LAN search destinations. A provider fills
 * P2PInterfaceEntry records, from the kernel or from a fixed list. p2p_list_interfaces keeps the
 * up entries with alias labels folded, and p2p_lan_search_targets turns each into an a.b.c.255
 * address filtered by P2PIpv4Network ranges. p2p_lan_broadcast then sends one datagram to each,
 * and p2p_parse_ipv4_network builds those ranges from text.
 */
#include "p2p/interfaces.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/util.h"

namespace {

constexpr size_t kInterfaceConfigBytes = 2000;

// Shifting a 32-bit value by 32 is undefined, so /0 and /32 are handled before the shift; /24
// gives ~(0xFFFFFFFF >> 24) = 0xFFFFFF00.
uint32_t PrefixMask(int prefix) { return prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix); }

bool InAny(in_addr a, const std::vector<P2PIpv4Network>& networks) {
  return std::any_of(networks.begin(), networks.end(), [&](const P2PIpv4Network& n) { return n.Contains(a); });
}

}  // namespace

bool P2PIpv4Network::Contains(in_addr a) const {
  const uint32_t mask = PrefixMask(prefix);
  // The stored address is already in host order with its host bits cleared; a /0 network contains
  // every address.
  return (ntohl(a.s_addr) & mask) == (address & mask);
}

bool p2p_parse_ipv4_network(const char* text, P2PIpv4Network* out) {
  if (!text || !out) return false;
  const char* slash = strchr(text, '/');
  const std::string address_text = slash ? std::string(text, static_cast<size_t>(slash - text)) : std::string(text);
  in_addr address{};
  if (!p2p_parse_ipv4(address_text.c_str(), &address)) return false;
  int prefix = 32;
  if (slash) {
    const char* digits = slash + 1;
    // Only one or two decimal digits pass, so "/", "/+8", "/ 8" and "/008" fail while "/08" reads
    // as 8.
    if (*digits < '0' || *digits > '9' || strlen(digits) > 2) return false;
    char* end = nullptr;
    const long value = strtol(digits, &end, 10);
    if (*end != '\0' || value > 32) return false;
    prefix = static_cast<int>(value);
  }
  out->prefix = prefix;
  out->address = ntohl(address.s_addr) & PrefixMask(prefix);
  return true;
}

bool P2PSystemInterfaces::List(std::vector<P2PInterfaceEntry>* entries) {
  entries->clear();
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    DebugPrint("socket failed: %s", strerror(errno));
    return false;
  }
  // Aligned so the bytes can be read as the ifreq array the ioctl writes; interfaces that do not
  // fit in the 2000 bytes are not listed.
  alignas(ifreq) char buffer[kInterfaceConfigBytes];
  ifconf config{};
  config.ifc_len = sizeof(buffer);
  config.ifc_buf = buffer;
  if (ioctl(s, SIOCGIFCONF, &config) != 0) {
    DebugPrint("ioctl error: %s", strerror(errno));
    close(s);
    return false;
  }
  // On return ifc_len holds the bytes the kernel actually filled, not the buffer size.
  const size_t count = static_cast<size_t>(config.ifc_len) / sizeof(ifreq);
  for (size_t i = 0; i < count; ++i) {
    const ifreq& entry = config.ifc_req[i];
    if (entry.ifr_addr.sa_family != AF_INET) continue;
    P2PInterfaceEntry e;
    e.name.assign(entry.ifr_name, strnlen(entry.ifr_name, IFNAMSIZ));
    sockaddr_in address;
    // Copied out of the generic sockaddr rather than cast to sockaddr_in.
    memcpy(&address, &entry.ifr_addr, sizeof(address));
    e.address = address.sin_addr;
    ifreq flags{};
    memcpy(flags.ifr_name, entry.ifr_name, IFNAMSIZ);
    // A failing flags query marks the entry down.
    e.up = ioctl(s, SIOCGIFFLAGS, &flags) == 0 && (flags.ifr_flags & IFF_UP);
    entries->push_back(std::move(e));
  }
  close(s);
  return true;
}

std::shared_ptr<P2PFixedInterfaces> P2PFixedInterfaces::One(const std::string& name, const char* ipv4) {
  P2PInterfaceEntry entry;
  entry.name = name;
  // An unparsable address gives a down entry, which p2p_list_interfaces then skips.
  entry.up = p2p_parse_ipv4(ipv4, &entry.address);
  return std::make_shared<P2PFixedInterfaces>(std::vector<P2PInterfaceEntry>{entry});
}

int p2p_list_interfaces(P2PInterfaceProvider& provider, P2PInterface out[kP2PMaxInterfaces]) {
  std::vector<P2PInterfaceEntry> entries;
  if (!provider.List(&entries)) return 0;
  int count = 0;
  std::string previous;
  bool have_previous = false;
  for (const P2PInterfaceEntry& e : entries) {
    if (count == kP2PMaxInterfaces) break;
    const std::string name = e.name.substr(0, e.name.find(':'));
    // Only the previous entry is compared, so an alias is folded only when it directly follows its
    // base name. The name is recorded before the up check, so eth0 down followed by eth0:1 up
    // lists no eth0 at all.
    if (have_previous && name == previous) continue;
    previous = name;
    have_previous = true;
    if (!e.up) continue;
    P2PInterface& used = out[count++];
    used = P2PInterface{};
    SafeStrCpy(used.name, name.c_str(), sizeof(used.name));
    used.address = e.address;
    inet_ntop(AF_INET, &e.address, used.addressText, sizeof(used.addressText));
  }
  return count;
}

std::vector<sockaddr_in> p2p_lan_search_targets(P2PInterfaceProvider& provider, uint16_t port,
                                                const std::vector<P2PIpv4Network>& networks) {
  P2PInterface interfaces[kP2PMaxInterfaces];
  const int count = p2p_list_interfaces(provider, interfaces);
  std::vector<sockaddr_in> targets;
  for (int i = 0; i < count; ++i) {
    if (interfaces[i].address.s_addr == htonl(INADDR_LOOPBACK)) continue;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl((ntohl(interfaces[i].address.s_addr) & 0xFFFFFF00u) | 0xFFu);
    // Both ends are checked: a.b.c.255 can lie outside a network narrower than /24.
    if (!InAny(interfaces[i].address, networks) || !InAny(to.sin_addr, networks)) continue;
    targets.push_back(to);
  }
  return targets;
}

int p2p_lan_broadcast(const uint8_t* buffer, size_t length, int socket, uint16_t port,
                      P2PInterfaceProvider& provider, const std::vector<P2PIpv4Network>& networks,
                      const P2PAddressing& addressing) {
  int sent = 0;
  for (const sockaddr_in& to : p2p_lan_search_targets(provider, port, networks)) {
    // A failed send is not retried; it only lowers the returned count.
    if (p2p_send_broadcast_to(buffer, length, socket, to, addressing) >= 0) ++sent;
  }
  return sent;
}
