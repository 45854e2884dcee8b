// The socket layer: binding, NAT64 addressing, sending, clock-driven waits,
// name resolution, the local-address lookup and the route probes.
#include "p2p/net.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "p2p/wire.h"
#include "p2p_test_support.h"

namespace {

using namespace p2ptest;

// The first twelve bytes of an IPv4-mapped IPv6 address: ten zero bytes, then 0xff 0xff. Appending
// an IPv4 address gives ::ffff:a.b.c.d, which the kernel delivers over IPv4.
in6_addr MappedPrefix() {
  in6_addr p{};
  p.s6_addr[10] = 0xff;
  p.s6_addr[11] = 0xff;
  return p;
}

TEST(P2PNet, BindPortFixedFreeAndInUse) {
  // Holding a port on the wildcard address makes the first bind below fail.
  TestSocket taken("0.0.0.0");
  const P2PAddressing ipv4;
  const int s = p2p_udp_socket(ipv4);
  ASSERT_GE(s, 0);
  sockaddr_in bound{};
  EXPECT_EQ(p2p_bind_port(s, taken.port(), &bound), -1);
  // 70000 does not fit in a 16-bit port, so the bind is refused.
  EXPECT_EQ(p2p_bind_port(s, 70000, &bound), -1);
  // After both failed binds the same socket still binds; port 0 picks a free port between 10000
  // and 29999, and the reported address is the wildcard.
  const int port = p2p_bind_port(s, 0, &bound);
  EXPECT_GE(port, 10000);
  EXPECT_LE(port, 29999);
  EXPECT_EQ(bound.sin_family, AF_INET);
  EXPECT_EQ(ntohs(bound.sin_port), port);
  EXPECT_EQ(bound.sin_addr.s_addr, 0u);
  close(s);

  const int fixed = p2p_udp_socket(ipv4);
  EXPECT_EQ(p2p_bind_port(fixed, 41234, &bound), 41234);
  EXPECT_EQ(ntohs(bound.sin_port), 41234);
  close(fixed);
}

TEST(P2PNet, Nat64AddressesCarryTheIpv4InTheLastFourBytes) {
  const sockaddr_in v4 = Endpoint("192.168.1.10", 32100);
  const sockaddr_in6 nat64 = p2p_nat64_address(v4, kP2PWellKnownNat64Prefix);
  const uint8_t expected[16] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0, 192, 168, 1, 10};
  EXPECT_EQ(nat64.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(nat64.sin6_port), 32100);
  EXPECT_EQ(memcmp(nat64.sin6_addr.s6_addr, expected, 16), 0);
  const sockaddr_in6 mapped = p2p_mapped_address(v4);
  EXPECT_TRUE(IN6_IS_ADDR_V4MAPPED(&mapped.sin6_addr));
  EXPECT_EQ(memcmp(mapped.sin6_addr.s6_addr + 12, expected + 12, 4), 0);
}

