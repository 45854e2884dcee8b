// The channels of a real session against the scripted device peer, which
// reads and writes channel messages with its own encoder and decoder: what
// the engine puts on the wire, what it makes of what the device sends, the
// peer's close, traffic no peer sends, and the keep-alive time-out (on the
// manual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "testing/fakes/eventually.h"
#include "p2p/engine.h"

namespace {

using namespace p2ptest;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kData = 0xD0;
constexpr uint8_t kAck = 0xD1;
constexpr uint8_t kKeepAliveAnswer = 0xE1;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed ^ (i * 13 + (i >> 8)));
  return b;
}

// Waits in real time, up to 2 s, until pred holds.
template <typename Pred>
bool Eventually(Pred pred) {
  return fakes::Eventually(pred, 2s, 10ms);
}

class P2PChannelSession : public ConnectFixture {
 protected:
  peers::SimulatedDevice& Device() {
    if (!device_) {
      peers::DeviceConfig config;
      config.search_address = kLanBroadcast;
      StartDevice(config);
    }
    return *device_;
  }

  // A client on the real clock, connected by LAN search.
  int ConnectReal() {
    Device();
    if (!real_) real_ = StartClient(qvt::DefaultClock());
    return real_->Connect(kDeviceDid, kP2PConnectLanOnly, 0);
  }

  void TearDown() override {
    if (real_) real_->DeInitialize();
    ConnectFixture::TearDown();
  }

  int Read(P2PEngine& engine, int handle, int channel, Bytes* out, size_t n, uint32_t timeout_ms) {
    out->assign(n, 0);
    int size = static_cast<int>(n);
    const int r = engine.Read(handle, channel, out->data(), &size, timeout_ms);
    out->resize(static_cast<size_t>(size));
    return r;
  }

  std::vector<uint16_t> FromClient(uint8_t type, uint8_t channel) {
    std::vector<uint16_t> out;
    for (const peers::PeerChannelMessage& m : Device().ChannelMessages()) {
      if (m.type != type || m.message.channel != channel) continue;
      if (type == kAck) {
        out.insert(out.end(), m.message.indices.begin(), m.message.indices.end());
      } else {
        out.push_back(m.message.value);
      }
    }
    return out;
  }

  std::unique_ptr<P2PEngine> real_;
};

TEST_F(P2PChannelSession, BytesCrossBothWaysAsAnIndependentReaderSeesThem) {
  const int h = ConnectReal();
  ASSERT_GE(h, 0);
  P2PEngine& client = *real_;
  peers::SimulatedDevice& device = Device();

  // Client to device: 3000 bytes become packets 0, 1 and 2 of 1024, 1024
  // and 952 bytes, acknowledged by the device.
  const Bytes request = Pattern(3000, 1);
  ASSERT_EQ(client.Write(h, 0, request.data(), 3000), 3000);
  ASSERT_TRUE(device.AwaitStream(0, 3000));
  EXPECT_EQ(device.Stream(0), request);
  std::vector<uint16_t> sent = FromClient(kData, 0);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<uint16_t>(sent.begin(), sent.begin() + 3), (std::vector<uint16_t>{0, 1, 2}));
  uint32_t pending_write = 1, pending_read = 1;
  EXPECT_TRUE(Eventually([&] {
    return client.CheckBuffer(h, 0, &pending_write, &pending_read) == 0 && pending_write == 0;
  }));
  EXPECT_EQ(pending_read, 0u);

  // Device to client: packets 0, 2 and 3 first; the read waits at the gap.
  const Bytes stream = Pattern(4 * 1000, 2);
  auto part = [&](int k) { return Bytes(stream.begin() + 1000 * k, stream.begin() + 1000 * (k + 1)); };
  for (int k : {0, 2, 3}) ASSERT_TRUE(device.SendData(1, static_cast<uint16_t>(k), part(k)));
  ASSERT_TRUE(Eventually([&] { return client.CheckBuffer(h, 1, nullptr, &pending_read) == 0 && pending_read == 3000; }));
  Bytes got;
  EXPECT_EQ(Read(client, h, 1, &got, 4000, 100), kP2PTimeOut);
  EXPECT_EQ(got, part(0));
  ASSERT_TRUE(device.SendData(1, 1, part(1)));
  EXPECT_EQ(Read(client, h, 1, &got, 3000, 2000), 0);
  EXPECT_EQ(got, Bytes(stream.begin() + 1000, stream.end()));
  // The same packet again is acknowledged again and not delivered again.
  ASSERT_TRUE(device.SendData(1, 2, part(2)));
  ASSERT_TRUE(Eventually([&] { return FromClient(kAck, 1).size() >= 5; }));
  std::vector<uint16_t> acked = FromClient(kAck, 1);
  std::sort(acked.begin(), acked.end());
  EXPECT_EQ(acked, (std::vector<uint16_t>{0, 1, 2, 2, 3}));
  EXPECT_EQ(Read(client, h, 1, &got, 1, 50), kP2PTimeOut);
  EXPECT_TRUE(got.empty());

  // A partial read leaves the rest of the packet for the next one.
  const Bytes whole = Pattern(1024, 3);
  ASSERT_TRUE(device.SendData(1, 4, whole));
  EXPECT_EQ(Read(client, h, 1, &got, 10, 2000), 0);
  EXPECT_EQ(got, Bytes(whole.begin(), whole.begin() + 10));
  EXPECT_EQ(client.CheckBuffer(h, 1, nullptr, &pending_read), 0);
  EXPECT_EQ(pending_read, 1014u);
  EXPECT_EQ(Read(client, h, 1, &got, 1014, 0), kP2PTimeOut) << "served from the packet, below one poll";
  EXPECT_EQ(got, Bytes(whole.begin() + 10, whole.end()));

  // The device's own keep-alive, about once a second, is answered.
  EXPECT_TRUE(device.AwaitCountFromPeer(kKeepAliveAnswer, 1, 3s));
  EXPECT_EQ(client.Close(h), 0);
}

