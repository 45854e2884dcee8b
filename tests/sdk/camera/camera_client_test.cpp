/*
 * Tests drive the C-style device_net_work_* camera client against fake connections and local
 * rendezvous servers. They cover starting and stopping the process-wide P2P library, the fixed
 * instance table and its result codes, callback clearing on teardown, calls forwarded to a
 * connection, the LAN search socket, and the DID prefix rules that pick a family's init string.
 * Each fixture test installs the fake connection maker and empties its registry first, so every
 * link it sees was made by that test. TearDown closes search and the library, removes the maker
 * and restores the built-in DID tables, so no state carries into the next test.
 */
#include "sdk/camera/camera_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "p2p/engine.h"
#include "p2p/p2p_api.h"
#include "p2p/init_string.h"
#include "sdk/camera/camera_p2p.h"
#include "sdk/camera/camera_tcp.h"
#include "sdk/common/did_family.h"
#include "testing/peers/rendezvous/rendezvous_server.h"
#include "testing/fakes/fake_links.h"

namespace {

using fakes::FakeCameraLink;

class CameraClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The maker has to be installed before any createInstance so that every connection the client
    // builds is a FakeCameraLink recorded in CameraLinks(). Clearing the registry makes Last() and
    // size() count only this test's links.
    SetCameraConnectionMaker(&fakes::MakeFakeCameraLink);
    fakes::CameraLinks().Clear();
  }
  void TearDown() override {
    // Search and library shutdown run here too, so a test that fails part way still leaves no open
    // socket, running engine or filled table behind.
    device_net_work_deinitSearch();
    device_net_work_cleanupLib();
    SetCameraConnectionMaker(nullptr);
    // Restores the built-in prefix rules and init strings in case a test replaced them through the
    // settings calls.
    ResetDidFamilies();
  }

  // Value-initialisation zeroes every field, so only the user and DID are set and both strings end
  // in a zero byte. This DID falls under the built-in family 0 rule, as PrefixRules shows.
  static loginInfo Login() {
    loginInfo login{};
    strcpy(login.szUser, "admin");
    strcpy(login.szDid, "TSTA-000001-ABCDE");
    return login;
  }
};

// The client starts and stops the process-wide P2P library itself.
TEST_F(CameraClient, LibraryStartsOnceAndReportsVersions) {
  // The test reads the default engine directly to check what the client's initLib and cleanupLib
  // did to it.
  P2PEngine& p2p = P2PDefaultEngine();
  // Servers for the network detect (the default init string names them).
  std::vector<std::unique_ptr<peers::RendezvousServer>> servers;
  // The servers must be running before the library starts, so that networkDetect further down has
  // hosts to greet. The first server is later awaited for a hello.
  for (const peers::RendezvousConfig& config : peers::NatTypeScenario(2)) {
    servers.push_back(std::make_unique<peers::RendezvousServer>(config));
    std::string error;
    ASSERT_TRUE(servers.back()->Start(&error)) << error;
  }
  const loginInfo login = Login();
  // Before initLib, createInstance returns kCameraApiNotStarted instead of a slot number.
  EXPECT_EQ(device_net_work_createInstance(&login, kCameraLinkP2p), kCameraApiNotStarted);
  // An empty init string makes the client start the engine with kP2PDefaultInitString, as the next
  // two checks show. The result 1 means success.
  EXPECT_EQ(device_net_work_initLib(""), 1);
  EXPECT_TRUE(p2p.Started());
  EXPECT_EQ(p2p.StoredInitString(), kP2PDefaultInitString);
  const int id = device_net_work_createInstance(&login, kCameraLinkP2p);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(device_net_work_initLib("OTHER"), 1);  // already started: nothing changes
  EXPECT_EQ(p2p.StoredInitString(), kP2PDefaultInitString);
  EXPECT_EQ(device_net_work_start(id), 1);  // the table was not cleared

  // Both versions are compared against fixed values and are not built from anything else in the
  // test.
  EXPECT_EQ(device_net_work_getAPIVersion(), 0x1000400);
  EXPECT_EQ(device_net_work_getP2PVersion(), 0x02020400);
  // The detect returns 1 and then has to reach the first rendezvous server, which AwaitHellos
  // waits for.
  EXPECT_EQ(device_net_work_networkDetect(), 1);
  EXPECT_TRUE(servers[0]->AwaitHellos(1));

  // Cleanup stops the engine and also empties the instance table, so the old id later gets
  // kCameraApiBadHandle. A second cleanup with nothing running still returns 1.
  EXPECT_EQ(device_net_work_cleanupLib(), 1);
  EXPECT_FALSE(p2p.Started());
  EXPECT_EQ(device_net_work_cleanupLib(), 1);
  EXPECT_EQ(device_net_work_start(id), kCameraApiBadHandle);

  // The other client started the library first: its start stands.
  ASSERT_EQ(P2P_Initialize("EARLIER"), 0);
  // This replaces the string that initLib uses when given null. It has no effect while another
  // caller's start is in place.
  ASSERT_TRUE(SetDefaultCameraInitString("ABCD"));
  // The engine is already running with "EARLIER", so initLib reports success and leaves it
  // untouched.
  EXPECT_EQ(device_net_work_initLib(nullptr), 1);
  EXPECT_EQ(p2p.StoredInitString(), "EARLIER");
  // Cleanup stops the engine even though this client did not start it.
  EXPECT_EQ(device_net_work_cleanupLib(), 1);
  EXPECT_FALSE(p2p.Started());
  // Once the engine is stopped, a null init string picks up the default configured above.
  EXPECT_EQ(device_net_work_initLib(nullptr), 1);
  EXPECT_EQ(p2p.StoredInitString(), "ABCD");
}

