#include "device/wifi_video_recorder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/util.h"
#include "device/login_info.h"
#include "device/message_source.h"
#include "device/app_keys.h"
#include "platform/core/notification_center.h"
#include "sdk/media/player_api.h"
#include "sdk/wvr/nas_api.h"
#include "sdk/wvr/nas_command.h"

namespace qvt {

namespace {

QVTWifiVideoRecorder* Self(void* ctx) { return static_cast<QVTWifiVideoRecorder*>(ctx); }

void OnWVREvent(int status, void* ctx) {
  // While the manager waits to connect with a new login (isModify), the old
  // connection's statuses (the restart's loss, the old login refused) say
  // nothing about the recorder.
  if (Self(ctx)->isModify()) return;
  Self(ctx)->ProcessEvent(status);
}
void OnWVRP2pMode(int mode, void* ctx) { Self(ctx)->ProcessP2pMode(mode); }
void OnWVRGetParam(int type, void* record, int length, void* ctx) {
  Self(ctx)->ProcessGetParam(type, record, length);
}
void OnWVRSetParam(int type, int result, void* ctx) { Self(ctx)->ProcessSetParam(type, result); }
void OnWVRRecordFile(const tag_STRU_NAS_RECORD_FILE* record, void* ctx) {
  if (record) Self(ctx)->ProcessSearchRecordFile(*record);
}
void OnWVRPlaybackData(const void* frame, int length, void* ctx) {
  Self(ctx)->ProcessPlayBackAVData(frame, length);
}
void OnWVRPlaybackYUV(const uint8_t* picture, int width, int height, void* ctx) {
  Self(ctx)->ProcessYUV420Data(picture, width, height);
}

constexpr int32_t kArmedCode = 64;     // the recorder was armed
constexpr int32_t kDisarmedCode = 65;  // the recorder was disarmed

}  // namespace

QVTWifiVideoRecorder::QVTWifiVideoRecorder(int32_t id, Clock* clock, DeviceServices services)
    : QVTDevice(id), clock_(clock ? *clock : DefaultClock()), services_(services.Completed()) {
  services_.notifications->AddObserver(this, std::string(AppNotification::kEnterBackground),
                                       [this](const Notification&) { SystemEnterBackground(); });
}

QVTWifiVideoRecorder::~QVTWifiVideoRecorder() {
  services_.notifications->RemoveObserver(this);
  Destroy();
}

int QVTWifiVideoRecorder::InitLib() { return nas_net_work_initLib(""); }
int QVTWifiVideoRecorder::CleanupLib() { return nas_net_work_cleanupLib(); }
int QVTWifiVideoRecorder::NetworkDetect() { return nas_net_work_networkDetect(); }

// ---------------------------------------------------------------- lifecycle

void QVTWifiVideoRecorder::Create(std::string_view deviceId, std::string_view ip, int32_t port,
                                  std::string_view userName, std::string_view password,
                                  int32_t linkMode) {
  // Each connection holds a slot of the client's table: the ones an earlier
  // call made go before new ones are made.
  if (userid_ >= 0) {
    StopPlayRecord();
    ClearOwnCallbacks();
    CleanChannels();
    nas_net_work_destroyInstance(userid_.exchange(-1));
  }
  login_write_.Forget();
  const std::optional<loginInfo> login = MakeLoginInfo(deviceId, ip, port, userName, password);
  if (!login) {
    // As a camera's: no connection, and the list says the login (or the ID)
    // is wrong.
    DebugPrint("WVR %d: its login does not fit the client; not connected", ID());
    setStatus(LoginFits(userName, password) ? kStatusInvalidId : kStatusWrongPassword);
    return;
  }
  const int handle = nas_net_work_createInstance(&*login, linkMode);
  if (handle < 0) return;
  userid_ = handle;
  std::array<std::shared_ptr<QVTWVRChannel>, kChannelCount> made;
  for (int32_t c = 0; c < kChannelCount; ++c) {
    made[c] = std::make_shared<QVTWVRChannel>(this, c);
    made[c]->Create(deviceId, ip, port, userName, password, linkMode);
    made[c]->setWvrEventDelegate(this);
    made[c]->setChannelImageDelegate(this);
  }
  std::lock_guard<std::mutex> lock(channels_mutex_);
  channels_ = std::move(made);
}

bool QVTWifiVideoRecorder::Start() {
  const int32_t userid = userid_;
  nas_net_work_setEventCallback(userid, &OnWVREvent, this);
  nas_net_work_setP2pModeCallback(userid, &OnWVRP2pMode, this);
  nas_net_work_setParamCallback(userid, &OnWVRGetParam, &OnWVRSetParam, this);
  nas_net_work_start(userid);
  for (int32_t c = 0; c < kChannelCount; ++c) {
    if (auto channel = Channel(c)) channel->Start();
  }
  return true;
}

bool QVTWifiVideoRecorder::Stop() {
  for (int32_t c = 0; c < kChannelCount; ++c) {
    if (auto channel = Channel(c)) channel->Stop();
  }
  StopPlayRecord();
  nas_net_work_stop(userid_);
  return true;
}

void QVTWifiVideoRecorder::ClearOwnCallbacks() {
  const int32_t userid = userid_;
  nas_net_work_setEventCallback(userid, nullptr, nullptr);
  nas_net_work_setP2pModeCallback(userid, nullptr, nullptr);
  nas_net_work_setParamCallback(userid, nullptr, nullptr, nullptr);
}

void QVTWifiVideoRecorder::Destroy() {
  ClearOwnCallbacks();
  wvr_param_delegate_.Clear();
  wvr_image_delegate_.Clear();
  CleanChannels();
  // The playback's picture callback names this object: its play instance
  // goes with it.
  StopPlayRecord();
  const int32_t userid = userid_.exchange(-1);
  if (userid >= 0) {
    nas_net_work_setSearchRecordCallback(userid, nullptr, nullptr);
    nas_net_work_destroyInstance(userid);
  }
}

void QVTWifiVideoRecorder::CleanChannels() {
  std::array<std::shared_ptr<QVTWVRChannel>, kChannelCount> released;
  {
    std::lock_guard<std::mutex> lock(channels_mutex_);
    released.swap(channels_);
  }
  // Each channel destroys its own connection as it goes.
  for (auto& channel : released) channel.reset();
}

void QVTWifiVideoRecorder::SystemEnterBackground() { ClearOwnCallbacks(); }

std::shared_ptr<QVTWVRChannel> QVTWifiVideoRecorder::Channel(int32_t channel) const {
  if (channel < 0 || channel >= kChannelCount) return nullptr;
  std::lock_guard<std::mutex> lock(channels_mutex_);
  return channels_[static_cast<size_t>(channel)];
}

// ---------------------------------------------------------------- parameters

bool QVTWifiVideoRecorder::GetParam(DeviceParamType type) {
  return nas_net_work_getParam(userid_, type) > 0;
}

// A missing connection (-3) is a failure here too, not a request queued.
bool QVTWifiVideoRecorder::GetParamEx(const void* request, DeviceParamType type, int32_t len) {
  return nas_net_work_getParamEx(userid_, type, request, len) > 0;
}

bool QVTWifiVideoRecorder::SetParam(const void* record, DeviceParamType type, int32_t len) {
  // Held before the write goes out: its answer may come first.
  login_write_.Sending(*this, type, record, len);
  if (nas_net_work_setParam(userid_, type, record, len) > 0) return true;
  login_write_.NotSent(type);
  return false;
}

void QVTWifiVideoRecorder::ProcessGetParam(int32_t type, const void* data, int32_t dataLen) {
  const std::optional<DeviceAnswer> answer =
      QVTWVRParamDelegate::Catalog().Check(ID(), type, data, dataLen);
  if (!answer) return;
  // The administrator the recorder has now is known before a screen can
  // answer the users record with a write.
  if (type == kNasGetUsers) login_write_.Read(data, dataLen);
  PassAnswer(wvr_param_delegate_, *answer);
  switch (type) {
    case kNasGetUsers:
      // Whether or not a receiver took the record.
      if (const auto users = answer->As<tag_STRU_NAS_USER_INFO>()) {
        UpdateAuth(users->user3, users->pwd3);
      }
      break;
    case kNasGetAlarmPnpCam:
      if (const auto accessories = answer->As<tagSTRU_WVR_ALARM_DEVICE_LIST>()) {
        const bool armed = accessories->zone_arming == 1;
        setArmingStatus(armed);
        const int32_t id = ID();
        delegate_.Call([&](QVTDeviceNotify& d) { d.UpdateAlarmArming(armed, id); });
      }
      break;
    default:
      break;
  }
}

void QVTWifiVideoRecorder::ProcessSetParam(int32_t type, int32_t result) {
  // Stored before any screen hears of it, and whether or not one does.
  login_write_.Answered(*this, type, result);
  PassAnswer(wvr_param_delegate_, QVTWVRParamDelegate::Catalog().SetResult(ID(), type, result));
}

void QVTWifiVideoRecorder::ProcessP2pMode(int32_t mode) { setP2PMode(mode); }

// ---------------------------------------------------------------- channels

bool QVTWifiVideoRecorder::OpenStream(int32_t channel, int32_t streamId) {
  auto c = Channel(channel);
  return c && c->OpenStream(streamId);
}
bool QVTWifiVideoRecorder::CloseStream(int32_t channel) {
  auto c = Channel(channel);
  return c && c->CloseStream();
}
bool QVTWifiVideoRecorder::OpenSound(int32_t channel) {
  auto c = Channel(channel);
  return c && c->OpenSound();
}
bool QVTWifiVideoRecorder::CloseSound(int32_t channel) {
  auto c = Channel(channel);
  return c && c->CloseSound();
}
bool QVTWifiVideoRecorder::OpenTalk(int32_t channel) {
  auto c = Channel(channel);
  return c && c->OpenTalk();
}
bool QVTWifiVideoRecorder::CloseTalk(int32_t channel) {
  auto c = Channel(channel);
  return c && c->CloseTalk();
}

void QVTWifiVideoRecorder::ReconnectChannel(int32_t channel) {
  if (auto c = Channel(channel)) {
    c->Stop();
    c->Start();
  }
}

void QVTWifiVideoRecorder::PtzControl(int32_t channel, int32_t value) {
  if (channel < 0 || channel >= kChannelCount) return;
  nas_net_work_ptzControl(userid_, value, channel);
}

void QVTWifiVideoRecorder::SDKEvent(int32_t status, int32_t channel) {
  delegate_.Call([&](QVTDeviceNotify& d) { d.ChannelEvent(channel, status); });
  // Listeners hear every event on their own loops, as they hear answers.
  PassChannelEvent(channel, status);
  if (status != kStatusDisconnected && status != kStatusOnline) return;
  // The drop names this recorder, so a screen reconnects the channel of the
  // recorder that lost it, not of whichever recorder it shows; coming back
  // on line is told the same way, so the screen can reopen its stream.
  // Told from the main loop through the recorder's own services: this runs
  // on the channel's client thread.
  UserInfo info = {{std::string(AppNotification::kInfoChannel), channel},
                   {std::string(AppNotification::kInfoDeviceID), ID()}};
  services_.PostOnMainLoop(status == kStatusOnline ? AppNotification::kQVTWVRChannelOnline
                                                   : AppNotification::kQVTWVRChannelStatus,
                           static_cast<const QVTDevice*>(this), std::move(info));
}

void QVTWifiVideoRecorder::AlarmType(int32_t alarmCode, int32_t channel) {
  DebugPrint("Channel:%d AlarmType:%d", channel, alarmCode);
  setAlarmType(alarmCode);
  setAlarmChannel(channel);
  if (DeviceType() == kDeviceWVR) {
    if (alarmCode == kArmedCode) setArmingStatus(true);
    if (alarmCode == kDisarmedCode) setArmingStatus(false);
  }
  const int32_t id = ID();
  if (DeviceMessageSource* source = DeviceMessageSource::Shared()) {
    current_alarm_id_ = source->InsertDeviceAlarmMsg(*this, alarmCode, "");
  }
  delegate_.Call([&](QVTDeviceNotify& d) { d.AlarmMessage(id, alarmCode, channel); });
}

void QVTWifiVideoRecorder::YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height,
                                   int32_t channel) {
  wvr_image_delegate_.Call(
      [&](QVTWVRImageDelegate& d) { d.YUVData(yuv, len, width, height, channel); });
}

