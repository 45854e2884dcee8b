// The base of every device object: one stored device with its login data,
// the live state its client reports, the delegate slots through which
// screens hear from it and the messages a screen has loaded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "device/answer_listeners.h"
#include "device/delegate_slot.h"
#include "device/device_codes.h"
#include "device/device_delegates.h"
#include "device/device_operations.h"
#include "device/msg.h"
#include "platform/core/image.h"

struct _Nas_Search_File_t;

namespace qvt {

// The device operations are declared here and do nothing here (false or 0):
// the camera object implements the camera ones, the recorder object the
// recorder ones, and each leaves the other class's as these no-ops.
//
// Scalar properties are atomic, since client threads write them while
// screens read them; texts, the snapshot and the lists are guarded by a
// lock and read as copies.
class QVTDevice {
 public:
  QVTDevice() : QVTDevice(0) {}
  explicit QVTDevice(int32_t id);
  virtual ~QVTDevice();
  QVTDevice(const QVTDevice&) = delete;
  QVTDevice& operator=(const QVTDevice&) = delete;

  // ---------------------------------------------------------------- properties

  // The row id in the device table; key of the messages and the media folder.
  int32_t ID() const { return id_; }
  int32_t MessageCount() const { return message_count_; }
  int32_t SnapshotCount() const { return snapshot_count_; }
  int32_t LocalRecordCount() const { return local_record_count_; }
  int32_t AlarmMessageCount() const { return alarm_message_count_; }
  int32_t RemoteRecordCount() const { return remote_record_count_; }

  // A battery device is being woken by the device list.
  bool isWaking() const { return is_waking_; }
  void setIsWaking(bool v) { is_waking_ = v; }
  int32_t wakeCount() const { return wake_count_; }
  void setWakeCount(int32_t v) { wake_count_ = v; }
  // The login data were just changed by a settings screen.
  bool isModify() const { return is_modify_; }
  void setIsModify(bool v) { is_modify_ = v; }

  int32_t parent_id() const { return parent_id_; }
  void setParent_id(int32_t v) { parent_id_ = v; }
  std::string DeviceName() const;
  void setDeviceName(std::string_view v);
  // The DID.
  std::string DeviceID() const;
  void setDeviceID(std::string_view v);
  std::string IP() const;
  void setIP(std::string_view v);
  int32_t port() const { return port_; }
  void setPort(int32_t v) { port_ = v; }
  std::string Username() const;
  void setUsername(std::string_view v);
  std::string Password() const;
  void setPassword(std::string_view v);
  // 1 by DID over P2P, 0 to IP:port on the LAN.
  int32_t LinkMode() const { return link_mode_; }
  void setLinkMode(int32_t v) { link_mode_ = v; }
  // A DeviceType code.
  int32_t DeviceType() const { return device_type_; }
  void setDeviceType(int32_t v) { device_type_ = v; }

  // The device's user table holds the stored user and password in its
  // third slot.
  bool Auth() const { return auth_; }
  void setAuth(bool v) { auth_ = v; }
  // 7 direct P2P, 6 relayed.
  int32_t P2PMode() const { return p2p_mode_; }
  void setP2PMode(int32_t v) { p2p_mode_ = v; }
  // A Status code.
  int32_t Status() const { return status_; }
  void setStatus(int32_t v) { status_ = v; }
  int32_t AlarmType() const { return alarm_type_; }
  void setAlarmType(int32_t v) { alarm_type_ = v; }
  // The last picture the device answered to a snapshot request.
  std::shared_ptr<const qvt::Image> Snapshot() const;
  void setSnapshot(std::shared_ptr<const qvt::Image> v);
  int32_t RecordSize() const { return record_size_; }
  void setRecordSize(int32_t v) { record_size_ = v; }
  bool ArmingStatus() const { return arming_status_; }
  void setArmingStatus(bool v) { arming_status_ = v; }
  int32_t AlarmChannel() const { return alarm_channel_; }
  void setAlarmChannel(int32_t v) { alarm_channel_ = v; }
  // The battery doorbell's live view is on screen.
  int32_t isPlaying() const { return is_playing_; }
  void setIsPlaying(int32_t v) { is_playing_ = v; }
  // Battery level in percent, derived by the device list.
  int32_t Charge() const { return charge_; }
  void setCharge(int32_t v) { charge_ = v; }

