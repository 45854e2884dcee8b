// Device objects that say what a test wants: a FakeCamera and a
// FakeRecorder stand where the device manager would put a QVTCamera or a
// QVTWifiVideoRecorder. They record every call made to them ("Name arg
// ..."), answer each with a result the test chose (true by default), and
// play status changes, alarms, parameter answers, set results, record
// lists, progress and pictures through their delegate slots, on whatever
// thread the test calls from (OnWorkerThread runs a step on a thread of its
// own, as a client would). Parameter answers and set results go the way the
// device objects pass them on: checked by their client's catalog, to the
// slot and to the device's listeners.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "device/device.h"
#include "device/device_manager.h"
#include "device/login_write.h"
#include "sdk/camera/camera_records.h"
#include "sdk/wvr/nas_records.h"

namespace fakes {

// Runs `step` on a new thread and waits for it.
void OnWorkerThread(const std::function<void()>& step);

// What both fakes share: the call log and the chosen results.
class CallRecorder {
 public:
  std::vector<std::string> Calls() const;
  // Calls whose name (first word) is `name`.
  std::vector<std::string> CallsOf(std::string_view name) const;
  size_t CountOf(std::string_view name) const { return CallsOf(name).size(); }
  void ClearCalls();
  // The result of every later call of that name (true until set), or of
  // the calls that begin with these words ("SetParam 8192": that code's
  // writes alone); the longest match wins.
  void SetResult(std::string_view name, bool result);

 protected:
  // Logs the call and returns its result.
  bool Note(std::string_view name, const std::string& args = {});

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, bool, std::less<>> results_;
};

// The delegate plays both fakes offer.
class FakeDeviceBase : public qvt::QVTDevice, public CallRecorder {
 public:
  explicit FakeDeviceBase(int32_t id) : QVTDevice(id) {}

  void Create(std::string_view deviceId, std::string_view ip, int32_t port,
              std::string_view userName, std::string_view password, int32_t linkMode) override;
  bool Start() override { return Note("Start"); }
  bool Stop() override { return Note("Stop"); }
  bool GetParam(qvt::DeviceParamType type) override;
  bool SetParam(const void* record, qvt::DeviceParamType type, int32_t len) override;
  // The records of the SetParam calls, in order.
  std::vector<std::vector<uint8_t>> SetRecords() const;

  // A status event of the device's own connection (Auth and the snapshot
  // are dropped first, as the real objects do).
  void PlayStatus(int32_t status) { ProcessEvent(status); }
  // A new snapshot (UpdateNotify with isStatus false).
  void PlaySnapshot(std::shared_ptr<const qvt::Image> picture);
  // An alarm: its message is stored (when there is a message source),
  // then the status delegate hears of it.
  void PlayAlarm(int32_t alarmType, int32_t channel = 0);
  void PlayArming(bool armed);
  // One file of a record search.
  void PlayRemoteFile(const std::string& name, int32_t total, int32_t number,
                      const std::string& start, const std::string& end, int32_t size,
                      int32_t channel = 0);
  void PlayProgress(int32_t bytes);

 protected:
  // Plays a typed call of a parameter protocol as the answer it stands for:
  // its catalog row gives the code (a call without a row plays nothing),
  // the row checks the record, and the answer goes to `slot` and to the
  // listeners, as the device objects pass answers on.
  template <class Protocol, class Method, class... Args>
  void PlayTypedCall(qvt::DelegateSlot<Protocol>& slot, Method method, const Args&... args) {
    AnswerOfCall<Protocol> call;
    (call.*method)(args...);
    if (!call.answer) return;
    const qvt::DeviceAnswer& made = call.answer->get();
    const qvt::AnswerCatalog<Protocol>& catalog = Protocol::Catalog();
    if (made.kind == qvt::DeviceAnswer::Kind::kSetResult) {
      PassAnswer(slot, catalog.SetResult(ID(), made.code, made.result));
    } else {
      PlayChecked(slot, made.code, std::vector<uint8_t>(made.record.begin(), made.record.end()));
    }
  }
  template <class Protocol>
  void PlayChecked(qvt::DelegateSlot<Protocol>& slot, qvt::DeviceParamType code, const std::vector<uint8_t>& bytes) {
    const uint8_t* data = bytes.empty() ? qvt::DeviceAnswer::kNoBytes : bytes.data();
    if (const auto checked = Protocol::Catalog().Check(ID(), code, data, static_cast<int32_t>(bytes.size()))) {
      PassAnswer(slot, *checked);
    }
  }

