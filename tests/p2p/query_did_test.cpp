// P2P_QueryDID against the device peer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "p2p/engine.h"
#include "p2p/p2p_api.h"
#include "p2p_test_support.h"
#include "testing/peers/p2p_device/simulated_device.h"

namespace {

using namespace p2ptest;

// Fails the test with the device's error text if Start returns false, but returns the device
// either way so the caller owns it and it is destroyed at the end of the caller's scope.
std::unique_ptr<peers::SimulatedDevice> StartDevice(peers::DeviceConfig config) {
  auto device = std::make_unique<peers::SimulatedDevice>(std::move(config));
  std::string error;
  EXPECT_TRUE(device->Start(&error)) << error;
  return device;
}

TEST(P2PQueryDID, DeviceAnswersWithItsDid) {
  struct Case {
    peers::DeviceId id;
    const char* text;
  };
  const Case cases[] = {
      {{"ABCD", 12345, "XYZ"}, "ABCD-012345-XYZ"},
      {{"ABCDEFG", 2147483647, "HIJKLMN"}, "ABCDEFG-2147483647-HIJKLMN"},  // the longest: 26 characters
  };
  // Time stands still, so each query is asked once however slow the device.
  qvt::ManualClock clock;
  P2PEngine engine({}, clock);
  for (const Case& c : cases) {
    peers::DeviceConfig config;
    config.id = c.id;
    auto device = StartDevice(config);
    char did[kP2PDidTextSize];
    // The buffer is filled with '#' first, so any byte QueryDID leaves unwritten, its terminator
    // included, would show up in the string compare.
    memset(did, '#', sizeof(did));
    ASSERT_EQ(engine.QueryDID("127.0.0.20", did, sizeof(did)), 0);
    EXPECT_STREQ(did, c.text);
    ASSERT_EQ(device->Searches().size(), 1u);
  }
  // The flat call needs no start.
  peers::DeviceConfig config;
  config.id = {"QVTA", 7, "B"};
  auto device = StartDevice(config);
  char did[kP2PDidTextSize];
  // The flat call takes no buffer size; did gets the same kP2PDidTextSize room as the engine calls
  // above.
  ASSERT_EQ(P2P_QueryDID("127.0.0.20", did), 0);
  EXPECT_STREQ(did, "QVTA-000007-B");
}

TEST(P2PQueryDID, NoAnswerFailsAfterFifteenTriesOfATenthOfASecond) {
  qvt::ManualClock clock;
  P2PEngine engine({}, clock);
  struct Case {
    peers::DeviceConfig::Answer answer;
    const char* answer_from;
  };
  // Nobody answers; or the answer comes from another address.
  const Case cases[] = {{peers::DeviceConfig::Answer::kSilent, ""}, {peers::DeviceConfig::Answer::kDid, "127.0.0.21"}};
  for (const Case& c : cases) {
    peers::DeviceConfig config;
    config.answer = c.answer;
    config.answer_from = c.answer_from;
    auto device = StartDevice(config);
    char did[kP2PDidTextSize];
    const auto start = clock.Now();
    EXPECT_EQ(RunDriven(clock, [&] { return engine.QueryDID("127.0.0.20", did, sizeof(did)); }), -1);
    EXPECT_GE(clock.Now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(device->AwaitSearches(15));
    EXPECT_EQ(device->Searches().size(), 15u);
    // After a failed query the buffer holds an empty string rather than leftover text.
    EXPECT_STREQ(did, "");
  }
}

TEST(P2PQueryDID, WrongAnswersAndBadArguments) {
  P2PEngine engine;
  char did[kP2PDidTextSize];
  for (auto answer : {peers::DeviceConfig::Answer::kWrongType, peers::DeviceConfig::Answer::kMalformed}) {
    peers::DeviceConfig config;
    config.answer = answer;
    auto device = StartDevice(config);
    // A reply that does arrive but has the wrong type or is malformed gives -4, not the -1 of no
    // answer.
    EXPECT_EQ(engine.QueryDID("127.0.0.20", did, sizeof(did)), -4);
  }
  // -2 is for a null address or a null output buffer; -3 is for address text that is not dotted
  // IPv4, which covers a DID string, a three-part form, IPv6, an octet above 255 and the empty
  // string.
  EXPECT_EQ(engine.QueryDID(nullptr, did, sizeof(did)), -2);
  EXPECT_EQ(engine.QueryDID("127.0.0.20", nullptr, 0), -2);
  for (const char* bad : {"ABCD-012345-XYZ", "127.0.0", "::1", "127.0.0.256", ""}) {
    EXPECT_EQ(engine.QueryDID(bad, did, sizeof(did)), -3) << bad;
  }
}

}  // namespace