// ---------------------------------------------------------------- records

void QVTWifiVideoRecorder::SearchWVRRecordFile(const _Nas_Search_File_t& request) {
  const int32_t userid = userid_;
  if (nas_net_work_setSearchRecordCallback(userid, &OnWVRRecordFile, this) > 0) {
    nas_net_work_searchRecordFile(userid, &request);
  }
}

void QVTWifiVideoRecorder::ProcessSearchRecordFile(const tag_STRU_NAS_RECORD_FILE& record) {
  const std::string name = RecordText(record.name);
  const std::string start = LocalTimeText(record.starttime);
  const std::string end = LocalTimeText(record.endtime);
  remote_file_delegate_.Call([&](QVTDeviceRemoteFile& d) {
    d.RemoteFile(name, record.total, record.number, start, end, record.size, record.channel);
  });
}

tagNasRecordFilePlay QVTWifiVideoRecorder::PlaybackInfo() const {
  std::lock_guard<std::mutex> lock(playback_mutex_);
  return playback_info_;
}

bool QVTWifiVideoRecorder::PlayRecord(std::string_view fileName, int32_t pos, int32_t partition,
                                      int32_t mode, int32_t fileSize) {
  std::lock_guard<std::mutex> lock(playback_mutex_);
  return PlayRecordLocked(fileName, pos, partition, mode, fileSize);
}

