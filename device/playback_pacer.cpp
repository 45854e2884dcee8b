/*
 * Maps frame stamps to wall-clock due times from an anchor. It re-anchors at the first frame, on a
 * backward stamp or a forward jump beyond kLargestJumpMs, and when playback lags that far.
 */
#include "device/playback_pacer.h"

#include <chrono>

namespace qvt {

PlaybackStampPacer::TimePoint PlaybackStampPacer::DueTime(const MediaFrameHeader& frame,
                                                          TimePoint now) {
  const uint64_t stamp = FrameTimeMs(frame);
  const auto anchor_here = [&] {
    anchored_ = true;
    anchor_stamp_ms_ = last_stamp_ms_ = stamp;
    anchor_time_ = now;
    return now;
  };
  if (!anchored_ || stamp < last_stamp_ms_ ||
      stamp - last_stamp_ms_ > static_cast<uint64_t>(kLargestJumpMs)) {
    return anchor_here();
  }
  last_stamp_ms_ = stamp;
  const TimePoint due = anchor_time_ + std::chrono::milliseconds(stamp - anchor_stamp_ms_);
  // A frame due too long ago is played now.
  if (now - due > std::chrono::milliseconds(kLargestJumpMs)) return anchor_here();
  return due;
}

}  // namespace qvt
