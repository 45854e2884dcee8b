// What the device objects' message wrappers, alarm handling and login
// changes ask of the device manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "device/msg.h"

namespace qvt {

class QVTDevice;

// The device manager's message readers (it turns store rows into QVTMsg
// records under its lock). Readers append to the caller's list; counts are
// 0 on failure.
class DeviceMessageSource {
 public:
  virtual ~DeviceMessageSource() = default;

  virtual void GetDeviceAllMessage(int32_t deviceId, MsgArray& msgs) = 0;
  virtual void GetDeviceMessageByMsgType(int32_t deviceId, int32_t msgType, MsgArray& msgs) = 0;
  virtual void GetDeviceMessage(int32_t deviceId, std::string_view day, MsgArray& msgs) = 0;
  virtual void GetDeviceMessageByMsgTypeDate(int32_t deviceId, int32_t msgType,
                                             std::string_view day, MsgArray& msgs) = 0;
  virtual void GetDeviceDayGroupMessage(int32_t deviceId, int32_t msgType, MsgArray& groups) = 0;
  virtual int32_t GetDeviceMessageCount(int32_t deviceId) = 0;
  virtual int32_t GetDeviceMessageCountByMsgType(int32_t deviceId, int32_t msgType) = 0;
  virtual bool RemoveRemoteRecord() = 0;
  // Stores an alarm message (type 0, the alarm code as sub-type, the
  // insert's local time) with its picture path, which may be empty: the new
  // message id, or -1 when nothing was stored. A source that keeps no
  // messages stores nothing.
  virtual int32_t InsertAlarmMsg(int32_t /*deviceId*/, int32_t /*alarmType*/,
                                 std::string_view /*imagePath*/, std::string_view /*name*/) {
    return -1;
  }
  // The same for an alarm of a device object, under its ID and name; -1,
  // storing nothing, once the object was removed (QVTDevice::Removed). The
  // device manager checks that under the lock its removal takes.
  virtual int32_t InsertDeviceAlarmMsg(const QVTDevice& device, int32_t alarmType,
                                       std::string_view imagePath);
  // Gives a stored alarm message its picture path (relative to the
  // documents folder).
  virtual void UpdateAlarmImagePath(int32_t /*messageId*/, std::string_view /*path*/) {}
  // The device accepted a new administrator login (and port), which it
  // takes at its restart: stored for it as an edit would store them, its
  // connections made anew with them once the device is back. False when
  // nothing was stored.
  virtual bool StoreAcceptedLogin(QVTDevice& /*device*/, std::string_view /*user*/,
                                  std::string_view /*password*/, int32_t /*port*/) {
    return false;
  }

  // The process's source: the device manager installs itself once and lives
  // to the end of the process. Null until then; the wrappers then read
  // nothing.
  static DeviceMessageSource* Shared() { return shared_.load(std::memory_order_acquire); }
  // Returns the previous source.
  static DeviceMessageSource* SetShared(DeviceMessageSource* source) {
    return shared_.exchange(source, std::memory_order_acq_rel);
  }

 private:
  static inline std::atomic<DeviceMessageSource*> shared_{nullptr};
};

// Installs a source for its lifetime (tests), putting back the previous one.
class ScopedMessageSource {
 public:
  explicit ScopedMessageSource(DeviceMessageSource& source)
      : previous_(DeviceMessageSource::SetShared(&source)) {}
  ~ScopedMessageSource() { DeviceMessageSource::SetShared(previous_); }
  ScopedMessageSource(const ScopedMessageSource&) = delete;
  ScopedMessageSource& operator=(const ScopedMessageSource&) = delete;

 private:
  DeviceMessageSource* previous_;
};

}  // namespace qvt