 private:
  // Takes a typed call as the catalog makes it an answer.
  template <class Protocol>
  class AnswerOfCall final : public Protocol {
   public:
    std::optional<qvt::HeldAnswer> answer;

   private:
    void PassUnhandled(const qvt::DeviceAnswer& made) override { answer.emplace(made); }
  };

 private:
  mutable std::mutex records_mutex_;
  std::vector<std::vector<uint8_t>> set_records_;
};

class FakeCamera : public FakeDeviceBase, public qvt::CameraOperations {
 public:
  explicit FakeCamera(int32_t id) : FakeDeviceBase(id) {}
  qvt::CameraOperations* AsCamera() override { return this; }

  // Camera parameter answers: PlayAnswer(&QVTIpcParamDelegate::WifiParam, record).
  template <class R>
  void PlayAnswer(void (qvt::QVTIpcParamDelegate::*method)(const R&), const R& record) {
    if constexpr (std::is_same_v<R, tag_STRU_USER_INFO>) {
      login_write_.Read(&record, static_cast<int32_t>(sizeof(record)));
    }
    PlayTypedCall(ipc_param_delegate_, method, record);
  }
  template <class R>
  void PlayAnswer(void (qvt::QVTIpcParamDelegate::*method)(const R&, int32_t), const R& record) {
    PlayTypedCall(ipc_param_delegate_, method, record, ID());
  }
  // An answer as the client brings it (code and bytes): what the catalog
  // lets through goes on.
  void PlayRawAnswer(qvt::DeviceParamType code, const std::vector<uint8_t>& bytes) {
    PlayChecked(ipc_param_delegate_, code, bytes);
  }
  // As the camera object: the answer to a users write with a new
  // administrator login stores an accepted login first (PendingLoginWrite).
  void PlaySetResult(int32_t command, int32_t result);
  // The digest of the camera's push certificate (GetFileMD5's answer).
  void PlayPushCert(const std::string& md5);
  void PlayPicture(const uint8_t* yuv, int32_t width, int32_t height);

  // Holds a users write's login (and the port before it) as the camera
  // object does.
  bool SetParam(const void* record, qvt::DeviceParamType type, int32_t len) override;

  // CameraOperations.
  using QVTDevice::ChangePlayRecordPos;
  using QVTDevice::CloseStream;
  using QVTDevice::OpenStream;
  using QVTDevice::PausePlayRecord;
  using QVTDevice::PlayRecord;
  using QVTDevice::PtzControl;
  using QVTDevice::ResumePlayRecord;
  using QVTDevice::StopPlayRecord;
  bool OpenStream(int32_t subStream) override;
  bool OpenRecordStream(int32_t subStream) override;
  bool CloseStream() override { return Note("CloseStream"); }
  bool OpenAudio(int32_t stream) override;
  bool CloseAudio() override { return Note("CloseAudio"); }
  bool StartTalk() override { return Note("StartTalk"); }
  bool StopTalk() override { return Note("StopTalk"); }
  void PtzControl(int32_t command) override;
  void SearchRecordFile(const _Search_File_t& request) override;
  void SearchDeviceLog(const _Search_File_t& request) override;
  bool PlayRecord(std::string_view fileName, int32_t pos) override;
  bool StopPlayRecord(std::string_view fileName) override;
  bool PausePlayRecord(std::string_view fileName) override;
  bool ResumePlayRecord(std::string_view fileName) override;
  bool ChangePlayRecordPos(std::string_view fileName, int32_t pos) override;
  bool StartDownloadRecord(std::string_view fileName, std::string_view path) override;
  bool StopDownloadRecord(std::string_view fileName) override;
  bool StartRecord(std::string_view path, int32_t width, int32_t height,
                   int32_t frameRate) override;
  int32_t StopRecord() override { return Note("StopRecord") ? 1 : 0; }
  bool CapturePictures(std::string_view path) override;
  bool GetFileMD5() override { return Note("GetFileMD5"); }
  bool SendPushCert(const tagSTRU_TRANSMIT_FILE& file) override;
  // The upload requests SendPushCert took, in order.
  std::vector<tagSTRU_TRANSMIT_FILE> PushCerts() const;
  void updateListStatus(int32_t status) override;
  int32_t CurrentAlarmID() const override { return current_alarm_id_; }
  void setCurrentAlarmID(int32_t id) override { current_alarm_id_ = id; }
  int32_t snatCount() const override { return snat_count_; }
  void setSnatCount(int32_t count) override { snat_count_ = count; }

