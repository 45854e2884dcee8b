// The flat nas_net_work_* functions: library start and stop, the 512-slot
// handle table and its edge cases, the calls that pass through to a
// connection, and destruction racing with calls.
#include "sdk/wvr/nas_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/p2p_api.h"
#include "testing/fakes/fake_links.h"
#include "tests/sdk/wvr/nas_callback_log.h"

namespace {

using namespace std::chrono_literals;

using fakes::FakeNasLink;

// Fake links in place of both link modes.
struct FakeTransport {
  // Link(i) returns the i-th link the fake maker built, in creation order;
  // CallsReachTheirConnection expects it to read null once the library has deleted that link and
  // the test holds no reference of its own.
  static std::shared_ptr<FakeNasLink> Link(size_t i) { return fakes::NasLinks().At(i); }
  // Made counts the links built since the last Install, so Made() - 1 indexes the link the most
  // recent createInstance built.
  static size_t Made() { return fakes::NasLinks().size(); }
  // Clearing before the maker is installed means that index 0 in every test is the first link that
  // test created.
  static void Install() {
    fakes::NasLinks().Clear();
    SetNasConnectionMaker(&fakes::MakeFakeNasLink);
  }
};

// Credentials point at loopback; port defaults to 80, and BuiltInLinks passes 1 so the built-in
// TCP link has no recorder to answer it.
loginInfo Login(uint16_t port = 80) {
  loginInfo login{};
  strcpy(login.szUser, "admin");
  strcpy(login.szPwd, "pw");
  strcpy(login.szIp, "127.0.0.1");
  login.nPort = port;
  return login;
}

class NasApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stopping the library before clearing the registry deletes any connections left by an earlier
    // test before their records go.
    nas_net_work_cleanupLib();
    FakeTransport::Install();
  }
  void TearDown() override {
    nas_net_work_cleanupLib();
    // Resetting the maker to null hands connection creation back to the library's built-in links,
    // which BuiltInLinks relies on.
    SetNasConnectionMaker(nullptr);
  }
  loginInfo login_ = Login();
};

TEST_F(NasApiTest, LibraryStartAndStop) {
  P2PEngine& p2p = P2PDefaultEngine();
  // Before initLib, createInstance is refused, yet cleanupLib on the stopped library still reports
  // 1.
  EXPECT_EQ(nas_net_work_createInstance(&login_, kNasLinkTcp), kNasApiNotStarted);
  EXPECT_EQ(nas_net_work_cleanupLib(), 1);
  EXPECT_FALSE(p2p.Started());
  // networkDetect reports 1 although the P2P engine was never started.
  EXPECT_EQ(nas_net_work_networkDetect(), 1);  // the P2P library's refusal is dropped
  EXPECT_EQ(nas_net_work_initLib(nullptr), 1);
  EXPECT_TRUE(p2p.Started());
  // A second start changes nothing, in this library or in the P2P library.
  EXPECT_EQ(nas_net_work_initLib(kP2PDefaultInitString), 1);
  // The second start is ignored entirely, so the P2P engine keeps the empty string from the first
  // start rather than taking the default.
  EXPECT_EQ(p2p.StoredInitString(), "");

  const int handle = nas_net_work_createInstance(&login_, kNasLinkP2p);
  ASSERT_EQ(handle, 0);
  // A weak_ptr keeps the test from owning the link, so expired() shows that the library's own
  // reference was dropped.
  std::weak_ptr<FakeNasLink> link = FakeTransport::Link(0);
  EXPECT_EQ(nas_net_work_cleanupLib(), 1);
  EXPECT_TRUE(link.expired());  // deleted with the library
  EXPECT_FALSE(p2p.Started());
  EXPECT_EQ(nas_net_work_createInstance(&login_, kNasLinkTcp), kNasApiNotStarted);
  // The handle from before the stop is refused, because cleanupLib emptied the whole table.
  EXPECT_EQ(nas_net_work_start(handle), kNasApiBadHandle);

  // When the camera client started the P2P library first, its init string
  // stays, and this library's stop stops it for both.
  ASSERT_EQ(P2P_Initialize(kP2PDefaultInitString), 0);
  // With the P2P engine already running, an empty init string leaves the camera client's string in
  // place.
  EXPECT_EQ(nas_net_work_initLib(""), 1);
  EXPECT_EQ(p2p.StoredInitString(), kP2PDefaultInitString);
  EXPECT_EQ(nas_net_work_cleanupLib(), 1);
  EXPECT_FALSE(p2p.Started());
}