  // The messages the last loading operation read; screens also append
  // device-card and recorder-disk records.
  MsgArray MsgList() const;
  void setMsgList(MsgArray list);
  void AppendToMsgList(MsgPtr msg);
  // Day groups (HappenDate = day, Count) of the last day-group operation.
  MsgArray DayGroup() const;
  void setDayGroup(MsgArray list);

  // Delegate slots: not owned; a receiver clears its slots before it goes
  // away, and clearing waits for a callback to it that is running.
  QVTDeviceNotify* delegate() const { return delegate_.Get(); }
  void setDelegate(QVTDeviceNotify* d) { delegate_.Set(d); }
  QVTIpcParamDelegate* IpcParamDelegate() const { return ipc_param_delegate_.Get(); }
  void setIpcParamDelegate(QVTIpcParamDelegate* d) { ipc_param_delegate_.Set(d); }
  QVTCameraImageDelegate* ImageDelegate() const { return image_delegate_.Get(); }
  void setImageDelegate(QVTCameraImageDelegate* d) { image_delegate_.Set(d); }
  QVTWVRParamDelegate* wvrParamDelegate() const { return wvr_param_delegate_.Get(); }
  void setWvrParamDelegate(QVTWVRParamDelegate* d) { wvr_param_delegate_.Set(d); }
  QVTWVRImageDelegate* WVRImageDelegate() const { return wvr_image_delegate_.Get(); }
  void setWVRImageDelegate(QVTWVRImageDelegate* d) { wvr_image_delegate_.Set(d); }
  QVTDeviceRemoteFile* RemoteFileDelegate() const { return remote_file_delegate_.Get(); }
  void setRemoteFileDelegate(QVTDeviceRemoteFile* d) { remote_file_delegate_.Set(d); }
  DeviceLogDelegate* LogDelegate() const { return log_delegate_.Get(); }
  void setLogDelegate(DeviceLogDelegate* d) { log_delegate_.Set(d); }
  QVTRemoteRecordPlay* remoteRecordPlayDelegate() const {
    return remote_record_play_delegate_.Get();
  }
  void setRemoteRecordPlayDelegate(QVTRemoteRecordPlay* d) {
    remote_record_play_delegate_.Set(d);
  }

  // The slot of a delegate protocol (each protocol has exactly one), for
  // leases (device/delegate_lease.h).
  template <class T>
  DelegateSlot<T>& Slot();

  // Main thread: every answer and set result this device passes on from
  // now, to `listener` on `loop`, until the token ends (any number of
  // listeners; device/answer_listeners.h).
  [[nodiscard]] AnswerSubscription ListenToAnswers(MainLoop& loop, AnswerListener listener) {
    return answer_listeners_->Listen(loop, std::move(listener));
  }
  // How many listen now (tests, and screens that check they let go).
  size_t AnswerListenerCount() const { return answer_listeners_->Count(); }

  // ---------------------------------------------------------------- narrow views
  // The camera operations of a camera, the recorder operations of a
  // recorder; null when the device is not one. Screens call these rather
  // than the base's no-ops below.
  virtual CameraOperations* AsCamera() { return nullptr; }
  virtual RecorderOperations* AsRecorder() { return nullptr; }

  // ---------------------------------------------------------------- device operations
  // Camera and recorder.
  virtual void Create(std::string_view deviceId, std::string_view ip, int32_t port,
                      std::string_view userName, std::string_view password, int32_t linkMode);
  virtual void Destroy() {}
  virtual bool Start() { return false; }
  virtual bool Stop() { return false; }
  virtual bool GetParam(DeviceParamType type);
  virtual bool SetParam(const void* record, DeviceParamType type, int32_t len);

