/*
 * Checks a sender that spreads a frame, built from a network name, password and key (plus an
 * optional address and port), over datagrams whose destination address and payload length carry
 * the data while the payload bytes stay zero. A SteppingClock and a RecordingDatagramSink shared
 * with the sender record each datagram's address, port, payload and send time without touching the
 * network. Observe reduces that record to the address and length a listener would see, and a peer
 * decoder rebuilds the frame from those alone, so each test checks both the exact stream and that
 * it decodes. The sender keeps a group index across calls, which changes how a later send begins.
 */
#include "provisioning/vuzur_sender.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/peers/provisioning_receiver/vuzur_decoder.h"
#include "tests/provisioning/stepping_clock.h"

namespace {

using namespace std::chrono_literals;

// 18 bytes, two more than the 16 the sender keeps, so it is cut, as the key test shows.
const std::string kWizardKey = "vkdrobqenu49273658";

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int Len(const std::string& s) { return static_cast<int>(s.size()); }

// Keeps only the address and payload length, the two things the decoder reads.
std::vector<peers::Observed> Observe(const std::vector<qvt::RecordedDatagram>& recorded) {
  std::vector<peers::Observed> seen;
  for (const auto& d : recorded) seen.push_back({d.address, d.payload.size()});
  return seen;
}

// Members are built in declaration order, so the clock exists before the sink and the sender that
// hold it.
struct Fixture {
  qvt_test::SteppingClock clock;
  qvt::RecordingDatagramSink sink{clock};
  qvt::VuzurSender sender{sink, clock};

  int Send(const std::string& ssid, const std::string& password, const std::string& key = kWizardKey,
           uint32_t address = 0, uint16_t port = 0) {
    return sender.Send(U8(ssid), Len(ssid), U8(password), Len(password), U8(key), Len(key), address,
                       port);
  }
};

TEST(Vuzur, WorkedExampleDatagramsAndTiming) {
  Fixture f;
  ASSERT_EQ(f.Send("abcd", "12345678"), 0);
  // Each frame byte takes 8 ms, so 34 bytes end at 272 ms.
  EXPECT_EQ(f.clock.Now(), qvt::Clock::TimePoint(272ms));

  const auto all = f.sink.Datagrams();
  std::vector<uint8_t> frame;
  ASSERT_EQ(vuzurBuildFrame(U8("abcd"), 4, U8("12345678"), 8, U8(kWizardKey), 18, 0, 0,
                            VuzurSettings{}, &frame),
            0);
  // 2 + 4 name bytes + 2 + 8 password bytes + 18 = 34, the same sum the loopback test uses.
  ASSERT_EQ(frame.size(), 34u);
  EXPECT_EQ(frame[0], 0x20);
  // The second byte equals the frame length: 0x22 = 34 here, and 0x80 = 128 for the largest frame.
  EXPECT_EQ(frame[1], 0x22);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 2, frame.begin() + 10), std::vector<uint8_t>(8, 0));

  // Expected stream: per frame byte i, a sync datagram at every eighth group
  // index, the group datagram, then position and value by broadcast.
  struct Expect {
    std::string to;
    size_t length;
    int position;
  };
  std::vector<Expect> expected;
  // g is the group index: it starts at 0, steps by 2 and wraps at 34, so it runs from 0 to 32
  // twice over the 34 bytes.
  uint32_t g = 0;
  for (int i = 0; i < 34; ++i) {
    // Sync datagrams go out when g is 0, 8, 16, 24 or 32, five per pass and ten in all.
    if (g % 8 == 0) expected.push_back({"239.246.0.0", 0, i});
    // The group datagram names two frame bytes in its address and its group index in its length.
    expected.push_back({"239.254." + std::to_string(frame[g]) + "." + std::to_string(frame[g + 1]),
                        g, i});
    g = (g + 2) % 34;
    // Position is sent as length i + 20 and the byte's value as length frame[i] + 180, both to the
    // broadcast address.
    expected.push_back({"255.255.255.255", size_t(i) + 20, i});
    expected.push_back({"255.255.255.255", size_t(frame[i]) + 180, i});
  }
  // 10 sync, 34 group and 68 broadcast datagrams make 112.
  ASSERT_EQ(expected.size(), 112u);
  ASSERT_EQ(all.size(), 112u);
  int sync = 0, group = 0, broadcast = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    EXPECT_EQ(qvt::FormatIpv4(all[k].address), expected[k].to) << k;
    EXPECT_EQ(all[k].payload.size(), expected[k].length) << k;
    EXPECT_EQ(all[k].payload, std::vector<uint8_t>(expected[k].length, 0)) << k;
    EXPECT_EQ(all[k].port, 1503);
    // Every datagram for frame byte i is stamped at i × 8 ms.
    EXPECT_EQ(all[k].time, qvt::Clock::TimePoint(8ms * expected[k].position)) << k;
    const std::string to = expected[k].to;
    (to == "239.246.0.0" ? sync : to == "255.255.255.255" ? broadcast : group)++;
  }
  EXPECT_EQ(sync, 10);
  EXPECT_EQ(group, 34);
  EXPECT_EQ(broadcast, 68);

  std::string why;
  auto message = peers::DecodeVuzur(Observe(all), U8(kWizardKey), &why);
  ASSERT_TRUE(message) << why;
  EXPECT_EQ(message->frame, frame);
  EXPECT_EQ(message->ssid, "abcd");
  EXPECT_EQ(message->password, "12345678");
  EXPECT_EQ(message->address, 0u);
  EXPECT_EQ(message->port, 0);
  EXPECT_EQ(message->sync_datagrams, 10);
}

