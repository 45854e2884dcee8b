// Pacing of record playback: how long the thread that receives playback
// frames waits after each frame so the recorder's file plays at its own
// speed. Pure arithmetic on the frame headers; the waiting is the caller's.
#pragma once

#include <cstdint>

#include "sdk/common/media_frame.h"

class NasPlaybackPacer {
 public:
  static constexpr uint32_t kAudioFrameMs = 125;  // one audio frame clocks the playback
  static constexpr uint32_t kVideoFrameMs = 40;   // a video frame without usable time stamps
  static constexpr uint32_t kLargestGapMs = 1000;

  // The wait after one frame. An audio frame waits 125 ms and from then on
  // video frames pass unpaced (the audio clocks the playback). Otherwise a
  // video frame that directly follows the previous one by its number waits
  // the difference of their time stamps, and any other waits 40 ms: the
  // first frame, the one after a zero wait, and one whose time stamp runs
  // backwards or lies more than a second after the previous one.
  uint32_t NextDelayMs(const MediaFrameHeader& frame);

  // A new playback on the P2P link starts paced by video again.
  void ForgetAudio() { audio_seen_ = false; }
  bool audio_seen() const { return audio_seen_; }

 private:
  uint32_t last_delay_ = 0;
  uint32_t previous_seconds_ = 0;
  uint16_t previous_milliseconds_ = 0;
  uint32_t previous_number_ = 0;
  bool audio_seen_ = false;
};
