// Which of a recorder's four channel connections have come on line, as the
// recorder object tells it (on its centre, from the main loop). The
// simulated WVR counts a session as soon as it has accepted it, while the
// client may still be finishing its side of the connect and refuses
// requests until then: a stream asked for meanwhile is lost (the live view
// asks again only at its one reopen check, and never for an unset channel).
// Tests that open a screen's streams wait for this first, running the main
// loop. Make it before the recorder is added, so no channel's news is
// missed.
#pragma once

#include <string>

#include "device/app_keys.h"
#include "platform/core/notification_center.h"

namespace wvr_test {

class ChannelsOnline {
 public:
  explicit ChannelsOnline(qvt::NotificationCenter& center) : center_(center) {
    center_.AddObserver(this, std::string(qvt::AppNotification::kQVTWVRChannelOnline),
                        [this](const qvt::Notification& n) {
                          const int channel = n.user_info.value(std::string(qvt::AppNotification::kInfoChannel), -1);
                          if (channel < 0 || channel >= kChannels) return;
                          online_ |= 1u << channel;
                        });
  }
  ~ChannelsOnline() { center_.RemoveObserver(this); }
  ChannelsOnline(const ChannelsOnline&) = delete;
  ChannelsOnline& operator=(const ChannelsOnline&) = delete;

  // True once all four channels have been on line.
  bool All() const { return online_ == kAll; }

 private:
  static constexpr int kChannels = 4;
  static constexpr unsigned kAll = (1u << kChannels) - 1;
  qvt::NotificationCenter& center_;
  unsigned online_ = 0;  // main thread
};

}  // namespace wvr_test
