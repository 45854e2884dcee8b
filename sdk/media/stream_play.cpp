#include "sdk/media/stream_play.h"

#include "base/log.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/frame_input.h"

CNetStreamPlay::CNetStreamPlay(int video_codec, int audio_codec, qvt::Clock* clock, int recorder_queue_bytes)
    : clock_(clock ? clock : &qvt::DefaultClock()),
      audio_codec_(audio_codec),
      recorder_(recorder_queue_bytes) {
  if (video_codec == kPlayerVideoH264) {
    video_ = std::make_unique<CVideoDecodeH264>(clock_);
    DebugPrint("SetAVDecode AllocFrameBuffer ret=%d", video_->AllocFrameBuffer(CVideoDecode::kFrameQueueBytes));
  }
  if (audio_codec == AUDIO_ENCODE_ADPCM) {
    DebugPrint("-------------AUDIO_ENCODE_ADPCM-------------------");
    audio_ = std::make_unique<CAudioDecodeAdpcm>();
    audio_->AllocFrameBuffer(CAudioDecode::kInputQueueBytes);
  } else if (audio_codec == AUDIO_ENCODE_AAC) {
    DebugPrint("-------------AUDIO_ENCODE_AAC-------------------");
  }
}

CNetStreamPlay::~CNetStreamPlay() {
  DebugPrint("~CNetStreamPlay");
  // Nothing is released while a thread or an audio queue that feeds it runs.
  yuv_output_.Set(nullptr, nullptr);
  microphone_.reset();  // stops the microphone first
  if (video_) video_->Stop();
  video_.reset();
  if (audio_) {
    audio_->Stop();
    audio_->StopEncode();
  }
  audio_.reset();
  {
    std::lock_guard<std::mutex> lock(player_mutex_);
    player_.reset();
  }
  DebugPrint("~CNetStreamPlay free ok");
  downloading_ = false;
  retry_wake_.notify_all();
  // The recorder's destructor writes what is queued and closes its file.
}

int CNetStreamPlay::StartVideo() {
  if (!video_) return 0;
  CAutoLock lock(control_);
  video_started_ = true;
  video_->SetPictureCallback(&CNetStreamPlay::OnPicture, this);
  video_->Start();
  return 1;
}

int CNetStreamPlay::StartAudio() {
  if (!audio_) return 0;
  CAutoLock lock(control_);
  if (audio_codec_ == AUDIO_ENCODE_ADPCM) {
    std::lock_guard<std::mutex> player_lock(player_mutex_);
    if (!player_) {
      player_ = std::make_unique<CIOSPCMPlayer>();
      player_->Start();  // without an audio device the player stays silent; the PCM callback still runs
    }
  }
  audio_->SetPCMCallback(&CNetStreamPlay::OnPcm, this);
  audio_started_ = true;
  audio_->Start();
  return 1;
}

int CNetStreamPlay::StopAudio() {
  if (!audio_) return 0;
  CAutoLock lock(control_);
  audio_started_ = false;
  audio_->Stop();  // joined before the player goes, so no PCM is written into a released player
  audio_->Reset();
  std::unique_ptr<CIOSPCMPlayer> player;
  {
    std::lock_guard<std::mutex> player_lock(player_mutex_);
    player = std::move(player_);
  }
  return 1;  // the player stops as it goes, outside the lock
}

int CNetStreamPlay::SetYUVCallback(PlayerYUVCallback callback, void* context) {
  yuv_output_.Set(callback, context);
  return 1;
}

int CNetStreamPlay::SetPCMCallback(PlayerPCMCallback callback, void* context) {
  pcm_output_.Set(callback, context);
  return 1;
}

int CNetStreamPlay::StartTalk(PlayerTalkDataCallback callback, void* context) {
  if (!audio_) return 0;
  CAutoLock lock(control_);
  audio_->SetEncodeCallback(callback, context);
  if (audio_->StartEncode() != 1) {
    DebugPrint("Start Encode thread failed.");
    return 0;
  }
  if (!microphone_) {
    microphone_ = std::make_unique<CIOSPCMRecorder>();
    microphone_->SetCallback(&CNetStreamPlay::OnMicrophone, this);
    microphone_->Start();  // a missing microphone is logged by the recorder; talk stays silent
  }
  return 1;
}

