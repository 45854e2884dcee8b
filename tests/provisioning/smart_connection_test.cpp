/*
 * Exercises the Vezud multicast provisioning sender: how bytes are packed into 234.x.y.z words,
 * the two list formats, the argument checks on Put, New and Start, the choice of key, failure
 * reporting and stopping. Most tests drive the sender thread with a ManualClock and a
 * RecordingDatagramSink and step it one 10 ms cycle at a time through RunCycles. They then hand
 * the recorded addresses and lengths to the peer decoder, which must recover SSID and password.
 * The last two tests use real sockets: one redirected onto loopback and read on port 8888, and the
 * default sink, whose refusal ends the stream with status -1.
 */
#include "provisioning/smart_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "testing/peers/provisioning_receiver/vezud_decoder.h"

namespace {

using namespace std::chrono_literals;

// Six 0xFF bytes passed as the target to every context; the loopback test expects the decoder to
// report them back unchanged.
const uint8_t kBroadcastTarget[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Taken from default-constructed settings, so it is the key a context uses when created with a
// null key and default settings.
const std::array<uint8_t, 16> kDefaultKey = VezudSettings{}.default_key;

// Reduces recordings to what a listener can see, destination address and payload length; the
// decoder works from these alone.
std::vector<peers::Observed> Observe(const std::vector<qvt::RecordedDatagram>& recorded) {
  std::vector<peers::Observed> seen;
  for (const auto& d : recorded) seen.push_back({d.address, d.payload.size()});
  return seen;
}

// Passes the string's bytes and size, so no terminator is sent and embedded zero bytes count.
int Put(VezudContext* c, int type, const std::string& text) {
  return vezudPut(c, type, text.data(), static_cast<int>(text.size()));
}

struct ContextDeleter {
  void operator()(VezudContext* c) const { vezudDestroy(c); }
};
using Context = std::unique_ptr<VezudContext, ContextDeleter>;

// Sends through the given sink and clock; a null key with length 0 falls back to the settings'
// default key.
Context NewContext(qvt::DatagramSink& sink, qvt::Clock& clock, int flags,
                   const uint8_t* key = nullptr, int key_len = 0) {
  VezudOptions options;
  options.sink = &sink;
  options.clock = &clock;
  return Context(vezudNewWithOptions(key, key_len, kBroadcastTarget, flags, options));
}

// Lets the sender thread run `cycles` send cycles on a manual clock, waiting
// each time until it has sent its datagrams and is waiting again.
void RunCycles(qvt::ManualClock& clock, qvt::RecordingDatagramSink& sink, size_t per_cycle,
               int cycles) {
  // Waits for the cumulative count per_cycle * k and for the sender to block on the clock again
  // before advancing 10 ms, so each advance releases exactly one cycle; the last cycle is not
  // advanced past.
  for (int k = 1; k <= cycles; ++k) {
    ASSERT_TRUE(sink.AwaitCount(per_cycle * k)) << "cycle " << k;
    ASSERT_TRUE(clock.AwaitBlocked(1)) << "cycle " << k;
    if (k < cycles) clock.Advance(10ms);
  }
}

TEST(SmartConnection, WordsCarryBytesInMulticastAddresses) {
  const std::vector<uint32_t> magic = vezudMagicWords();
  ASSERT_EQ(magic.size(), 3u);
  EXPECT_EQ(qvt::FormatIpv4(magic[0]), "234.18.18.18");
  EXPECT_EQ(qvt::FormatIpv4(magic[1]), "234.19.19.19");
  EXPECT_EQ(qvt::FormatIpv4(magic[2]), "234.20.20.20");

  std::vector<uint32_t> words;
  const uint8_t abc[3] = {0x41, 0x42, 0x43};
  ASSERT_TRUE(vezudDataWords(abc, 3, &words));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(qvt::FormatIpv4(words[0]), "234.21.65.66");
  EXPECT_EQ(qvt::FormatIpv4(words[1]), "234.22.67.0");  // odd last byte

  // The index byte runs out after 235 words.
  const std::vector<uint8_t> most(470, 1), too_many(471, 1);
  words.clear();
  // 470 bytes make 235 words with indices 21 to 255, the largest that fits a byte; 471 would need
  // index 256, so the call fails and leaves words empty.
  EXPECT_TRUE(vezudDataWords(most.data(), most.size(), &words));
  EXPECT_EQ((words.back() >> 16) & 0xFF, 255u);
  words.clear();
  EXPECT_FALSE(vezudDataWords(too_many.data(), too_many.size(), &words));
  EXPECT_TRUE(words.empty());
}

TEST(SmartConnection, WorkedExampleStreamsBothListsEveryTenMilliseconds) {
  qvt::ManualClock clock;
  qvt::RecordingDatagramSink sink(clock);
  Context c = NewContext(sink, clock, kVezudFormat2);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_SSID, "HomeWiFi"), 0);
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_PASSWORD, "secret-12345"), 0);
  ASSERT_EQ(vezudStart(c.get()), 0);
  EXPECT_EQ(vezudStatus(c.get()), 1);
  const int cycles = 40;  // more than the 38-word data list
  // Two datagrams per cycle, one from the start list and one from the data list, both stamped with
  // the same time.
  RunCycles(clock, sink, 2, cycles);
  ASSERT_EQ(vezudStop(c.get()), 0);
  EXPECT_EQ(vezudStatus(c.get()), 0);

  const auto all = sink.Datagrams();
  ASSERT_EQ(all.size(), 2u * cycles);
  // The six start-list words come with payload lengths 18, 19, 19, 19, 19, 19 in turn, so k % 6
  // picks the expected length.
  const size_t start_lengths[] = {18, 19, 19, 19, 19, 19};
  for (int k = 0; k < cycles; ++k) {
    const auto& start = all[2 * k];
    const auto& data = all[2 * k + 1];
    EXPECT_EQ(start.time, qvt::Clock::TimePoint(10ms * k));
    EXPECT_EQ(data.time, start.time);
    EXPECT_EQ(start.port, 8888);
    EXPECT_EQ(start.payload.size(), start_lengths[k % 6]) << k;
    EXPECT_EQ(data.payload.size(), 19u);
    // Data list: 38 words, index 21 to 58, then again from the first.
    EXPECT_EQ((data.address >> 16) & 0xFF, 21u + k % 38) << k;
    EXPECT_EQ(data.address >> 24, 0xEAu);
    for (uint8_t b : data.payload) EXPECT_LE(b, 127);
  }
  EXPECT_EQ(qvt::FormatIpv4(all[0].address), "234.18.18.18");
  // Start-list words 3 and 5 are datagrams 6 and 10 (2 * 3 and 2 * 5); they carry target bytes,
  // all FF here, under indices 21 and 23.
  EXPECT_EQ(qvt::FormatIpv4(all[6].address), "234.21.255.255");  // start list's target words
  EXPECT_EQ(qvt::FormatIpv4(all[10].address), "234.23.255.255");
  EXPECT_EQ(qvt::FormatIpv4(all[12].address), "234.18.18.18");    // six words, then again

  std::string why;
  // Forty cycles cover more than one full pass of each list; the decoder must also find the PMK
  // consistent with SSID and password.
  auto message = peers::DecodeVezud(Observe(all), 2, kDefaultKey.data(), &why);
  ASSERT_TRUE(message) << why;
  EXPECT_EQ(message->ssid, "HomeWiFi");
  EXPECT_EQ(message->password, "secret-12345");
  EXPECT_TRUE(message->pmk_matches);
  EXPECT_FALSE(message->auth_present);
  EXPECT_EQ(vezudStop(c.get()), 0);  // a second stop changes nothing
}

