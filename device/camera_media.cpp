// The camera object's media: live stream, listening, talk, pan and tilt,
// card record search, playback and download, local recording and
// snapshots. Each couples a camera-client call with a play instance.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "base/log.h"
#include "device/camera.h"
#include "sdk/camera/camera_client.h"
#include "sdk/media/player_api.h"

namespace qvt {

namespace {

constexpr int kLiveStreamId = 0;
constexpr int kPlaybackStreamId = 4;       // play or download a card record
constexpr int kPlaybackStopStreamId = 17;  // stop it

// Adds in 64 bits, then clamps to the int32 range, so a long playback's byte count stops at the
// maximum instead of wrapping negative. For example, 2147483000 plus 1000 gives 2147484000, which
// is clamped to 2147483647.
int32_t SaturatedAdd(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void QVTCamera::FreePlayInstance(std::atomic<int32_t>& slot) {
  // The exchange takes the id and leaves -1 in one step. If two threads free the same slot, only
  // one of them sees the id. Later readers of the slot get -1, so calls that need an instance
  // return false.
  const int32_t id = slot.exchange(-1);
  if (id >= 0) x_player_freePlayInstance(id);
}

// ---------------------------------------------------------------- live

int32_t QVTCamera::NewLiveInstance() {
  // A quick refusal that avoids making an instance needlessly. The compare-exchange below still
  // settles a race between two threads.
  if (playid_ >= 0) {
    DebugPrint("play instance is created.");
    return -1;
  }
  const int id = x_player_createPlayInstance(kPlayerVideoH264, AUDIO_ENCODE_ADPCM);
  if (id < 0) {
    DebugPrint("x_player_createPlayInstance failed.");
    return -1;
  }
  int32_t none = -1;
  // Succeeds only while the slot still holds -1. Otherwise the fresh instance is freed, so at most
  // one live instance is kept.
  if (!playid_.compare_exchange_strong(none, id)) {  // opened meanwhile on another thread
    x_player_freePlayInstance(id);
    DebugPrint("play instance is created.");
    return -1;
  }
  return id;
}

bool QVTCamera::OpenStream(int32_t subStream) {
  const int32_t id = NewLiveInstance();
  if (id < 0) return false;
  // On failure the slot is emptied, so a later OpenStream can try again instead of being refused
  // by NewLiveInstance.
  if (x_player_startVideo(id) != 1) {
    FreePlayInstance(playid_);
    return false;
  }
  // The picture callback is set before the client stream opens, so the first decoded picture
  // reaches the image delegate.
  x_player_setYUVCallback(id, &OnCameraYUV, this);
  DebugPrint("userid=%d playid=%d playbackid=%d", userid_.load(), id, playback_playid_.load());
  return device_net_work_openStream(userid_, kLiveStreamId, subStream, &OnCameraStreamData,
                                    this) > 0;
}

bool QVTCamera::OpenRecordStream(int32_t subStream) {
  // Neither decoder is started: no caller uses this.
  if (NewLiveInstance() < 0) return false;
  // Both requests go out even when the first is refused. The result is true only when both are
  // accepted.
  const bool video = device_net_work_openStream(userid_, kLiveStreamId, subStream,
                                                &OnCameraStreamData, this) > 0;
  const bool audio =
      device_net_work_openAudio(userid_, kLiveStreamId, &OnCameraStreamData, this) > 0;
  return video && audio;
}

bool QVTCamera::CloseStream() {
  // The client's stream closes first, so no frame reaches a freed instance.
  device_net_work_closeStream(userid_);
  // With the slot at -1, OpenAudio, StartTalk, StartRecord and CapturePictures return false until
  // OpenStream runs again.
  FreePlayInstance(playid_);
  return true;
}

void QVTCamera::ProcessYUV420Data(const uint8_t* picture, int32_t width, int32_t height) {
  const int32_t len = YUVDataLength(width, height);
  // A size giving no positive length, such as a zero width, drops the picture without calling the
  // delegate.
  if (len <= 0) return;
  image_delegate_.Call([&](QVTCameraImageDelegate& d) {
    d.YUVData(picture, len, width, height);
  });
}

bool QVTCamera::OpenAudio(int32_t stream) {
  const int32_t id = playid_;
  // Listening needs the live instance that OpenStream made. The decoder starts and the PCM
  // callback is set before the client's audio is opened.
  if (id < 0 || x_player_startAudio(id) != 1) return false;
  x_player_setPCMCallback(id, &OnCameraPcm, this);
  DebugPrint("----open audio---------------");
  return device_net_work_openAudio(userid_, stream, &OnCameraStreamData, this) > 0;
}

bool QVTCamera::CloseAudio() {
  // The client's audio stops before the decoder, the same order CloseStream uses. With no
  // instance, -1 is passed on.
  device_net_work_closeAudio(userid_);
  x_player_stopAudio(playid_);
  return true;
}

bool QVTCamera::StartTalk() {
  const int32_t id = playid_;
  if (id < 0) return false;
  // Encoded microphone blocks come back through OnCameraTalkData on the encode thread and reach
  // ProcessEncodeAudioData.
  return x_player_startTalk(id, &OnCameraTalkData, this) == 1;
}

void QVTCamera::ProcessEncodeAudioData(const uint8_t* data, int32_t len) {
  DebugPrint("encode audio data len=%d", len);
  device_net_work_sendTalkData(userid_, data, len);
}

bool QVTCamera::StopTalk() { return x_player_stopTalk(playid_) == 1; }

void QVTCamera::PtzControl(int32_t command) { device_net_work_ptzControl(userid_, command); }

bool QVTCamera::StartRecord(std::string_view path, int32_t width, int32_t height,
                            int32_t frameRate) {
  const int32_t id = playid_;
  // Any empty or non-positive argument, or a missing live instance, gives false without calling
  // the library; for example, a frame rate of 0.
  if (path.empty() || width < 1 || height < 1 || frameRate < 1 || id < 0) return false;
  return x_player_startRecord(id, std::string(path).c_str(), width, height, frameRate) > 0;
}

int32_t QVTCamera::StopRecord() {
  const int32_t id = playid_;
  // Returns 0 when there is no live instance, otherwise the library's result.
  return id < 0 ? 0 : x_player_stopRecord(id);
}

bool QVTCamera::CapturePictures(std::string_view path) {
  const int32_t id = playid_;
  if (path.empty() || id < 0) return false;
  return x_player_capturePicture(id, std::string(path).c_str()) > 0;
}

// ---------------------------------------------------------------- card records

void QVTCamera::SearchRecordFile(const _Search_File_t& request) {
  // The search is sent only after the record callback is accepted. Each found record then arrives
  // through OnCameraRecordFile.
  if (device_net_work_setSearchRecordCallback(userid_, &OnCameraRecordFile, this) > 0) {
    device_net_work_searchRecordFile(userid_, &request);
  }
}

void QVTCamera::ProcessSearchRecordFile(const tag_STRU_SDCARD_RECORD_FILE& record) {
  // strnlen bounds the name, so a name that fills its whole array with no terminator is not read
  // past.
  const std::string name(record.name, strnlen(record.name, sizeof(record.name)));
  const std::string when = LocalTimeText(record.time);
  remote_file_delegate_.Call([&](QVTDeviceRemoteFile& d) {
    // The record's one time is passed as both start and end.
    d.RemoteFile(name, record.total, record.number, when, when, record.size, 0);
  });
}

void QVTCamera::SearchDeviceLog(const _Search_File_t& request) {
  device_net_work_searchDeviceLog(userid_, &request, &OnCameraDeviceLog, this);
}

void QVTCamera::ProcessSearchLog(int32_t count, int32_t index, int32_t time, int32_t type) {
  const std::string when = LocalTimeText(time);
  log_delegate_.Call([&](DeviceLogDelegate& d) { d.DeviceLog(count, index, when, type); });
}

int QVTCamera::SendPlaybackRequest(std::string_view fileName, int32_t offset, int32_t streamId) {
  tagRecordFilePlay play{};
  // The request is zeroed and at most size-1 bytes are copied, so the name stays terminated;
  // longer names are cut.
  memcpy(play.szFilename, fileName.data(), std::min(fileName.size(), sizeof(play.szFilename) - 1));
  play.offset = offset;
  play.streamid = streamId;
  return device_net_work_playRecord(userid_, &play);
}

int32_t QVTCamera::NewPlaybackInstance() {
  // Unlike NewLiveInstance, this never refuses because an instance exists; the exchange below
  // replaces it.
  const int id = x_player_createPlayInstance(kPlayerVideoH264, AUDIO_ENCODE_ADPCM);
  if (id < 0) {
    DebugPrint("x_player_createPlayInstance failed.");
    return -1;
  }
  // Playback and download share one instance: an earlier one that was not
  // stopped is freed rather than left running.
  const int32_t old = playback_playid_.exchange(id);
  if (old >= 0) x_player_freePlayInstance(old);
  return id;
}

bool QVTCamera::PlayRecord(std::string_view fileName, int32_t pos) {
  if (fileName.empty()) return false;
  const int32_t id = NewPlaybackInstance();
  if (id < 0) return false;
  // Cleared so that progress reports the playback position rather than downloaded bytes.
  downloading_ = false;
  if (x_player_startVideo(id) != 1 || x_player_startAudio(id) != 1) {
    FreePlayInstance(playback_playid_);
    return false;
  }
  x_player_setPCMCallback(id, &OnCameraPcm, this);
  x_player_setYUVCallback(id, &OnCameraYUV, this);
  // Only a result of exactly 1 counts as accepted.
  if (device_net_work_setPlaybackCallback(userid_, &OnCameraPlaybackData, this) != 1) {
    return false;
  }
  // The position starts at the requested offset and grows by each frame's length.
  playback_pos_ = pos;
  return SendPlaybackRequest(fileName, pos, kPlaybackStreamId) > 0;
}

void QVTCamera::ProcessPlayBackAVData(const uint8_t* frame, int32_t len) {
  // For example, starting at 1000, frames of 500 and then 300 report 1500 and then 1800.
  playback_pos_ = SaturatedAdd(playback_pos_, len);
  const int32_t id = playback_playid_;
  x_player_inputData(id, frame, len);
  // A download's progress is measured against the card file's size, which
  // counts record bytes only, not the frame headers around them.
  int32_t progress = playback_pos_;
  if (downloading_) {
    const int64_t taken = x_player_getDownloadedBytes(id);
    // A negative count keeps the position. A larger count is capped at INT32_MAX.
    if (taken >= 0) progress = static_cast<int32_t>(std::min<int64_t>(taken, INT32_MAX));
  }
  remote_record_play_delegate_.Call(
      [&](QVTRemoteRecordPlay& d) { d.UpdatePlayBackRecvSize(progress); });
}

bool QVTCamera::StopPlayRecord(std::string_view fileName) {
  if (fileName.empty()) return false;
  // The callback is cleared before the instance is freed, so no late frame reaches a freed
  // instance. The result is true whatever the client answers.
  device_net_work_setPlaybackCallback(userid_, nullptr, nullptr);
  playback_pos_ = 0;
  SendPlaybackRequest(fileName, 0, kPlaybackStopStreamId);
  FreePlayInstance(playback_playid_);
  return true;
}

bool QVTCamera::PausePlayRecord(std::string_view fileName) {
  // StopPlayRecord zeroes the position, so it is kept and restored. ResumePlayRecord then restarts
  // from it.
  const int32_t kept = playback_pos_;
  StopPlayRecord(fileName);
  playback_pos_ = kept;
  return true;
}

bool QVTCamera::ResumePlayRecord(std::string_view fileName) {
  // Kept before stopping, because the stop zeroes it.
  const int32_t kept = playback_pos_;
  StopPlayRecord(fileName);
  return PlayRecord(fileName, kept);
}

bool QVTCamera::ChangePlayRecordPos(std::string_view fileName, int32_t pos) {
  // Seeking restarts playback at the new offset with a fresh instance.
  StopPlayRecord(fileName);
  return PlayRecord(fileName, pos);
}

bool QVTCamera::StartDownloadRecord(std::string_view fileName, std::string_view path) {
  if (fileName.empty() || path.empty()) return false;
  const int32_t id = NewPlaybackInstance();
  if (id < 0) return false;
  // Set before the first frame can arrive, so progress counts downloaded bytes from the start. No
  // decoder is started for a download.
  downloading_ = true;
  // Armed before the request: the first frames may arrive at once.
  if (x_player_startDownload(id, std::string(path).c_str()) <= 0) {
    FreePlayInstance(playback_playid_);
    return false;
  }
  if (device_net_work_setPlaybackCallback(userid_, &OnCameraPlaybackData, this) != 1) {
    return false;
  }
  playback_pos_ = 0;
  return SendPlaybackRequest(fileName, 0, kPlaybackStreamId) > 0;
}

bool QVTCamera::StopDownloadRecord(std::string_view fileName) {
  if (fileName.empty()) return false;
  device_net_work_setPlaybackCallback(userid_, nullptr, nullptr);
  playback_pos_ = 0;
  SendPlaybackRequest(fileName, 0, kPlaybackStopStreamId);
  // The file writer is stopped while the instance still exists, then the instance is freed. The
  // flag is cleared last.
  x_player_stopDownload(playback_playid_);
  FreePlayInstance(playback_playid_);
  downloading_ = false;
  return true;
}

}  // namespace qvt
