/*
 * Implements the base device: lock-guarded texts, snapshot and lists, the no-op operations
 * subclasses override, status and authentication updates, and the message-loading wrappers.
 * Property accessors take state_mutex_ and hand out copies, so a reader never sees a half-written
 * string or list. The loading wrappers ask the shared DeviceMessageSource with this device's id
 * and either return a fresh list to the caller or replace the shared MsgList, DayGroup or a count.
 * A status event resets the snapshot and Auth before the status delegate hears of it, so a
 * receiver reads the new state.
 */
#include "device/device.h"

#include <cstring>
#include <utility>

#include "base/log.h"
#include "base/util.h"
#include "device/message_source.h"
#include "platform/core/files.h"

namespace qvt {

// The id never changes for the object's life; messages, counts and the media folder are all keyed
// by it.
QVTDevice::QVTDevice(int32_t id) : id_(id) {}

QVTDevice::~QVTDevice() = default;

// ---------------------------------------------------------------- guarded properties

std::string QVTDevice::ReadText(const std::string& field) const {
  // The returned string is copied from the field while the lock is held, so a concurrent WriteText
  // cannot tear it.
  std::lock_guard<std::mutex> lock(state_mutex_);
  return field;
}
void QVTDevice::WriteText(std::string& field, std::string_view value) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  field = value;
}

std::string QVTDevice::DeviceName() const { return ReadText(device_name_); }
void QVTDevice::setDeviceName(std::string_view v) { WriteText(device_name_, v); }
std::string QVTDevice::DeviceID() const { return ReadText(device_id_); }
void QVTDevice::setDeviceID(std::string_view v) { WriteText(device_id_, v); }
std::string QVTDevice::IP() const { return ReadText(ip_); }
void QVTDevice::setIP(std::string_view v) { WriteText(ip_, v); }
std::string QVTDevice::Username() const { return ReadText(username_); }
void QVTDevice::setUsername(std::string_view v) { WriteText(username_, v); }
std::string QVTDevice::Password() const { return ReadText(password_); }
void QVTDevice::setPassword(std::string_view v) { WriteText(password_, v); }
std::shared_ptr<const Image> QVTDevice::Snapshot() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return snapshot_;
}
void QVTDevice::setSnapshot(std::shared_ptr<const Image> v) {
  // Declared before the lock guard so it is destroyed after the guard releases the lock; dropping
  // the last reference to an image never runs under state_mutex_.
  std::shared_ptr<const Image> old;  // freed outside the lock
  std::lock_guard<std::mutex> lock(state_mutex_);
  old = std::exchange(snapshot_, std::move(v));
}
MsgArray QVTDevice::MsgList() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return msg_list_;
}
void QVTDevice::setMsgList(MsgArray list) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  // Swapping leaves the old list in the parameter, which is destroyed after the lock guard, so
  // freeing its messages happens outside the lock.
  msg_list_.swap(list);
}
void QVTDevice::AppendToMsgList(MsgPtr msg) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  msg_list_.push_back(std::move(msg));
}
MsgArray QVTDevice::DayGroup() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return day_group_;
}
void QVTDevice::setDayGroup(MsgArray list) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  day_group_.swap(list);
}

// ---------------------------------------------------------------- base no-ops

void QVTDevice::Create(std::string_view, std::string_view, int32_t, std::string_view,
                       std::string_view, int32_t) {}
