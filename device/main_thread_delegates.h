// Delegate calls moved onto the main loop, for screens.
//
// Device objects call their delegates on client threads. A screen puts an
// adapter into the slot instead of itself: the adapter copies each call's
// arguments (records included) and posts the call to the main loop, where
// the screen gets it as an ordinary delegate call. A callback therefore
// never waits for the main thread, and the screen never touches its views
// from another thread.
//
// The adapters are made, used and destroyed on the main thread. Once an
// adapter is destroyed, the calls it posted and that have not run yet are
// dropped: a late answer reaches nothing. It must be out of every slot
// before it goes (ScreenDelegates sees to that); pictures do not go through
// here but straight to the live-video sink on the decoder thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/delegate_lease.h"
#include "device/device.h"
#include "device/device_delegates.h"
#include "platform/core/main_loop.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

// Posts calls of protocol T to a target on the main loop.
template <class T>
class MainThreadForwarder {
 public:
  MainThreadForwarder(MainLoop& loop, T* target)
      : loop_(loop), core_(std::make_shared<Core>(Core{target})) {}
  // Drops the calls posted and not yet run.
  ~MainThreadForwarder() { core_->target = nullptr; }
  MainThreadForwarder(const MainThreadForwarder&) = delete;
  MainThreadForwarder& operator=(const MainThreadForwarder&) = delete;

 protected:
  // Any thread: queues `call` for the main loop and returns.
  void Post(std::function<void(T&)> call) {
    loop_.RunAsync([core = core_, call = std::move(call)] {
      if (core->target) call(*core->target);
    });
  }

 private:
  struct Core {
    T* target;  // main thread only; null once the forwarder is gone
  };
  MainLoop& loop_;
  std::shared_ptr<Core> core_;
};

class MainThreadNotify final : public QVTDeviceNotify,
                               private MainThreadForwarder<QVTDeviceNotify> {
 public:
  MainThreadNotify(MainLoop& loop, QVTDeviceNotify* target) : MainThreadForwarder(loop, target) {}
  void UpdateNotify(int32_t deviceId, bool isStatus) override;
  void AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) override;
  void UpdateAlarmArming(bool armed, int32_t deviceId) override;
  void ChannelEvent(int32_t channel, int32_t status) override;
};

// Parameter answers and set results moved onto the main loop, for either
// parameter protocol. In a device's slot it takes each answer as it stands
// (code and bytes), copies it and hands it to the screen on the main loop,
// where the protocol's catalog makes it the screen's typed call. Typed
// methods called on it by hand (by a receiver in front of it that passes
// calls on) take the same road.
template <class Protocol>
class MainThreadAnswers final : public Protocol, private MainThreadForwarder<Protocol> {
 public:
  MainThreadAnswers(MainLoop& loop, Protocol* target)
      : MainThreadForwarder<Protocol>(loop, target) {}

  void ReceiveAnswer(const DeviceAnswer& answer) override { Carry(answer); }

 private:
  void PassUnhandled(const DeviceAnswer& answer) override { Carry(answer); }
  void Carry(const DeviceAnswer& answer) {
    this->Post([held = std::make_shared<const HeldAnswer>(answer)](Protocol& target) {
      target.ReceiveAnswer(held->get());
    });
  }
};

using MainThreadIpcParam = MainThreadAnswers<QVTIpcParamDelegate>;
using MainThreadWVRParam = MainThreadAnswers<QVTWVRParamDelegate>;

class MainThreadRemoteFile final : public QVTDeviceRemoteFile,
                                   private MainThreadForwarder<QVTDeviceRemoteFile> {
 public:
  MainThreadRemoteFile(MainLoop& loop, QVTDeviceRemoteFile* target)
      : MainThreadForwarder(loop, target) {}
  void RemoteFile(const std::string& name, int32_t total, int32_t number,
                  const std::string& startDate, const std::string& endDate, int32_t size,
                  int32_t channel) override;
};

class MainThreadRecordPlay final : public QVTRemoteRecordPlay,
                                   private MainThreadForwarder<QVTRemoteRecordPlay> {
 public:
  MainThreadRecordPlay(MainLoop& loop, QVTRemoteRecordPlay* target)
      : MainThreadForwarder(loop, target) {}
  void UpdatePlayBackRecvSize(int32_t bytes) override;
};

class MainThreadSearch final : public QVTSearchDeviceDelegate,
                               private MainThreadForwarder<QVTSearchDeviceDelegate> {
 public:
  MainThreadSearch(MainLoop& loop, QVTSearchDeviceDelegate* target)
      : MainThreadForwarder(loop, target) {}
  void SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name,
                    const std::string& addr, int32_t port, const std::string& deviceId,
                    int32_t smartConnect) override;
};

// A screen's way into one device: main-thread adapters for the protocols
// the screen implements, and the lease that puts them, and any receiver
// that takes its calls on the client threads itself (the live-video sink),
// into the device's slots.
//
//   delegates_.Notify(this).IpcParam(this).Direct<QVTCameraImageDelegate>(&sink_);
//   ViewWillAppear: delegates_.Take();   before each request: Take() again
//   ViewDidDisappear: delegates_.Return();
//
// Destroying it gives back what it holds and drops the calls still queued,
// so nothing reaches the screen once it is gone. Main thread only.
class ScreenDelegates {
 public:
  ScreenDelegates(MainLoop& loop, std::shared_ptr<QVTDevice> device);
  ~ScreenDelegates();
  ScreenDelegates(const ScreenDelegates&) = delete;
  ScreenDelegates& operator=(const ScreenDelegates&) = delete;

  // The screen's receivers, called on the main loop; one per protocol
  // (a second one for the same protocol is ignored).
  ScreenDelegates& Notify(QVTDeviceNotify* screen);
  ScreenDelegates& IpcParam(QVTIpcParamDelegate* screen);
  ScreenDelegates& WVRParam(QVTWVRParamDelegate* screen);
  ScreenDelegates& RemoteFile(QVTDeviceRemoteFile* screen);
  ScreenDelegates& RecordPlay(QVTRemoteRecordPlay* screen);
  // A receiver called on the client threads as they call it.
  template <class T>
  ScreenDelegates& Direct(T* receiver) {
    lease_.Add<T>(receiver);
    return *this;
  }

  void Take() { lease_.Take(); }
  void Return() { lease_.Return(); }
  bool Holds() const { return lease_.Holds(); }
  const std::shared_ptr<QVTDevice>& device() const { return lease_.device(); }

 private:
  MainLoop& loop_;
  // Declared before the lease: the lease gives the slots back first, then
  // the adapters go.
  std::unique_ptr<MainThreadNotify> notify_;
  std::unique_ptr<MainThreadIpcParam> ipc_param_;
  std::unique_ptr<MainThreadWVRParam> wvr_param_;
  std::unique_ptr<MainThreadRemoteFile> remote_file_;
  std::unique_ptr<MainThreadRecordPlay> record_play_;
  DelegateLease lease_;
};

}  // namespace qvt
