// p2p_receive_message over real UDP sockets on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "p2p/net.h"
#include "p2p/wire.h"

namespace {

// The two sockets sit on different loopback addresses, so the source a receive reports can be
// matched against the sender's real endpoint and not mistaken for the receiver.
class P2PReceive : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver_ = Bound("127.0.0.1");
    sender_ = Bound("127.0.0.2");
    ASSERT_GE(receiver_, 0);
    ASSERT_GE(sender_, 0);
    // Bound leaves the port at 0 and the system picks it at bind time, so getsockname reads the
    // real endpoints back into to_ and from_.
    socklen_t len = sizeof(to_);
    ASSERT_EQ(getsockname(receiver_, reinterpret_cast<sockaddr*>(&to_), &len), 0);
    len = sizeof(from_);
    ASSERT_EQ(getsockname(sender_, reinterpret_cast<sockaddr*>(&from_), &len), 0);
  }
  void TearDown() override {
    close(receiver_);
    close(sender_);
  }

  // Binds to port 0 on the given address; returns -1 if either the socket or the bind fails.
  static int Bound(const char* ip) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return -1;
    return s;
  }

  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(sendto(sender_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof(to_)),
              static_cast<ssize_t>(bytes.size()));
  }

  // room is the body capacity passed down. It defaults to 1280, less than the 1600 bytes of body_,
  // so a body between the two sizes can produce the truncation result.
  int Receive(int timeout_ms = 1000, size_t room = 1280) {
    return p2p_receive_message(receiver_, &source_, timeout_ms, &type_, &length_, body_, room);
  }

  int receiver_ = -1;
  int sender_ = -1;
  sockaddr_in to_{};
  sockaddr_in from_{};
  sockaddr_in source_{};
  uint8_t type_ = 0;
  uint16_t length_ = 0;
  uint8_t body_[1600] = {};
};

TEST_F(P2PReceive, ValidMessageWithItsSource) {
  const P2PDatagram d = p2p_build_status(kP2PConnectStatus, kP2PServerOnline);
  Send(std::vector<uint8_t>(d.bytes, d.bytes + d.size));
  ASSERT_EQ(Receive(), kP2PRecvOk);
  EXPECT_EQ(type_, kP2PConnectStatus);
  EXPECT_EQ(length_, 1);
  EXPECT_EQ(body_[0], kP2PServerOnline);
  EXPECT_EQ(source_.sin_family, AF_INET);
  EXPECT_EQ(source_.sin_addr.s_addr, from_.sin_addr.s_addr);
  EXPECT_EQ(source_.sin_port, from_.sin_port);
}

TEST_F(P2PReceive, NothingInTimeIsATimeout) { EXPECT_EQ(Receive(20), kP2PRecvTimeout); }

TEST_F(P2PReceive, MalformedDatagramsAreDroppedWithTheirCode) {
  Send({});
  EXPECT_EQ(Receive(), kP2PRecvBadMagic);  // an empty datagram is not a time-out
  // A datagram that is dropped still has its source filled in.
  EXPECT_EQ(source_.sin_port, from_.sin_port);
  // The header claims a 2-byte body but only 1 byte follows; type and length are still reported
  // from the header.
  Send({0xF1, 0x21, 0x00, 0x02, 0x00});
  EXPECT_EQ(Receive(), kP2PRecvBadLength);
  EXPECT_EQ(type_, kP2PConnectStatus);
  EXPECT_EQ(length_, 2);
  // This type needs a longer body than the single byte sent.
  Send({0xF1, 0x41, 0x00, 0x01, 0x00});
  EXPECT_EQ(Receive(), kP2PRecvTooShort);

  // Longer than the 1440-byte receive buffer, with a length field that
  // matches: refused rather than read as a cut-off body.
  std::vector<uint8_t> big(1500, 0);
  big[0] = 0xF1;
  big[1] = 0x55;
  // 1496 is 1500 minus the 4-byte header, so the length field agrees with the datagram and only
  // the overall size can cause the refusal.
  big[2] = (1496 >> 8) & 0xFF;
  big[3] = 1496 & 0xFF;
  Send(big);
  EXPECT_EQ(Receive(), kP2PRecvBadLength);

  std::vector<uint8_t> list(4 + 1300, 0);
  list[0] = 0xF1;
  list[1] = kP2PRelayList;
  list[2] = 1300 >> 8;
  list[3] = 1300 & 0xFF;
  Send(list);
  // 1300 bytes fit the receive buffer but not the 1280-byte room, so the result is truncation, not
  // a bad length.
  EXPECT_EQ(Receive(1000, 1280), kP2PRecvTruncated);
}

TEST_F(P2PReceive, ClosedSocketIsASocketError) {
  const int closed = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(closed, 0);
  // Receiving on a descriptor that has just been closed makes the receive call fail, and that is
  // reported as a socket error rather than a time-out.
  close(closed);
  EXPECT_EQ(p2p_receive_message(closed, &source_, 20, &type_, &length_, body_, sizeof(body_)),
            kP2PRecvSocketError);
}

TEST_F(P2PReceive, RecvFromReportsBytesAndSource) {
  Send({1, 2, 3});
  uint8_t buffer[8];
  sockaddr_in source{};
  EXPECT_EQ(p2p_recv_from(receiver_, buffer, sizeof(buffer), &source, 1000), 3);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[3], 0);  // zeroed before the receive
  EXPECT_EQ(source.sin_port, from_.sin_port);
  // With nothing queued, a 10 ms wait returns 0 bytes.
  EXPECT_EQ(p2p_recv_from(receiver_, buffer, sizeof(buffer), &source, 10), 0);
}

}  // namespace