TEST(Vuzur, GroupIndexRunsOnAcrossCallsAndOddFramesPadTheirLastGroup) {
  Fixture f;
  // SSID 5 + password 8: record 17, frame 35.
  ASSERT_EQ(f.Send("abcde", "12345678"), 0);
  auto first = f.sink.Datagrams();
  std::vector<uint8_t> frame;
  ASSERT_EQ(vuzurBuildFrame(U8("abcde"), 5, U8("12345678"), 8, U8(kWizardKey), 18, 0, 0,
                            VuzurSettings{}, &frame),
            0);
  // 2 + 5 + 2 + 8 + 18 = 35 bytes; the count is odd, so the last group holds only frame[34].
  ASSERT_EQ(frame.size(), 35u);
  bool saw_last_group = false;
  for (const auto& d : first) {
    // Addresses starting 239.254 are group datagrams; length 34 picks group index 34, padded with
    // 0 as its second byte.
    if ((d.address >> 16) == 0xEFFE && d.payload.size() == 34) {
      EXPECT_EQ(qvt::FormatIpv4(d.address), "239.254." + std::to_string(frame[34]) + ".0");
      saw_last_group = true;
    }
  }
  EXPECT_TRUE(saw_last_group);
  // Groups 0 to 34, then 0 to 32, cover the 35 frame bytes, leaving the index at 34 for the next
  // call.
  EXPECT_EQ(f.sender.GroupIndex(), 34u);

  // The same call again sends the same frame, its groups starting at 34.
  ASSERT_EQ(f.Send("abcde", "12345678"), 0);
  auto all = f.sink.Datagrams();
  const std::vector<qvt::RecordedDatagram> second(all.begin() + first.size(), all.end());
  ASSERT_FALSE(second.empty());
  // The second call starts at group 34, which is not a multiple of 8, so no sync datagram comes
  // first.
  EXPECT_EQ((second[0].address >> 16), 0xEFFEu);
  EXPECT_EQ(second[0].payload.size(), 34u);
  auto again = peers::DecodeVuzur(Observe(second), U8(kWizardKey));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->frame, frame);

  // A shorter frame than the index left starts its groups at 0.
  // Groups 34, then 0 to 34, then 0 to 30: the index stands at 32.
  ASSERT_EQ(f.sender.GroupIndex(), 32u);
  Fixture g;
  ASSERT_EQ(g.Send("abcde", "12345678"), 0);
  ASSERT_EQ(g.sender.GroupIndex(), 34u);
  const size_t before = g.sink.Count();
  // A 34-byte frame has no group 34, so the index resets to 0: a sync datagram comes first, then
  // group 0 with length 0.
  ASSERT_EQ(g.Send("abcd", "12345678"), 0);  // frame 34 <= index 34
  const auto third = g.sink.Datagrams();
  EXPECT_EQ(qvt::FormatIpv4(third[before].address), "239.246.0.0");
  EXPECT_EQ((third[before + 1].address >> 16), 0xEFFEu);
  EXPECT_EQ(third[before + 1].payload.size(), 0u);
}

TEST(Vuzur, KeysAreCutPaddedOrTakenFromSettings) {
  VuzurSettings settings;
  settings.default_key.fill('D');
  std::array<uint8_t, 16> padded{};
  memcpy(padded.data(), "short-key!", 10);
  struct Case {
    std::string key;
    std::array<uint8_t, 16> expect;
  } cases[] = {
      {kWizardKey, {}},
      {"short-key!", padded},
      {"", settings.default_key},
  };
  // The 18-byte key is cut to its first 16 bytes; the short key is padded with zero bytes, and an
  // empty key falls back to settings.default_key.
  memcpy(cases[0].expect.data(), kWizardKey.data(), 16);
  for (const Case& c : cases) {
    qvt_test::SteppingClock clock;
    qvt::RecordingDatagramSink sink(clock);
    qvt::VuzurSender sender(sink, clock, settings);
    ASSERT_EQ(sender.Send(U8("net"), 3, U8("pass"), 4, U8(c.key), Len(c.key), 0, 0), 0);
    std::string why;
    auto message = peers::DecodeVuzur(Observe(sink.Datagrams()), c.expect.data(), &why);
    ASSERT_TRUE(message) << c.key << ": " << why;
    EXPECT_EQ(message->ssid, "net");
    EXPECT_EQ(message->password, "pass");
    // Decoding with the stock settings' key fails, so the chosen key really shaped the stream.
    EXPECT_FALSE(peers::DecodeVuzur(Observe(sink.Datagrams()), VuzurSettings{}.default_key.data()));
  }
}

