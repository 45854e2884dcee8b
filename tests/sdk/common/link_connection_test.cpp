// The connection base both clients stand on: worker threads that start
// once, stop, and start over from their own thread; the waits a stop ends;
// whole command elements; muted callbacks.
#include "sdk/common/link_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sdk/common/link_status.h"
#include "p2p/types.h"

namespace {

using namespace std::chrono_literals;

class TestLink final : public LinkConnection {
 public:
  explicit TestLink(qvt::Clock* clock = nullptr) : LinkConnection(loginInfo{}, clock, 2, 64) {}
  ~TestLink() override {
    Mute();
    StopWorker(0);
    StopWorker(1);
  }

  // Worker 0 waits for commands until stopped; worker 1 runs `once` and returns.
  std::atomic<int> runs[2] = {};
  std::atomic<int> woken{0};
  std::function<void(TestLink&)> once;

  using LinkConnection::Commands;
  using LinkConnection::HasThread;
  using LinkConnection::Mute;
  using LinkConnection::NotifyCommandQueued;
  using LinkConnection::Report;
  using LinkConnection::RequestStop;
  using LinkConnection::Running;
  using LinkConnection::StartWorker;
  using LinkConnection::StopWorker;
  using LinkConnection::Unmute;
  using LinkConnection::WaitWhileRunning;

 protected:
  void ReportLinkStatus(int) override {}
  void ReportLinkMode(int) override {}
  void RunWorker(int worker) override {
    ++runs[worker];
    if (worker == 0) {
      while (Running(0)) {
        WaitForCommand(0, 10s);
        ++woken;
      }
    } else if (once) {
      once(*this);
    }
  }
};

template <typename F>
bool Eventually(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

TEST(LinkConnection, AWorkerStartsOnceAndAStopEndsItsWaits) {
  qvt::ManualClock clock;
  TestLink link(&clock);
  link.StartWorker(0);
  link.StartWorker(0);
  ASSERT_TRUE(Eventually([&] { return link.runs[0] == 1; }));
  // The worker inside its wait (a command queued before the wait began is
  // not one it waits for); a queued command ends the wait; the clock never moved.
  ASSERT_TRUE(clock.AwaitBlocked(1));
  const int before = link.woken;
  link.NotifyCommandQueued();
  ASSERT_TRUE(Eventually([&] { return link.woken > before; }));
  link.StopWorker(0);
  EXPECT_FALSE(link.HasThread(0));
  EXPECT_EQ(link.runs[0], 1);
  // Started again: a new run.
  link.StartWorker(0);
  ASSERT_TRUE(Eventually([&] { return link.runs[0] == 2; }));
}

TEST(LinkConnection, ABodyThatReturnedIsJoinedByTheNextStart) {
  TestLink link;
  link.StartWorker(1);
  ASSERT_TRUE(Eventually([&] { return link.runs[1] == 1; }));
  EXPECT_TRUE(link.HasThread(1));
  link.StartWorker(1);
  ASSERT_TRUE(Eventually([&] { return link.runs[1] == 2; }));
}

// A stop and a start from the worker's own body (a reconnect answered from
// one of its callbacks) never wait on itself: the body returns and runs
// again.
TEST(LinkConnection, AWorkerStartsOverFromItsOwnThread) {
  TestLink link;
  std::atomic<bool> restarted{false};
  link.once = [&](TestLink& l) {
    if (restarted.exchange(true)) return;
    l.StopWorker(1);
    l.StartWorker(1);
  };
  link.StartWorker(1);
  ASSERT_TRUE(Eventually([&] { return link.runs[1] == 2; }));
  link.StopWorker(1);
  EXPECT_FALSE(link.HasThread(1));
}

// A start on one thread racing a stop on another: whichever comes last
// wins, and a stop always finds the thread it has to end (a start that
// slips in before the stop's join must not leave a run flag set behind it).
TEST(LinkConnection, AStopRacingAStartNeverWaitsForever) {
  TestLink link;
  for (int round = 0; round < 200; ++round) {
    std::thread starter([&] { link.StartWorker(0); });
    std::thread stopper([&] { link.StopWorker(0); });
    starter.join();
    stopper.join();
    link.StopWorker(0);
    ASSERT_FALSE(link.HasThread(0));
  }
}

TEST(LinkConnection, CommandElementsAreWholeOrRefused) {
  TestLink link;  // element_max 64
  LinkCommandQueue& queue = link.Commands();
  const char head[] = "HEAD";
  const char text[] = "text";
  ASSERT_EQ(queue.Write(7, head, 4, 9, text, 4), static_cast<int>(LinkCommandQueue::kHeadSize + 8));
  EXPECT_EQ(queue.Write(7, text, 0), 0);
  EXPECT_EQ(queue.Write(7, nullptr, 4), 0);
  std::vector<char> big(65, 'b');
  EXPECT_EQ(queue.Write(7, big.data(), 65), 0);
  uint8_t buffer[64];
  LinkCommandQueue::Element element;
  ASSERT_EQ(queue.Read(&element, buffer, sizeof(buffer)), 8);
  EXPECT_EQ(element.code, 7u);
  EXPECT_EQ(element.param, 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "HEADtext");
  EXPECT_EQ(queue.Read(&element, buffer, sizeof(buffer)), 0);
  // An element larger than the reader's buffer: out of step, and cleared.
  ASSERT_GT(queue.Write(1, big.data(), 40), 0);
  EXPECT_EQ(queue.Read(&element, buffer, 39), -1);
  EXPECT_EQ(queue.Used(), 0);
}

TEST(LinkConnection, MutedReportsAreSkippedOthersGoOn) {
  TestLink link;
  CallbackSlot<int> slot;
  std::vector<int> got;
  slot.Set([](int v, void* ctx) { static_cast<std::vector<int>*>(ctx)->push_back(v); }, &got);
  link.Report(slot, true, 1);
  link.Mute();
  link.Report(slot, true, 2);
  link.Report(slot, false, 3);
  link.Unmute();
  link.Report(slot, true, 4);
  EXPECT_EQ(got, (std::vector<int>{1, 3, 4}));
  EXPECT_FALSE(link.InOwnCallback());
  CallbackSlot<> inside;
  bool own = false;
  struct Ctx {
    TestLink* link;
    bool* own;
  } ctx{&link, &own};
  inside.Set([](void* c) { *static_cast<Ctx*>(c)->own = static_cast<Ctx*>(c)->link->InOwnCallback(); }, &ctx);
  link.Report(inside, false);
  EXPECT_TRUE(own);
}

// Where the two kinds of connect part: a break is tried again by an
// ordinary connect but ends a battery connect as offline, and a result of
// no known meaning is a connect error for one and a quiet end for the other.
TEST(LinkStatus, OrdinaryAndBatteryConnectsPartOnBreaksAndUnknownResults) {
  EXPECT_EQ(LinkStatusOfConnectResult(kP2PConnectAborted), kConnectRetry);
  EXPECT_EQ(BatteryLinkStatusOfConnectResult(kP2PConnectAborted), kLinkStatusOffline);
  EXPECT_EQ(LinkStatusOfConnectResult(kP2PUnresolvedServer), kLinkStatusConnectError);
  EXPECT_EQ(BatteryLinkStatusOfConnectResult(kP2PUnresolvedServer), kConnectEndQuietly);
  for (const int refused : {int{kP2PInvalidDID}, int{kP2PPrefixRefused}, kP2PUnassignedRefusal}) {
    EXPECT_EQ(LinkStatusOfConnectResult(refused), BatteryLinkStatusOfConnectResult(refused));
  }
}

}  // namespace
