// The device object of every camera-client device (cameras, doorbells,
// alarm, battery and panorama cameras): one camera-client connection, a
// live play instance and a playback play instance. It turns the screens'
// calls into the client's and the play library's flat calls, and their
// callbacks back into delegate calls, stored alarm messages and alarm
// pictures.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "device/device.h"
#include "device/login_write.h"
#include "platform/core/main_loop.h"

struct tag_STRU_SDCARD_RECORD_FILE;

namespace qvt {

// Client callbacks arrive on the connection's worker threads, pictures on
// the play instance's decode thread, microphone blocks on its encode thread;
// the object passes them on on the same thread. The client and the play
// library hold the object only as a callback context: Destroy (run by the
// destructor) clears the callbacks and frees the connection and the play
// instances before the object goes.
class QVTCamera : public QVTDevice, public CameraOperations {
 public:
  // An alarm camera (type 3) is asked for its alarm picture this long after
  // the alarm, on the main loop.
  static constexpr std::chrono::seconds kAlarmCameraSnapshotDelay{10};
  // Snapshot requests repeated after failed alarm-picture writes in a row.
  static constexpr int32_t kAlarmPictureRetries = 3;
  // The device's push certificate, whose MD5 GetFileMD5 asks for.
  static constexpr std::string_view kPushCertPath = "/system/www/pem/ck.pem";

  QVTCamera() : QVTCamera(0) {}
  explicit QVTCamera(int32_t id);
  ~QVTCamera() override;

  // ---------------------------------------------------------------- library
  // Once per run, before any Create: the camera client with its built-in
  // init string, then the play library.
  static void InitLib();
  static void CleanupLib();
  static void NetworkDetect();
  static uint64_t GetAPIVersion();
  static uint64_t GetP2PVersion();

  // ---------------------------------------------------------------- connection
  // Makes the client connection from the login data, each text cut to 63
  // bytes. A connection made earlier is released first. A battery doorbell
  // rests in kStatusDisconnected.
  void Create(std::string_view deviceId, std::string_view ip, int32_t port,
              std::string_view userName, std::string_view password, int32_t linkMode) override;
  void Destroy() override;
  CameraOperations* AsCamera() override { return this; }
  // Registers the status, P2P-mode, alarm and parameter callbacks and starts
  // connecting: battery types without reconnecting, the others normally.
  // True only when the client accepted (a bad handle's -3 is false).
  bool Start() override;
  // The racing battery connect (no caller).
  bool StartBat();
  // Talk, audio and live stream off, then the connection; the callbacks
  // stay registered.
  bool Stop() override;
  // "EnterBackground": the callbacks are cleared until the next Start; the
  // connection and the play instances stay.
  void EnterBackground();

  // ---------------------------------------------------------------- commands
  bool GetParam(DeviceParamType type) override;  // true when queued
  // Every result below is true only for a positive client result: a bad
  // call (a destroyed handle's -3) is false. A users write with a new
  // administrator login (and the port write before it) is held until its
  // answer: accepted, the device manager stores them (PendingLoginWrite).
  bool SetParam(const void* record, DeviceParamType type, int32_t len) override;
  bool GetFileMD5() override;
  bool SendPushCert(const tagSTRU_TRANSMIT_FILE& file) override;
  // Treats the code as a status event.
  void updateListStatus(int32_t status) override;

  // ---------------------------------------------------------------- live media
  bool OpenStream(int32_t subStream) override;  // 0 HD, 1 SD, 2 fluent
  bool OpenRecordStream(int32_t subStream) override;
  bool CloseStream() override;
  bool OpenAudio(int32_t stream) override;
  bool CloseAudio() override;
  bool StartTalk() override;
  bool StopTalk() override;
  void PtzControl(int32_t command) override;
  bool StartRecord(std::string_view path, int32_t width, int32_t height,
                   int32_t frameRate) override;
  int32_t StopRecord() override;
  // Writes the next decoded live picture as a JPEG; blocks until then.
  bool CapturePictures(std::string_view path) override;

  // ---------------------------------------------------------------- card records
  void SearchRecordFile(const _Search_File_t& request) override;
  void SearchDeviceLog(const _Search_File_t& request) override;
  bool PlayRecord(std::string_view fileName, int32_t pos) override;
  bool StopPlayRecord(std::string_view fileName) override;
  bool PausePlayRecord(std::string_view fileName) override;
  bool ResumePlayRecord(std::string_view fileName) override;
  bool ChangePlayRecordPos(std::string_view fileName, int32_t pos) override;
  // The download's file writer is armed before the request goes out, so no
  // early frame is lost. Progress reports the record bytes taken.
  bool StartDownloadRecord(std::string_view fileName, std::string_view path) override;
  bool StopDownloadRecord(std::string_view fileName) override;

