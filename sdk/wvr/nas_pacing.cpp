#include "sdk/wvr/nas_pacing.h"

uint32_t NasPlaybackPacer::NextDelayMs(const MediaFrameHeader& frame) {
  if (frame.type == kFrameAudio) {
    audio_seen_ = true;
    return kAudioFrameMs;
  }
  if (audio_seen_) return 0;
  uint32_t delay = kVideoFrameMs;
  if (last_delay_ != 0 && frame.frame_number == previous_number_ + 1) {
    const int64_t gap =
        (static_cast<int64_t>(frame.seconds) - static_cast<int64_t>(previous_seconds_)) * 1000 +
        (static_cast<int64_t>(frame.milliseconds) - previous_milliseconds_);
    // A stamp that runs backwards or jumps ahead says nothing about the
    // frame rate; waiting it out would stall or rush the playback.
    if (gap >= 0 && gap <= kLargestGapMs) delay = static_cast<uint32_t>(gap);
  }
  last_delay_ = delay;
  previous_seconds_ = frame.seconds;
  previous_milliseconds_ = frame.milliseconds;
  previous_number_ = frame.frame_number;
  return delay;
}
