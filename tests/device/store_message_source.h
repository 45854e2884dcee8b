// The device manager's message services as the manager does them: one store
// call each under one lock, read rows made into QVTMsg records.
#pragma once

#include <mutex>
#include <string_view>

#include "device/db_helper.h"
#include "device/message_source.h"
#include "device/msg.h"

namespace qvt_test {

// Adapts the store to the device message-source interface: every store call made through this
// object runs under mutex_, and each read goes through Convert.
class StoreMessageSource : public qvt::DeviceMessageSource {
 public:
  // Only a reference is kept, so the store must outlive this object.
  explicit StoreMessageSource(qvt::QVTDBHelper& store) : store_(store) {}
  void GetDeviceAllMessage(int32_t id, qvt::MsgArray& msgs) override {
    Convert([&](qvt::StoreRows& r) { store_.GetAllMessage(id, r); }, msgs);
  }
  void GetDeviceMessageByMsgType(int32_t id, int32_t type, qvt::MsgArray& msgs) override {
    Convert([&](qvt::StoreRows& r) { store_.GetMessageByMsgType(id, type, r); }, msgs);
  }
  void GetDeviceMessage(int32_t id, std::string_view day, qvt::MsgArray& msgs) override {
    Convert([&](qvt::StoreRows& r) { store_.GetMessage(id, day, r); }, msgs);
  }
  void GetDeviceMessageByMsgTypeDate(int32_t id, int32_t type, std::string_view day,
                                     qvt::MsgArray& msgs) override {
    Convert([&](qvt::StoreRows& r) { store_.GetDeviceMessageByMsgTypeDate(id, type, day, r); },
            msgs);
  }
  void GetDeviceDayGroupMessage(int32_t id, int32_t type, qvt::MsgArray& groups) override {
    Convert([&](qvt::StoreRows& r) { store_.GetDeviceDayGroupMessage(id, type, r); }, groups);
  }
  int32_t GetDeviceMessageCount(int32_t id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return store_.GetDeviceMessageCount(id);
  }
  int32_t GetDeviceMessageCountByMsgType(int32_t id, int32_t type) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return store_.GetDeviceMessageCountByMsgType(id, type);
  }
  // The store call takes only the message type, so remote-record messages are removed without
  // regard to any device id.
  bool RemoveRemoteRecord() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return store_.RemoveMessageByMsgType(qvt::kMsgRemoteRecord);
  }
  int32_t InsertAlarmMsg(int32_t id, int32_t alarmType, std::string_view imagePath,
                         std::string_view name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return store_.InsertAlarmMessage(qvt::kMsgAlarm, id, alarmType, imagePath, "", name);
  }
  void UpdateAlarmImagePath(int32_t messageId, std::string_view path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    store_.ModifyMessageImagePath(messageId, path);
  }

 private:
  // The read fills a local row list while the lock is held; turning rows into QVTMsg records
  // happens after the lock is released. Results are appended, so msgs is not cleared and any
  // earlier entries stay ahead of them.
  template <class Read>
  void Convert(Read&& read, qvt::MsgArray& msgs) {
    qvt::StoreRows rows;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      read(rows);
    }
    for (const qvt::StoreRow& row : rows) msgs.push_back(qvt::MsgFromStoreRow(row));
  }
  // Serializes only the calls made through this object, not other users of the same store.
  std::mutex mutex_;
  qvt::QVTDBHelper& store_;
};

}  // namespace qvt_test