TEST_F(P2PChannelSession, APeersCloseComesAfterWhatItSentBefore) {
  const int h = ConnectReal();
  ASSERT_GE(h, 0);
  P2PEngine& client = *real_;
  const Bytes data = Pattern(5000, 4);
  Device().SendStream(2, data);
  ASSERT_TRUE(Device().SendToPeer(0xF0));
  P2PSessionInfo info;
  ASSERT_TRUE(Eventually([&] { return client.Check(h, &info) == kP2PClosedByPeer; }));
  EXPECT_EQ(client.Write(h, 2, data.data(), 10), kP2PClosedByPeer);
  EXPECT_EQ(client.CheckBuffer(h, 2, nullptr, nullptr), kP2PClosedByPeer);
  Bytes got, more;
  EXPECT_EQ(Read(client, h, 2, &got, 3000, 100), 0);
  // The rest, shorter than asked for: the read ends with the session.
  EXPECT_EQ(Read(client, h, 2, &more, 3000, 100), 0);
  got.insert(got.end(), more.begin(), more.end());
  EXPECT_EQ(got, data);
  EXPECT_EQ(Read(client, h, 2, &more, 3000, 100), kP2PClosedByPeer);
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(Read(client, h, 6, &more, 10, 100), kP2PClosedByPeer) << "other channels";
  EXPECT_EQ(client.Close(h), 0);
}