 private:
  std::atomic<int32_t> current_alarm_id_{0};
  std::atomic<int32_t> snat_count_{0};
  mutable std::mutex certs_mutex_;
  std::vector<tagSTRU_TRANSMIT_FILE> push_certs_;
  qvt::PendingLoginWrite login_write_{qvt::PendingLoginWrite::Kind::kCamera};
};

class FakeRecorder : public FakeDeviceBase, public qvt::RecorderOperations {
 public:
  explicit FakeRecorder(int32_t id) : FakeDeviceBase(id) {}
  qvt::RecorderOperations* AsRecorder() override { return this; }

  // Recorder parameter answers: PlayAnswer(&QVTWVRParamDelegate::WVRWifiParam, record).
  template <class R>
  void PlayAnswer(void (qvt::QVTWVRParamDelegate::*method)(const R&), const R& record) {
    if constexpr (std::is_same_v<R, tag_STRU_NAS_USER_INFO>) {
      login_write_.Read(&record, static_cast<int32_t>(sizeof(record)));
    }
    PlayTypedCall(wvr_param_delegate_, method, record);
  }
  void PlayRawAnswer(qvt::DeviceParamType code, const std::vector<uint8_t>& bytes) {
    PlayChecked(wvr_param_delegate_, code, bytes);
  }
  // As the recorder object: the answer to a users write with a new
  // administrator login stores an accepted login first (PendingLoginWrite).
  void PlaySetResult(int32_t command, int32_t result);
  // A status event of one channel's own connection.
  void PlayChannelEvent(int32_t channel, int32_t status);
  // A picture of a channel (0-3; -1 for disk playback).
  void PlayPicture(const uint8_t* yuv, int32_t width, int32_t height, int32_t channel);

  // Holds a users write's login as the recorder object does.
  bool SetParam(const void* record, qvt::DeviceParamType type, int32_t len) override;

  // RecorderOperations.
  using QVTDevice::ChangePlayRecordPos;
  using QVTDevice::CloseStream;
  using QVTDevice::OpenStream;
  using QVTDevice::PausePlayRecord;
  using QVTDevice::PlayRecord;
  using QVTDevice::PtzControl;
  using QVTDevice::ResumePlayRecord;
  using QVTDevice::StopPlayRecord;
  bool GetParamEx(const void* request, qvt::DeviceParamType type, int32_t len) override;
  bool OpenStream(int32_t channel, int32_t streamId) override;
  bool CloseStream(int32_t channel) override;
  bool OpenSound(int32_t channel) override;
  bool CloseSound(int32_t channel) override;
  bool OpenTalk(int32_t channel) override;
  bool CloseTalk(int32_t channel) override;
  void PtzControl(int32_t channel, int32_t value) override;
  void ReconnectChannel(int32_t channel) override;
  void SearchWVRRecordFile(const _Nas_Search_File_t& request) override;
  bool PlayRecord(std::string_view fileName, int32_t pos, int32_t partition, int32_t mode,
                  int32_t fileSize) override;
  bool StopPlayRecord() override { return Note("StopPlayRecord"); }
  bool PausePlayRecord() override { return Note("PausePlayRecord"); }
  bool ResumePlayRecord() override { return Note("ResumePlayRecord"); }
  bool ChangePlayRecordPos(int32_t pos) override;

 private:
  qvt::PendingLoginWrite login_write_{qvt::PendingLoginWrite::Kind::kRecorder};
};

// The device manager's relay, recording what it was asked (nothing is sent).
class RecordingRelay : public qvt::BatteryRelay {
 public:
  void AddDeviceIDtoServer(std::string_view deviceId) override;
  void WakeUpDevice(std::string_view deviceId, std::string_view ip) override;
  std::vector<std::string> Registered() const;
  // "DID IP" per wake-up.
  std::vector<std::string> Woken() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> registered_;
  std::vector<std::string> woken_;
};

// A DeviceManagerServices::make_device that makes fakes and keeps them for
// the test (by row id, the newest object of an id).
class FakeDevices {
 public:
  qvt::DeviceMaker Maker();
  std::shared_ptr<FakeCamera> Camera(int32_t id) const;
  std::shared_ptr<FakeRecorder> Recorder(int32_t id) const;
  // Every object made that is still alive, in order.
  std::vector<std::shared_ptr<qvt::QVTDevice>> Made() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<qvt::QVTDevice>> made_;
};

}  // namespace fakes