int CNetStreamPlay::StopTalk() {
  if (!audio_) return 0;
  CAutoLock lock(control_);
  microphone_.reset();  // stops capturing before the encoder goes
  audio_->StopEncode();
  return 1;
}

int CNetStreamPlay::StartRecord(const char* path, int width, int height, int frame_rate) {
  CAutoLock lock(control_);
  const int result = recorder_.StartRecord(path, width, height, frame_rate);
  if (result == 0) return 0;
  recording_ = true;  // -1: a file is open and recording goes on into it
  return 1;
}

int CNetStreamPlay::StopRecord() {
  CAutoLock lock(control_);
  recording_ = false;
  return recorder_.CloseFile();
}

int CNetStreamPlay::CapturePicture(const char* path) { return video_ ? video_->CapturePicture(path) : 0; }

int CNetStreamPlay::StartDownload(const char* path) {
  CAutoLock lock(control_);
  if (recorder_.StartDownload(path) != 1) return 0;
  downloading_ = true;
  return 1;
}

int CNetStreamPlay::StopDownload() {
  CAutoLock lock(control_);
  {
    std::lock_guard<std::mutex> retry_lock(retry_mutex_);
    downloading_ = false;
  }
  retry_wake_.notify_all();
  return recorder_.CloseFile();
}

int CNetStreamPlay::InputData(const uint8_t* frame, int length) {
  MediaFrameHeader header;
  if (!ReadWholeFrameHeader(frame, length, &header)) return 0;
  const uint8_t type = header.type;
  if (downloading_ && type != kFrameMjpeg) {
    // Nothing else happens to a frame while downloading.
    return type == kFrameRecordData ? OfferDownloadFrame(frame, length) : 0;
  }
  if (type == kFrameRecordData) return 0;  // record data is never decoded
  if (!video_started_ && !audio_started_) return 0;
  if (recording_ && type != kFrameMjpeg) recorder_.InputFrame(frame, length);  // drops what it cannot queue
  if (type != kFrameAudio) return video_ ? video_->InputData(frame, length) : 0;
  return audio_ ? audio_->InputData(frame, length) : 0;
}

int CNetStreamPlay::OfferDownloadFrame(const uint8_t* frame, int length) {
  int result = recorder_.InputFrame(frame, length);
  if (result != CMP4Encoder::kDropped) return result > 0 ? result : 0;
  // The writer is behind (a slow disk): wait for room rather than leave a
  // hole in the file, but not for ever.
  DebugPrint("write mp4 file buffer failed.\n");
  for (int attempt = 0; attempt < kDownloadRetryLimit; ++attempt) {
    {
      std::unique_lock<std::mutex> lock(retry_mutex_);
      if (clock_->WaitFor(lock, retry_wake_, kDownloadRetryDelay, [this] { return !downloading_.load(); })) {
        return 0;  // the download was stopped
      }
    }
    result = recorder_.InputFrame(frame, length);
    if (result != CMP4Encoder::kDropped) return result > 0 ? result : 0;
  }
  DebugPrint("download writer stalled: download given up");
  recorder_.AbandonDownload();
  return 0;
}

void CNetStreamPlay::OnPicture(const uint8_t* picture, int width, int height, void* self) {
  static_cast<CNetStreamPlay*>(self)->yuv_output_.Call(picture, width, height);
}

void CNetStreamPlay::OnPcm(const uint8_t* samples, int bytes, void* self) {
  auto* play = static_cast<CNetStreamPlay*>(self);
  {
    std::lock_guard<std::mutex> lock(play->player_mutex_);
    if (play->player_) play->player_->Write(samples, bytes);
  }
  play->pcm_output_.Call(samples, bytes);
}

void CNetStreamPlay::OnMicrophone(const uint8_t* samples, int bytes, void* self) {
  // A full talk queue drops the old microphone audio, never the new.
  static_cast<CNetStreamPlay*>(self)->audio_->InputPCM(samples, bytes);
}