TEST_F(CameraClient, ResultCodesAndSlotReuse) {
  ASSERT_EQ(device_net_work_initLib(""), 1);
  const loginInfo login = Login();
  // Only modes 0 and 1 are accepted. Both 2 and -1 are refused before anything is built.
  EXPECT_EQ(device_net_work_createInstance(&login, 2), kCameraApiBadLinkMode);
  EXPECT_EQ(device_net_work_createInstance(&login, -1), kCameraApiBadLinkMode);
  EXPECT_EQ(device_net_work_createInstance(nullptr, kCameraLinkTcp), kCameraApiNotCreated);
  // A maker that makes nothing.
  SetCameraConnectionMaker([](const loginInfo&, int) { return std::shared_ptr<CAPCamera>(); });
  EXPECT_EQ(device_net_work_createInstance(&login, kCameraLinkTcp), kCameraApiNotCreated);
  SetCameraConnectionMaker(&fakes::MakeFakeCameraLink);
  // The fake maker was never reached: the bad mode and null login were refused first, and the
  // empty maker stood in its place.
  EXPECT_EQ(fakes::CameraLinks().size(), 0u);

  // None of the failures took a slot; the table fills from 0 to 511.
  for (int i = 0; i < kCameraInstanceMax; ++i) {
    // Slots are handed out in ascending order, so the i-th successful create returns i.
    ASSERT_EQ(device_net_work_createInstance(&login, kCameraLinkP2p), i);
  }
  EXPECT_EQ(device_net_work_createInstance(&login, kCameraLinkP2p), kCameraApiNoFreeSlot);
  // Even mode 2 gets kCameraApiNoFreeSlot here, so the full-table check runs before the mode
  // check.
  EXPECT_EQ(device_net_work_createInstance(&login, 2), kCameraApiNoFreeSlot);

  // Out-of-range ids give kCameraApiBadHandle. Destroying a live slot returns 1, and destroying an
  // empty in-range slot returns 0.
  EXPECT_EQ(device_net_work_destroyInstance(kCameraInstanceMax), kCameraApiBadHandle);
  EXPECT_EQ(device_net_work_destroyInstance(-1), kCameraApiBadHandle);
  EXPECT_EQ(device_net_work_destroyInstance(7), 1);
  EXPECT_EQ(device_net_work_destroyInstance(7), 0);
  EXPECT_EQ(device_net_work_destroyInstance(0), 1);
  // With slots 0 and 7 free, the lowest one is reused first: 0, then 7.
  EXPECT_EQ(device_net_work_createInstance(&login, kCameraLinkP2p), 0);  // lowest free slot
  EXPECT_EQ(device_net_work_createInstance(&login, kCameraLinkP2p), 7);

  // Every per-connection function refuses a bad or empty handle.
  ASSERT_EQ(device_net_work_destroyInstance(9), 1);
  // Every call gets null or zero arguments, so the handle check alone decides the result. Slot 9
  // was just emptied, and -1 and kCameraInstanceMax are out of range. Unlike destroyInstance,
  // these calls treat an empty slot as a bad handle.
  const std::vector<std::function<int(int)>> calls = {
      [](int u) { return device_net_work_setEventCallback(u, nullptr, nullptr); },
      [](int u) { return device_net_work_setP2pModeCallback(u, nullptr, nullptr); },
      [](int u) { return device_net_work_setAlarmCallback(u, nullptr, nullptr); },
      [](int u) { return device_net_work_start(u); },
      [](int u) { return device_net_work_startEx(u, 0, 1); },
      [](int u) { return device_net_work_startBat(u); },
      [](int u) { return device_net_work_stop(u); },
      [](int u) { return device_net_work_openStream(u, 1, 0, nullptr, nullptr); },
      [](int u) { return device_net_work_closeStream(u); },
      [](int u) { return device_net_work_openAudio(u, 1, nullptr, nullptr); },
      [](int u) { return device_net_work_closeAudio(u); },
      [](int u) { return device_net_work_sendTalkData(u, nullptr, 0); },
      [](int u) { return device_net_work_ptzControl(u, 0); },
      [](int u) { return device_net_work_setParamCallback(u, nullptr, nullptr, nullptr); },
      [](int u) { return device_net_work_setParam(u, CGI_SET_FORMATSD, nullptr, 0); },
      [](int u) { return device_net_work_getParam(u, CGI_GET_STATUS); },
      [](int u) { return device_net_work_setSearchRecordCallback(u, nullptr, nullptr); },
      [](int u) { return device_net_work_searchRecordFile(u, nullptr); },
      [](int u) { return device_net_work_setPlaybackCallback(u, nullptr, nullptr); },
      [](int u) { return device_net_work_playRecord(u, nullptr); },
      [](int u) { return device_net_work_transmitFile(u, nullptr); },
      [](int u) { return device_net_work_getFileMD5(u, CGI_P2P_GET_FILE_MD5, "/a", 2); },
      [](int u) { return device_net_work_searchDeviceLog(u, nullptr, nullptr, nullptr); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    for (int userid : {-1, 9, kCameraInstanceMax}) {
      // The index and userid in the message name the entry and the handle that failed.
      EXPECT_EQ(calls[i](userid), kCameraApiBadHandle) << "call " << i << " userid " << userid;
    }
  }
}

// A callback sink that counts invocations. Each static function casts its last void* argument back
// to the Counter it was registered with. Get and Set share one count, and Frame serves both video
// and audio. The counters are atomic, so the counts stay well defined if a callback runs on
// another thread.
struct Counter {
  std::atomic<int> status{0};
  std::atomic<int> params{0};
  std::atomic<int> frames{0};
  static void Status(int, void* self) { ++static_cast<Counter*>(self)->status; }
  static void Get(int, void*, int, void* self) { ++static_cast<Counter*>(self)->params; }
  static void Set(int, int, void* self) { ++static_cast<Counter*>(self)->params; }
  static void Frame(const void*, int, void* self) { ++static_cast<Counter*>(self)->frames; }
};

// A stopping connection reports its status (11); the caller has cleared its
// callbacks first, so nothing reaches a context that may be going away.
TEST_F(CameraClient, CleanupClearsCallbacksBeforeDeleting) {
  ASSERT_EQ(device_net_work_initLib(""), 1);
  const loginInfo login = Login();
  Counter counter;
  for (int i = 0; i < 3; ++i) {
    // i % 2 alternates between the two accepted link modes, giving slots 0, 1 and 2 with modes 0,
    // 1 and 0.
    const int id = device_net_work_createInstance(&login, i % 2);
    ASSERT_EQ(id, i);
    device_net_work_setEventCallback(id, &Counter::Status, &counter);
    device_net_work_setParamCallback(id, &Counter::Get, &Counter::Set, &counter);
    ASSERT_EQ(device_net_work_start(id), 1);
  }
  ASSERT_EQ(device_net_work_stop(2), 1);
  EXPECT_EQ(counter.status, 1);  // a stop reports while the callback is set

  // Instance 1 was started, yet destroying it adds no status report, because its callbacks are
  // cleared before the connection goes.
  ASSERT_EQ(device_net_work_destroyInstance(1), 1);
  EXPECT_EQ(counter.status, 1);
  // Cleanup deletes the two remaining instances without any report. No parameter answer reached
  // the callbacks at any point either.
  ASSERT_EQ(device_net_work_cleanupLib(), 1);
  EXPECT_EQ(counter.status, 1);
  EXPECT_EQ(counter.params, 0);
}

TEST_F(CameraClient, CallsReachTheirConnection) {
  ASSERT_EQ(device_net_work_initLib(""), 1);
  const loginInfo login = Login();
  const int id = device_net_work_createInstance(&login, kCameraLinkTcp);
  ASSERT_EQ(id, 0);
  // The TCP create was the only one in this test, so Last() is its connection, and the login
  // reaches it unchanged.
  FakeCameraLink* link = fakes::CameraLinks().Last().get();
  EXPECT_STREQ(link->Login().szDid, "TSTA-000001-ABCDE");

  Counter counter;
  EXPECT_EQ(device_net_work_getParam(id, CGI_GET_STATUS), 0);  // not started: not queued
  // The second and third arguments of startEx are forwarded to the link as ReConnect 0 and
  // LanSearch 31.
  ASSERT_EQ(device_net_work_startEx(id, 0, 31), 1);
  EXPECT_EQ(link->ReConnect(), 0);
  EXPECT_EQ(link->LanSearch(), 31);
  // Once started, the same request returns a positive value instead of 0.
  EXPECT_GT(device_net_work_getParam(id, CGI_GET_STATUS), 0);
  EXPECT_EQ(device_net_work_setParam(id, CGI_SET_NETWORK, nullptr, 0), 0);
  EXPECT_EQ(device_net_work_transmitFile(id, nullptr), 0);  // no file transfer on this link

  uint8_t frame[40] = {};
  EXPECT_EQ(device_net_work_openStream(id, 1, 0, &Counter::Frame, &counter), 1);
  // Frames count only while their stream or audio is open. Of the four deliveries, the two made
  // after a close are dropped, which gives 2.
  link->InvokeVideoFrame(frame, sizeof(frame));
  EXPECT_EQ(device_net_work_closeStream(id), 1);
  link->InvokeVideoFrame(frame, sizeof(frame));
  EXPECT_EQ(device_net_work_openAudio(id, 1, &Counter::Frame, &counter), 1);
  link->InvokeAudioFrame(frame, sizeof(frame));
  EXPECT_EQ(device_net_work_closeAudio(id), 1);
  link->InvokeAudioFrame(frame, sizeof(frame));
  EXPECT_EQ(counter.frames, 2);
  // Waits until the fake link has recorded at least one send, showing that work queued by these
  // calls reaches the connection.
  ASSERT_TRUE(link->AwaitSent(1));
}

TEST_F(CameraClient, LanSearchSocket) {
  // Search returns 0 while no socket is open.
  EXPECT_EQ(device_net_work_search(nullptr, nullptr), 0);
  // A target needs a parseable address and a nonzero port. The loopback target keeps the probes on
  // this machine.
  EXPECT_FALSE(SetCameraSearchTarget("not an address", 8600));
  EXPECT_FALSE(SetCameraSearchTarget("127.0.0.1", 0));
  ASSERT_TRUE(SetCameraSearchTarget("127.0.0.1", 38600));
  ASSERT_EQ(device_net_work_initSearch(), 1);
  // A second initSearch still returns 1, and so does a second deinitSearch.
  EXPECT_EQ(device_net_work_initSearch(), 1);
  // With the socket open, search returns 4 as asserted. After deinit it is back to 0.
  EXPECT_EQ(device_net_work_search(nullptr, nullptr), 4);
  EXPECT_EQ(device_net_work_deinitSearch(), 1);
  EXPECT_EQ(device_net_work_search(nullptr, nullptr), 0);
  EXPECT_EQ(device_net_work_deinitSearch(), 1);
}

TEST(DidFamilies, PrefixRules) {
  // This suite has no fixture, so it resets the DID tables itself.
  ResetDidFamilies();
  struct Case {
    const char* did;
    int index;
  };
  for (const Case& c : std::vector<Case>{{"TSTA-000001-ABCDE", 0},
                                         {"tsta-000001-abcde", 0},  // case does not matter
                                         {"TsTb-000001-X", 0},
                                         {"TSTAB-000001-X", 20},  // the longer prefix is tried first
                                         {"TSTM-000001-X", kDidFamilyDerivedKeyFirst},
                                         {"TUF-000001-X", kDidFamilyDerivedKeySecond},
                                         {"TUAB-000001-X", 21},
                                         {"TUA-000001-X", 22},
                                         {"TVA-000001-X", 38},
                                         {"TV-000001-X", 38},
                                         {"TVZ-000001-X", -1},  // the two-letter rule excludes it
                                         {"TYABX-000001-X", 24},
                                         {"XYZ-000001-X", -1},
                                         {"TS", -1},
                                         {"AB", -1},
                                         {"", -1}}) {
    char buffer[kInitServerBufferSize];
    // The '#' fill is a sentinel: on a miss the buffer must come back with every byte still '#'.
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(GetInitServerByDID(c.did, buffer), c.index) << c.did;
    if (c.index < 0) {
      EXPECT_TRUE(std::all_of(buffer, buffer + sizeof(buffer), [](char b) { return b == '#'; })) << c.did;
    } else {
      const std::string n = std::to_string(c.index + 1);
      EXPECT_EQ(p2p_read_init_string(buffer), "127.0." + n + ".1,127.0." + n + ".2,127.0." + n + ".3,")
          << c.did;
    }
  }
  // A null DID with a null buffer returns -1 without touching the buffer.
  EXPECT_EQ(GetInitServerByDID(nullptr, nullptr), -1);

  // Every family but 31 has a rule, and only 7 and 25 derive their key.
  std::vector<bool> has_rule(kDidFamilyCount, false);
  // Marks each family index that some built-in rule points to, then checks that family 31 alone is
  // missing and that only families 7 and 25 derive their key.
  for (const DidPrefixRule& r : BuiltInDidPrefixRules()) has_rule[static_cast<size_t>(r.index)] = true;
  for (int i = 0; i < kDidFamilyCount; ++i) {
    EXPECT_EQ(has_rule[static_cast<size_t>(i)], i != 31) << i;
    EXPECT_EQ(DidFamilyUsesDerivedKey(i), i == 7 || i == 25) << i;
  }
}

TEST(DidFamilies, SettingsReplaceTheBuiltInTable) {
  ResetDidFamilies();
  // Custom rules are tried in the order given. Because "AB" comes first, "ABCD" maps to 5, and the
  // "ABC" rule can never match.
  const DidPrefixRule rules[] = {{"AB", 5}, {"ABC", 6}};  // order decides: ABC never wins
  ASSERT_TRUE(SetDidPrefixRules(rules));
  // A family's init string set this way is copied into the buffer as given, as the STREQ below
  // shows.
  ASSERT_TRUE(SetDidFamilyInitString(5, "MEDGKLJF"));
  char buffer[kInitServerBufferSize] = {};
  EXPECT_EQ(GetInitServerByDID("ABCD-000001-X", buffer), 5);
  EXPECT_STREQ(buffer, "MEDGKLJF");
  EXPECT_EQ(GetInitServerByDID("TSTA-000001-X", buffer), -1);

  const DidPrefixRule bad_index[] = {{"AB", 40}};
  const DidPrefixRule bad_prefix[] = {{"A", 1}};
  // The settings refuse family index 40, a one-letter prefix, an empty init string and a
  // 128-character one. A refused call leaves the earlier settings in place.
  EXPECT_FALSE(SetDidPrefixRules(bad_index));
  EXPECT_FALSE(SetDidPrefixRules(bad_prefix));
  EXPECT_FALSE(SetDidFamilyInitString(40, "AB"));
  EXPECT_FALSE(SetDidFamilyInitString(0, ""));
  EXPECT_FALSE(SetDidFamilyInitString(0, std::string(128, 'A').c_str()));
  EXPECT_EQ(GetInitServerByDID("ABCD-000001-X", buffer), 5);  // unchanged by the refusals

  // Reset drops both custom settings and brings back the built-in rules, so "ABCD" misses again
  // and "TSTA" is family 0 once more.
  ResetDidFamilies();
  EXPECT_EQ(GetInitServerByDID("ABCD-000001-X", buffer), -1);
  EXPECT_EQ(GetInitServerByDID("TSTA-000001-X", buffer), 0);
}

}  // namespace
