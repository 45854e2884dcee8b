// The device manager's message writers and readers, remembered Wi-Fi
// networks and the wake-up of battery devices. Each store operation is one
// store call under the data lock.
#include <string>
#include <utility>

#include "base/log.h"
#include "device/device_manager.h"

namespace qvt {

// ---------------------------------------------------------------- writers

int32_t QVTDeviceManager::InsertAlarmMsg(int32_t deviceId, int32_t alarmType,
                                         std::string_view imagePath, std::string_view name) {
  // Takes a bare id with no removed check; a caller holding the device object uses
  // InsertDeviceAlarmMsg instead.
  std::lock_guard<std::mutex> lock(data_lock_);
  return store_.InsertAlarmMessage(kMsgAlarm, deviceId, alarmType, imagePath, "", name);
}

int32_t QVTDeviceManager::InsertDeviceAlarmMsg(const QVTDevice& device, int32_t alarmType,
                                               std::string_view imagePath) {
  // The name is copied before the lock is taken, so only the removed check and the insert run
  // under it.
  const std::string name = device.DeviceName();
  std::lock_guard<std::mutex> lock(data_lock_);
  // RemoveDeviceByID marks the device removed under this same lock before it deletes the device's
  // rows. So an insert either lands first and is deleted with them, or sees the mark here and
  // returns -1 without writing.
  if (device.Removed()) return -1;
  return store_.InsertAlarmMessage(kMsgAlarm, device.ID(), alarmType, imagePath, "", name);
}

int32_t QVTDeviceManager::InsertSnapshotMsg(int32_t deviceId, std::string_view imagePath,
                                            std::string_view name) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // A snapshot row carries -1 where an alarm row carries its alarm type.
  return store_.InsertAlarmMessage(kMsgSnapshot, deviceId, -1, imagePath, "", name);
}

int32_t QVTDeviceManager::InsertLocalRecordMsg(int32_t deviceId, std::string_view happenTime,
                                               std::string_view endTime,
                                               std::string_view imagePath, int32_t /*channel*/,
                                               std::string_view name) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // The channel is not stored. The returned id is the one CompleteLocalRecordMsg later takes to
  // set the end time.
  return store_.InsertMessage(kMsgLocalRecord, deviceId, -1, imagePath, happenTime, endTime, 0,
                              "", 0, name);
}

bool QVTDeviceManager::CompleteLocalRecordMsg(int32_t messageId, std::string_view endTime) {
  std::lock_guard<std::mutex> lock(data_lock_);
  return store_.ModifyMessageEndTime(messageId, endTime);
}

int32_t QVTDeviceManager::InsertAlarmRecordMsg(int32_t deviceId, std::string_view happenTime,
                                               std::string_view endTime,
                                               std::string_view imagePath, int32_t /*channel*/) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // Stored like a local record, but with no name; the channel is not stored either.
  return store_.InsertMessage(kMsgAlarmRecord, deviceId, -1, imagePath, happenTime, endTime, 0,
                              "", 0, "");
}

int32_t QVTDeviceManager::InsertRemoteRecordMsg(int32_t deviceId, std::string_view fileName,
                                                std::string_view happenTime,
                                                std::string_view endTime, int32_t recordType,
                                                int32_t recordSize, int32_t channel) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // Here the file name goes where other records keep the image path, and the record type, size and
  // channel are all kept.
  return store_.InsertMessage(kMsgRemoteRecord, deviceId, recordType, fileName, happenTime,
                              endTime, recordSize, "", channel, "");
}

void QVTDeviceManager::UpdateAlarmImagePath(int32_t messageId, std::string_view path) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // The store's result is not passed back, so a failed update goes unseen by the caller.
  store_.ModifyMessageImagePath(messageId, path);
}

bool QVTDeviceManager::RemoveMessage(int32_t messageId) {
  std::lock_guard<std::mutex> lock(data_lock_);
  return store_.RemoveMessageByID(messageId);
}

bool QVTDeviceManager::RemoveDeviceMessage(int32_t deviceId) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // RemoveDeviceByID already holds data_lock_ and so calls the store directly; calling this from
  // there would lock the non-recursive mutex twice.
  return store_.RemoveDeviceMessage(deviceId);
}

bool QVTDeviceManager::RemoveDeviceRemoteRecord(int32_t deviceId) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // Only the device's remote record rows; its other messages stay.
  return store_.RemoveDeviceMessage(deviceId, kMsgRemoteRecord);
}

bool QVTDeviceManager::RemoveRemoteRecord() {
  std::lock_guard<std::mutex> lock(data_lock_);
  // Remote record rows of every device at once.
  return store_.RemoveMessageByMsgType(kMsgRemoteRecord);
}

bool QVTDeviceManager::RemoveMessageByDay(int32_t days) {
  std::lock_guard<std::mutex> lock(data_lock_);
  return store_.RemoveMessageByDay(days);
}

// ---------------------------------------------------------------- readers

