// Which of a recorder's four channel connections have come on line, as the
// recorder object tells it (on each channel's client thread). The simulated
// WVR counts a session as soon as it has accepted it, while the client may
// still be finishing its side of the connect and refuses requests until
// then: a stream asked for meanwhile is lost (the live view asks again only
// at its one reopen check, and never for an unset channel). Tests that open
// a screen's streams wait for this first. Make it before the recorder is
// added, so no channel's news is missed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "device/app_keys.h"
#include "platform/core/notification_center.h"

namespace wvr_test {

class ChannelsOnline {
 public:
  ChannelsOnline() {
    qvt::NotificationCenter::Default().AddObserver(
        this, std::string(qvt::AppNotification::kQVTWVRChannelOnline), [this](const qvt::Notification& n) {
          const int channel = n.user_info.value(std::string(qvt::AppNotification::kInfoChannel), -1);
          if (channel < 0 || channel >= kChannels) return;
          std::lock_guard<std::mutex> lock(mutex_);
          online_ |= 1u << channel;
          changed_.notify_all();
        });
  }
  ~ChannelsOnline() { qvt::NotificationCenter::Default().RemoveObserver(this); }
  ChannelsOnline(const ChannelsOnline&) = delete;
  ChannelsOnline& operator=(const ChannelsOnline&) = delete;

  // True once all four channels have been on line (real time, bounded).
  bool Await(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return online_ == kAll; });
  }

 private:
  static constexpr int kChannels = 4;
  static constexpr unsigned kAll = (1u << kChannels) - 1;
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned online_ = 0;
};

}  // namespace wvr_test