TEST(Vuzur, RecordCarriesAddressAndPortAndFillsTheLargestFrame) {
  Fixture f;
  const std::string ssid(32, 'S'), password(64, 'P');
  ASSERT_EQ(f.Send(ssid, password, kWizardKey, 0xC0A80164, 8080), 0);
  // 128 bytes at 8 ms each end at 1024 ms.
  EXPECT_EQ(f.clock.Now(), qvt::Clock::TimePoint(128 * 8ms));
  std::string why;
  auto message = peers::DecodeVuzur(Observe(f.sink.Datagrams()), U8(kWizardKey), &why);
  ASSERT_TRUE(message) << why;
  ASSERT_EQ(message->frame.size(), kVuzurMaxFrame);
  EXPECT_EQ(message->frame[0], 0x20);
  EXPECT_EQ(message->frame[1], 0x80);
  EXPECT_EQ(message->ssid, ssid);
  EXPECT_EQ(message->password, password);
  EXPECT_EQ(message->address, 0xC0A80164u);
  EXPECT_EQ(message->port, 8080);
}

TEST(Vuzur, RefusesWhatTheFrameCannotCarryWithNothingSent) {
  Fixture f;
  const std::string ssid33(33, 's'), pw65(65, 'p');
  struct Case {
    const uint8_t* ssid;
    int ssid_len;
    const uint8_t* pw;
    int pw_len;
  } cases[] = {
      {U8(ssid33), 33, U8("password"), 8}, {U8("net"), 3, U8(pw65), 65},
      {U8("net"), 0, U8("password"), 8},   {U8("net"), 3, U8("password"), 0},
      {nullptr, 3, U8("password"), 8},     {U8("net"), 3, nullptr, 8},
      {U8("net"), -1, U8("password"), 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.sender.Send(c.ssid, c.ssid_len, c.pw, c.pw_len, nullptr, 0, 0, 0), -1);
  }
  // Every refusal happens before a socket is opened.
  EXPECT_EQ(f.sink.OpenCount(), 0);
  EXPECT_EQ(f.sink.Count(), 0u);
  // A negative key length is refused too.
  EXPECT_EQ(f.sender.Send(U8("net"), 3, U8("password"), 8, U8("k"), -1, 0, 0), -1);
}

TEST(Vuzur, SocketAndSendFailuresAreReported) {
  Fixture f;
  f.sink.SetFailOpen(true);
  EXPECT_EQ(f.Send("abcd", "12345678"), -1);
  EXPECT_EQ(f.sink.Count(), 0u);
  f.sink.SetFailOpen(false);

  // A full queue passes by: those datagrams are skipped, the call succeeds.
  f.sink.SetFailSendsAfter(5, -ENOBUFS);
  EXPECT_EQ(f.Send("abcd", "12345678"), 0);
  EXPECT_EQ(f.sink.Count(), 5u);
  f.sink.SetFailSendsAfter(7, -ENETUNREACH);
  const size_t before = f.sink.Count();
  const auto t0 = f.clock.Now();
  // An unreachable network ends the call at once with -1 after seven datagrams, before the full
  // 272 ms pass.
  EXPECT_EQ(f.Send("abcd", "12345678"), -1);
  EXPECT_EQ(f.sink.Count() - before, 7u);  // the rest of the frame is not sent
  EXPECT_LT(f.clock.Now() - t0, 272ms);
}

TEST(Vuzur, LoopbackCaptureDecodesTheFrame) {
  peers::LoopbackCapture capture;
  ASSERT_TRUE(capture.Bind(1503));
  qvt::LoopbackRedirectSink sink;
  qvt::VuzurSender sender(sink);
  const std::string ssid = "Home \xE7\xBD\x91\xE7\xBB\x9C";
  const std::string password = " spaces kept ";
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(sender.Send(U8(ssid), Len(ssid), U8(password), Len(password), U8(kWizardKey),
                        Len(kWizardKey), 0, 0),
            0);
  // The frame is name + password + 22 bytes, and each byte takes at least 8 ms of real time.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, (ssid.size() + password.size() + 22) * 8ms);
  const size_t frame = 2 + ssid.size() + 2 + password.size() + 18;
  const size_t total = frame * 3 + (frame + 7) / 8 * 2;  // upper bound on sync datagrams
  const auto seen = capture.ReceiveUntil(
      [&](const auto& s) { return peers::DecodeVuzur(s, U8(kWizardKey)).has_value(); }, 3s);
  EXPECT_LE(seen.size(), total);
  std::string why;
  auto message = peers::DecodeVuzur(seen, U8(kWizardKey), &why);
  ASSERT_TRUE(message) << why << " after " << seen.size();
  EXPECT_EQ(message->ssid, ssid);
  EXPECT_EQ(message->password, password);
}

TEST(Vuzur, DefaultSinkRefusesMulticastAndBroadcast) {
  // The plain entry point returns -1 here, because its sink refuses the multicast and broadcast
  // destinations this stream needs.
  EXPECT_EQ(send_vuzur(U8("abcd"), 4, U8("12345678"), 8, U8(kWizardKey), 18, 0), -1);
}

}  // namespace
