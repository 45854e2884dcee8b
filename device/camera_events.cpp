// The camera object's alarms and pictures: an alarm is stored at once as a
// message without picture, the device is asked for a snapshot, and the
// answer is written as the alarm's picture into the device's day folder.
#include <span>
#include <string>
#include <utility>

#include "base/log.h"
#include "device/camera.h"
#include "device/media_layout.h"
#include "device/message_source.h"
#include "device/app_keys.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

namespace {

// Types whose alarm picture is asked for at once; an alarm camera (3) waits
// for kAlarmCameraSnapshotDelay, battery and panorama cameras get none.
bool TakesImmediateAlarmPicture(int32_t type) {
  switch (static_cast<uint32_t>(type)) {
    case kDeviceCamera:
    case kDeviceWiredDoorbell:
    case kDeviceBulletCamera:
    case 7:  // listed by some screens; no object is made for it
      return true;
    default:
      return false;
  }
}

// Pictures are named to the second: a second picture within the same
// second gets a suffix rather than replacing the first one's file.
std::string FreeAlarmPicturePath(int32_t deviceId, const DeviceMediaLayout::Stamp& stamp) {
  std::string relative = DeviceMediaLayout::AlarmPicture(deviceId, stamp);
  std::error_code ec;
  for (int n = 1; n < 100 && std::filesystem::exists(DeviceMediaLayout::FullPath(relative), ec);
       ++n) {
    DeviceMediaLayout::Stamp numbered = stamp;
    numbered.time += "-" + std::to_string(n);
    relative = DeviceMediaLayout::AlarmPicture(deviceId, numbered);
  }
  return relative;
}

}  // namespace

int32_t QVTCamera::CurrentAlarmID() const {
  std::lock_guard<std::mutex> lock(alarm_mutex_);
  return current_alarm_id_;
}

void QVTCamera::setCurrentAlarmID(int32_t id) {
  std::lock_guard<std::mutex> lock(alarm_mutex_);
  current_alarm_id_ = id;
}

int32_t QVTCamera::snatCount() const {
  std::lock_guard<std::mutex> lock(alarm_mutex_);
  return snat_count_;
}

void QVTCamera::setSnatCount(int32_t count) {
  std::lock_guard<std::mutex> lock(alarm_mutex_);
  snat_count_ = count;
}

std::deque<int32_t> QVTCamera::AlarmIdArr() const {
  std::lock_guard<std::mutex> lock(alarm_mutex_);
  return alarm_id_arr_;
}

void QVTCamera::ProcessAlarmMessage(int32_t alarmType) {
  setAlarmType(alarmType);
  setSnatCount(0);
  DeviceMessageSource* store = DeviceMessageSource::Shared();
  // Stored outside the alarm lock: the store has a lock of its own.
  const int32_t messageId = store ? store->InsertDeviceAlarmMsg(*this, alarmType, "") : -1;
  const int32_t type = DeviceType();
  bool askNow = false;
  bool askLater = false;
  {
    std::lock_guard<std::mutex> lock(alarm_mutex_);
    current_alarm_id_ = messageId > 0 ? messageId : -1;
    // The picture is asked for even without a stored message. Such an
    // alarm is not queued, where it would hold up the later alarms'
    // pictures.
    if (type == kDeviceAlarmCamera) {
      if (messageId > 0) alarm_id_arr_.push_back(messageId);
      askLater = true;
    } else {
      askNow = TakesImmediateAlarmPicture(type);
    }
  }
  if (askNow) GetParam(CGI_SNAPSHOT);
  if (askLater) AlarmCamSnapShot();
  const int32_t id = ID();
  delegate_.Call([&](QVTDeviceNotify& d) { d.AlarmMessage(id, alarmType, 0); });
}

void QVTCamera::AlarmCamSnapShot() {
  services_.main_loop->PerformAfter(
      kAlarmCameraSnapshotDelay, [this] { AlarmCamDelayedSnapShot(); }, &timers_);
}

void QVTCamera::AlarmCamDelayedSnapShot() { GetParam(CGI_SNAPSHOT); }

void QVTCamera::MarkRemoved() {
  QVTDevice::MarkRemoved();
  // Taking the lock waits for a picture being written, so the removal
  // that follows finds it.
  std::lock_guard<std::mutex> lock(alarm_mutex_);
  current_alarm_id_ = -1;
  alarm_id_arr_.clear();
  snat_count_ = 0;
}

void QVTCamera::ProcessSnapshot(const uint8_t* data, int32_t len) {
  if (!data && len > 0) {
    DebugPrint("SnapshotNotify image == nil");
    return;
  }
  std::shared_ptr<const Image> picture;
  if (len > 0) {
    if (auto decoded = DecodeImage(std::span<const uint8_t>(data, static_cast<size_t>(len)),
                                   PixelFormat::kRgb)) {
      picture = std::make_shared<const Image>(std::move(*decoded));
    }
  }
  ProcessNormalSnapshot(picture);
  ProcessAlarmSnapshot(picture.get());
}

void QVTCamera::ProcessNormalSnapshot(std::shared_ptr<const Image> picture) {
  setSnapshot(std::move(picture));
  const int32_t id = ID();
  delegate_.Call([&](QVTDeviceNotify& d) { d.UpdateNotify(id, false); });
}

void QVTCamera::ProcessAlarmSnapshot(const Image* picture) {
  const int32_t type = DeviceType();
  int32_t messageId = -1;
  std::string relative;
  bool written = false;
  bool askAgain = false;
  {
    // Held across the write so that an alarm arriving meanwhile is not
    // mistaken for the one whose picture this is.
    std::lock_guard<std::mutex> lock(alarm_mutex_);
    if (type == kDeviceAlarmCamera && !alarm_id_arr_.empty()) {
      current_alarm_id_ = alarm_id_arr_.front();
    }
    // A removed device's folder is gone and stays gone.
    if (current_alarm_id_ <= 0 || Removed()) return;

    const DeviceMediaLayout::Stamp stamp =
        DeviceMediaLayout::StampAt(services_.main_loop->clock().WallNow());
    DeviceMediaLayout::EnsureDayFolder(ID(), stamp);
    relative = FreeAlarmPicturePath(ID(), stamp);
    if (picture) {
      if (auto jpeg = EncodeJpeg(*picture, 1.0)) {
        written = WriteFileAtomically(DeviceMediaLayout::FullPath(relative), *jpeg);
      }
    }
    if (written) {
      snat_count_ = 0;
      messageId = current_alarm_id_;
      current_alarm_id_ = -1;
      if (type == kDeviceAlarmCamera && !alarm_id_arr_.empty()) alarm_id_arr_.pop_front();
    } else if (++snat_count_ <= kAlarmPictureRetries) {
      askAgain = true;
    } else {
      // Given up; the alarm stays awaiting, so a later snapshot answer of
      // any origin still becomes its picture.
      snat_count_ = 0;
    }
  }
  if (written) {
    if (DeviceMessageSource* store = DeviceMessageSource::Shared()) {
      store->UpdateAlarmImagePath(messageId, relative);
    }
    services_.PostOnMainLoop(AppNotification::kAlarmEvents);
  } else if (askAgain) {
    GetParam(CGI_SNAPSHOT);
  }
}

}  // namespace qvt
