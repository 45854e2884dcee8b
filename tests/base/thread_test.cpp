/*
 * Tests CThread, which runs a function with one argument on a new thread. While a thread is
 * recorded, even one that ended but was not joined, another Start runs nothing yet still returns
 * 1. Join clears the record, destruction joins, and a null function or argument runs nothing. A
 * given thread name is cut to 15 bytes, and a thread started without a name keeps its starter's
 * name.
 */
#include "base/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

namespace {

struct Worker {
  std::atomic<int> calls{0};
  std::atomic<bool> run{true};
  static void Loop(void* self) {
    auto* w = static_cast<Worker*>(self);
    w->calls++;
    while (w->run) std::this_thread::yield();
  }
  static void Once(void* self) { static_cast<Worker*>(self)->calls++; }
};

TEST(CThread, SecondStartWhileRecordedStartsNothing) {
  Worker w;
  CThread thread;
  EXPECT_EQ(thread.Start(&Worker::Loop, &w), 1);
  EXPECT_EQ(thread.Start(&Worker::Loop, &w), 1);
  w.run = false;
  thread.Join();
  EXPECT_EQ(w.calls.load(), 1);
  EXPECT_FALSE(thread.HasThread());

  // After the join a new start works.
  w.run = true;
  EXPECT_EQ(thread.Start(&Worker::Loop, &w), 1);
  w.run = false;
  thread.Join();
  EXPECT_EQ(w.calls.load(), 2);
}

TEST(CThread, EndedButNotJoinedStillCountsAsRecorded) {
  Worker w;
  CThread thread;
  ASSERT_EQ(thread.Start(&Worker::Once, &w), 1);
  while (w.calls == 0) std::this_thread::yield();
  EXPECT_EQ(thread.Start(&Worker::Once, &w), 1);
  thread.Join();
  EXPECT_EQ(w.calls.load(), 1);
}

TEST(CThread, NullArgumentRunsNothingAndJoinWithoutThreadReturns) {
  Worker w;
  CThread thread;
  thread.Join();  // nothing recorded: returns at once
  EXPECT_EQ(thread.Start(&Worker::Once, nullptr), 1);
  thread.Join();
  EXPECT_EQ(thread.Start(nullptr, &w), 1);
  thread.Join();
  EXPECT_EQ(w.calls.load(), 0);
}

TEST(CThread, DestructionJoins) {
  Worker w;
  {
    CThread thread;
    thread.Start(&Worker::Once, &w);
  }
  EXPECT_EQ(w.calls.load(), 1);
}

}  // namespace

namespace {

std::string OwnName() {
  // Sixteen bytes hold the longest name pthread allows: 15 characters plus the terminating zero.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

struct NameProbe {
  std::string seen;
  static void Run(void* self) { static_cast<NameProbe*>(self)->seen = OwnName(); }
};

}  // namespace

TEST(CThread, ThreadsCarryTheNameTheyWereGivenCutTo15Bytes) {
  const struct {
    const char* given;
    std::string expected;
  } cases[] = {{"video-decode", "video-decode"}, {"a-name-longer-than-fifteen", "a-name-longer-t"}};
  for (const auto& c : cases) {
    NameProbe probe;
    CThread thread;
    ASSERT_EQ(thread.Start(&NameProbe::Run, &probe, c.given), 1);
    thread.Join();
    EXPECT_EQ(probe.seen, c.expected);
  }
  // Without a name it keeps its starter's.
  const std::string own = OwnName();
  NameThisThread("starter");
  NameProbe probe;
  CThread thread;
  ASSERT_EQ(thread.Start(&NameProbe::Run, &probe), 1);
  thread.Join();
  // The test thread gets its own name back, so later tests do not see "starter".
  NameThisThread(own.c_str());
  EXPECT_EQ(probe.seen, "starter");
}