bool QVTWifiVideoRecorder::PlayRecordLocked(std::string_view fileName, int32_t pos,
                                            int32_t partition, int32_t mode, int32_t fileSize) {
  if (fileName.empty()) return false;
  // A second instance would be left decoding with this object as context.
  StopPlaybackLocked();
  const int id = x_player_createPlayInstance(kPlayerVideoH264, AUDIO_ENCODE_ADPCM);
  if (id < 0) {
    DebugPrint("x_player_createPlayInstance failed.");
    return false;
  }
  if (x_player_startVideo(id) != 1 || x_player_startAudio(id) != 1) {
    x_player_freePlayInstance(id);
    return false;
  }
  // No PCM callback: the play instance plays the sound itself.
  x_player_setYUVCallback(id, &OnWVRPlaybackYUV, this);
  playback_playid_ = id;
  {
    std::lock_guard<std::mutex> pacing(pacing_mutex_);
    pacer_.Reset();
    pacing_open_ = true;
  }
  const int32_t userid = userid_;
  if (nas_net_work_setPlaybackCallback(userid, &OnWVRPlaybackData, this) != 1) return false;
  playback_pos_ = pos;
  playback_info_ = tagNasRecordFilePlay{};
  const size_t n = std::min(fileName.size(), sizeof(playback_info_.szFilename) - 1);
  memcpy(playback_info_.szFilename, fileName.data(), n);
  playback_info_.filesize = fileSize;
  playback_info_.pos = pos;
  playback_info_.mode = mode;
  playback_info_.partition = partition;
  return nas_net_work_playRecord(userid, &playback_info_) > 0;
}