  // Camera.
  virtual bool OpenStream(int32_t subStream);  // 0 HD, 1 SD, 2 fluent
  virtual bool OpenRecordStream(int32_t subStream);
  virtual bool CloseStream() { return false; }
  virtual bool OpenAudio(int32_t stream);
  virtual bool CloseAudio() { return false; }
  virtual bool StartTalk() { return false; }
  virtual bool StopTalk() { return false; }
  virtual void PtzControl(int32_t command);
  virtual void SearchRecordFile(const _Search_File_t& request);
  virtual void SearchDeviceLog(const _Search_File_t& request);
  virtual bool PlayRecord(std::string_view fileName, int32_t pos);
  virtual bool StopPlayRecord(std::string_view fileName);
  virtual bool PausePlayRecord(std::string_view fileName);
  virtual bool ResumePlayRecord(std::string_view fileName);
  virtual bool ChangePlayRecordPos(std::string_view fileName, int32_t pos);
  virtual bool StartRecord(std::string_view path, int32_t width, int32_t height,
                           int32_t frameRate);
  virtual int32_t StopRecord() { return 0; }
  virtual bool StartDownloadRecord(std::string_view fileName, std::string_view path);
  virtual bool StopDownloadRecord(std::string_view fileName);
  virtual bool CapturePictures(std::string_view path);
  virtual bool GetFileMD5() { return false; }
  virtual bool SendPushCert(const tagSTRU_TRANSMIT_FILE& file);
  // Treats the code as a status event.
  virtual void updateListStatus(int32_t status);

  // Recorder.
  virtual bool GetParamEx(const void* request, DeviceParamType type, int32_t len);
  virtual bool OpenStream(int32_t channel, int32_t streamId);
  virtual bool CloseStream(int32_t channel);
  virtual bool OpenSound(int32_t channel);
  virtual bool CloseSound(int32_t channel);
  virtual bool OpenTalk(int32_t channel);
  virtual bool CloseTalk(int32_t channel);
  virtual void PtzControl(int32_t channel, int32_t value);
  virtual void SearchWVRRecordFile(const _Nas_Search_File_t& request);
  virtual bool PlayRecord(std::string_view fileName, int32_t pos, int32_t partition,
                          int32_t mode, int32_t fileSize);
  virtual bool StopPlayRecord() { return false; }
  virtual bool PausePlayRecord() { return false; }
  virtual bool ResumePlayRecord() { return false; }
  virtual bool ChangePlayRecordPos(int32_t pos);
  virtual void ReconnectChannel(int32_t channel);

  virtual void Cleanup() {}

  // ---------------------------------------------------------------- shared event handling

  // A status event of the device's own connection: the snapshot and Auth
  // are dropped, Status is set, and then the status delegate hears of it.
  void ProcessEvent(int32_t status);
  // Auth from the device's user table: true exactly when the third user and
  // password (texts up to their zero byte within the field) equal the stored
  // Username and Password; false while no user name is stored.
  void UpdateAuth(const char (&user3)[64], const char (&pwd3)[64]);

  // ---------------------------------------------------------------- messages by value
  // Fresh lists of this device's stored messages, for the caller alone:
  // two screens that load different lists each keep their own. Empty when
  // there is no message source.
  MsgArray ReadAllMsg() const;                                       // newest first
  MsgArray ReadMessagesOfDay(std::string_view day) const;            // oldest first
  MsgArray ReadMessagesOfType(int32_t msgType) const;                // newest first
  MsgArray ReadMessagesOfTypeAndDay(int32_t msgType, std::string_view day) const;  // oldest first
  MsgArray ReadDayGroup(int32_t msgType) const;                      // days ascending

  // ---------------------------------------------------------------- store wrappers
  // Ask the device manager (DeviceMessageSource::Shared()) with this ID and
  // fill the shared MsgList / DayGroup.
  void GetAllMsg();                                    // MsgList = all messages
  void GetAllMessageByType(int32_t msgType, MsgArray& out);  // appends; MsgList untouched
  void GetAlarmMsg(std::string_view day);              // MsgList = that day's messages
  void GetSnapshot();
  void GetLocalRecord();
  void GetAlarmMessage();
  void GetSnapshotByDay(std::string_view day);
  void GetLocalRecordByDay(std::string_view day);
  void GetAlarmMessageByDay(std::string_view day);
  void GetRemoteRecordByDay(std::string_view day);
  void GetSnapshotDayGroup();
  void GetLocalRecordDayGroup();
  void GetAlarmMessageDayGroup();
  void GetRemoteRecordDayGroup();
  void GetMessageCount();
  void GetSnapshotCount();
  void GetLocalRecordCount();
  void GetAlarmMessageCount();
  void GetRemoteRecordCount();
  // Removes every stored device-record message, of all devices.
  void CleanupTempRemoteRecord();

  // Removes the device's media folder (documents folder / decimal ID) with
  // everything in it; errors are ignored.
  void CleanupFiles();

  // The device manager removed this device (files, messages, row) while its
  // object may live on in a screen, its connection still reporting: nothing
  // more is stored under its id. The manager marks it under its lock before
  // the files go; an override also waits out a file being written.
  bool Removed() const { return removed_; }
  virtual void MarkRemoved() { removed_ = true; }

