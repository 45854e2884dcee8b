/*
 * Each adapter method copies its arguments into a lambda and hands it to Post, so the screen's
 * method later runs on the main loop with its own copies. ScreenDelegates makes the adapter for a
 * protocol on its first request, registers the raw pointer with its lease, and owns the adapter
 * through its unique_ptr fields until it is destroyed.
 */
#include "device/main_thread_delegates.h"

namespace qvt {

// ---------------------------------------------------------------- status and alarms

void MainThreadNotify::UpdateNotify(int32_t deviceId, bool isStatus) {
  // [=] captures deviceId and isStatus by value, so the call no longer depends on the caller's
  // frame.
  Post([=](QVTDeviceNotify& d) { d.UpdateNotify(deviceId, isStatus); });
}
void MainThreadNotify::AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) {
  Post([=](QVTDeviceNotify& d) { d.AlarmMessage(deviceId, alarmType, channel); });
}
void MainThreadNotify::UpdateAlarmArming(bool armed, int32_t deviceId) {
  Post([=](QVTDeviceNotify& d) { d.UpdateAlarmArming(armed, deviceId); });
}
void MainThreadNotify::ChannelEvent(int32_t channel, int32_t status) {
  Post([=](QVTDeviceNotify& d) { d.ChannelEvent(channel, status); });
}

// ---------------------------------------------------------------- records, progress, search

void MainThreadRemoteFile::RemoteFile(const std::string& name, int32_t total, int32_t number,
                                      const std::string& startDate, const std::string& endDate,
                                      int32_t size, int32_t channel) {
  // The strings are copied into the lambda because the caller's references may be gone by the time
  // the main loop runs the call.
  Post([=](QVTDeviceRemoteFile& d) {
    d.RemoteFile(name, total, number, startDate, endDate, size, channel);
  });
}

void MainThreadRecordPlay::UpdatePlayBackRecvSize(int32_t bytes) {
  // Only the byte count is captured; nothing else of the caller is needed later.
  Post([bytes](QVTRemoteRecordPlay& d) { d.UpdatePlayBackRecvSize(bytes); });
}

void MainThreadSearch::SearchDevice(int32_t deviceType, const std::string& mac,
                                    const std::string& name, const std::string& addr, int32_t port,
                                    const std::string& deviceId, int32_t smartConnect) {
  Post([=](QVTSearchDeviceDelegate& d) {
    d.SearchDevice(deviceType, mac, name, addr, port, deviceId, smartConnect);
  });
}

// ---------------------------------------------------------------- ScreenDelegates

ScreenDelegates::ScreenDelegates(MainLoop& loop, std::shared_ptr<QVTDevice> device)
    : loop_(loop), lease_(std::move(device)) {}

// Returning in the destructor body empties the device's slots before any member is destroyed. The
// lease, declared last, then goes before the adapters do.
ScreenDelegates::~ScreenDelegates() { lease_.Return(); }

ScreenDelegates& ScreenDelegates::Notify(QVTDeviceNotify* screen) {
  // A second call keeps the first adapter and its target, and the lease never gets the protocol
  // twice.
  if (notify_) return *this;  // one receiver per protocol
  notify_ = std::make_unique<MainThreadNotify>(loop_, screen);
  // The lease gets only a raw pointer, while notify_ keeps ownership.
  lease_.Add<QVTDeviceNotify>(notify_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::IpcParam(QVTIpcParamDelegate* screen) {
  if (ipc_param_) return *this;  // one receiver per protocol
  ipc_param_ = std::make_unique<MainThreadIpcParam>(loop_, screen);
  lease_.Add<QVTIpcParamDelegate>(ipc_param_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::WVRParam(QVTWVRParamDelegate* screen) {
  if (wvr_param_) return *this;  // one receiver per protocol
  wvr_param_ = std::make_unique<MainThreadWVRParam>(loop_, screen);
  lease_.Add<QVTWVRParamDelegate>(wvr_param_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::RemoteFile(QVTDeviceRemoteFile* screen) {
  if (remote_file_) return *this;  // one receiver per protocol
  remote_file_ = std::make_unique<MainThreadRemoteFile>(loop_, screen);
  lease_.Add<QVTDeviceRemoteFile>(remote_file_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::RecordPlay(QVTRemoteRecordPlay* screen) {
  if (record_play_) return *this;  // one receiver per protocol
  record_play_ = std::make_unique<MainThreadRecordPlay>(loop_, screen);
  lease_.Add<QVTRemoteRecordPlay>(record_play_.get());
  return *this;
}

}  // namespace qvt
