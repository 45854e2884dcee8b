// The engine's lifecycle, its session table and the session calls. Sessions
// are opened the way a successful connect leaves them (a bound socket, a
// peer, no channel threads yet).
#include "p2p/engine.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <vector>

#include "base/util.h"
#include "p2p/p2p_api.h"
#include "p2p_test_support.h"

namespace {

using namespace p2ptest;

// Builds a session as a finished connect leaves it and publishes it, so session calls can reach
// it; returns the handle or the reservation's negative error, and hands out the shared session so
// tests can change its state directly.
int OpenSession(P2PEngine& engine, const sockaddr_in& peer, std::shared_ptr<P2PSession>* out = nullptr,
                const char* did = "ABCD-000042-XYZ") {
  std::shared_ptr<P2PSession> s;
  const int handle = engine.ReserveSlot(&s);
  if (handle < 0) return handle;
  const int fd = p2p_udp_socket(engine.Addressing());
  p2p_bind_port(fd, 0, &s->lanAddress);
  s->socket = fd;
  s->peerAddress = peer;
  // The WAN address reuses the LAN port; Check later reports it as given here.
  s->wanAddress = Endpoint("127.0.0.1", ntohs(s->lanAddress.sin_port));
  SafeStrCpy(s->didText, did, sizeof(s->didText));
  // Stamped from the engine's wall clock, so advancing a manual clock grows secondsConnected, 7 s
  // in the Check test.
  s->connectTime = engine.WallSeconds();
  s->mode = 1;
  s->connected = true;
  EXPECT_EQ(engine.PublishSession(handle, s), 0);
  if (out) *out = s;
  return handle;
}

// The next message the peer got: its type, or -1 when none came in time.
int NextMessage(const TestSocket& peer, int timeout_ms = 1000) {
  sockaddr_in from{};
  uint8_t type = 0;
  uint16_t length = 0;
  uint8_t body[64];
  // A time-out or any other result than kP2PRecvOk gives -1.
  const int r = p2p_receive_message(peer.fd(), &from, timeout_ms, &type, &length, body, sizeof(body));
  return r == kP2PRecvOk ? type : -1;
}

// Every call made before Initialize reports not started. The first start wins: a second is refused
// and the stored string and names stay. A stop ends the start, and a new start takes new settings,
// stores only the first kP2PInitStringMaxLength characters and clears the break flag.
TEST(P2PEngine, FirstStartWinsAndAStopEndsEverything) {
  P2PEngine engine;
  P2PSessionInfo info{};
  P2PNetInfo net{};
  EXPECT_EQ(P2PEngine::GetAPIVersion(), 0x02020400u);
  EXPECT_EQ(engine.Check(1, &info), kP2PNotStarted);
  EXPECT_EQ(engine.Close(1), kP2PNotStarted);
  EXPECT_EQ(engine.ConnectBreak(), kP2PNotStarted);
  EXPECT_EQ(engine.NetworkDetect(&net, 0), kP2PNotStarted);
  EXPECT_EQ(engine.DeInitialize(), kP2PNotStarted);
  EXPECT_EQ(engine.Initialize(nullptr), kP2PInvalidArgument);

  std::string other, error;
  ASSERT_TRUE(p2p_make_init_string("127.0.0.7,127.0.0.8,", &other, &error));
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  EXPECT_EQ(engine.Initialize(other.c_str()), kP2PAlreadyStarted);
  EXPECT_EQ(engine.StoredInitString(), kP2PDefaultInitString);
  const P2PServerNames names = engine.ServerNames();
  ASSERT_EQ(names.count, 3);
  // The default init string names three servers, the third being 127.0.0.3.
  EXPECT_STREQ(names.names[2], "127.0.0.3");
  sockaddr_in servers[kP2PServerCount];
  engine.ServerAddresses(servers);
  EXPECT_EQ(ntohs(servers[0].sin_port), kP2PServerPort);
  EXPECT_EQ(servers[0].sin_addr.s_addr, 0u);  // resolved by the first connect or detect
  EXPECT_EQ(engine.LanAddressText(), "0.0.0.0");
  EXPECT_EQ(engine.WanAddressText(), "0.0.0.0");
  EXPECT_FALSE(engine.Addressing().nat64);  // the IPv4 probe found a route
  P2PEngineSettings unprobed;
  // With an unusable probe address the engine still starts and stays off NAT64.
  unprobed.probe_address = "no probe";
  P2PEngine fallback(unprobed);
  ASSERT_EQ(fallback.Initialize(kP2PDefaultInitString), 0);
  EXPECT_FALSE(fallback.Addressing().nat64);  // NAT64 only when its probe found a route
  EXPECT_EQ(engine.ConnectBreak(), 0);
  EXPECT_TRUE(engine.BreakRequested());

  // Configure returns false while the engine is started.
  EXPECT_FALSE(engine.Configure({}));  // settings change only while stopped

  EXPECT_EQ(engine.DeInitialize(), 0);
  EXPECT_EQ(engine.DeInitialize(), kP2PNotStarted);
  EXPECT_EQ(engine.Check(1, &info), kP2PNotStarted);
  // A new start begins afresh; only the first 256 characters are kept.
  P2PEngineSettings nat64;
  nat64.address_mode = P2PAddressMode::kNat64;
  ASSERT_TRUE(engine.Configure(nat64));
  const std::string long_text = other + std::string(300, 'A');
  ASSERT_EQ(engine.Initialize(long_text.c_str()), 0);
  EXPECT_TRUE(engine.Addressing().nat64);
  EXPECT_EQ(engine.StoredInitString(), long_text.substr(0, kP2PInitStringMaxLength));
  // The uncut text is still taken as the stored string, so only the kept characters are compared.
  EXPECT_TRUE(engine.IsStoredInitString(long_text.c_str()));
  EXPECT_FALSE(engine.BreakRequested());
  EXPECT_EQ(engine.ServerNames().count, 2);
}

// 257 open and close rounds give handles (i + 1) % kP2PMaxSessions: 1 to 255, then 0, then 1. Each
// close sends kP2PClose to the peer and makes the handle invalid at once.
TEST(P2PEngine, HandlesRotateOverAllSlotsAndClosedHandlesAreInvalid) {
  TestSocket peer;
  P2PEngine engine;
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  for (int i = 0; i < 257; ++i) {
    const int handle = OpenSession(engine, peer.address());
    ASSERT_EQ(handle, (i + 1) % kP2PMaxSessions);
    ASSERT_EQ(engine.Close(handle), 0);
    ASSERT_EQ(NextMessage(peer), kP2PClose);
    P2PSessionInfo info;
    ASSERT_EQ(engine.Check(handle, &info), kP2PInvalidSession);
    ASSERT_EQ(engine.Close(handle), kP2PInvalidSession);
  }
  // The cursor survives a restart.
  ASSERT_EQ(engine.DeInitialize(), 0);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  // The last handle before the restart was 1, so the next one being 2 shows the cursor was kept.
  EXPECT_EQ(OpenSession(engine, peer.address()), 2);
}

// Reserving every slot gives 256 distinct handles from 0, and one more is refused. A reserved slot
// that is not yet published is invisible to Check and Close, and the stop still succeeds with
// reserved slots.
TEST(P2PEngine, ReservedSlotsAreInvisibleAndAFullTableRefuses) {
  P2PEngine engine;
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  std::vector<std::shared_ptr<P2PSession>> sessions(kP2PMaxSessions);
  std::set<int> handles;
  for (auto& s : sessions) handles.insert(engine.ReserveSlot(&s));
  EXPECT_EQ(handles.size(), 256u);
  EXPECT_EQ(*handles.begin(), 0);
  std::shared_ptr<P2PSession> extra;
  EXPECT_EQ(engine.ReserveSlot(&extra), kP2PNoFreeSlot);

  // A connect in progress: no session call reaches it, a stop skips it.
  P2PSessionInfo info;
  EXPECT_EQ(engine.Check(1, &info), kP2PInvalidSession);
  EXPECT_EQ(engine.Close(1), kP2PInvalidSession);
  // Handles are taken from 1 to 255 and then 0, so the 7th taken is handle 7, at index 6.
  engine.ReleaseSlot(7, sessions[7 - 1]);  // handle 7 was the 7th taken
  // Slot 7 is then the only free one, so the next reservation gets it back.
  EXPECT_EQ(engine.ReserveSlot(&extra), 7);
  // extra now owns slot 7; publishing it under handle 8, reserved for another session, is refused.
  EXPECT_EQ(engine.PublishSession(8, extra), kP2PInvalidSession);
  EXPECT_EQ(engine.DeInitialize(), 0);
}

TEST(P2PEngine, CheckReportsTheSessionThenItsEndInOrder) {
  qvt::ManualClock clock;
  TestSocket peer;
  P2PEngine engine({}, clock);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  std::shared_ptr<P2PSession> s;
  const char* longest = "ABCDEFG-2147483647-HIJKLMN";
  const int handle = OpenSession(engine, peer.address(), &s, longest);
  clock.Advance(std::chrono::seconds(7));

  P2PSessionInfo info;
  // Filled with 0xAB so that any field Check leaves unwritten shows up as wrong.
  memset(&info, 0xAB, sizeof(info));
  ASSERT_EQ(engine.Check(handle, &info), 0);
  EXPECT_EQ(info.socket, s->socket.load());
  EXPECT_EQ(info.peerAddress.sin_port, peer.address().sin_port);
  EXPECT_EQ(info.lanAddress.sin_port, s->lanAddress.sin_port);
  EXPECT_EQ(Ip(info.wanAddress.sin_addr), "127.0.0.1");
  EXPECT_EQ(info.secondsConnected, 7u);
  EXPECT_STREQ(info.didText, longest);
  EXPECT_EQ(info.role, 0);
  EXPECT_EQ(info.mode, 1);

  // Below zero, one past the last slot, and far out of range.
  for (int bad : {-1, 256, 1000}) {
    EXPECT_EQ(engine.Check(bad, &info), kP2PInvalidSession);
    EXPECT_EQ(engine.Close(bad), kP2PInvalidSession);
  }
  // A null info is caught before the handle is looked at, so the bad handle 1000 still gives an
  // argument error.
  EXPECT_EQ(engine.Check(1000, nullptr), kP2PInvalidArgument);  // arguments before the handle

  // The flags are set one after another and each later one wins: closedLocally over failed, failed
  // over timedOut, timedOut over closedByPeer.
  s->closedByPeer = true;
  EXPECT_EQ(engine.Check(handle, &info), kP2PClosedByPeer);
  s->timedOut = true;
  EXPECT_EQ(engine.Check(handle, &info), kP2PSessionTimedOut);
  s->failed = true;
  EXPECT_EQ(engine.Check(handle, &info), kP2PSessionFailed);
  s->closedLocally = true;
  EXPECT_EQ(engine.Check(handle, &info), kP2PClosedLocally);
  // A session that ended by itself still closes and frees its slot.
  EXPECT_EQ(engine.Close(handle), 0);
  EXPECT_EQ(engine.Check(handle, &info), kP2PInvalidSession);
  // Close leaves the session's socket field at -1.
  EXPECT_EQ(s->socket.load(), -1);
}

// The manual clock is never advanced here, so a Close that waited for the gathered and queued data
// would miss the 5 s limit; it must send kP2PClose at once, mark the session, and leave it with no
// unsent data.
TEST(P2PEngine, CloseDropsUnsentDataAtOnce) {
  qvt::ManualClock clock;
  TestSocket peer;
  P2PEngine engine({}, clock);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  std::shared_ptr<P2PSession> s;
  const int handle = OpenSession(engine, peer.address(), &s);
  const std::vector<uint8_t> data(3000, 1);
  ASSERT_EQ(engine.Write(handle, 2, data.data(), 100), 100);  // gathering
  ASSERT_EQ(engine.Write(handle, 5, data.data(), 3000), 3000);  // two packets queued
  auto closed = std::async(std::launch::async, [&] { return engine.Close(handle); });
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "Close waited for the data";
  EXPECT_EQ(closed.get(), 0);
  EXPECT_EQ(NextMessage(peer), kP2PClose);
  EXPECT_TRUE(s->closedLocally && s->channelStop);
  // The protocol state is read under the engine's lock.
  std::lock_guard<std::mutex> lock(engine.P2PLock());
  EXPECT_FALSE(s->protocol.HasUnsentData());
}

// The stop is held back by the 10 bytes unsent on channel 3: after five 10 ms steps it is still
// running and peer_a has got nothing. Once the test sends and acknowledges the packet, the stop
// finishes and every session, including the one without data, sends kP2PClose.
TEST(P2PEngine, DeInitializeWaitsForUnsentDataThenClosesEverySession) {
  qvt::ManualClock clock;
  TestSocket peer_a, peer_b;
  P2PEngine engine({}, clock);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  std::shared_ptr<P2PSession> a;
  const int handle_a = OpenSession(engine, peer_a.address(), &a);
  OpenSession(engine, peer_b.address());
  const uint8_t data[10] = {};
  ASSERT_EQ(engine.Write(handle_a, 3, data, sizeof(data)), 10);
  auto stopped = std::async(std::launch::async, [&] { return engine.DeInitialize(); });
  for (int i = 0; i < 5; ++i) {
    // Advancing only after a thread sleeps on the clock makes each 10 ms step reach the waiting
    // stop.
    ASSERT_TRUE(clock.AwaitBlocked(1));
    clock.Advance(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  EXPECT_EQ(NextMessage(peer_a, 0), -1) << "closed before the data left";
  {
    // What the send and receive threads do: the packet leaves, the peer
    // acknowledges it.
    std::lock_guard<std::mutex> lock(engine.P2PLock());
    P2PChannel& channel = a->protocol.channel(3);
    // The send callback drops the bytes; only the channel's record that the packet was sent
    // matters here.
    channel.SendTick([](const uint8_t*, size_t) {});
    // A single two-byte index, 0, acknowledging the one packet sent.
    const uint8_t index_0[2] = {0, 0};
    channel.OnAck(index_0, 1);
  }
  // Keeps stepping the clock, at most 100 times, until the stop is done.
  for (int i = 0; i < 100 && stopped.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i) {
    if (clock.AwaitBlocked(1, std::chrono::milliseconds(20))) clock.Advance(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(stopped.get(), 0);
  EXPECT_EQ(NextMessage(peer_a), kP2PClose);
  EXPECT_EQ(NextMessage(peer_b), kP2PClose);
  EXPECT_FALSE(engine.Started());
  P2PSessionInfo info;
  EXPECT_EQ(engine.Check(handle_a, &info), kP2PNotStarted);
}

// Each engine keeps its own session table, so both first handles are 1 and closing one leaves the
// other open. The flat P2P_ functions act on P2PDefaultEngine, and its start and stop also leave
// client_side's session alone.
TEST(P2PEngine, TwoEnginesAndTheFlatFunctionsAreIndependent) {
  TestSocket peer;
  P2PEngine device_side;
  P2PEngine client_side;
  ASSERT_EQ(device_side.Initialize(kP2PDefaultInitString), 0);
  ASSERT_EQ(client_side.Initialize(kP2PDefaultInitString), 0);
  const int on_device = OpenSession(device_side, peer.address());
  const int on_client = OpenSession(client_side, peer.address());
  EXPECT_EQ(on_device, 1);
  EXPECT_EQ(on_client, 1);
  ASSERT_EQ(device_side.Close(on_device), 0);
  P2PSessionInfo info;
  EXPECT_EQ(client_side.Check(on_client, &info), 0);

  EXPECT_EQ(P2P_GetAPIVersion(), 0x02020400u);
  EXPECT_EQ(P2P_Check(1, &info), kP2PNotStarted);
  ASSERT_EQ(P2P_Initialize(kP2PDefaultInitString), 0);
  // Once the default engine is started even an empty init string is refused as already started.
  EXPECT_EQ(P2P_Initialize(""), kP2PAlreadyStarted);  // the second client's start
  EXPECT_EQ(P2PDefaultEngine().StoredInitString(), kP2PDefaultInitString);
  EXPECT_EQ(P2P_Close(1), kP2PInvalidSession);
  EXPECT_EQ(P2P_Connect_Break(), 0);
  EXPECT_EQ(P2P_DeInitialize(), 0);
  EXPECT_EQ(P2P_DeInitialize(), kP2PNotStarted);
  EXPECT_EQ(client_side.Check(on_client, &info), 0);
}

// p2p_did_from_input normalises, checks and parses in one call; on success the formatted text pads
// the serial to six digits, so 12345 becomes 012345. Failures give kP2PInvalidDID, and text stays
// empty because it is formatted only on success.
TEST(P2PEngine, DidInputIsNormalisedCheckedAndCut) {
  struct Case {
    const char* typed;
    int result;
    const char* text;
  };
  const std::string too_long(100, 'a');
  std::string alternating;
  // 40 characters plus 39 inserted dashes make 79.
  for (int i = 0; i < 40; ++i) alternating += (i % 2 ? "1" : "a");
  const Case cases[] = {
      {"abc-12345-xyz", 0, "ABC-012345-XYZ"},
      {"abcd12345xyz", 0, "ABCD-012345-XYZ"},
      {"abcdefg2147483647hijklmn", 0, "ABCDEFG-2147483647-HIJKLMN"},
      {"ABC12345", kP2PInvalidDID, ""},
      {"ABC-1-2-X", kP2PInvalidDID, ""},
      {"1ABC-1-X", kP2PInvalidDID, ""},
      {"ABCDEFGH-1-X", kP2PInvalidDID, ""},   // prefix of 8
      {"ABC-1-STUVWXYZ", kP2PInvalidDID, ""},  // suffix of 8
      {"ABC-2147483648-X", kP2PInvalidDID, ""},
      {too_long.c_str(), kP2PInvalidDID, ""},
      {alternating.c_str(), kP2PInvalidDID, ""},  // normalises past 64 characters
      {nullptr, kP2PInvalidDID, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(null)");
    P2PWireDID did;
    EXPECT_EQ(p2p_did_from_input(c.typed, &did), c.result);
    char text[kP2PDidTextSize] = "";
    if (c.result == 0) p2p_format_did(did, text, sizeof(text));
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