 protected:
  // An answer or set result its catalog let through: to the receiver in
  // `slot` on this thread, then to the listeners on their loops.
  template <class Protocol>
  void PassAnswer(DelegateSlot<Protocol>& slot, const DeviceAnswer& answer) {
    slot.Call([&](Protocol& receiver) { receiver.ReceiveAnswer(answer); });
    answer_listeners_->Publish(answer);
  }
  // A status event of one of the device's channels, to the listeners on
  // their loops the way answers go.
  void PassChannelEvent(int32_t channel, int32_t status) {
    DeviceAnswer event;
    event.kind = DeviceAnswer::Kind::kChannelEvent;
    event.device_id = ID();
    event.channel = channel;
    event.result = status;
    answer_listeners_->Publish(event);
  }

  DelegateSlot<QVTDeviceNotify> delegate_;
  DelegateSlot<QVTIpcParamDelegate> ipc_param_delegate_;
  DelegateSlot<QVTCameraImageDelegate> image_delegate_;
  DelegateSlot<QVTWVRParamDelegate> wvr_param_delegate_;
  DelegateSlot<QVTWVRImageDelegate> wvr_image_delegate_;
  DelegateSlot<QVTDeviceRemoteFile> remote_file_delegate_;
  DelegateSlot<DeviceLogDelegate> log_delegate_;
  DelegateSlot<QVTRemoteRecordPlay> remote_record_play_delegate_;

 private:
  std::string ReadText(const std::string& field) const;
  void WriteText(std::string& field, std::string_view value);
  void LoadCount(int32_t msgType, std::atomic<int32_t>& count);

  const int32_t id_;
  const std::shared_ptr<AnswerListeners> answer_listeners_ = std::make_shared<AnswerListeners>();
  std::atomic<int32_t> message_count_{0};
  std::atomic<int32_t> snapshot_count_{0};
  std::atomic<int32_t> local_record_count_{0};
  std::atomic<int32_t> alarm_message_count_{0};
  std::atomic<int32_t> remote_record_count_{0};
  std::atomic<bool> is_waking_{false};
  std::atomic<int32_t> wake_count_{0};
  std::atomic<bool> is_modify_{false};
  std::atomic<int32_t> parent_id_{0};
  std::atomic<int32_t> port_{0};
  std::atomic<int32_t> link_mode_{0};
  std::atomic<int32_t> device_type_{0};
  std::atomic<bool> auth_{false};
  std::atomic<int32_t> p2p_mode_{0};
  std::atomic<int32_t> status_{0};
  std::atomic<int32_t> alarm_type_{0};
  std::atomic<int32_t> record_size_{0};
  std::atomic<bool> arming_status_{false};
  std::atomic<int32_t> alarm_channel_{0};
  std::atomic<int32_t> is_playing_{0};
  std::atomic<int32_t> charge_{0};
  std::atomic<bool> removed_{false};

  mutable std::mutex state_mutex_;  // the members below
  std::string device_name_;
  std::string device_id_;
  std::string ip_;
  std::string username_;
  std::string password_;
  std::shared_ptr<const qvt::Image> snapshot_;
  MsgArray msg_list_;
  MsgArray day_group_;
};

template <>
inline DelegateSlot<QVTDeviceNotify>& QVTDevice::Slot() { return delegate_; }
template <>
inline DelegateSlot<QVTIpcParamDelegate>& QVTDevice::Slot() { return ipc_param_delegate_; }
template <>
inline DelegateSlot<QVTCameraImageDelegate>& QVTDevice::Slot() { return image_delegate_; }
template <>
inline DelegateSlot<QVTWVRParamDelegate>& QVTDevice::Slot() { return wvr_param_delegate_; }
template <>
inline DelegateSlot<QVTWVRImageDelegate>& QVTDevice::Slot() { return wvr_image_delegate_; }
template <>
inline DelegateSlot<QVTDeviceRemoteFile>& QVTDevice::Slot() { return remote_file_delegate_; }
template <>
inline DelegateSlot<DeviceLogDelegate>& QVTDevice::Slot() { return log_delegate_; }
template <>
inline DelegateSlot<QVTRemoteRecordPlay>& QVTDevice::Slot() {
  return remote_record_play_delegate_;
}

}  // namespace qvt