TEST(P2PNet, Nat64SocketsReachIpv4PeersAndReportIpv4Sources) {
  if (!Ipv6Available()) GTEST_SKIP() << "no IPv6 sockets";
  TestSocket peer("127.0.0.5");
  // The IPv4-mapped prefix stands in for a NAT64 gateway: the whole IPv6
  // path runs and the datagrams stay on loopback.
  P2PAddressing nat64;
  nat64.nat64 = true;
  nat64.nat64_prefix = MappedPrefix();
  const int s = p2p_udp_socket(nat64);
  ASSERT_GE(s, 0);
  ASSERT_GT(p2p_bind_port(s, 0, nullptr), 0);
  const P2PDatagram hello = p2p_build_empty(kP2PServerHello);
  // The empty hello is 4 bytes, and the send returns the byte count.
  ASSERT_EQ(p2p_send_to(hello.bytes, hello.size, s, peer.address(), nat64), 4);
  uint8_t buffer[16];
  sockaddr_in from{};
  ASSERT_EQ(p2p_recv_from(peer.fd(), buffer, sizeof(buffer), &from, 1000), 4);
  // The peer answers to the source address it saw, which takes the reply back through the IPv6
  // socket.
  ASSERT_EQ(sendto(peer.fd(), buffer, 4, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 4);
  sockaddr_in source{};
  ASSERT_EQ(p2p_recv_from(s, buffer, sizeof(buffer), &source, 1000), 4);
  // Although the socket is IPv6, the source is reported as IPv4, with the embedded address and the
  // peer's own port.
  EXPECT_EQ(source.sin_family, AF_INET);
  EXPECT_EQ(Ip(source.sin_addr), "127.0.0.5");
  EXPECT_EQ(source.sin_port, peer.address().sin_port);

  // Broadcasts use the IPv4-mapped form whatever the prefix.
  P2PAddressing well_known;
  well_known.nat64 = true;
  TestSocket other("127.0.0.6");
  ASSERT_EQ(p2p_send_broadcast_to(hello.bytes, hello.size, s, other.address(), well_known), 4);
  EXPECT_EQ(p2p_recv_from(other.fd(), buffer, sizeof(buffer), &from, 1000), 4);
  close(s);
}

TEST(P2PNet, WaitsRunOnTheGivenClock) {
  TestSocket quiet;
  qvt::ManualClock clock;
  std::atomic<int> result{-2};
  // The waiter blocks on the manual clock with a 5000 ms limit; -2 marks that it has not returned
  // yet.
  std::thread waiter([&] { result = p2p_wait_readable(quiet.fd(), 5000, &clock); });
  // Advancing before the waiter has blocked could let it start its wait after the clock had
  // already moved.
  ASSERT_TRUE(clock.AwaitBlocked(1));
  clock.Advance(std::chrono::milliseconds(4999));
  // A real sleep gives a waiter that woke too early at 4999 ms time to store its result.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), -2);
  clock.Advance(std::chrono::milliseconds(1));
  waiter.join();
  // 0 means the wait timed out; 1 below means data is readable.
  EXPECT_EQ(result.load(), 0);

  TestSocket sender;
  ASSERT_EQ(sendto(sender.fd(), "x", 1, 0, reinterpret_cast<const sockaddr*>(&quiet.address()),
                   sizeof(sockaddr_in)),
            1);
  // The datagram is already queued, so the wait returns 1 without the clock moving.
  EXPECT_EQ(p2p_wait_readable(quiet.fd(), 5000, &clock), 1);
}

TEST(P2PNet, ResolvesLiteralsNamesAndNat64) {
  sockaddr_storage out{};
  socklen_t length = 0;
  ASSERT_EQ(p2p_resolve_address(AF_INET, "127.0.0.3", 32100, &out, &length), 0);
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&out);
  EXPECT_EQ(length, sizeof(sockaddr_in));
  EXPECT_EQ(Ip(v4->sin_addr), "127.0.0.3");
  EXPECT_EQ(ntohs(v4->sin_port), 32100);

  // Asking for AF_INET6 turns the IPv4 literal into the well-known NAT64 form: 64:ff9b:: followed
  // by 7f 00 00 03.
  ASSERT_EQ(p2p_resolve_address(AF_INET6, "127.0.0.3", 32100, &out, &length), 0);
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&out);
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
  EXPECT_STREQ(text, "64:ff9b::7f00:3");
  EXPECT_EQ(ntohs(v6->sin6_port), 32100);

  in_addr address{};
  EXPECT_EQ(p2p_resolve_ipv4("localhost", &address, P2PAddressing{}), 0);  // from the hosts file
  EXPECT_EQ(Ip(address), "127.0.0.1");
  P2PAddressing nat64;
  nat64.nat64 = true;
  // With NAT64 on, an IPv4 literal still resolves to itself.
  EXPECT_EQ(p2p_resolve_ipv4("127.0.0.3", &address, nat64), 0);
  EXPECT_EQ(Ip(address), "127.0.0.3");

  // Names that fail without asking a name server.
  EXPECT_EQ(p2p_resolve_ipv4("", &address, P2PAddressing{}), -1);
  EXPECT_EQ(p2p_resolve_ipv4("no-such-server!", &address, P2PAddressing{}), -1);
}

TEST(P2PNet, LocalAddressAndProbesAskTheRouteOnly) {
  TestSocket listener("127.0.0.5", 32100);
  char text[16];
  p2p_local_address_text(Endpoint("127.0.0.5", 32100), text);
  EXPECT_STREQ(text, "127.0.0.1");
  uint8_t buffer[8];
  sockaddr_in from{};
  EXPECT_EQ(p2p_recv_from(listener.fd(), buffer, sizeof(buffer), &from, 20), 0) << "nothing was sent";

  // A probe returns 1 when the address has a route and -1 for text that does not parse.
  EXPECT_EQ(p2p_probe_ipv4("127.0.0.1"), 1);
  EXPECT_EQ(p2p_probe_ipv4("not an address"), -1);
  EXPECT_EQ(p2p_probe_nat64("not an address", kP2PWellKnownNat64Prefix), -1);
  if (Ipv6Available()) {
    // With the mapped prefix, the NAT64 probe resolves to IPv4 loopback, which has a route.
    EXPECT_EQ(p2p_probe_nat64("127.0.0.1", MappedPrefix()), 1);
  }
}

}  // namespace