TEST(SmartConnection, SecondFormatHeaderAndChecksum) {
  VezudItems items;
  items.target = {1, 2, 3, 4, 5, 6};
  items.ssid = {'H', 'o', 'm', 'e', 'W', 'i', 'F', 'i'};
  items.password = {'s', 'e', 'c', 'r', 'e', 't', '-', '1', '2', '3', '4', '5'};
  ASSERT_EQ(vezudPmk(items.password.data(), items.password.size(), items.ssid.data(),
                     items.ssid.size(), items.pmk.data()),
            0);
  VezudLists lists;
  // Format 2 gives six start words and 38 data words, that is 76 record bytes.
  ASSERT_EQ(vezudBuildFormat2(items, kDefaultKey.data(), &lists), 0);
  ASSERT_EQ(lists.start.size(), 6u);
  ASSERT_EQ(lists.data.size(), 38u);
  std::vector<uint8_t> bytes;
  for (uint32_t w : lists.data) {
    // The low 16 bits of each data word hold two record bytes, the higher one first.
    bytes.push_back((w >> 8) & 0xFF);
    bytes.push_back(w & 0xFF);
  }
  // The record begins with the six target bytes and four header bytes, byte 11 is zero, and all 76
  // bytes must sum to 0 modulo 256.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0x04, 0x00, 0x0C, 64}));
  EXPECT_EQ(bytes[11], 0);
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  EXPECT_EQ(sum % 256, 0u);
  // Start words 3 to 5 carry the target two bytes at a time under indices 21 to 23: 01 02, then 03
  // 04, then 05 06.
  EXPECT_EQ(lists.start[3], 0xEA150102u);
  EXPECT_EQ(lists.start[5], 0xEA170506u);
}