  // ---------------------------------------------------------------- alarms
  // The alarm message whose picture the next snapshot answer becomes; 0 or
  // less when none is awaited. The app shell sets it for pushed alarms.
  int32_t CurrentAlarmID() const override;
  void setCurrentAlarmID(int32_t id) override;
  // Failed alarm-picture writes in a row.
  int32_t snatCount() const override;
  void setSnatCount(int32_t count) override;
  // Alarm messages of an alarm camera waiting for their delayed picture,
  // oldest first.
  std::deque<int32_t> AlarmIdArr() const;
  // Asks for the alarm picture after kAlarmCameraSnapshotDelay.
  void AlarmCamSnapShot();
  // No alarm picture is awaited any more, and none is written from now on;
  // returns once a picture being written is on disk.
  void MarkRemoved() override;

  // ---------------------------------------------------------------- handlers
  // What the callbacks call; public so the app shell's pushed alarms and
  // tests take the same roads.
  void ProcessAlarmMessage(int32_t alarmType);
  void ProcessGetParam(int32_t code, const void* data, int32_t len);
  void ProcessSetParam(int32_t code, int32_t result);
  void ProcessP2pMode(int32_t mode);
  // A 9998 answer (any length): decoded once, it becomes Snapshot and, while
  // an alarm picture is awaited, that alarm's picture.
  void ProcessSnapshot(const uint8_t* data, int32_t len);

  // ---------------------------------------------------------------- state
  int32_t userid() const { return userid_; }
  int32_t playid() const { return playid_; }
  int32_t playback_playid() const { return playback_playid_; }
  int32_t PlayBackPos() const { return playback_pos_; }

 private:
  struct AnswerRow;
  enum class AnswerLength : uint8_t;
  static std::span<const AnswerRow> AnswerTable();
  template <class Record, auto Method>
  static void PassRecord(QVTCamera& camera, const void* data, int32_t len);

  // Client and play-library callbacks; the context is the object.
  static void OnCameraEvent(int status, void* ctx);
  static void OnCameraP2pMode(int mode, void* ctx);
  static void OnCameraAlarm(int alarmCode, void* ctx);
  static void OnCameraGetParam(int code, void* record, int size, void* ctx);
  static void OnCameraSetParam(int code, int result, void* ctx);
  static void OnCameraStreamData(const void* frame, int length, void* ctx);
  static void OnCameraRecordFile(const tag_STRU_SDCARD_RECORD_FILE* record, void* ctx);
  static void OnCameraPlaybackData(const void* frame, int length, void* ctx);
  static void OnCameraDeviceLog(int count, int index, int time, int type, void* ctx);
  static void OnCameraYUV(const uint8_t* picture, int width, int height, void* ctx);
  static void OnCameraPcm(const uint8_t* samples, int bytes, void* ctx);
  static void OnCameraTalkData(const uint8_t* data, int bytes, void* ctx);

  void ProcessYUV420Data(const uint8_t* picture, int32_t width, int32_t height);
  void ProcessEncodeAudioData(const uint8_t* data, int32_t len);
  void ProcessSearchRecordFile(const tag_STRU_SDCARD_RECORD_FILE& record);
  void ProcessSearchLog(int32_t count, int32_t index, int32_t time, int32_t type);
  void ProcessPlayBackAVData(const uint8_t* frame, int32_t len);
  void ProcessNormalSnapshot(std::shared_ptr<const qvt::Image> picture);
  void ProcessAlarmSnapshot(const qvt::Image* picture);
  void AlarmCamDelayedSnapShot();

  void RegisterCallbacks();
  void ClearCallbacks();
  // Releases the client connection (callbacks first).
  void ReleaseConnection();
  // Takes the instance out of its slot and frees it; each instance is
  // freed once, whichever thread gets to it.
  static void FreePlayInstance(std::atomic<int32_t>& slot);
  // A new live instance in its slot; -1 when one exists or none can be made.
  int32_t NewLiveInstance();
  // A new playback instance in its slot, an older one freed. -1 on failure.
  int32_t NewPlaybackInstance();
  int SendPlaybackRequest(std::string_view fileName, int32_t offset, int32_t streamId);

  std::atomic<int32_t> userid_{-1};
  std::atomic<int32_t> playid_{-1};
  std::atomic<int32_t> playback_playid_{-1};
  std::atomic<int32_t> playback_pos_{0};
  std::atomic<bool> downloading_{false};

  // The alarm bookkeeping: written by the alarm, answer and main threads.
  mutable std::mutex alarm_mutex_;
  int32_t current_alarm_id_ = 0;
  int32_t snat_count_ = 0;
  std::deque<int32_t> alarm_id_arr_;

  // The delayed snapshot requests; cancelled before the object goes.
  TimerOwner timers_;

  PendingLoginWrite login_write_{PendingLoginWrite::Kind::kCamera};
};

}  // namespace qvt