// Every base operation here reports failure or does nothing; a device is reached only through the
// camera and recorder overrides.
bool QVTDevice::GetParam(DeviceParamType) { return false; }
bool QVTDevice::SetParam(const void*, DeviceParamType, int32_t) { return false; }
bool QVTDevice::OpenStream(int32_t) { return false; }
bool QVTDevice::OpenRecordStream(int32_t) { return false; }
bool QVTDevice::OpenAudio(int32_t) { return false; }
void QVTDevice::PtzControl(int32_t) {}
void QVTDevice::SearchRecordFile(const _Search_File_t&) {}
void QVTDevice::SearchDeviceLog(const _Search_File_t&) {}
bool QVTDevice::PlayRecord(std::string_view, int32_t) { return false; }
bool QVTDevice::StopPlayRecord(std::string_view) { return false; }
bool QVTDevice::PausePlayRecord(std::string_view) { return false; }
bool QVTDevice::ResumePlayRecord(std::string_view) { return false; }
bool QVTDevice::ChangePlayRecordPos(std::string_view, int32_t) { return false; }
bool QVTDevice::StartRecord(std::string_view, int32_t, int32_t, int32_t) { return false; }
bool QVTDevice::StartDownloadRecord(std::string_view, std::string_view) { return false; }
bool QVTDevice::StopDownloadRecord(std::string_view) { return false; }
bool QVTDevice::CapturePictures(std::string_view) { return false; }
bool QVTDevice::SendPushCert(const tagSTRU_TRANSMIT_FILE&) { return false; }
void QVTDevice::updateListStatus(int32_t) {}
bool QVTDevice::GetParamEx(const void*, DeviceParamType, int32_t) { return false; }
bool QVTDevice::OpenStream(int32_t, int32_t) { return false; }
bool QVTDevice::CloseStream(int32_t) { return false; }
bool QVTDevice::OpenSound(int32_t) { return false; }
bool QVTDevice::CloseSound(int32_t) { return false; }
bool QVTDevice::OpenTalk(int32_t) { return false; }
bool QVTDevice::CloseTalk(int32_t) { return false; }
void QVTDevice::PtzControl(int32_t, int32_t) {}
void QVTDevice::SearchWVRRecordFile(const _Nas_Search_File_t&) {}
bool QVTDevice::PlayRecord(std::string_view, int32_t, int32_t, int32_t, int32_t) { return false; }
bool QVTDevice::ChangePlayRecordPos(int32_t) { return false; }
void QVTDevice::ReconnectChannel(int32_t) {}

// ---------------------------------------------------------------- events

void QVTDevice::ProcessEvent(int32_t status) {
  DebugPrint("Event type:%d", status);
  // Cleared before the status is stored and the delegate is called, so a receiver reacting to
  // UpdateNotify finds no stale snapshot and Auth false until UpdateAuth sets it again.
  setSnapshot(nullptr);
  auth_ = false;
  status_ = status;
  const int32_t id = id_;
  // The id is copied into the callback; with no receiver set, Call does nothing and the event is
  // only kept in Status.
  delegate_.Call([id](QVTDeviceNotify& d) { d.UpdateNotify(id, true); });
}

void QVTDevice::UpdateAuth(const char (&user3)[64], const char (&pwd3)[64]) {
  // Needed because username_ and password_ are lock-guarded texts; auth_ itself is atomic.
  // Example: stored user "admin" and password "1234" with user3 "admin" and pwd3 "1234" gives
  // true; any difference, or an empty stored user, gives false.
  std::lock_guard<std::mutex> lock(state_mutex_);
  auth_ = !username_.empty() && RecordText(user3) == username_ && RecordText(pwd3) == password_;
}

// ---------------------------------------------------------------- store wrappers

namespace {
// A fresh list from the device manager; empty while there is none.
template <class Read>
MsgArray ReadMessages(Read&& read) {
  // Starts empty and stays so when no source is registered; otherwise `read` appends the source's
  // rows for this device.
  MsgArray list;
  if (DeviceMessageSource* source = DeviceMessageSource::Shared()) read(*source, list);
  return list;
}
}  // namespace

MsgArray QVTDevice::ReadAllMsg() const {
  // The lambdas capture by reference, which holds because ReadMessages calls them before it
  // returns.
  return ReadMessages([&](DeviceMessageSource& s, MsgArray& l) { s.GetDeviceAllMessage(id_, l); });
}

MsgArray QVTDevice::ReadMessagesOfDay(std::string_view day) const {
  return ReadMessages(
      [&](DeviceMessageSource& s, MsgArray& l) { s.GetDeviceMessage(id_, day, l); });
}

MsgArray QVTDevice::ReadMessagesOfType(int32_t msgType) const {
  return ReadMessages([&](DeviceMessageSource& s, MsgArray& l) {
    s.GetDeviceMessageByMsgType(id_, msgType, l);
  });
}

MsgArray QVTDevice::ReadMessagesOfTypeAndDay(int32_t msgType, std::string_view day) const {
  return ReadMessages([&](DeviceMessageSource& s, MsgArray& l) {
    s.GetDeviceMessageByMsgTypeDate(id_, msgType, day, l);
  });
}

MsgArray QVTDevice::ReadDayGroup(int32_t msgType) const {
  return ReadMessages(
      [&](DeviceMessageSource& s, MsgArray& l) { s.GetDeviceDayGroupMessage(id_, msgType, l); });
}

