// Camera objects over fake client links and the real play library: the
// client makes a FakeCameraLink for every connection (testing/fakes), so a
// test plays the
// camera by calling the link's invokers; a store in the test's own
// documents folder stands behind the device manager's message services;
// the main loop runs on a ManualClock; audio goes to a fake back end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/camera.h"
#include "platform/audio/fake_backend.h"
#include "device/app_keys.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "sdk/camera/camera_client.h"
#include "store_fixture.h"
#include "store_message_source.h"
#include "testing/fakes/fake_links.h"

namespace qvt_test {

using fakes::FakeCameraLink;

// Every link the client made since the fixture began, newest last. A link
// lives in the client's table until its connection is destroyed.
inline fakes::MadeLinks<FakeCameraLink>& MadeLinks() { return fakes::CameraLinks(); }

// Waits in real time (bounded) for a condition another thread makes true.
class Waiter {
 public:
  template <class Fn>
  void Change(Fn&& fn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fn();
    }
    changed_.notify_all();
  }
  template <class Ready>
  bool Await(Ready&& ready, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, ready);
  }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Counts the "AlarmEvents" posts on a camera's centre. The camera posts
// them from the main loop: Count() first runs what the loop has queued.
class AlarmEventsCounter {
 public:
  AlarmEventsCounter(qvt::NotificationCenter& center, qvt::MainLoop& loop) : center_(center), loop_(loop) {
    center_.AddObserver(this, std::string(qvt::AppNotification::kAlarmEvents),
                        [this](const qvt::Notification&) { ++count_; });
  }
  ~AlarmEventsCounter() { center_.RemoveObserver(this); }
  int Count() {
    loop_.RunUntilIdle();
    return count_;
  }
  // The posts heard so far, without running the loop.
  int Heard() const { return count_; }
  // Runs the loop (real time, bounded) until `n` posts were counted.
  bool Await(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return loop_.RunUntil([&] { return count_ >= n; }, limit);
  }

 private:
  qvt::NotificationCenter& center_;
  qvt::MainLoop& loop_;
  int count_ = 0;  // on the loop's thread
};

class CameraTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_.Open());
    fake_links_.emplace(fakes::ScopedFakeLinks::Clients{.camera = true, .nas = false});
    qvt::QVTCamera::InitLib();
  }
  void TearDown() override {
    cameras_.clear();  // before the libraries go
    qvt::QVTCamera::CleanupLib();
    fake_links_.reset();  // the built-in links again
    StoreTest::TearDown();
  }

  // A camera with its connection made (and started unless told not to).
  qvt::QVTCamera& MakeCamera(int32_t type, bool start = true, int32_t id = 7) {
    auto camera = std::make_unique<qvt::QVTCamera>(id, qvt::DeviceServices{&center_, &loop_});
    camera->setDeviceType(type);
    camera->setDeviceName("Porch");
    camera->setUsername("admin");
    camera->setPassword("s3cret");
    camera->Create("ABCD-123456-EFGHI", "127.0.0.1", 81, "admin", "s3cret", kCameraLinkP2p);
    if (start) {
      EXPECT_TRUE(camera->Start());
    }
    cameras_.push_back(std::move(camera));
    return *cameras_.back();
  }
  FakeCameraLink& Link() { return *MadeLinks().Last(); }

  // Requests the link sent whose text holds `cgi`.
  static size_t SentCount(FakeCameraLink& link, const std::string& cgi) {
    size_t n = 0;
    for (const std::string& text : link.Sent()) n += text.find(cgi) != std::string::npos;
    return n;
  }
  // Waits (bounded) until the link's sending thread has passed on `n`
  // requests in all.
  static void AwaitSent(FakeCameraLink& link, size_t n) {
    ASSERT_TRUE(link.AwaitSent(n)) << "sent " << link.Sent().size() << " of " << n;
  }

  std::optional<fakes::ScopedFakeLinks> fake_links_;
  // The cameras' centre; their main loop is loop_.
  qvt::NotificationCenter center_;
  qvt::FakeAudioBackend audio_;
  qvt::ScopedAudioBackend scoped_audio_{&audio_};
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
  qvt::ScopedMainLoop scoped_loop_{loop_};
  StoreMessageSource source_{store_};
  qvt::ScopedMessageSource scoped_source_{source_};
  std::vector<std::unique_ptr<qvt::QVTCamera>> cameras_;
};

}  // namespace qvt_test
