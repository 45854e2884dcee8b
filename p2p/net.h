// The socket layer under the P2P protocol: UDP sockets and binding, sending
// to IPv4 peers directly or through NAT64, waiting for datagrams with a
// time-out on an injectable clock, checking them as P2P messages, name
// resolution and the start-up route probes.
//
// Every peer, server and device is an IPv4 endpoint. Only the socket family
// changes in NAT64 mode: the sockets are IPv6 and a.b.c.d is reached as
// <prefix>::a.b.c.d (broadcasts as ::ffff:a.b.c.d). Source addresses handed
// to callers are always IPv4 socket addresses.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/clock.h"

// 64:ff9b::/96, the NAT64 well-known prefix.
extern const in6_addr kP2PWellKnownNat64Prefix;

// How the library's sockets reach IPv4 peers.
struct P2PAddressing {
  bool nat64 = false;
  // The first 12 bytes are used; the IPv4 address fills the last four.
  in6_addr nat64_prefix = kP2PWellKnownNat64Prefix;
};

// "a.b.c.d:port", for logs.
std::string p2p_endpoint_text(const sockaddr_in& endpoint);
// Same IPv4 address and port.
bool p2p_same_endpoint(const sockaddr_in& a, const sockaddr_in& b);

// Wakes a thread waiting on the socket at once, and every later wait returns
// at once too: for a socket that is about to be closed.
void p2p_wake_waiters(int socket);

// Dotted-quad text only (no names, no short forms); false for anything else.
bool p2p_parse_ipv4(const char* text, in_addr* out);
// The IPv4 address of v4 behind the prefix, and as an IPv4-mapped address.
sockaddr_in6 p2p_nat64_address(const sockaddr_in& v4, const in6_addr& prefix);
sockaddr_in6 p2p_mapped_address(const sockaddr_in& v4);

// A new datagram socket (close-on-exec): IPv6 and dual-stack in NAT64 mode,
// else IPv4. -1 on failure.
int p2p_udp_socket(const P2PAddressing& addressing);
// Switches SO_BROADCAST on. 0, or -1 on failure.
int p2p_enable_broadcast(int socket);

// Binds the socket to the wildcard address of its family. A port of 1 to
// 65535 is bound as given; 0 asks for a free one: up to 1000 tries at
// pseudo-random ports 10000 to 29999. Returns the bound port, or -1 (also for
// a port outside 0..65535). *bound (may be null) receives family IPv4, that
// port and address 0, in both modes.
int p2p_bind_port(int socket, int port, sockaddr_in* bound);

// Sends one datagram to an IPv4 endpoint; in NAT64 mode to the endpoint
// behind the NAT64 prefix. Bytes sent or -1.
int p2p_send_to(const uint8_t* buffer, size_t length, int socket, const sockaddr_in& to,
                const P2PAddressing& addressing);
// The same, except that NAT64 mode uses the IPv4-mapped address.
int p2p_send_broadcast_to(const uint8_t* buffer, size_t length, int socket, const sockaddr_in& to,
                          const P2PAddressing& addressing);

// Waits until the socket is readable or timeout_ms passes. Null clock (or
// the system clock): poll() in real time. Any other clock: the wait runs on
// that clock, so a test clock decides when it times out. 1 readable, 0 time
// out, -1 error.
int p2p_wait_readable(int socket, int timeout_ms, qvt::Clock* clock = nullptr);
// The same for several sockets: the index of the first readable one, -1
// when none became readable in time, -2 on error.
int p2p_wait_readable_any(const int* sockets, size_t count, int timeout_ms, qvt::Clock* clock = nullptr);

// Waits up to timeout_ms for one datagram and receives it into buffer
// (zeroed first). Returns the bytes received (at most length), 0 when nothing
// came in time, negative when the wait or the receive failed. The source is
// always given as an IPv4 address; an IPv6 source (NAT64) gives its last four
// bytes.
int p2p_recv_from(int socket, uint8_t* buffer, size_t length, sockaddr_in* source, int timeout_ms,
                  qvt::Clock* clock = nullptr);

// Waits up to timeout_ms for one datagram (read into a 1440-byte buffer),
// checks it with p2p_check_datagram and copies its body into body (room
// bytes). Returns a P2PReceiveResult; type and length are set whenever a
// header was read, source whenever a datagram arrived. Rejected datagrams are
// logged with their reason.
int p2p_receive_message(int socket, sockaddr_in* source, int timeout_ms, uint8_t* type, uint16_t* length,
                        uint8_t* body, size_t room, qvt::Clock* clock = nullptr);

// Resolves a server name for a socket of the family (AF_INET or AF_INET6):
// a name that is not a dotted IPv4 literal is looked up first (its first
// IPv4 address); for AF_INET6 the address goes behind the NAT64 prefix. 0
// with *out and *out_length set; -1 lookup failed (an empty name fails
// without a lookup); -2 no address.
int p2p_resolve_address(int family, const char* name, uint16_t port, sockaddr_storage* out,
                        socklen_t* out_length, const in6_addr& nat64_prefix = kP2PWellKnownNat64Prefix);
// Resolves with the mode's family and gives the IPv4 address (in NAT64 mode
// the last four bytes of the IPv6 result). 0, or the failure above.
int p2p_resolve_ipv4(const char* name, in_addr* out, const P2PAddressing& addressing);

// Own local IPv4 address toward the address, as dotted text (16 bytes with
// the NUL): the route is asked with a UDP connect(), no datagram is sent.
// "0.0.0.0" without a route.
void p2p_local_address_text(const sockaddr_in& toward, char out[16]);

// Start-up probes: can the platform route a datagram to the probe address
// (an IPv4 literal), over IPv4 or over IPv6 behind the prefix? Only the
// route is asked (connect(), nothing is sent). 1 usable, 0 not, -1 when the
// address is not a literal.
int p2p_probe_ipv4(const char* probe_address);
int p2p_probe_nat64(const char* probe_address, const in6_addr& nat64_prefix);
