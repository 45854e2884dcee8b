// What the recorder-object tests share: a receiver for every recorder
// delegate that writes each call as a line of text, a message source that
// counts stored alarms, and a fixture that keeps recorders and receivers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "device/device.h"
#include "device/device_delegates.h"
#include "device/device_services.h"
#include "device/message_source.h"
#include "device/wifi_video_recorder.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "sdk/wvr/nas_records.h"

namespace wvrtest {

// Every call as "Method arg arg ...". Pictures keep their arguments, not
// their bytes.
class DelegateLog : public qvt::QVTDeviceNotify,
                    public qvt::QVTWVRParamDelegate,
                    public qvt::QVTWVRImageDelegate,
                    public qvt::QVTDeviceRemoteFile,
                    public qvt::QVTRemoteRecordPlay {
 public:
  void UpdateNotify(int32_t id, bool isStatus) override { Add("UpdateNotify", id, isStatus); }
  void AlarmMessage(int32_t id, int32_t type, int32_t channel) override {
    Add("AlarmMessage", id, type, channel);
  }
  void UpdateAlarmArming(bool armed, int32_t id) override { Add("UpdateAlarmArming", armed, id); }
  void ChannelEvent(int32_t channel, int32_t status) override { Add("ChannelEvent", channel, status); }

  void SetParamResult(int32_t command, int32_t result, int32_t id) override {
    Add("SetParamResult", command, result, id);
  }
  void WVRCameraParam(const tagNasCameraParam&) override { Add("WVRCameraParam"); }
  void WVRUserInfoParam(const tag_STRU_NAS_USER_INFO& r) override {
    Add("WVRUserInfoParam " + std::string(r.user3));
  }
  void WVRCameraListParam(const tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST&) override {
    Add("WVRCameraListParam");
  }
  void SmartPlugStatus(const tagSmartPlugRelay&) override { Add("SmartPlugStatus"); }
  void SmartPlugKey(const tagSmartPlugKey&) override { Add("SmartPlugKey"); }
  void WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& r) override {
    Add("WVRDeviceStatusParam " + std::string(r.deviceid));
  }
  void WVRApParam(const tag_STRU_NAS_APWIFI_PARAM&) override { Add("WVRApParam"); }
  void WVRWifiParam(const tag_STRU_NAS_WIFI_PARAM&) override { Add("WVRWifiParam"); }
  void WVRApList(const tag_STRU_NAS_SEARCH_AP_RESULT&) override { Add("WVRApList"); }
  void WVREmailParam(const tag_STRU_NAS_MAIL_PARAM&) override { Add("WVREmailParam"); }
  void WVRRecordScheduleParam(const tag_STRU_NAS_RECORDSCH_PARAM&) override {
    Add("WVRRecordScheduleParam");
  }
  void WVRAlarmParam(const tag_STRU_NAS_ALARM_PARAM&) override { Add("WVRAlarmParam"); }
  void WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& r) override {
    Add("WVRSmartAlarm", r.zone_arming);
  }
  void WVRDateParam(const tag_STRU_NAS_DATETIME_PARAM&) override { Add("WVRDateParam"); }
  void WVRDevListParam(const tagSTRU_NAS_ALARM_DEVICE_LIST&) override { Add("WVRDevListParam"); }
  void WVRChannelSceneParam(const tagSTRU_WVR_CHANNEL_SCENE_LIST&) override {
    Add("WVRChannelSceneParam");
  }

  void YUVData(const uint8_t*, int32_t len, int32_t width, int32_t height,
               int32_t channel) override {
    Add("YUVData", len, width, height, channel);
  }
  void RemoteFile(const std::string& name, int32_t total, int32_t number,
                  const std::string& startDate, const std::string& endDate, int32_t size,
                  int32_t channel) override {
    Add("RemoteFile " + name, total, number);
    Add("  " + startDate + " " + endDate, size, channel);
  }
  void UpdatePlayBackRecvSize(int32_t bytes) override { Add("UpdatePlayBackRecvSize", bytes); }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Lines that begin with `prefix`.
  std::vector<std::string> Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : Lines()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }
  // Real-time bound; the events come from loopback or test threads.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(lines_); });
  }
  bool WaitForLine(const std::string& line,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitFor([&](const std::vector<std::string>& lines) {
      for (const std::string& l : lines) {
        if (l == line) return true;
      }
      return false;
    }, limit);
  }
  size_t CountPrefix(const std::string& prefix) const { return Matching(prefix).size(); }

 private:
  template <class... Args>
  void Add(std::string line, Args... args) {
    ((line += " " + std::to_string(static_cast<int64_t>(args))), ...);
    // Notified under the lock: a waiter that wakes may end the log's life.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// Puts `log` into every slot a recorder calls.
inline void ListenTo(qvt::QVTDevice& device, DelegateLog& log) {
  device.setDelegate(&log);
  device.setWvrParamDelegate(&log);
  device.setWVRImageDelegate(&log);
  device.setRemoteFileDelegate(&log);
  device.setRemoteRecordPlayDelegate(&log);
}

// A device manager that only stores alarms: it hands out ids from 100 on.
class AlarmStore : public qvt::DeviceMessageSource {
 public:
  struct Alarm {
    int32_t device_id, type;
    std::string path, name;
  };
  void GetDeviceAllMessage(int32_t, qvt::MsgArray&) override {}
  void GetDeviceMessageByMsgType(int32_t, int32_t, qvt::MsgArray&) override {}
  void GetDeviceMessage(int32_t, std::string_view, qvt::MsgArray&) override {}
  void GetDeviceMessageByMsgTypeDate(int32_t, int32_t, std::string_view,
                                     qvt::MsgArray&) override {}
  void GetDeviceDayGroupMessage(int32_t, int32_t, qvt::MsgArray&) override {}
  int32_t GetDeviceMessageCount(int32_t) override { return 0; }
  int32_t GetDeviceMessageCountByMsgType(int32_t, int32_t) override { return 0; }
  bool RemoveRemoteRecord() override { return true; }
  int32_t InsertAlarmMsg(int32_t deviceId, int32_t alarmType, std::string_view imagePath,
                         std::string_view name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    alarms_.push_back({deviceId, alarmType, std::string(imagePath), std::string(name)});
    return 99 + static_cast<int32_t>(alarms_.size());
  }
  std::vector<Alarm> alarms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return alarms_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Alarm> alarms_;
};

// Recorders made by a test, started and listened to, and the receivers
// they call, which outlive them. Audio goes to a fake back end.
class RecorderFixture : public ::testing::Test {
 protected:
  DelegateLog& NewLog() { return logs_.emplace_back(); }
  qvt::QVTWifiVideoRecorder& Keep(std::unique_ptr<qvt::QVTWifiVideoRecorder> wvr,
                                  DelegateLog& log) {
    ListenTo(*wvr, log);
    EXPECT_TRUE(wvr->Start());
    recorders_.push_back(std::move(wvr));
    return *recorders_.back();
  }
  // What the recorders run on: a centre and a main loop of the test's own,
  // which the test runs to hear the recorders' news.
  qvt::DeviceServices Services() { return {&center_, &loop_}; }

  qvt::NotificationCenter center_;
  qvt::ManualClock loop_clock_;
  qvt::MainLoop loop_{loop_clock_};
  qvt::FakeAudioBackend audio_;
  qvt::ScopedAudioBackend scoped_audio_{&audio_};
  std::list<DelegateLog> logs_;
  std::vector<std::unique_ptr<qvt::QVTWifiVideoRecorder>> recorders_;
};

}  // namespace wvrtest
