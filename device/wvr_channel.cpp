/*
 * Gives one recorder channel its own WVR client connection and, while video is open, one play
 * instance. The client's and player's C callbacks get this channel as their context and pass
 * straight to its Process methods. Create makes the connection and Start registers the callbacks
 * and starts it. The stream, sound and talk operations run under media_mutex_ and share the play
 * instance that OpenStream makes, so sound and talk need video opened first. Destroy clears the
 * delegates, then the callbacks, then the connection, and frees the play instance last.
 */
#include "device/wvr_channel.h"

#include "base/log.h"
#include "device/login_info.h"
#include "sdk/media/player_api.h"
#include "sdk/wvr/nas_api.h"

namespace qvt {

namespace {

// ctx is the channel registered with each callback; it stays valid until Destroy has cleared or
// destroyed every registration.
QVTWVRChannel* ChannelSelf(void* ctx) { return static_cast<QVTWVRChannel*>(ctx); }

void OnWVRChannelEvent(int status, void* ctx) { ChannelSelf(ctx)->ProcessEvent(status); }

void OnWVRChannelAlarm(int channel, int alarmCode, void* ctx) {
  ChannelSelf(ctx)->ProcessAlarmMessage(channel, alarmCode);
}

// The channel's connection answers nothing the device model asks for.
void OnWVRChannelSetParam(int, int, void*) {}

// Live video and live sound alike: the play instance tells them apart.
void OnWVRChannelStreamData(const void* frame, int length, void* ctx) {
  ChannelSelf(ctx)->ProcessStreamData(frame, length);
}

void OnWVRChannelYUV(const uint8_t* picture, int width, int height, void* ctx) {
  ChannelSelf(ctx)->ProcessYUV420Data(picture, width, height);
}

void OnWVRChannelTalkData(const uint8_t* data, int length, void* ctx) {
  ChannelSelf(ctx)->ProcessEncodeAudioData(data, length);
}

}  // namespace

QVTWVRChannel::QVTWVRChannel(QVTWifiVideoRecorder* owner, int32_t channel)
    : wvr_(owner), channelid_(channel) {}

QVTWVRChannel::~QVTWVRChannel() { Destroy(); }

void QVTWVRChannel::Create(std::string_view deviceId, std::string_view ip, int32_t port,
                           std::string_view userName, std::string_view password,
                           int32_t linkMode) {
  std::lock_guard<std::mutex> lock(media_mutex_);
  // A channel that already has a connection keeps it; a new Create takes effect only after Destroy
  // has set userid_ back to -1.
  if (userid_ != -1) return;
  const std::optional<loginInfo> login = MakeLoginInfo(deviceId, ip, port, userName, password);
  if (!login) return;  // the recorder says why
  const int handle = nas_net_work_createInstance(&*login, linkMode);
  // A negative handle from the client is stored as -1, the value every other operation tests for
  // "no connection".
  userid_ = handle >= 0 ? handle : -1;
}

bool QVTWVRChannel::Start() {
  const int32_t userid = userid_;
  nas_net_work_setEventCallback(userid, &OnWVRChannelEvent, this);
  nas_net_work_setAlarmCallback(userid, &OnWVRChannelAlarm, this);
  nas_net_work_setParamCallback(userid, nullptr, &OnWVRChannelSetParam, this);
  return nas_net_work_start(userid) == 1;
}

bool QVTWVRChannel::Stop() {
  {
    std::lock_guard<std::mutex> lock(media_mutex_);
    CloseTalkLocked();
    CloseSoundLocked();
    CloseStreamLocked();
  }
  // Outside the lock: the stop joins threads whose callbacks may reach a
  // screen that works this channel.
  nas_net_work_stop(userid_);
  return true;
}

void QVTWVRChannel::Destroy() {
  image_delegate_.Clear();
  event_delegate_.Clear();
  int32_t userid;
  {
    std::lock_guard<std::mutex> lock(media_mutex_);
    // Taking the handle under the lock makes operations that start afterwards see no connection,
    // and only the call that got a valid handle tears it down.
    userid = userid_.exchange(-1);
  }
  if (userid >= 0) {
    nas_net_work_setEventCallback(userid, nullptr, nullptr);
    nas_net_work_setAlarmCallback(userid, nullptr, nullptr);
    nas_net_work_setParamCallback(userid, nullptr, nullptr, nullptr);
    // Joins the connection's threads: no frame comes in afterwards.
    nas_net_work_destroyInstance(userid);
  }
  // Its picture and talk callbacks name this channel.
  std::lock_guard<std::mutex> lock(media_mutex_);
  FreePlayInstance();
}

bool QVTWVRChannel::SetParam(const void* record, int32_t type, int32_t len) {
  const int32_t userid = userid_;
  if (userid == -1) return false;
  return nas_net_work_setParam(userid, type, record, len) > 0;
}

bool QVTWVRChannel::OpenStream(int32_t streamId) {
  std::lock_guard<std::mutex> lock(media_mutex_);
  const int32_t userid = userid_;
  // One stream per channel: while a play instance is held, a second open is refused without
  // touching the client.
  if (userid == -1 || playid_ >= 0) return false;
  const int id = x_player_createPlayInstance(kPlayerVideoH264, AUDIO_ENCODE_ADPCM);
  if (id < 0) {
    DebugPrint("x_player_createPlayInstance failed.");
    return false;
  }
  // A failed video start frees the instance here, before it is stored in playid_, so nothing else
  // can reach it.
  if (x_player_startVideo(id) != 1) {
    x_player_freePlayInstance(id);
    return false;
  }
  x_player_setYUVCallback(id, &OnWVRChannelYUV, this);
  playid_ = id;
  // A refused open keeps the play instance; CloseStream frees it.
  return nas_net_work_openStream(userid, streamId, channelid_, &OnWVRChannelStreamData, this) > 0;
}

bool QVTWVRChannel::CloseStream() {
  std::lock_guard<std::mutex> lock(media_mutex_);
  return CloseStreamLocked();
}

bool QVTWVRChannel::CloseStreamLocked() {
  // Nothing open counts as success, so Stop can close video on a channel that never opened it.
  if (userid_ == -1 || playid_ == -1) return true;
  // The client's stream goes first, so no frame reaches the freed instance.
  nas_net_work_closeStream(userid_, channelid_);
  FreePlayInstance();
  return true;
}

void QVTWVRChannel::FreePlayInstance() {
  const int32_t id = playid_.exchange(-1);
  if (id >= 0) x_player_freePlayInstance(id);
}

bool QVTWVRChannel::OpenSound() {
  std::lock_guard<std::mutex> lock(media_mutex_);
  const int32_t id = playid_;
  // Sound plays through the video's play instance, which must first start audio (return 1); the
  // sound frames then arrive on the same stream callback as the video.
  if (id == -1 || x_player_startAudio(id) != 1) return false;
  return nas_net_work_openSound(userid_, 1, channelid_, &OnWVRChannelStreamData, this) > 0;
}

bool QVTWVRChannel::CloseSound() {
  std::lock_guard<std::mutex> lock(media_mutex_);
  return CloseSoundLocked();
}

bool QVTWVRChannel::CloseSoundLocked() {
  nas_net_work_closeSound(userid_, channelid_);
  x_player_stopAudio(playid_);
  return true;
}

bool QVTWVRChannel::OpenTalk() {
  std::lock_guard<std::mutex> lock(media_mutex_);
  const int32_t id = playid_;
  if (id == -1) return false;
  return x_player_startTalk(id, &OnWVRChannelTalkData, this) == 1;
}

bool QVTWVRChannel::CloseTalk() {
  std::lock_guard<std::mutex> lock(media_mutex_);
  return CloseTalkLocked();
}

bool QVTWVRChannel::CloseTalkLocked() { return x_player_stopTalk(playid_) == 1; }

// ---------------------------------------------------------------- callbacks

void QVTWVRChannel::ProcessEvent(int32_t status) {
  // The status goes out tagged with this channel's number, which tells the recorder which of its
  // four connections it came from.
  event_delegate_.Call([&](QVTWVREventDelegate& d) { d.SDKEvent(status, channelid_); });
  DebugPrint("Event type:%d", status);
}

void QVTWVRChannel::ProcessAlarmMessage(int32_t channel, int32_t alarmCode) {
  // The delegate takes the code first and the channel second, the reverse of the client callback's
  // order.
  event_delegate_.Call([&](QVTWVREventDelegate& d) { d.AlarmType(alarmCode, channel); });
}

void QVTWVRChannel::ProcessStreamData(const void* frame, int32_t length) {
  // playid_ is read without the lock; CloseStreamLocked closes the client stream before freeing,
  // so frames stop before the instance goes.
  x_player_inputData(playid_, static_cast<const uint8_t*>(frame), length);
}

void QVTWVRChannel::ProcessYUV420Data(const uint8_t* picture, int32_t width, int32_t height) {
  // Pictures whose computed byte length is zero or less are dropped before any delegate sees them.
  const int32_t len = YUVDataLength(width, height);
  if (len <= 0) return;
  image_delegate_.Call([&](QVTWVRChannelImageDelegate& d) {
    d.YUVData(picture, len, width, height, channelid_);
  });
}

void QVTWVRChannel::ProcessEncodeAudioData(const uint8_t* data, int32_t length) {
  DebugPrint("encode audio data len=%d", length);
  // Each block the play instance encodes is sent to this channel on its own connection as soon as
  // it arrives.
  nas_net_work_sendTalkData(userid_, channelid_, data, length);
}

}  // namespace qvt