TEST_F(NasApiTest, HandleTable) {
  nas_net_work_initLib("");
  // i % 2 alternates the two valid link modes, 0 and 1, and each create takes the next slot:
  // handles come back as 0, 1, …, kNasInstanceMax - 1.
  for (int i = 0; i < kNasInstanceMax; ++i) {
    ASSERT_EQ(nas_net_work_createInstance(&login_, i % 2), i);
  }
  // With all 512 slots filled, the next create fails before any link mode or login is looked at.
  EXPECT_EQ(nas_net_work_createInstance(&login_, kNasLinkTcp), kNasApiNoFreeSlot);
  EXPECT_EQ(nas_net_work_destroyInstance(5), 1);
  // An in-range but empty slot gives kNasApiFailed, whereas a handle outside the table gives
  // kNasApiBadHandle.
  EXPECT_EQ(nas_net_work_destroyInstance(5), kNasApiFailed);
  // Only 0 and 1 are link modes: 2 and -1 are refused even though slot 5 is free at this point.
  EXPECT_EQ(nas_net_work_createInstance(&login_, 2), kNasApiBadLinkMode);
  EXPECT_EQ(nas_net_work_createInstance(&login_, -1), kNasApiBadLinkMode);
  // The freed slot is reused, so the new handle is exactly 5.
  EXPECT_EQ(nas_net_work_createInstance(&login_, kNasLinkTcp), 5);
  EXPECT_EQ(nas_net_work_destroyInstance(-1), kNasApiBadHandle);
  EXPECT_EQ(nas_net_work_destroyInstance(kNasInstanceMax), kNasApiBadHandle);
  // With the table full again, a null login yields kNasApiNotCreated rather than
  // kNasApiNoFreeSlot.
  EXPECT_EQ(nas_net_work_createInstance(nullptr, kNasLinkTcp), kNasApiNotCreated);

  // Every per-connection function refuses a handle outside the table or an
  // empty slot, and touches nothing.
  ASSERT_EQ(nas_net_work_destroyInstance(7), 1);
  const uint8_t data[256] = {};
  const _Nas_Search_File_t search{};
  const tagNasRecordFilePlay play{};
  // Null callbacks and zeroed buffers are enough here, because each call must fail on the handle
  // before it uses any other argument.
  const std::vector<std::function<int(int)>> calls = {
      [](int h) { return nas_net_work_start(h); },
      [](int h) { return nas_net_work_stop(h); },
      [](int h) { return nas_net_work_setEventCallback(h, nullptr, nullptr); },
      [](int h) { return nas_net_work_setP2pModeCallback(h, nullptr, nullptr); },
      [](int h) { return nas_net_work_setAlarmCallback(h, nullptr, nullptr); },
      [](int h) { return nas_net_work_setParamCallback(h, nullptr, nullptr, nullptr); },
      [&](int h) { return nas_net_work_setParam(h, kNasSetAlias, data, 32); },
      [](int h) { return nas_net_work_getParam(h, kNasGetStatus); },
      [&](int h) { return nas_net_work_getParamEx(h, kNasGetChannelScene, data, 4); },
      [](int h) { return nas_net_work_setSearchRecordCallback(h, nullptr, nullptr); },
      [&](int h) { return nas_net_work_searchRecordFile(h, &search); },
      [](int h) { return nas_net_work_setPlaybackCallback(h, nullptr, nullptr); },
      [&](int h) { return nas_net_work_playRecord(h, &play); },
      [](int h) { return nas_net_work_openStream(h, 1, 0, nullptr, nullptr); },
      [](int h) { return nas_net_work_closeStream(h, 0); },
      [](int h) { return nas_net_work_openSound(h, 1, 0, nullptr, nullptr); },
      [](int h) { return nas_net_work_closeSound(h, 0); },
      [&](int h) { return nas_net_work_sendTalkData(h, 0, data, 256); },
      [](int h) { return nas_net_work_ptzControl(h, 0, 0); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // For these functions an empty slot also yields kNasApiBadHandle, unlike destroyInstance's
    // kNasApiFailed.
    for (int handle : {-1, 7, kNasInstanceMax}) EXPECT_EQ(calls[i](handle), kNasApiBadHandle);
  }
}

TEST_F(NasApiTest, CallsReachTheirConnection) {
  nas_net_work_initLib("");
  const int handle = nas_net_work_createInstance(&login_, kNasLinkTcp);
  ASSERT_GE(handle, 0);
  auto link = FakeTransport::Link(0);
  NasCallbackLog log;
  EXPECT_EQ(nas_net_work_setParamCallback(handle, &NasCallbackLog::OnGet, &NasCallbackLog::OnSet, &log), 1);
  EXPECT_EQ(nas_net_work_setEventCallback(handle, &NasCallbackLog::OnStatus, &log), 1);
  // getParam returns 0 until the connection is started, and a positive value afterwards.
  EXPECT_EQ(nas_net_work_getParam(handle, kNasGetStatus), 0);  // not started yet
  EXPECT_EQ(nas_net_work_start(handle), 1);
  EXPECT_GT(nas_net_work_getParam(handle, kNasGetStatus), 0);
  const int32_t channel = 3;
  EXPECT_GT(nas_net_work_getParamEx(handle, kNasGetChannelScene, &channel, 4), 0);
  NasAliasParam alias{"Hall"};
  EXPECT_GT(nas_net_work_setParam(handle, kNasSetAlias, &alias, 32), 0);
  // One byte short of the 32-byte alias record is refused with 0 and queues nothing, which leaves
  // four pending requests: status, channel scene, alias and PTZ.
  EXPECT_EQ(nas_net_work_setParam(handle, kNasSetAlias, &alias, 31), 0);
  EXPECT_GT(nas_net_work_ptzControl(handle, 6, 1), 0);
  const auto pending = link->Pending();
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_NE(pending[1].text.find("get_channel_scene.cgi?channel=3&"), std::string::npos);
  EXPECT_NE(pending[2].text.find("set_alias.cgi?alias=Hall&"), std::string::npos);
  // The PTZ request is queued under the command number itself, 6.
  EXPECT_EQ(pending[3].id, 6);
  EXPECT_NE(pending[3].text.find("command=6&onestep=1&channel=1"), std::string::npos);
  // Answers are matched to pending requests in queue order, so this reply belongs to the status
  // query and produces no get callback.
  link->AnswerNext("result=\"ok\"");  // the status query's answer is not a status record
  EXPECT_TRUE(log.gets.empty());
  // The second answer belongs to the channel-scene request, so it reaches OnGet tagged with that
  // code.
  link->AnswerNext("using[0]=1;");
  ASSERT_EQ(log.gets.size(), 1u);
  EXPECT_EQ(log.gets[0].code, kNasGetChannelScene);

  // Stream 2 of channel 3 is stream 82 at the recorder; sound passes its
  // number unchanged; closing leaves the callbacks in place.
  EXPECT_EQ(nas_net_work_openStream(handle, 2, 3, &NasCallbackLog::OnFrame, &log), 1);
  EXPECT_EQ(nas_net_work_openSound(handle, 1, 2, &NasCallbackLog::OnFrame, &log), 1);
  EXPECT_EQ(nas_net_work_closeStream(handle, 3), 1);
  EXPECT_EQ(nas_net_work_closeSound(handle, 2), 1);
  EXPECT_EQ(nas_net_work_sendTalkData(handle, 3, &alias, 16), 1);
  const auto media = link->MediaCalls();
  // The media calls are recorded in call order: open stream, open sound, close stream, close sound
  // and talk data, five in all.
  ASSERT_EQ(media.size(), 5u);
  EXPECT_EQ(media[0].op, "OpenStream");
  EXPECT_EQ(media[0].stream_id, 82);
  EXPECT_EQ(media[0].channel, 3);
  EXPECT_EQ(media[1].op, "OpenSound");
  EXPECT_EQ(media[1].stream_id, 1);
  EXPECT_EQ(media[1].channel, 2);
  std::vector<uint8_t> frame(40, 0);
  link->ReportVideoData(frame.data(), 40);
  link->ReportAudioData(frame.data(), 40);
  // Both frames still reach OnFrame after the closes, since closing leaves the callbacks
  // registered.
  EXPECT_EQ(log.frames.size(), 2u);

  EXPECT_EQ(nas_net_work_stop(handle), 1);
  EXPECT_EQ(link->stops(), 1);
  // Dropping the test's shared_ptr first lets the destroy remove the last owner, so Link(0) reads
  // null afterwards.
  link.reset();
  EXPECT_EQ(nas_net_work_destroyInstance(handle), 1);
  EXPECT_EQ(FakeTransport::Link(0), nullptr);
}

struct DestroyFromCallback {
  int handle = -1;
  // The result starts at -100, a value no API call returns here, so it shows whether the callback
  // ever ran.
  std::atomic<int> result{-100};
  static void OnStatus(int, void* ctx) {
    auto* self = static_cast<DestroyFromCallback*>(ctx);
    // The destroy runs from inside the instance's own status callback, on the thread that calls
    // ReportStatus.
    self->result = nas_net_work_destroyInstance(self->handle);
  }
};

TEST_F(NasApiTest, DestroyWaitsForCallsAndIsRefusedFromItsOwnCallback) {
  nas_net_work_initLib("");
  DestroyFromCallback own;
  own.handle = nas_net_work_createInstance(&login_, kNasLinkTcp);
  nas_net_work_setEventCallback(own.handle, &DestroyFromCallback::OnStatus, &own);
  FakeTransport::Link(0)->ReportStatus(kNasStatusOnline);
  // Destroying from inside its own callback is refused, and the instance survives, as the start
  // that follows shows.
  EXPECT_EQ(own.result, kNasApiFailed);
  EXPECT_EQ(nas_net_work_start(own.handle), 1);  // still there

  // Calls racing with the destroy see either the connection or -3, and the
  // connection is gone when the destroy returns.
  for (int round = 0; round < 20; ++round) {
    const int handle = nas_net_work_createInstance(&login_, kNasLinkTcp);
    ASSERT_GE(handle, 0);
    // Made() - 1 picks the link built by this round's create; slot 0 still holds the first
    // instance.
    std::weak_ptr<FakeNasLink> link = FakeTransport::Link(FakeTransport::Made() - 1);
    nas_net_work_start(handle);
    std::atomic<bool> go{true};
    std::atomic<int> unexpected{0};
    std::thread caller([&] {
      while (go) {
        const int r = nas_net_work_getParam(handle, kNasGetStatus);
        // Any non-positive result other than kNasApiBadHandle counts as a failure; the first
        // kNasApiBadHandle means the destroy has landed, so the caller stops.
        if (r <= 0 && r != kNasApiBadHandle) ++unexpected;
        if (r == kNasApiBadHandle) break;
      }
    });
    // The short sleep lets the caller thread get into its loop, so the destroy races with calls
    // that are in flight.
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(nas_net_work_destroyInstance(handle), 1);
    // The link has expired as soon as the destroy returns, which shows that destroy waited out
    // running calls before letting go of the connection.
    EXPECT_TRUE(link.expired());
    // Clearing go ends the caller even if it never saw kNasApiBadHandle.
    go = false;
    caller.join();
    EXPECT_EQ(unexpected, 0);
  }
}

TEST_F(NasApiTest, BuiltInLinks) {
  SetNasConnectionMaker(nullptr);
  nas_net_work_initLib("");
  // A P2P connection without a DID reports an invalid ID once started.
  const int p2p = nas_net_work_createInstance(&login_, kNasLinkP2p);
  ASSERT_EQ(p2p, 0);
  NasCallbackLog p2p_log;
  nas_net_work_setEventCallback(p2p, &NasCallbackLog::OnStatus, &p2p_log);
  ASSERT_EQ(nas_net_work_start(p2p), 1);
  // The built-in link reports status asynchronously, so the test waits for two statuses before
  // reading a copy of the list.
  EXPECT_TRUE(p2p_log.WaitUntil([](const NasCallbackLog& l) { return l.statuses.size() >= 2; }));
  EXPECT_EQ(p2p_log.Read<std::vector<int>>([](const NasCallbackLog& l) { return l.statuses; }),
            (std::vector<int>{kNasStatusConnecting, kNasStatusInvalidId}));
  EXPECT_EQ(nas_net_work_destroyInstance(p2p), 1);
  // A LAN connection to a recorder that is down queues and never answers.
  const loginInfo down = Login(1);
  const int handle = nas_net_work_createInstance(&down, kNasLinkTcp);
  ASSERT_EQ(handle, 0);
  NasCallbackLog log;
  nas_net_work_setParamCallback(handle, &NasCallbackLog::OnGet, &NasCallbackLog::OnSet, &log);
  nas_net_work_setEventCallback(handle, &NasCallbackLog::OnStatus, &log);
  ASSERT_EQ(nas_net_work_start(handle), 1);
  // Requests on the unreachable recorder are still accepted with positive results, because they
  // are only queued.
  EXPECT_GT(nas_net_work_getParam(handle, kNasGetStatus), 0);
  EXPECT_GT(nas_net_work_getParam(handle, kNasGetWifi), 0);
  std::this_thread::sleep_for(300ms);
  // After 300 ms no callback of any kind has arrived: not a status, a get or a set.
  EXPECT_EQ(log.Total(), 0u);
  EXPECT_EQ(nas_net_work_destroyInstance(handle), 1);
}

}  // namespace