TEST(SmartConnection, EmptyPasswordCarriesNeitherPasswordNorPmk) {
  VezudItems items;
  items.target = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  items.ssid = {'O', 'p', 'e', 'n', 'N', 'e', 't'};
  // auth_put marks the auth byte as supplied; with an empty password the decoder must still return
  // an empty password.
  items.auth = 3;
  items.auth_put = true;
  for (int format : {1, 2}) {
    VezudLists lists;
    ASSERT_EQ((format == 1 ? vezudBuildFormat1 : vezudBuildFormat2)(items, kDefaultKey.data(), &lists), 0);
    std::vector<peers::Observed> seen;
    // Payload length tells the decoder the format: 18 bytes for format 1, 19 for format 2.
    for (uint32_t w : lists.data) seen.push_back({w, format == 1 ? 18u : 19u});
    std::string why;
    auto message = peers::DecodeVezud(seen, format, kDefaultKey.data(), &why);
    ASSERT_TRUE(message) << format << ": " << why;
    EXPECT_EQ(message->ssid, "OpenNet");
    EXPECT_EQ(message->password, "");
    EXPECT_EQ(message->auth, 3);
    if (format == 1) {
      // Plaintext is the SSID alone: length byte 7, one block.
      EXPECT_EQ((lists.data[3] >> 8) & 0xFF, 7u);
      // 10 header bytes plus one 16-byte block at two bytes per word gives 13 words.
      EXPECT_EQ(lists.data.size(), (10u + 16u) / 2);
    } else {
      // Record: 01 01 03, 02 07 "OpenNet"; one block.
      EXPECT_EQ(lists.data.size(), (12u + 16u) / 2);
    }
  }
}

TEST(SmartConnection, PutRefusesWhatTheFormatsCannotCarry) {
  qvt::RecordingDatagramSink sink;
  Context c = NewContext(sink, qvt::DefaultClock(), kVezudFormat2);
  ASSERT_NE(c, nullptr);
  // Each value is one past a limit: SSID 33, password 65, custom 256; auth must be exactly one
  // byte, and types 0 and 4 are unknown.
  const std::string ssid33(33, 's'), pw65(65, 'p'), custom256(256, 'c');
  struct Case {
    int type;
    std::string value;
  } refused[] = {{VEZUD_PUT_SSID, ssid33}, {VEZUD_PUT_PASSWORD, pw65}, {VEZUD_PUT_AUTH, ""},
                 {VEZUD_PUT_AUTH, "ab"},   {VEZUD_PUT_CUSTOM, custom256}, {4, "x"}, {0, "x"}};
  for (const Case& r : refused) EXPECT_EQ(Put(c.get(), r.type, r.value), -1) << r.type;
  // Null data, a negative length and a null context are all refused.
  EXPECT_EQ(vezudPut(c.get(), VEZUD_PUT_SSID, nullptr, 3), -1);
  EXPECT_EQ(vezudPut(c.get(), VEZUD_PUT_SSID, "abc", -1), -1);
  EXPECT_EQ(vezudPut(nullptr, VEZUD_PUT_SSID, "abc", 3), -1);

  // The refused SSID left it empty; the largest items are taken.
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_SSID, std::string(32, 's')), 0);
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_PASSWORD, std::string(64, 'p')), 0);
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_AUTH, "\x07"), 0);
  // Record 3 + 34 + 66 + 34 = 137 bytes: a custom element of 2 + 101 fits
  // in 240, one of 2 + 102 does not.
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_CUSTOM, std::string(101, 'c')), 0);
  EXPECT_EQ(vezudStart(c.get()), 0);
  EXPECT_EQ(Put(c.get(), VEZUD_PUT_SSID, "late"), -1);  // items go in before start
  EXPECT_EQ(vezudStart(c.get()), -1);                    // started once
  EXPECT_EQ(vezudStop(c.get()), 0);

  Context big = NewContext(sink, qvt::DefaultClock(), kVezudFormat2);
  ASSERT_EQ(Put(big.get(), VEZUD_PUT_SSID, std::string(32, 's')), 0);
  ASSERT_EQ(Put(big.get(), VEZUD_PUT_PASSWORD, std::string(64, 'p')), 0);
  ASSERT_EQ(Put(big.get(), VEZUD_PUT_AUTH, "\x07"), 0);
  ASSERT_EQ(Put(big.get(), VEZUD_PUT_CUSTOM, std::string(102, 'c')), 0);
  // The 102-byte custom element is accepted by Put; the record limit of 240 is checked at Start,
  // which fails and leaves the status at 0.
  EXPECT_EQ(vezudStart(big.get()), -1);
  EXPECT_EQ(vezudStatus(big.get()), 0);
}