template <class Read>
void QVTDeviceManager::ReadMessages(Read&& read, MsgArray& msgs) {
  // Only the store read runs under the lock; rows become messages after it is released, so readers
  // hold it no longer than the query.
  StoreRows rows;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    read(rows);
  }
  // msgs is not cleared: new messages are appended after any it already holds, in the store's row
  // order.
  msgs.reserve(msgs.size() + rows.size());
  for (const StoreRow& row : rows) msgs.push_back(MsgFromStoreRow(row));
}

void QVTDeviceManager::GetDeviceMessage(int32_t deviceId, std::string_view day, MsgArray& msgs) {
  ReadMessages([&](StoreRows& rows) { store_.GetMessage(deviceId, day, rows); }, msgs);
}

void QVTDeviceManager::GetDeviceAllMessage(int32_t deviceId, MsgArray& msgs) {
  ReadMessages([&](StoreRows& rows) { store_.GetAllMessage(deviceId, rows); }, msgs);
}

void QVTDeviceManager::GetDeviceMessageByMsgType(int32_t deviceId, int32_t msgType,
                                                 MsgArray& msgs) {
  ReadMessages([&](StoreRows& rows) { store_.GetMessageByMsgType(deviceId, msgType, rows); },
               msgs);
}

void QVTDeviceManager::GetDeviceMessageByMsgTypeDate(int32_t deviceId, int32_t msgType,
                                                     std::string_view day, MsgArray& msgs) {
  ReadMessages(
      [&](StoreRows& rows) { store_.GetDeviceMessageByMsgTypeDate(deviceId, msgType, day, rows); },
      msgs);
}

void QVTDeviceManager::GetDeviceDayGroupMessage(int32_t deviceId, int32_t msgType,
                                                MsgArray& groups) {
  // Day groups come back as rows like any other read and are converted by the same
  // MsgFromStoreRow.
  ReadMessages(
      [&](StoreRows& rows) { store_.GetDeviceDayGroupMessage(deviceId, msgType, rows); }, groups);
}

int32_t QVTDeviceManager::GetDeviceMessageCount(int32_t deviceId) {
  std::lock_guard<std::mutex> lock(data_lock_);
  return store_.GetDeviceMessageCount(deviceId);
}

int32_t QVTDeviceManager::GetDeviceMessageCountByMsgType(int32_t deviceId, int32_t msgType) {
  std::lock_guard<std::mutex> lock(data_lock_);
  return store_.GetDeviceMessageCountByMsgType(deviceId, msgType);
}

void QVTDeviceManager::GetAllDeviceAlarmMsg(int32_t msgType, MsgArray& data) {
  // Reads one message type across all devices, with no device id given.
  ReadMessages([&](StoreRows& rows) { store_.GetMsg(msgType, rows); }, data);
}

// ---------------------------------------------------------------- Wi-Fi networks

bool QVTDeviceManager::InsertWiFi(std::string_view ssid, std::string_view pwd) {
  std::lock_guard<std::mutex> lock(data_lock_);
  if (store_.SaveWiFi(ssid, pwd)) return true;
  DebugPrint("insert WiFi failed.");
  return false;
}

bool QVTDeviceManager::ModifyWiFi(std::string_view ssid, std::string_view pwd) {
  std::lock_guard<std::mutex> lock(data_lock_);
  if (store_.ModifyWiFiBy(ssid, pwd)) return true;
  DebugPrint("modify WiFi failed.");
  return false;
}

void QVTDeviceManager::GetWiFi(std::vector<SavedWiFi>& networks) {
  StoreRows rows;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    // As in ReadMessages, only the read is locked, and networks is appended to rather than
    // cleared.
    store_.GetWiFi(rows);
  }
  for (const StoreRow& row : rows) {
    networks.push_back({row.Text(StoreKey::kSsid), row.Text(StoreKey::kPwd)});
  }
}

// ---------------------------------------------------------------- wake-up

void QVTDeviceManager::WakeUpBattery(int32_t index) {
  // Indexes the published snapshot, not devices_ under the lock; the shared pointer keeps it alive
  // if a Publish replaces it. With three devices, index 3 or -1 does nothing.
  const std::shared_ptr<const DeviceList> devices = Published();
  if (index < 0 || static_cast<size_t>(index) >= devices->size()) return;
  WakeUpBatteryDevice((*devices)[static_cast<size_t>(index)]);
}

void QVTDeviceManager::WakeUpBatteryDevice(const DevicePtr& device) {
  if (!device) return;
  // The wake-up request runs in the background, so the caller does not wait on the relay.
  RunInBackground([this, device] { relay().WakeUpDevice(device->DeviceID(), device->IP()); });
  // Does not wait for the wake-up: the device is meant to be up by then.
  RunInBackground([this, device] {
    // When the sleep ends early (SleepFor returns false), the restart is skipped, as in the other
    // delayed reconnections.
    if (!sleeper_.SleepFor(kWakeRestartDelay)) return;
    control_->Async([device] {
      // Stop before Start, on the control queue, so the device's connection is made anew now that
      // it should be awake.
      device->Stop();
      device->Start();
    });
  });
}

}  // namespace qvt
