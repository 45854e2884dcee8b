// The device object of a WVR (and of a smart switch, spoken to with the
// same client). It drives five client connections made from one login: its
// own, which carries parameters, the record search, disk playback and the
// recorder's status, and one in each of its four channel objects, which
// carry live video, sound, talk, channel status and alarms. Client
// callbacks become property changes and delegate calls; disk records play
// through a play instance of their own.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "device/device.h"
#include "device/login_write.h"
#include "device/playback_pacer.h"
#include "device/wvr_channel.h"
#include "platform/clock/clock.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

class QVTWifiVideoRecorder : public QVTDevice,
                             public RecorderOperations,
                             public QVTWVREventDelegate,
                             public QVTWVRChannelImageDelegate {
 public:
  static constexpr int32_t kChannelCount = kNasChannelCount;
  // The channel number that marks a picture of the disk playback.
  static constexpr int32_t kPlaybackChannel = -1;

  // Observes "EnterBackground" until destroyed. `clock` paces the disk
  // playback (the system clock when null).
  explicit QVTWifiVideoRecorder(int32_t id, Clock* clock = nullptr);
  // Stops observing, then Destroy.
  ~QVTWifiVideoRecorder() override;

  // The WVR client library. The P2P library is already running by then,
  // started by the camera client, so the init string is empty.
  static int InitLib();
  static int CleanupLib();
  static int NetworkDetect();

  // ---------------------------------------------------------------- lifecycle
  // The recorder's own connection, then its four channels with theirs (none
  // when the own connection could not be made). A second call first
  // destroys what the first one made.
  void Create(std::string_view deviceId, std::string_view ip, int32_t port,
              std::string_view userName, std::string_view password, int32_t linkMode) override;
  bool Start() override;
  bool Stop() override;
  void Destroy() override;
  RecorderOperations* AsRecorder() override { return this; }
  void CleanChannels();
  // The own connection's status, P2P-mode and parameter callbacks are
  // cleared until the next Start; the channels keep theirs.
  void SystemEnterBackground();

  // ---------------------------------------------------------------- parameters
  // On the own connection; true when the request was queued. A users write
  // with a new administrator login is held until its answer: accepted, the
  // device manager stores the login (PendingLoginWrite).
  bool GetParam(DeviceParamType type) override;
  bool GetParamEx(const void* request, DeviceParamType type, int32_t len) override;
  bool SetParam(const void* record, DeviceParamType type, int32_t len) override;

  // ---------------------------------------------------------------- channels
  // Channel 0-3; any other number, or a channel not made, gives false.
  using QVTDevice::CloseStream;
  using QVTDevice::OpenStream;
  using QVTDevice::PtzControl;
  bool OpenStream(int32_t channel, int32_t streamId) override;
  bool CloseStream(int32_t channel) override;
  bool OpenSound(int32_t channel) override;
  bool CloseSound(int32_t channel) override;
  bool OpenTalk(int32_t channel) override;
  bool CloseTalk(int32_t channel) override;
  // Stop, then Start of the channel's connection.
  void ReconnectChannel(int32_t channel) override;
  // Pan and tilt of a channel camera, on the own connection.
  void PtzControl(int32_t channel, int32_t value) override;

  // ---------------------------------------------------------------- records
  void SearchWVRRecordFile(const _Nas_Search_File_t& request) override;
  using QVTDevice::ChangePlayRecordPos;
  using QVTDevice::PausePlayRecord;
  using QVTDevice::PlayRecord;
  using QVTDevice::ResumePlayRecord;
  using QVTDevice::StopPlayRecord;
  // Plays a disk record from a byte position; a playback already running is
  // stopped first.
  bool PlayRecord(std::string_view fileName, int32_t pos, int32_t partition, int32_t mode,
                  int32_t fileSize) override;
  bool StopPlayRecord() override;
  // A stop that keeps the position reached.
  bool PausePlayRecord() override;
  // The same file again from the position reached.
  bool ResumePlayRecord() override;
  bool ChangePlayRecordPos(int32_t pos) override;
  // Bytes of the file played so far, frame headers included, counted from
  // the start position.
  int32_t PlayBackPos() const { return playback_pos_; }
  // The last playback request.
  tagNasRecordFilePlay PlaybackInfo() const;
  // The play instance of the disk playback; -1 when none.
  int32_t PlaybackPlayId() const { return playback_playid_; }
  // The id of the alarm message stored for the last alarm.
  int32_t CurrentAlarmID() const { return current_alarm_id_; }
  // The own connection's handle; -1 when none.
  int32_t UserId() const { return userid_; }
  // The channel object (null when not made or out of range).
  std::shared_ptr<QVTWVRChannel> Channel(int32_t channel) const;

  // ---------------------------------------------------------------- from the channels
  using QVTDevice::AlarmType;
  using QVTDevice::LinkMode;
  void SDKEvent(int32_t status, int32_t channel) override;
  void AlarmType(int32_t alarmCode, int32_t channel) override;
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height,
               int32_t channel) override;

  // ---------------------------------------------------------------- from the client callbacks
  void ProcessP2pMode(int32_t mode);
  void ProcessGetParam(int32_t type, const void* data, int32_t dataLen);
  void ProcessSetParam(int32_t type, int32_t result);
  void ProcessSearchRecordFile(const tag_STRU_NAS_RECORD_FILE& record);
  void ProcessPlayBackAVData(const void* frame, int32_t size);
  void ProcessYUV420Data(const uint8_t* picture, int32_t width, int32_t height);

 private:
  void ClearOwnCallbacks();
  bool StopPlaybackLocked();
  bool PlayRecordLocked(std::string_view fileName, int32_t pos, int32_t partition, int32_t mode,
                        int32_t fileSize);
  // Holds the frame until its stamp is due; false when the playback was
  // stopped meanwhile.
  bool AwaitFrameDue(const void* frame, int32_t size);
  // Ends a pacing wait in progress; frames that still come until the
  // playback callback is cleared are dropped.
  void BreakPacing();

  Clock& clock_;
  std::atomic<int32_t> userid_{-1};

  mutable std::mutex channels_mutex_;  // channels_
  std::array<std::shared_ptr<QVTWVRChannel>, kChannelCount> channels_;

  // Playback operations run one at a time; the playback thread reads the
  // play instance and adds to the position without this lock.
  mutable std::mutex playback_mutex_;
  std::atomic<int32_t> playback_playid_{-1};
  std::atomic<int32_t> playback_pos_{0};
  tagNasRecordFilePlay playback_info_{};

  std::mutex pacing_mutex_;  // the members below
  std::condition_variable pacing_cv_;
  PlaybackStampPacer pacer_;
  // Frames are taken from a playback's start until its stop.
  bool pacing_open_ = false;

  std::atomic<int32_t> current_alarm_id_{0};
  PendingLoginWrite login_write_{PendingLoginWrite::Kind::kRecorder};
};

}  // namespace qvt
