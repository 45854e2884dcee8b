// One play instance: the decoders, the audio output and microphone, and the
// recorder of one open stream (live view, record playback or download). The
// device object feeds it every frame it receives; pictures, PCM and talk
// blocks come back through its callbacks, on the media engine's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "base/sync.h"
#include "sdk/media/audio_decode.h"
#include "sdk/media/audio_output.h"
#include "sdk/media/mp4_encoder.h"
#include "sdk/media/video_decode.h"
#include "sdk/media/worker.h"

// The picture callback, PlayerYUVCallback, is the video decoder's.
// 2,048 bytes of decoded device audio (8000 Hz mono 16-bit), after they were
// queued for playback. Runs on the audio decode thread.
using PlayerPCMCallback = void (*)(const uint8_t* samples, int bytes, void* context);
// 256 bytes of IMA ADPCM from the microphone. Runs on the talk encode thread.
using PlayerTalkDataCallback = void (*)(const uint8_t* data, int bytes, void* context);

enum PlayerVideoCodec { kPlayerVideoH264 = 0 };
enum PlayerAudioCodec { AUDIO_ENCODE_ADPCM = 0, AUDIO_ENCODE_AAC = 2 };

class CNetStreamPlay {
 public:
  // A download frame the recorder cannot take yet is offered again every
  // 50 ms, 100 times at most (5 s): then the download is given up.
  static constexpr auto kDownloadRetryDelay = std::chrono::milliseconds(50);
  static constexpr int kDownloadRetryLimit = 100;

  // Video codec 0 makes an H.264 (and MJPEG) decoder; audio codec 0 an ADPCM
  // decoder; other values make none. `clock` times the snapshot and download
  // waits (the system clock when null); `recorder_queue_bytes` sizes the
  // recorder's queue.
  CNetStreamPlay(int video_codec, int audio_codec, qvt::Clock* clock = nullptr,
                 int recorder_queue_bytes = CMP4Encoder::kQueueBytes);
  ~CNetStreamPlay();
  CNetStreamPlay(const CNetStreamPlay&) = delete;
  CNetStreamPlay& operator=(const CNetStreamPlay&) = delete;

  // Results as the x_player functions give them (see player_api.h).
  int StartVideo();
  int StartAudio();
  int StopAudio();
  int InputData(const uint8_t* frame, int length);
  int SetYUVCallback(PlayerYUVCallback callback, void* context);
  int SetPCMCallback(PlayerPCMCallback callback, void* context);
  int StartTalk(PlayerTalkDataCallback callback, void* context);
  int StopTalk();
  int StartRecord(const char* path, int width, int height, int frame_rate);
  int StopRecord();
  int CapturePicture(const char* path);
  int StartDownload(const char* path);
  int StopDownload();

  // Payload bytes of record data the current (or last) download took: what
  // tells whether a record file has arrived whole.
  uint64_t DownloadedBytes() const { return recorder_.download_bytes(); }
  RecorderStats RecordStats() const { return recorder_.Stats(); }
  bool has_video_decoder() const { return video_ != nullptr; }
  bool has_audio_decoder() const { return audio_ != nullptr; }

 private:
  int OfferDownloadFrame(const uint8_t* frame, int length);
  static void OnPicture(const uint8_t* picture, int width, int height, void* self);
  static void OnPcm(const uint8_t* samples, int bytes, void* self);
  static void OnMicrophone(const uint8_t* samples, int bytes, void* self);

  qvt::Clock* clock_;
  std::unique_ptr<CVideoDecodeH264> video_;
  std::unique_ptr<CAudioDecodeAdpcm> audio_;
  std::mutex player_mutex_;  // the PCM player, between audio start/stop and the decode thread
  std::unique_ptr<CIOSPCMPlayer> player_;
  std::unique_ptr<CIOSPCMRecorder> microphone_;
  CallbackSlot<const uint8_t*, int, int> yuv_output_;
  CallbackSlot<const uint8_t*, int> pcm_output_;
  const int audio_codec_;
  CMP4Encoder recorder_;
  CMutex control_;  // orders the start and stop calls of one instance

  std::atomic<bool> recording_{false};
  std::atomic<bool> downloading_{false};
  std::atomic<bool> video_started_{false};
  std::atomic<bool> audio_started_{false};

  // Wakes a download retry when the download stops.
  std::mutex retry_mutex_;
  std::condition_variable retry_wake_;
};