bool QVTWifiVideoRecorder::StopPlayRecord() {
  std::lock_guard<std::mutex> lock(playback_mutex_);
  return StopPlaybackLocked();
}

bool QVTWifiVideoRecorder::StopPlaybackLocked() {
  const int32_t id = playback_playid_;
  if (id == -1) return false;
  BreakPacing();
  const int32_t userid = userid_;
  // Returns once a frame being handed over is through: none follows.
  nas_net_work_setPlaybackCallback(userid, nullptr, nullptr);
  playback_pos_ = 0;
  playback_info_.mode = kNasPlaybackStop;
  nas_net_work_playRecord(userid, &playback_info_);
  x_player_freePlayInstance(id);
  playback_playid_ = -1;
  return true;
}

bool QVTWifiVideoRecorder::PausePlayRecord() {
  std::lock_guard<std::mutex> lock(playback_mutex_);
  const int32_t reached = playback_pos_;
  StopPlaybackLocked();
  playback_pos_ = reached;
  return true;
}

bool QVTWifiVideoRecorder::ResumePlayRecord() {
  std::lock_guard<std::mutex> lock(playback_mutex_);
  const int32_t reached = playback_pos_;
  StopPlaybackLocked();
  const tagNasRecordFilePlay info = playback_info_;
  return PlayRecordLocked(RecordText(info.szFilename), reached, info.partition, 0, info.filesize);
}

