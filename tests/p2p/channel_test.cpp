// The channel protocol as a pure state machine: what a written byte becomes
// on the wire, what a received datagram does, and whole transfers between
// two protocols over a simulated lossy link, deterministic by seed.
// Datagrams fed in are spelled out byte by byte here, apart from the
// library's builders.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "p2p/session_protocol.h"
#include "p2p/types.h"
#include "simulated_link.h"

namespace {

using namespace std::chrono_literals;
using p2ptest::LinkImpairment;
using p2ptest::SimulatedLink;
using Bytes = std::vector<uint8_t>;
using TimePoint = qvt::Clock::TimePoint;

const TimePoint kStart{std::chrono::seconds(100)};

Bytes Datagram(uint8_t type, const Bytes& body) {
  Bytes d = {0xF1, type, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

Bytes DataBody(uint8_t channel, uint16_t index, const Bytes& payload, uint8_t marker = 0xD1) {
  Bytes b = {marker, channel, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes Data(uint8_t channel, uint16_t index, const Bytes& payload) { return Datagram(0xD0, DataBody(channel, index, payload)); }

Bytes Ack(uint8_t channel, const std::vector<uint16_t>& indices, int announced = -1) {
  const uint16_t count = static_cast<uint16_t>(announced < 0 ? indices.size() : announced);
  Bytes b = {0xD1, channel, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  for (uint16_t i : indices) b.insert(b.end(), {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
  return Datagram(0xD1, b);
}

Bytes Payload(size_t n, uint8_t seed) {
  Bytes p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
  return p;
}

// What a protocol sent, read back from the raw bytes.
struct Sent {
  uint8_t type = 0;
  uint8_t channel = 0;
  uint16_t value = 0;  // index, or the count of an acknowledgement
  std::vector<uint16_t> indices;
  size_t payload = 0;
  TimePoint at;
};

class Capture {
 public:
  P2POutput Output(const TimePoint* now) {
    return [this, now](const uint8_t* d, size_t n) {
      Sent s;
      s.type = d[1];
      s.at = *now;
      if (n >= 8 && (s.type == 0xD0 || s.type == 0xD1)) {
        s.channel = d[5];
        s.value = static_cast<uint16_t>(d[6] << 8 | d[7]);
        if (s.type == 0xD0) s.payload = n - 8;
        for (size_t i = 8; s.type == 0xD1 && i + 1 < n; i += 2) s.indices.push_back(static_cast<uint16_t>(d[i] << 8 | d[i + 1]));
      }
      sent_.push_back(s);
    };
  }
  // Takes what was sent so far.
  std::vector<Sent> Take() { return std::exchange(sent_, {}); }
  static std::vector<uint16_t> DataIndices(const std::vector<Sent>& sent, int channel) {
    std::vector<uint16_t> out;
    for (const Sent& s : sent) {
      if (s.type == 0xD0 && s.channel == channel) out.push_back(s.value);
    }
    return out;
  }

 private:
  std::vector<Sent> sent_;
};

// One protocol on its own, its output captured, time moved by hand.
class P2PChannelProtocol : public ::testing::Test {
 protected:
  void SetUp() override { p_.Start(now_, capture_.Output(&now_)); }
  int Input(const Bytes& d) { return p_.Input(d.data(), d.size(), now_); }
  // One send tick.
  std::vector<Sent> Tick() {
    now_ = p_.NextUpdate();
    p_.Update(now_);
    return capture_.Take();
  }
  void Write(int channel, size_t n) {
    const Bytes data = Payload(n, 1);
    ASSERT_EQ(p_.Write(channel, data.data(), n), static_cast<int>(n));
  }
  static std::vector<uint16_t> Range(uint16_t from, uint16_t to) {
    std::vector<uint16_t> v;
    for (uint32_t i = from; i <= to; ++i) v.push_back(static_cast<uint16_t>(i));
    return v;
  }
  static std::vector<uint16_t> Indices(const P2PPacketQueue& q) {
    std::vector<uint16_t> v;
    for (const P2PPacket* p = q.head; p; p = p->next) v.push_back(static_cast<uint16_t>(p->index));
    return v;
  }

  TimePoint now_ = kStart;
  Capture capture_;
  P2PSessionProtocol p_;
};

TEST_F(P2PChannelProtocol, WritesGatherIntoPacketsThatLeaveInBurstsOfTheWindow) {
  Write(1, 3000);
  const P2PChannel& c = p_.channel(1);
  EXPECT_EQ(c.writeQueue.count, 2u);
  EXPECT_EQ(c.writeFill, 952);
  EXPECT_EQ(c.PendingWrite(), 2048u);
  std::vector<Sent> sent = Tick();
  ASSERT_EQ(Capture::DataIndices(sent, 1), Range(0, 2));
  EXPECT_EQ(sent[0].type, 0xE0);  // the first tick's keep-alive
  EXPECT_EQ(sent.back().payload, 952u);
  EXPECT_EQ(c.PendingWrite(), 3000u);
  EXPECT_EQ(c.unackedQueue.count, 3u);

  // A write that fits the gathering buffer exactly stays there; one more
  // byte turns it into a packet.
  Write(2, 1024);
  EXPECT_EQ(p_.channel(2).writeQueue.count, 0u);
  Write(2, 1);
  EXPECT_EQ(p_.channel(2).writeQueue.count, 1u);
  EXPECT_EQ(p_.channel(2).writeFill, 1);

  // With window 0 a burst stops once 11 packets are unacknowledged; the rest
  // waits, admitted, in sendQueue.
  Write(3, 20 * 1024);
  sent = Tick();
  EXPECT_EQ(Capture::DataIndices(sent, 3), Range(0, 10));
  EXPECT_EQ(p_.channel(3).sendQueue.count, 9u);
  EXPECT_TRUE(Capture::DataIndices(Tick(), 3).empty() == false) << "every tick sends at least one packet";
}

TEST_F(P2PChannelProtocol, AdmissionStopsAt256PacketsInFlight) {
  Write(0, 300 * 1024);
  Tick();
  const P2PChannel& c = p_.channel(0);
  EXPECT_EQ(c.sendQueue.count + c.unackedQueue.count, 256u);
  EXPECT_EQ(c.writeQueue.count, 300u - 256u);
}

TEST_F(P2PChannelProtocol, AcknowledgementsFreePacketsResendGapsAndMoveTheWindow) {
  Write(4, 20 * 1024);
  Tick();  // 0..10 out
  P2PChannel& c = p_.channel(4);
  // 5 acknowledged while 0..4 are not: they were lost and go out again.
  ASSERT_EQ(Input(Ack(4, {5})), 0);
  EXPECT_EQ(Indices(c.unackedQueue), Range(6, 10));
  EXPECT_EQ(Indices(c.sendQueue), (std::vector<uint16_t>{0, 1, 2, 3, 4, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  // A burst is one run of consecutive indices.
  EXPECT_EQ(Capture::DataIndices(Tick(), 4), Range(0, 4));
  // Indices acknowledged out of order in one message resend nothing.
  ASSERT_EQ(Input(Ack(4, {1, 0, 3, 2, 4})), 0);
  EXPECT_EQ(Indices(c.unackedQueue), Range(6, 10));
  EXPECT_EQ(c.window, 0);

  // Eight indices in one acknowledgement (more than 0.7 x (0 + 10)) grow the window to 1.
  ASSERT_EQ(Input(Ack(4, {6, 7, 8, 9, 10, 11, 12, 13})), 0);
  EXPECT_EQ(c.window, 1);
  ASSERT_EQ(Input(Ack(4, {14, 15, 16, 17, 18, 19, 19})), 0);  // 7 is not more than 0.7 x 11
  EXPECT_EQ(c.window, 1);
  EXPECT_EQ(c.PendingWrite(), 0u);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Input(Ack(4, Range(100, 180))), 0);
  EXPECT_EQ(c.window, 100);  // the ceiling

  // A burst that meets a gap shrinks the window by a fifth when the packet
  // after the gap lies more than window + 10 past the oldest unacknowledged
  // one, and only ends otherwise.
  struct Shrink {
    uint32_t after_gap;
    uint16_t window_after;
  };
  for (const Shrink& c : {Shrink{31, 16}, Shrink{30, 20}}) {
    P2PChannel& d = p_.channel(5);
    d.Reset();
    d.window = 20;
    for (uint32_t index : {0u, 7u}) ASSERT_EQ(p2p_queue_insert(&d.unackedQueue, p2p_packet_new(index, 4)), 1);
    for (uint32_t index : {5u, c.after_gap}) ASSERT_EQ(p2p_queue_insert(&d.sendQueue, p2p_packet_new(index, 4)), 1);
    EXPECT_EQ(Capture::DataIndices(Tick(), 5), (std::vector<uint16_t>{5}));
    EXPECT_EQ(d.window, c.window_after);
  }
}

TEST_F(P2PChannelProtocol, ReceivedPacketsAreDeliveredInOrderOnceAndAcknowledgedEachTime) {
  for (uint16_t index : {0, 2, 3}) ASSERT_EQ(Input(Data(6, index, Payload(100, static_cast<uint8_t>(index)))), 0);
  P2PChannel& c = p_.channel(6);
  uint8_t buffer[1000];
  EXPECT_EQ(c.Read(buffer, sizeof(buffer)), 100u);  // packet 0; 1 is missing
  EXPECT_EQ(c.PendingRead(), 200u);                 // 2 and 3 wait behind the gap
  EXPECT_TRUE(c.Exhausted());
  ASSERT_EQ(Input(Data(6, 2, Payload(100, 2))), 0);  // twice
  ASSERT_EQ(Input(Data(6, 0, Payload(100, 0))), 0);  // already read
  EXPECT_EQ(c.receiveQueue.count, 2u);
  ASSERT_EQ(Input(Data(6, 1, Payload(100, 1))), 0);
  // A partial read leaves the rest of the packet for the next.
  EXPECT_EQ(c.Read(buffer, 30), 30u);
  const Bytes one = Payload(100, 1);
  EXPECT_EQ(Bytes(buffer, buffer + 30), Bytes(one.begin(), one.begin() + 30));
  EXPECT_EQ(c.Buffered(), 70u);
  EXPECT_EQ(c.Read(buffer, sizeof(buffer)), 270u);
  EXPECT_EQ(Bytes(buffer + 70, buffer + 170), Payload(100, 2));
  EXPECT_EQ(c.nextReadIndex, 4);
  std::vector<Sent> sent = Tick();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().type, 0xD1);
  EXPECT_EQ(sent.back().indices, (std::vector<uint16_t>{0, 2, 3, 2, 0, 1}));
}

TEST_F(P2PChannelProtocol, TheReceiverBoundsWhatWaitsAheadOfTheReader) {
  P2PChannel& c = p_.channel(0);
  // 1..129 wait behind the missing 0: more than 131072 bytes.
  for (uint16_t i = 1; i <= 129; ++i) ASSERT_EQ(Input(Data(0, i, Payload(1024, 0))), 0);
  EXPECT_GT(c.receiveQueue.bytes, kP2PReceiveLimit);
  Tick();
  ASSERT_EQ(Input(Data(0, 130, Payload(1024, 0))), 0);
  EXPECT_EQ(c.receiveQueue.count, 129u) << "refused";
  ASSERT_EQ(Input(Data(0, 0, Payload(1024, 0))), 0);  // the packet the reader needs is taken
  EXPECT_EQ(c.receiveQueue.count, 130u);
  std::vector<Sent> sent = Tick();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].indices, (std::vector<uint16_t>{0})) << "the refused packet is not acknowledged";
  // Far beyond what any sender has in flight, from the queue or from the
  // reader: refused, not acknowledged.
  P2PChannel& far = p_.channel(7);
  ASSERT_EQ(Input(Data(7, 21846, Payload(10, 0))), 0);
  ASSERT_EQ(Input(Data(7, 3, Payload(10, 0))), 0);
  ASSERT_EQ(Input(Data(7, 3 + 21846, Payload(10, 0))), 0);
  ASSERT_EQ(Input(Data(7, 21845, Payload(10, 0))), 0);
  EXPECT_EQ(far.receiveQueue.count, 2u);
  EXPECT_EQ(Tick()[0].indices, (std::vector<uint16_t>{3, 21845}));
}

TEST_F(P2PChannelProtocol, MalformedAndOutOfRangeMessagesAreRefused) {
  std::vector<uint16_t> many(82);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i);
  const std::vector<uint16_t> most(many.begin(), many.begin() + 81);
  struct Case {
    const char* what;
    Bytes datagram;
    int result;
    P2PSessionEnd end;
  };
  Bytes long_length = Data(0, 0, {1, 2, 3});
  long_length[3] += 1;
  const Case cases[] = {
      {"not P2P", {0xF2, 0xD0, 0, 0}, kP2PRecvBadMagic, P2PSessionEnd::kNone},
      {"length field one more", long_length, kP2PRecvBadLength, P2PSessionEnd::kNone},
      {"empty payload", Datagram(0xD0, DataBody(0, 0, {})), kP2PRecvTooShort, P2PSessionEnd::kNone},
      {"payload over 1024", Data(0, 0, Bytes(1025, 0)), kP2PRecvTooLong, P2PSessionEnd::kNone},
      {"bad marker", Datagram(0xD0, DataBody(0, 0, {1}, 0xD2)), kP2PInputBadMarker, P2PSessionEnd::kNone},
      {"ack cut short", Ack(0, {1, 2, 3}, 5), kP2PInputTruncatedAck, P2PSessionEnd::kNone},
      {"ack of 81", Ack(0, most), kP2PInputOk, P2PSessionEnd::kNone},
      {"unknown type", Datagram(0x55, {}), kP2PInputOk, P2PSessionEnd::kNone},
      {"data on channel 8", Data(8, 0, {1}), kP2PInputBadChannel, P2PSessionEnd::kClosedByPeer},
      {"ack on channel 9", Ack(9, {0}), kP2PInputBadChannel, P2PSessionEnd::kClosedByPeer},
      {"datagram on channel 255", Datagram(0xD8, DataBody(255, 0, {1})), kP2PInputBadChannel,
       P2PSessionEnd::kClosedByPeer},
      {"ack of 82", Ack(0, many), kP2PInputBadAckCount, P2PSessionEnd::kClosedByPeer},
      {"ack announcing 65535", Ack(0, {1}, 65535), kP2PInputBadAckCount, P2PSessionEnd::kClosedByPeer},
      {"close", Datagram(0xF0, {}), kP2PInputOk, P2PSessionEnd::kClosedByPeer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P2PSessionProtocol p;
    p.Start(now_, [](const uint8_t*, size_t) {});
    EXPECT_EQ(p.Input(c.datagram.data(), c.datagram.size(), now_), c.result);
    EXPECT_EQ(p.end(), c.end);
    if (c.end != P2PSessionEnd::kNone) {
      EXPECT_EQ(p.Input(c.datagram.data(), c.datagram.size(), now_), kP2PInputEnded);
      EXPECT_EQ(p.NextUpdate(), TimePoint::max());
    }
  }
}

TEST_F(P2PChannelProtocol, KeepAlivesProbesAndTheTimeOutRunOnTheClock) {
  std::vector<int64_t> keep_alives;  // ms after the start
  while (now_ < kStart + 6500ms && p_.end() == P2PSessionEnd::kNone) {
    for (const Sent& s : Tick()) {
      if (s.type == 0xE0) keep_alives.push_back((s.at - kStart) / 1ms);
    }
  }
  // Every 100th tick, and the idle probes: 40 ms after the last sign of the
  // peer, then every second; the seventh unanswered probe ends the session.
  EXPECT_EQ(keep_alives, (std::vector<int64_t>{10, 40, 1010, 1040, 2010, 2040, 3010, 3040, 4010, 4040, 5010, 5040,
                                               6010, 6040}));
  EXPECT_EQ(p_.end(), P2PSessionEnd::kTimedOut);
}

TEST_F(P2PChannelProtocol, AnAnsweredProbeOrAKeepAliveKeepsTheSessionAndResendsTheOldest) {
  Write(0, 11 * 1024);
  Write(3, 11 * 1024);
  Tick();
  for (int i = 0; i < 2000 && p_.end() == P2PSessionEnd::kNone; ++i) {
    Tick();
    if (i % 150 == 0) Input(Datagram(0xE1, {}));
  }
  EXPECT_EQ(p_.end(), P2PSessionEnd::kNone) << "20 s with answers";
  capture_.Take();
  ASSERT_EQ(Input(Datagram(0xE0, {})), 0);
  EXPECT_EQ(p_.unanswered(), 0);
  // Answered at once; two packets of each channel with unacknowledged ones
  // go out again.
  const std::vector<Sent> answer = capture_.Take();
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].type, 0xE1);
  EXPECT_EQ(Indices(p_.channel(0).sendQueue), Range(0, 1));
  EXPECT_EQ(Indices(p_.channel(3).sendQueue), Range(0, 1));
  const std::vector<Sent> sent = Tick();
  EXPECT_EQ(Capture::DataIndices(sent, 0), Range(0, 1));
  EXPECT_EQ(Capture::DataIndices(sent, 3), Range(0, 1));
}

TEST_F(P2PChannelProtocol, AWriteBacklogPastTheInsertWindowIsRefusedWhole) {
  const Bytes block(kP2PMaxWrite, 7);
  int accepted = 0;
  int r = 0;
  while ((r = p_.Write(2, block.data(), block.size())) == static_cast<int>(block.size())) ++accepted;
  EXPECT_EQ(r, kP2PWriteBacklogFull);
  EXPECT_EQ(accepted, 10);  // 20480 packets; the 11th write would pass 21844
  EXPECT_EQ(p_.end(), P2PSessionEnd::kNone);
  EXPECT_EQ(p_.channel(2).writeQueue.count, 20480u);
  Tick();  // the backlog still leaves
  EXPECT_EQ(p_.channel(2).unackedQueue.count, 11u);
}

// --- Transfers over the simulated link -------------------------------------------------

uint8_t PatternByte(int side, int channel, uint64_t offset) {
  const uint64_t x = (offset + 1) * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(side * 8 + channel) << 56);
  return static_cast<uint8_t>(x >> 29);
}

// Writes a pattern on each (side, channel) stream in chunks of random size,
// keeping at most 256 KiB unacknowledged as the clients do with
// P2P_Check_Buffer, and checks every byte read on the other side. Lazy
// readers read only every 50 ms, so the receiver's limit comes into play.
class Transfer {
 public:
  Transfer(SimulatedLink& link, uint64_t bytes, std::vector<int> channels, uint64_t seed, bool both_ways = true)
      : link_(link), rng_(seed) {
    for (int side = 0; side < (both_ways ? 2 : 1); ++side) {
      for (int ch : channels) streams_.push_back({side, ch, bytes, 0, 0, ch % 3 == 2});
    }
  }

  void Pump() {
    uint8_t buffer[40000];
    for (Stream& s : streams_) {
      P2PSessionProtocol& writer = link_.end(s.side);
      while (s.written < s.total && writer.channel(s.channel).PendingWrite() < 256 * 1024) {
        const size_t n = std::min<uint64_t>(s.total - s.written, 1 + rng_() % 32768);
        for (size_t i = 0; i < n; ++i) buffer[i] = PatternByte(s.side, s.channel, s.written + i);
        ASSERT_EQ(writer.Write(s.channel, buffer, n), static_cast<int>(n));
        s.written += n;
      }
      if (s.lazy && link_.now() - s.last_read < 50ms) continue;
      s.last_read = link_.now();
      P2PChannel& reader = link_.end(1 - s.side).channel(s.channel);
      for (size_t got; (got = reader.Read(buffer, 1 + rng_() % sizeof(buffer))) > 0;) {
        for (size_t i = 0; i < got; ++i) {
          if (buffer[i] != PatternByte(s.side, s.channel, s.read + i)) {
            FAIL() << "side " << s.side << " channel " << s.channel << ": byte " << s.read + i << " differs";
          }
        }
        s.read += got;
      }
    }
  }

  bool Done() const {
    for (const Stream& s : streams_) {
      if (s.read < s.total) return false;
    }
    return true;
  }

  // Runs until everything is read or the virtual limit passes.
  bool Run(std::chrono::milliseconds limit) {
    return link_.RunUntil(
        [&] {
          Pump();
          return Done() || ::testing::Test::HasFatalFailure();
        },
        limit) &&
           !::testing::Test::HasFatalFailure();
  }

  std::string Progress() const {
    std::string text;
    for (const Stream& s : streams_) {
      text += " [" + std::to_string(s.side) + "/" + std::to_string(s.channel) + " " + std::to_string(s.read) + "]";
    }
    return text;
  }

 private:
  struct Stream {
    int side;
    int channel;
    uint64_t total;
    uint64_t written;
    uint64_t read;
    bool lazy;
    TimePoint last_read{};
  };
  SimulatedLink& link_;
  std::mt19937_64 rng_;
  std::vector<Stream> streams_;
};

TEST(P2PChannelTransfer, EightMiBEachWayOnAllChannelsSurviveLossReorderingAndDuplicates) {
  LinkImpairment bad;
  bad.loss = 0.05;
  bad.reorder = 0.05;
  bad.duplicate = 0.02;
  SimulatedLink link(20240611, bad);
  Transfer transfer(link, 8u << 20, {0, 1, 2, 3, 4, 5, 6, 7}, 7);
  const TimePoint start = link.now();
  ASSERT_TRUE(transfer.Run(600s)) << transfer.Progress();
  // Nothing is left over, and no side gave up on the other.
  link.RunUntil([&] { return !link.end(0).HasUnsentData() && !link.end(1).HasUnsentData(); }, 5s);
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(link.end(side).end(), P2PSessionEnd::kNone);
    EXPECT_FALSE(link.end(side).HasUnsentData());
    for (int ch = 0; ch < kP2PChannelCount; ++ch) {
      EXPECT_EQ(link.end(side).channel(ch).PendingRead(), 0u);
      EXPECT_EQ(link.end(side).channel(ch).receiveQueue.count, 0u);
    }
  }
  RecordProperty("virtual_ms", std::to_string((link.now() - start) / 1ms));
}

TEST(P2PChannelTransfer, TheIndexWrapsAt65536) {
  LinkImpairment bad;
  bad.loss = 0.02;
  bad.reorder = 0.02;
  SimulatedLink link(99, bad);
  // 65536 + 2048 packets on one channel, one way.
  Transfer transfer(link, (65536u + 2048u) * 1024u, {3}, 3, false);
  ASSERT_TRUE(transfer.Run(1200s)) << transfer.Progress();
  // At least 67584 packets went, so the indices passed 65535 once.
  const uint16_t next = link.end(0).channel(3).nextWriteIndex;
  EXPECT_GE(next, 2048);
  EXPECT_LT(next, 32768);
  EXPECT_EQ(link.end(1).channel(3).nextReadIndex, next);
}

TEST(P2PChannelTransfer, SilenceEndsTheSessionAboutSixSecondsAfterThePeersLastMessage) {
  SimulatedLink link(5);
  Transfer transfer(link, 64 * 1024, {0}, 1);
  ASSERT_TRUE(transfer.Run(10s));
  link.set_mute(1, true);
  const TimePoint silent = link.now();
  ASSERT_TRUE(link.RunUntil([&] { return link.end(0).end() != P2PSessionEnd::kNone; }, 20s));
  EXPECT_EQ(link.end(0).end(), P2PSessionEnd::kTimedOut);
  EXPECT_GE(link.now() - silent, 6s);
  EXPECT_LE(link.now() - silent, 6100ms);
  // The side that still hears its peer stays, as the keep-alives of the
  // other side came in until it ended.
  EXPECT_EQ(link.end(1).end(), P2PSessionEnd::kNone);
}

TEST(P2PChannelTransfer, WhatArrivedBeforeTheCloseCanStillBeRead) {
  SimulatedLink link(11, LinkImpairment{0.05, 0.02, 0.05});
  const Bytes data = Payload(100000, 9);
  ASSERT_EQ(link.end(0).Write(5, data.data(), data.size()), 100000);
  // A closing side waits until everything was acknowledged, then says so.
  ASSERT_TRUE(link.RunUntil([&] { return !link.end(0).HasUnsentData(); }, 30s));
  link.set_impairment({});
  link.Inject(0, Datagram(0xF0, {}));
  ASSERT_TRUE(link.RunUntil([&] { return link.end(1).end() != P2PSessionEnd::kNone; }, 1s));
  EXPECT_EQ(link.end(1).end(), P2PSessionEnd::kClosedByPeer);
  Bytes got(data.size() + 10);
  EXPECT_EQ(link.end(1).channel(5).Read(got.data(), got.size()), data.size());
  got.resize(data.size());
  EXPECT_EQ(got, data);
}

}  // namespace