// Replaces the list every screen shares; a screen that needs a list of its own uses the Read
// functions instead.
void QVTDevice::GetAllMsg() { setMsgList(ReadAllMsg()); }

void QVTDevice::GetAllMessageByType(int32_t msgType, MsgArray& out) {
  // Appends to `out` without clearing it; with no source `out` is left as it was.
  if (DeviceMessageSource* source = DeviceMessageSource::Shared()) {
    source->GetDeviceMessageByMsgType(id_, msgType, out);
  }
}

void QVTDevice::GetAlarmMsg(std::string_view day) { setMsgList(ReadMessagesOfDay(day)); }

void QVTDevice::LoadCount(int32_t msgType, std::atomic<int32_t>& count) {
  DeviceMessageSource* source = DeviceMessageSource::Shared();
  // A missing source stores 0 rather than leaving the previous count in place.
  count = source ? source->GetDeviceMessageCountByMsgType(id_, msgType) : 0;
}

// Each of these loads one message type into the shared MsgList or DayGroup, discarding what an
// earlier load put there.
void QVTDevice::GetSnapshot() { setMsgList(ReadMessagesOfType(kMsgSnapshot)); }
void QVTDevice::GetLocalRecord() { setMsgList(ReadMessagesOfType(kMsgLocalRecord)); }
void QVTDevice::GetAlarmMessage() { setMsgList(ReadMessagesOfType(kMsgAlarm)); }
void QVTDevice::GetSnapshotByDay(std::string_view day) {
  setMsgList(ReadMessagesOfTypeAndDay(kMsgSnapshot, day));
}
void QVTDevice::GetLocalRecordByDay(std::string_view day) {
  setMsgList(ReadMessagesOfTypeAndDay(kMsgLocalRecord, day));
}
void QVTDevice::GetAlarmMessageByDay(std::string_view day) {
  setMsgList(ReadMessagesOfTypeAndDay(kMsgAlarm, day));
}
void QVTDevice::GetRemoteRecordByDay(std::string_view day) {
  setMsgList(ReadMessagesOfTypeAndDay(kMsgRemoteRecord, day));
}
void QVTDevice::GetSnapshotDayGroup() { setDayGroup(ReadDayGroup(kMsgSnapshot)); }
void QVTDevice::GetLocalRecordDayGroup() { setDayGroup(ReadDayGroup(kMsgLocalRecord)); }
void QVTDevice::GetAlarmMessageDayGroup() { setDayGroup(ReadDayGroup(kMsgAlarm)); }
void QVTDevice::GetRemoteRecordDayGroup() { setDayGroup(ReadDayGroup(kMsgRemoteRecord)); }

void QVTDevice::GetMessageCount() {
  DeviceMessageSource* source = DeviceMessageSource::Shared();
  // Counts every message type of this device; 0 with no source.
  message_count_ = source ? source->GetDeviceMessageCount(id_) : 0;
}
void QVTDevice::GetSnapshotCount() { LoadCount(kMsgSnapshot, snapshot_count_); }
void QVTDevice::GetLocalRecordCount() { LoadCount(kMsgLocalRecord, local_record_count_); }
void QVTDevice::GetAlarmMessageCount() { LoadCount(kMsgAlarm, alarm_message_count_); }
void QVTDevice::GetRemoteRecordCount() { LoadCount(kMsgRemoteRecord, remote_record_count_); }

void QVTDevice::CleanupTempRemoteRecord() {
  // Not limited to this device: the source call takes no id.
  if (DeviceMessageSource* source = DeviceMessageSource::Shared()) source->RemoveRemoteRecord();
}

// Example: id 12 removes the folder named 12 in the documents folder.
void QVTDevice::CleanupFiles() { RemoveItem(AppPaths::Documents() / std::to_string(id_)); }

int32_t DeviceMessageSource::InsertDeviceAlarmMsg(const QVTDevice& device, int32_t alarmType,
                                                  std::string_view imagePath) {
  // A device already marked removed gets -1 and the insert is never requested, so no message is
  // stored under an id whose row is gone.
  if (device.Removed()) return -1;
  // Passes the id and a copy of the current name read under the state lock.
  return InsertAlarmMsg(device.ID(), alarmType, imagePath, device.DeviceName());
}

}  // namespace qvt
