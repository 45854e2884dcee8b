#include "platform/core/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsJobsInOrderOnItsOwnThread) {
  qvt::SerialQueue queue("ordered");
  std::vector<int> order;
  std::atomic<bool> all_current{true};
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 50; ++i) {
        queue.Async([&, p, i] {
          all_current = all_current && queue.IsCurrent();
          order.push_back(p * 1000 + i);
        });
      }
    });
  }
  for (auto& t : producers) t.join();
  int seen = 0;
  queue.Sync([&] { seen = static_cast<int>(order.size()); });
  EXPECT_EQ(seen, 200);
  EXPECT_TRUE(all_current);
  EXPECT_FALSE(queue.IsCurrent());
  // Each producer's jobs keep their order.
  for (int p = 0; p < 4; ++p) {
    int last = -1;
    for (int v : order) {
      if (v / 1000 != p) continue;
      EXPECT_GT(v % 1000, last);
      last = v % 1000;
    }
  }
  // Sync from inside a job runs at once instead of waiting on itself.
  bool inner = false;
  queue.Sync([&] { queue.Sync([&] { inner = true; }); });
  EXPECT_TRUE(inner);
}

TEST(SerialQueue, DestructionRunsWhatWasQueuedAndMayHappenInsideAJob) {
  std::atomic<int> ran{0};
  {
    qvt::SerialQueue queue("drain");
    for (int i = 0; i < 20; ++i) {
      queue.Async([&] {
        std::this_thread::sleep_for(100us);
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran.load(), 20);

  // A queue freed by its own job (the last owner let go there).
  auto queue = std::make_shared<qvt::SerialQueue>("self-freed");
  std::weak_ptr<qvt::SerialQueue> weak = queue;
  queue->Async([q = std::move(queue)]() mutable { q.reset(); });
  while (!weak.expired()) std::this_thread::sleep_for(1ms);
}

TEST(ConcurrentQueue, AddsWorkersWhileJobsBlock) {
  qvt::ConcurrentQueue queue("pool", 8);
  // Four jobs that only finish together: they need four workers at once.
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  for (int i = 0; i < 4; ++i) {
    queue.Async([&] {
      std::unique_lock<std::mutex> lock(m);
      ++arrived;
      cv.notify_all();
      cv.wait_for(lock, 5s, [&] { return arrived == 4; });
    });
  }
  EXPECT_TRUE(queue.WaitIdle());
  EXPECT_EQ(arrived, 4);
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) qvt::ConcurrentQueue::Global().Async([&] { ++ran; });
  EXPECT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  EXPECT_EQ(ran.load(), 100);
}

}  // namespace