TEST(SmartConnection, NewRefusesBadKeysTargetsAndFlags) {
  const uint8_t key10[10] = {};
  const uint8_t key16[16] = {};
  EXPECT_EQ(vezudNew(key10, 10, kBroadcastTarget, 2), nullptr);
  EXPECT_EQ(vezudNew(key16, 24, kBroadcastTarget, 2), nullptr);
  EXPECT_EQ(vezudNew(nullptr, 0, nullptr, 2), nullptr);
  EXPECT_EQ(vezudNew(nullptr, 0, kBroadcastTarget, 0), nullptr);
  EXPECT_EQ(vezudNew(nullptr, 0, kBroadcastTarget, 4), nullptr);
  // A 16-byte key with flags 3, both formats, is accepted; destroying a null context is allowed.
  VezudContext* c = vezudNew(key16, 16, kBroadcastTarget, 3);
  EXPECT_NE(c, nullptr);
  vezudDestroy(c);
  vezudDestroy(nullptr);
}

TEST(SmartConnection, KeysComeFromCallerOrSettings) {
  const uint8_t caller_key[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  VezudSettings settings;
  // Filling the settings key with K makes it differ from kDefaultKey, which the final negative
  // decode in the loop depends on.
  settings.default_key.fill('K');
  struct Case {
    const uint8_t* key;
    int key_len;
    const uint8_t* expect_key;
  } cases[] = {{caller_key, 16, caller_key}, {nullptr, 0, settings.default_key.data()}};
  for (const Case& k : cases) {
    qvt::ManualClock clock;
    qvt::RecordingDatagramSink sink(clock);
    VezudOptions options;
    options.sink = &sink;
    options.clock = &clock;
    options.settings = settings;
    Context c(vezudNewWithOptions(k.key, k.key_len, kBroadcastTarget, kVezudFormat1, options));
    ASSERT_NE(c, nullptr);
    Put(c.get(), VEZUD_PUT_SSID, "Net");
    Put(c.get(), VEZUD_PUT_PASSWORD, "pw");
    ASSERT_EQ(vezudStart(c.get()), 0);
    // First format only: data list of 10 + 48 bytes, 29 words.
    RunCycles(clock, sink, 2, 30);
    vezudStop(c.get());
    std::string why;
    auto message = peers::DecodeVezud(Observe(sink.Datagrams()), 1, k.expect_key, &why);
    ASSERT_TRUE(message) << why;
    EXPECT_EQ(message->ssid, "Net");
    EXPECT_EQ(message->password, "pw");
    EXPECT_TRUE(message->pmk_matches);
    // Neither the caller key nor the filled settings key equals kDefaultKey, so decoding with it
    // must fail in both cases.
    EXPECT_FALSE(peers::DecodeVezud(Observe(sink.Datagrams()), 1, kDefaultKey.data()));
  }
}

TEST(SmartConnection, SocketAndSendFailuresAreReported) {
  qvt::ManualClock clock;
  qvt::RecordingDatagramSink sink(clock);
  // With Open failing, Start returns -1 and the status stays 0, not running.
  sink.SetFailOpen(true);
  Context c = NewContext(sink, clock, kVezudFormat2);
  Put(c.get(), VEZUD_PUT_SSID, "Net");
  EXPECT_EQ(vezudStart(c.get()), -1);
  EXPECT_EQ(vezudStatus(c.get()), 0);

  // A transient error skips a datagram; any other ends the stream.
  sink.SetFailOpen(false);
  // One send succeeds, then -ENOBUFS; the sender is expected to skip that datagram and wait again,
  // leaving one datagram recorded and a waiter on the clock.
  sink.SetFailSendsAfter(1, -ENOBUFS);
  ASSERT_EQ(vezudStart(c.get()), 0);
  ASSERT_TRUE(clock.AwaitBlocked(1));
  EXPECT_EQ(sink.Count(), 1u);
  // From here every send returns -ENETUNREACH; after the next 10 ms the thread should end with
  // status -1, polled for about two seconds.
  sink.SetFailSendsAfter(0, -ENETUNREACH);
  clock.Advance(10ms);
  for (int i = 0; i < 2000 && vezudStatus(c.get()) == 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(vezudStatus(c.get()), -1);
  // Stop after a stream that ended in failure reports -1.
  EXPECT_EQ(vezudStop(c.get()), -1);
}

TEST(SmartConnection, StopIsPromptAndDestroyStopsARunningStream) {
  qvt::RecordingDatagramSink sink;
  Context c = NewContext(sink, qvt::DefaultClock(), kVezudFormat1 | kVezudFormat2);
  Put(c.get(), VEZUD_PUT_SSID, "Net");
  Put(c.get(), VEZUD_PUT_PASSWORD, "password");
  ASSERT_EQ(vezudStart(c.get()), 0);
  // Four datagrams mean at least one full cycle with both formats, running on the real clock.
  ASSERT_TRUE(sink.AwaitCount(4));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(vezudStop(c.get()), 0);
  // Stop must return within a second, so the sender's wait between cycles has to be interruptible.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  const size_t sent = sink.Count();
  EXPECT_EQ(sent % 4, 0u);  // both formats, two lists each, per cycle

  Context running = NewContext(sink, qvt::DefaultClock(), kVezudFormat2);
  Put(running.get(), VEZUD_PUT_SSID, "Net");
  ASSERT_EQ(vezudStart(running.get()), 0);
  running.reset();  // vezudDestroy stops it first
}

TEST(SmartConnection, LoopbackCaptureDecodesBothFormats) {
  peers::LoopbackCapture capture;
  // Redirected datagrams keep their port, so the capture listens on 8888, the port the sender
  // uses.
  ASSERT_TRUE(capture.Bind(8888));
  qvt::LoopbackRedirectSink sink;
  VezudOptions options;
  options.sink = &sink;
  Context c(vezudNewWithOptions(nullptr, 0, kBroadcastTarget, kVezudFormat1 | kVezudFormat2, options));
  ASSERT_NE(c, nullptr);
  // UTF-8 bytes above 127 in the SSID check that such bytes survive encoding and decoding.
  const std::string ssid = "Cafe \xC3\xA9t\xC3\xA9 5G";
  const std::string password = "correct horse battery staple";
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_SSID, ssid), 0);
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_PASSWORD, password), 0);
  ASSERT_EQ(Put(c.get(), VEZUD_PUT_AUTH, "\x04"), 0);
  ASSERT_EQ(vezudStart(c.get()), 0);
  auto decoded = [&](const std::vector<peers::Observed>& seen) {
    return peers::DecodeVezud(seen, 1, kDefaultKey.data()) &&
           peers::DecodeVezud(seen, 2, kDefaultKey.data());
  };
  // Reads until both formats decode from the same capture or five seconds pass.
  const auto seen = capture.ReceiveUntil(decoded, 5s);
  EXPECT_EQ(vezudStop(c.get()), 0);
  for (int format : {1, 2}) {
    std::string why;
    auto message = peers::DecodeVezud(seen, format, kDefaultKey.data(), &why);
    ASSERT_TRUE(message) << "format " << format << ": " << why << " after " << seen.size();
    EXPECT_EQ(message->ssid, ssid);
    EXPECT_EQ(message->password, password);
    EXPECT_EQ(message->auth, 4);
    EXPECT_TRUE(message->pmk_matches);
    EXPECT_EQ(message->target, (std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  }
}

TEST(SmartConnection, DefaultSinkRefusesTheMulticastStream) {
  // No options are given, so the context uses its default sink; the test expects the 234.x.y.z
  // sends to be refused, ending the stream with status -1.
  VezudContext* c = vezudNew(nullptr, 0, kBroadcastTarget, kVezudFormat2);
  ASSERT_NE(c, nullptr);
  Put(c, VEZUD_PUT_SSID, "Net");
  Put(c, VEZUD_PUT_PASSWORD, "password");
  ASSERT_EQ(vezudStart(c), 0);
  for (int i = 0; i < 2000 && vezudStatus(c) == 1; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(vezudStatus(c), -1);
  EXPECT_EQ(vezudStop(c), -1);
  vezudDestroy(c);
}

}  // namespace
