// When each frame of a record playback is due: the first frame of a
// playback sets the anchor, and every later frame is due as far after it as
// its time stamp lies after the first frame's. A frame already late is due
// at once, so this pacing never slows a playback below real time, whatever
// the link's own pacing has waited already. Pure arithmetic; the waiting is
// the caller's.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "sdk/common/media_frame.h"

namespace qvt {

class PlaybackStampPacer {
 public:
  using TimePoint = Clock::TimePoint;
  // A stamp that runs backwards, or more than this ahead of the last one,
  // starts a new anchor (the file was cut or its clock jumped); so does a
  // frame that arrives this much behind its due time (the link stalled), so
  // the playback does not rush to catch up.
  static constexpr int64_t kLargestJumpMs = 1000;

  // The next frame starts a new anchor.
  void Reset() { anchored_ = false; }
  // The time `frame` is due, given that it arrived `now`.
  TimePoint DueTime(const MediaFrameHeader& frame, TimePoint now);

 private:
  bool anchored_ = false;
  uint64_t anchor_stamp_ms_ = 0;
  uint64_t last_stamp_ms_ = 0;
  TimePoint anchor_time_{};
};

}  // namespace qvt
