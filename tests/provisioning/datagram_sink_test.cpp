/*
 * Checks the UDP datagram sinks and the IPv4 helpers they use: address parsing and formatting, the
 * real sink's refusal of non-loopback destinations unless a setting allows them, the redirect
 * sink's move of every destination into 127/8, and the recording sink's log and injected failures.
 * Each socket test binds a LoopbackCapture on its own port (40100 to 40102) before sending. It
 * then waits up to two seconds for the expected datagrams, so a send that should be refused shows
 * up as a wrong count.
 */
#include "provisioning/datagram_sink.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testing/peers/provisioning_receiver/capture.h"

namespace {

using qvt::ParseIpv4;

// Parses a dotted quad for expected values; a parse failure fails the test but still returns 0, so
// later comparisons fail too rather than crash.
uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseIpv4(text, &a)) << text;
  return a;
}

TEST(DatagramSink, AddressHelpers) {
  // Addresses are packed first octet highest: 234 is 0xEA, 21 is 0x15, 65 is 0x41 and 66 is 0x42.
  EXPECT_EQ(Ip("234.21.65.66"), 0xEA154142u);
  EXPECT_EQ(qvt::FormatIpv4(0xEA154142u), "234.21.65.66");
  uint32_t a = 0;
  EXPECT_FALSE(ParseIpv4("234.21.65", &a));
  EXPECT_FALSE(ParseIpv4("234.21.65.256", &a));
  EXPECT_FALSE(ParseIpv4(nullptr, &a));
  EXPECT_TRUE(qvt::IsLoopbackV4(Ip("127.1.2.3")));
  EXPECT_FALSE(qvt::IsLoopbackV4(Ip("128.0.0.1")));
  EXPECT_EQ(qvt::LoopbackRedirectV4(Ip("255.255.255.255")), Ip("127.255.255.255"));
  EXPECT_EQ(qvt::LoopbackRedirectV4(Ip("239.254.7.8")), Ip("127.254.7.8"));
}

TEST(DatagramSink, RealSinkRefusesEveryNonLoopbackDestinationByDefault) {
  peers::LoopbackCapture capture;
  ASSERT_TRUE(capture.Bind(40100));
  qvt::UdpDatagramSink sink;
  auto socket = sink.Open();
  ASSERT_NE(socket, nullptr);
  const uint8_t payload[3] = {1, 2, 3};
  // Multicast, limited broadcast, directed broadcast, private and public unicast all get -EACCES;
  // the capture count of two below also shows none of them went out.
  for (const char* refused : {"234.18.18.18", "239.254.1.2", "239.246.0.0", "255.255.255.255",
                              "192.168.1.255", "10.0.0.1", "8.8.8.8"}) {
    EXPECT_EQ(socket->SendTo(Ip(refused), 40100, payload, sizeof(payload)), -EACCES) << refused;
  }
  EXPECT_EQ(socket->SendTo(Ip("127.0.0.1"), 40100, payload, sizeof(payload)), 0);
  EXPECT_EQ(socket->SendTo(Ip("127.9.8.7"), 40100, payload, 0), 0);
  const auto seen = capture.ReceiveUntil([](const auto& s) { return s.size() >= 2; },
                                         std::chrono::seconds(2));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].destination, Ip("127.0.0.1"));
  EXPECT_EQ(seen[0].length, 3u);
  EXPECT_EQ(seen[1].destination, Ip("127.9.8.7"));
  EXPECT_EQ(seen[1].length, 0u);
}

TEST(DatagramSink, SettingLetsNonLoopbackThrough) {
  peers::LoopbackCapture capture;
  ASSERT_TRUE(capture.Bind(40101));
  qvt::UdpDatagramSink sink(qvt::UdpSinkSettings{.allow_non_loopback = true});
  auto socket = sink.Open();
  ASSERT_NE(socket, nullptr);
  const uint8_t payload[1] = {0};
  // 0.0.0.0 is outside 127/8, yet the kernel delivers it to this host: the
  // gate is shown open without a packet that could leave the machine.
  EXPECT_EQ(socket->SendTo(0, 40101, payload, 1), 0);
  const auto seen = capture.ReceiveUntil([](const auto& s) { return !s.empty(); },
                                         std::chrono::seconds(2));
  EXPECT_EQ(seen.size(), 1u);
  // The setting is read on each send, so turning it off affects a socket opened while it was on.
  sink.SetAllowNonLoopback(false);
  EXPECT_EQ(socket->SendTo(0, 40101, payload, 1), -EACCES);
}

TEST(DatagramSink, RedirectMovesDestinationsOntoLoopback) {
  peers::LoopbackCapture capture;
  ASSERT_TRUE(capture.Bind(40102));
  qvt::LoopbackRedirectSink sink;
  auto socket = sink.Open();
  ASSERT_NE(socket, nullptr);
  const uint8_t payload[19] = {};
  // Each destination keeps its low three octets and its payload length, including the empty one.
  ASSERT_EQ(socket->SendTo(Ip("234.21.65.66"), 40102, payload, 19), 0);
  ASSERT_EQ(socket->SendTo(Ip("255.255.255.255"), 40102, payload, 7), 0);
  ASSERT_EQ(socket->SendTo(Ip("239.246.0.0"), 40102, payload, 0), 0);
  const auto seen = capture.ReceiveUntil([](const auto& s) { return s.size() >= 3; },
                                         std::chrono::seconds(2));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(qvt::FormatIpv4(seen[0].destination), "127.21.65.66");
  EXPECT_EQ(seen[0].length, 19u);
  EXPECT_EQ(qvt::FormatIpv4(seen[1].destination), "127.255.255.255");
  EXPECT_EQ(seen[1].length, 7u);
  EXPECT_EQ(qvt::FormatIpv4(seen[2].destination), "127.246.0.0");
  EXPECT_EQ(seen[2].length, 0u);
}

TEST(DatagramSink, RecordingSinkRecordsAndInjectsFailures) {
  qvt::ManualClock clock;
  qvt::RecordingDatagramSink sink(clock);
  auto socket = sink.Open();
  ASSERT_NE(socket, nullptr);
  const uint8_t payload[2] = {9, 8};
  EXPECT_EQ(socket->SendTo(0x01020304, 5, payload, 2), 0);
  clock.Advance(std::chrono::milliseconds(3));
  // One more send succeeds, then sends return the injected error and are not recorded, which is
  // why only two datagrams are logged.
  sink.SetFailSendsAfter(1, -ENETUNREACH);
  EXPECT_EQ(socket->SendTo(0x01020305, 6, payload, 1), 0);
  EXPECT_EQ(socket->SendTo(0x01020306, 7, payload, 1), -ENETUNREACH);
  const auto all = sink.Datagrams();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].address, 0x01020304u);
  EXPECT_EQ(all[0].port, 5);
  EXPECT_EQ(all[0].payload, (std::vector<uint8_t>{9, 8}));
  // Record times come from the ManualClock given to the sink, so the 3 ms advance appears exactly
  // between the two records.
  EXPECT_EQ(all[1].time - all[0].time, std::chrono::milliseconds(3));
  sink.SetFailOpen(true);
  EXPECT_EQ(sink.Open(), nullptr);
  // The refused Open is not counted; OpenCount reflects only the earlier successful one.
  EXPECT_EQ(sink.OpenCount(), 1);
}

}  // namespace