bool QVTWifiVideoRecorder::ChangePlayRecordPos(int32_t pos) {
  std::lock_guard<std::mutex> lock(playback_mutex_);
  StopPlaybackLocked();
  const tagNasRecordFilePlay info = playback_info_;
  return PlayRecordLocked(RecordText(info.szFilename), pos, info.partition, 0, info.filesize);
}

void QVTWifiVideoRecorder::BreakPacing() {
  {
    std::lock_guard<std::mutex> lock(pacing_mutex_);
    pacing_open_ = false;
  }
  pacing_cv_.notify_all();
}

bool QVTWifiVideoRecorder::AwaitFrameDue(const void* frame, int32_t size) {
  if (size < static_cast<int32_t>(kMediaFrameHeaderSize)) return true;
  const MediaFrameHeader header = ReadMediaFrameHeader(static_cast<const uint8_t*>(frame));
  std::unique_lock<std::mutex> lock(pacing_mutex_);
  if (!pacing_open_) return false;
  const Clock::TimePoint now = clock_.Now();
  const Clock::TimePoint due = pacer_.DueTime(header, now);
  if (due <= now) return true;
  return !clock_.WaitUntil(lock, pacing_cv_, due, [&] { return !pacing_open_; });
}

void QVTWifiVideoRecorder::ProcessPlayBackAVData(const void* frame, int32_t size) {
  if (!frame || size <= 0) return;
  // Each frame is held until its time stamp is due, counted from the first
  // frame of the playback. The link paces by the same stamps, so this
  // waits only when the link delivers early, and never adds a delay of its
  // own (a fixed sleep per frame would play every record slower than it
  // was recorded). A frame held when the playback stops is not counted, so
  // a resume starts with it.
  if (!AwaitFrameDue(frame, size)) return;
  const int32_t reached = playback_pos_ += size;
  x_player_inputData(playback_playid_, static_cast<const uint8_t*>(frame), size);
  remote_record_play_delegate_.Call(
      [&](QVTRemoteRecordPlay& d) { d.UpdatePlayBackRecvSize(reached); });
}

void QVTWifiVideoRecorder::ProcessYUV420Data(const uint8_t* picture, int32_t width,
                                             int32_t height) {
  const int32_t len = YUVDataLength(width, height);
  if (len <= 0) return;
  wvr_image_delegate_.Call([&](QVTWVRImageDelegate& d) {
    d.YUVData(picture, len, width, height, kPlaybackChannel);
  });
}

}  // namespace qvt