TEST_F(P2PChannelSession, TrafficNoPeerSendsEndsTheSession) {
  std::vector<uint16_t> many(82);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i);
  struct Case {
    const char* what;
    std::function<void(peers::SimulatedDevice&)> send;
  };
  const Case cases[] = {
      {"data on channel 8", [](peers::SimulatedDevice& d) { d.SendData(8, 0, {1, 2}); }},
      {"acknowledgement of 82", [&](peers::SimulatedDevice& d) { d.SendAck(0, many); }},
      {"datagram on channel 9", [](peers::SimulatedDevice& d) { d.SendToPeer(0xD8, peers::MakeDataBody(9, 0, {1})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int h = ConnectReal();
    ASSERT_GE(h, 0);
    // Harmless first: an acknowledgement cut short, one of 81 unknown
    // indices, and a datagram that is kept but never read.
    Device().SendAck(3, {1, 2}, 4);
    Device().SendAck(3, std::vector<uint16_t>(many.begin(), many.begin() + 81));
    Device().SendToPeer(0xD8, peers::MakeDataBody(4, 0, {9}));
    c.send(Device());
    P2PSessionInfo info;
    EXPECT_TRUE(Eventually([&] { return real_->Check(h, &info) == kP2PClosedByPeer; }));
    Bytes got;
    EXPECT_EQ(Read(*real_, h, 4, &got, 1, 100), kP2PClosedByPeer);
    EXPECT_EQ(real_->Close(h), 0);
  }
}

TEST_F(P2PChannelSession, ArgumentsAndHandlesAreCheckedFirst) {
  const int h = ConnectReal();
  ASSERT_GE(h, 0);
  P2PEngine& client = *real_;
  const Bytes big(kP2PMaxWrite + 1, 0);
  uint8_t buffer[8];
  int size = 8;
  struct Case {
    const char* what;
    int result;
    int expected;
  };
  int zero = 0;
  const Case cases[] = {
      {"write to channel 8", client.Write(h, 8, big.data(), 1), kP2PInvalidArgument},
      {"write to channel -1", client.Write(h, -1, big.data(), 1), kP2PInvalidArgument},
      {"write of nothing", client.Write(h, 0, big.data(), 0), kP2PInvalidArgument},
      {"write of null", client.Write(h, 0, nullptr, 1), kP2PInvalidArgument},
      {"write of 2 MiB + 1", client.Write(h, 0, big.data(), static_cast<int>(big.size())), kP2PInvalidArgument},
      {"write of 2 MiB", client.Write(h, 7, big.data(), static_cast<int>(kP2PMaxWrite)), static_cast<int>(kP2PMaxWrite)},
      {"read from channel 8", client.Read(h, 8, buffer, &size, 0), kP2PInvalidArgument},
      {"read of 0 bytes", client.Read(h, 0, buffer, &zero, 0), kP2PInvalidArgument},
      {"read into null", client.Read(h, 0, nullptr, &size, 0), kP2PInvalidArgument},
      {"read without a size", client.Read(h, 0, buffer, nullptr, 0), kP2PInvalidArgument},
      {"check channel 8", client.CheckBuffer(h, 8, nullptr, nullptr), kP2PInvalidArgument},
      {"check without outputs", client.CheckBuffer(h, 0, nullptr, nullptr), 0},
      {"write to a free slot", client.Write(h + 1, 0, big.data(), 1), kP2PInvalidSession},
      {"read from handle 256", client.Read(256, 0, buffer, &size, 0), kP2PInvalidSession},
      {"check handle -1", client.CheckBuffer(-1, 0, nullptr, nullptr), kP2PInvalidSession},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(size, 0) << "an invalid handle reads nothing";
  EXPECT_EQ(client.Close(h), 0);
  size = 8;
  EXPECT_EQ(client.Read(h, 0, buffer, &size, 0), kP2PInvalidSession);
  P2PEngine stopped;
  EXPECT_EQ(stopped.Write(0, 0, buffer, 1), kP2PNotStarted);
  EXPECT_EQ(stopped.Read(0, 0, buffer, &size, 0), kP2PNotStarted);
  EXPECT_EQ(stopped.CheckBuffer(0, 0, nullptr, nullptr), kP2PNotStarted);
}

TEST_F(P2PChannelSession, SilenceEndsTheSessionWithTheTimeOutResult) {
  Device();
  const int h = Connect(kDeviceDid, kP2PConnectLanOnly);
  ASSERT_GE(h, 0);
  Device().SendStream(3, Pattern(100, 5));
  uint32_t pending = 0;
  ASSERT_TRUE(Eventually([&] { return Engine().CheckBuffer(h, 3, nullptr, &pending) == 0 && pending == 100; }));
  Device().SetSilent(true);
  const auto silent = clock_.Now();
  // A read that waits for more than arrived gets what did once the probes
  // go unanswered.
  Bytes got;
  EXPECT_EQ(Drive([&] { return Read(Engine(), h, 3, &got, 200, 60000); }), 0);
  EXPECT_EQ(got, Pattern(100, 5));
  EXPECT_GE(Elapsed(silent), 6s);
  EXPECT_LE(Elapsed(silent), 6100ms);
  // Afterwards every call reports the time-out at once.
  EXPECT_EQ(Read(Engine(), h, 3, &got, 10, 60000), kP2PSessionTimedOut);
  EXPECT_TRUE(got.empty());
  P2PSessionInfo info;
  EXPECT_EQ(Engine().Check(h, &info), kP2PSessionTimedOut);
  const uint8_t byte = 0;
  EXPECT_EQ(Engine().Write(h, 0, &byte, 1), kP2PSessionTimedOut);
  EXPECT_EQ(Engine().Close(h), 0);
}

}  // namespace
