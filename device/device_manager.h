// The app's one device manager: it owns the list of device objects, the
// devices whose deletion is pending and the store, makes every device object
// from its stored row, starts and releases both client libraries, and serves
// the store's messages and remembered Wi-Fi networks to the rest of the app.
//
// Locking. One plain lock (the data lock) serialises every use of the two
// lists and of the store. It is never held while a device is stopped or
// released, since a stop waits for the connection's callbacks to return and
// those callbacks take the data lock (alarm messages, an edit made from a
// set-result handler). Stops, restarts and the release of dropped objects
// run on the manager's own serial "device control" queue instead, in the
// order asked for, so a stop asked for from a connection's own thread never
// joins that thread. The lock-free readers (GetDeviceByID, getDeviceArr,
// ListedDevices, WakeUpBattery) read a copy of the list published under the
// lock, so a status handler that runs while the lock is held may use them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/db_helper.h"
#include "device/device.h"
#include "device/message_source.h"
#include "device/relay_device_list.h"
#include "platform/clock/clock.h"
#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"

namespace qvt {

// What the manager asks of the battery-device relay client.
class BatteryRelay {
 public:
  virtual ~BatteryRelay() = default;
  // Registers one battery device's DID with the relay servers.
  virtual void AddDeviceIDtoServer(std::string_view deviceId) = 0;
  // Sends the wake-up through the servers and to the device's LAN address;
  // blocks while the bursts go out.
  virtual void WakeUpDevice(std::string_view deviceId, std::string_view ip) = 0;
};

// The process's relay client (QVTSocketManager::sharedSocket()).
BatteryRelay& SharedBatteryRelay();

// The class of object a row gets: the camera client's or the WVR client's.
enum class DeviceClass { kCamera, kRecorder };
using DevicePtr = std::shared_ptr<QVTDevice>;
using DeviceList = std::vector<DevicePtr>;
// Makes an empty device object with its row id.
using DeviceMaker = std::function<DevicePtr(DeviceClass kind, int32_t id)>;

// What the manager runs on; null members take the process's own.
struct DeviceManagerServices {
  Clock* clock = nullptr;                   // the delayed start and the wake-up's pause
  ConcurrentQueue* global_queue = nullptr;  // those two waits and the wake-up
  BatteryRelay* relay = nullptr;            // null: SharedBatteryRelay()
  DeviceMaker make_device;                  // null: QVTCamera / QVTWifiVideoRecorder
  NotificationCenter* notifications = nullptr;  // the load's end; null: the default centre
};

// One remembered Wi-Fi network.
struct SavedWiFi {
  std::string SSID;
  std::string PWD;
};

class QVTDeviceManager final : public DeviceMessageSource, public RelayDeviceList {
 public:
  // A camera or recorder whose login data a settings screen just changed
  // (isModify) is started again only after this pause, while the device
  // reboots.
  static constexpr std::chrono::seconds kCredentialChangeDelay{30};
  // The restart after a wake-up is asked for.
  static constexpr std::chrono::seconds kWakeRestartDelay{4};
  // A pending deletion whose count reached this is loaded one last time.
  static constexpr int32_t kPendingLoadLimit = 10;

  // The one manager, made on first use with the process's services; it
  // installs itself as the device objects' message source and as the relay
  // client's device list, and is never destroyed.
  static QVTDeviceManager& sharedDeviceManager();

  // Opens the store in the documents folder (a store that cannot be opened
  // leaves every list empty and every store operation failing).
  explicit QVTDeviceManager(DeviceManagerServices services = {});
  // For managers made by tests: ends the queued work, then releases the
  // devices and closes the store.
  ~QVTDeviceManager() override;
  QVTDeviceManager(const QVTDeviceManager&) = delete;
  QVTDeviceManager& operator=(const QVTDeviceManager&) = delete;

  // ---------------------------------------------------------------- libraries
  // Both clients and the play library, before any device is made.
  void InitLib();
  // Empties the list (releasing the objects the manager alone holds), then
  // releases both clients and the play library.
  void UnInitLib();
  void NetworkDetect();

  // ---------------------------------------------------------------- the list
  // Queues the load of every stored device on the device control queue and
  // returns at once. Mains-powered devices are started; battery devices
  // (types 8, 9) rest in kStatusDisconnected and are registered with the
  // relay. When the load has ended, "DeviceListLoaded"
  // (AppNotification::kDeviceListLoaded) is posted on the control queue.
  void GetAllDevice();
  // How many loads have ended (counted before "DeviceListLoaded" is
  // posted), so an observer that came late can tell that it missed one.
  uint64_t LoadsEnded() const { return loads_ended_.load(); }
  // Null for a position outside the list.
  DevicePtr DeviceAtIndex(int32_t index);
  uint32_t DeviceCount();
  // Takes no lock.
  DevicePtr GetDeviceByID(int32_t id);
  // -1 when no listed device has the id.
  int32_t GetDeviceIndex(int32_t id);
  // The DID compared without regard to case.
  DevicePtr GetDeviceByDeviceID(std::string_view deviceId);
  // A listed device has this DID as written (case and all): what the
  // searches of the add screens leave out.
  bool HasDeviceID(std::string_view deviceId);
  // The listed devices (a copy); takes no lock.
  DeviceList getDeviceArr();
  // Stops every listed device (kStatusStopped, cameras lose their
  // snapshot); returns when they are stopped. Called on the main thread,
  // never from a device's own callback.
  void stopAllDevice();
  // Queue the restart of every device / the device at a position whose
  // status is none of connecting, wrong password, invalid ID, checking login
  // and online; battery devices are only put back to kStatusDisconnected by
  // the former and left alone by the latter.
  void RefreshAllDevice();
  void RefreshDevice(int32_t index);
  // Queues a stop and a start of this device (whatever its status) on the
  // device control queue and returns at once. Any thread: from a device's
  // own status or answer callback too, where a stop of its own connection
  // would not join the thread it runs on, and so could not restart it.
  void RestartDevice(const DevicePtr& device);
  void CleanupAllDevice();
  // Real-time wait until the device control queue has run everything queued
  // so far (tests; the waits on the global queue are not included).
  bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(5));

  // ---------------------------------------------------------------- adding, editing, removing
  // What AddDevice returns for a user name or password longer than
  // kLoginTextMax bytes: nothing is stored (a cut login would fail).
  static constexpr int32_t kLoginTooLong = -3;
  // The new row id; -1 when the device is listed already (by DID for link
  // mode 1, else by IP, either without regard to case) or the store failed;
  // -2 for a battery device whose DID is not three parts of 3, 6 and 5
  // characters joined by "-" (a good one is stored upper-cased);
  // kLoginTooLong.
  int32_t AddDevice(std::string_view name, std::string_view deviceId, std::string_view ip,
                    int32_t port, std::string_view user, std::string_view pwd, int32_t linkMode,
                    int32_t deviceType);
  // Stores the new values and gives them to the object at once; the
  // reconnection with them is queued. False, changing nothing, when no
  // listed device has the id, another one has the DID or IP, a battery DID
  // is malformed, the user name or password is longer than kLoginTextMax
  // bytes or the store failed.
  bool ModifyDevice(std::string_view name, std::string_view deviceId, std::string_view ip,
                    int32_t port, std::string_view user, std::string_view pwd, int32_t linkMode,
                    int32_t deviceType, int32_t id);
  // A device accepted a new administrator login (DeviceMessageSource): any
  // thread, a device's own answer callback too. ModifyDevice with the
  // device's stored values and the new login and port, the device marked
  // isModify, so its connections are made anew with them once it is back.
  bool StoreAcceptedLogin(QVTDevice& device, std::string_view user, std::string_view password,
                          int32_t port) override;
  // Removes the device's media folder, its messages and its row and drops it
  // from the list; an edit's reconnection still queued is dropped with it,
  // and an object still held stores no more alarms (MarkRemoved). False
  // when no listed device has the id.
  bool RemoveDeviceByID(int32_t id);
  // Take no lock.
  bool IsDeviceExistByDeviceID(std::string_view deviceId);
  bool IsDeviceExistByIPAddr(std::string_view ip);

  // ---------------------------------------------------------------- pending deletions
  // True when a new entry was written; false when the entry of that DID
  // (link mode 1) or IP was updated instead, or the insert failed.
  bool AddDelDevice(std::string_view name, std::string_view deviceId, std::string_view ip,
                    int32_t port, std::string_view user, std::string_view pwd, int32_t linkMode,
                    int32_t deviceType);
  // Replaces the pending objects by started objects of every entry of a
  // type that receives pushes (cameras 0, 3, 4, 5, 7, 8; recorders 1, 2),
  // counts the load in each entry, and drops the entries loaded
  // kPendingLoadLimit + 1 times. A pending battery camera is started like
  // the others (it answers once it is awake) and not registered with the
  // relay: it was deleted.
  void GetAllDelDevice();
  DevicePtr DelDeviceAtIndex(int32_t index);
  // Takes no lock.
  int32_t GetDelDeviceCount();
  DevicePtr DelDeviceByID(int32_t id);
  // The device confirmed: the entry and its object go. False when no pending
  // object has the id.
  bool DeleteDelDeviceByID(int32_t id);
  void StopAllDelDevice();

  // Kept for the provisioning screens' interface; they do nothing.
  void SendWIFI(std::string_view /*ssid*/, std::string_view /*pwd*/) {}
  void EndWIFIConfig() {}
  // An 18-character ID whose last ten characters are five numbers 65-90
  // becomes "CS" + characters 3-8 + those numbers as capital letters.
  static std::optional<std::string> CheckID(std::string_view id);

  // ---------------------------------------------------------------- messages
  // Writers: the new message id, or -1. The device names are not stored.
  int32_t InsertAlarmMsg(int32_t deviceId, int32_t alarmType, std::string_view imagePath,
                         std::string_view name) override;
  // Nothing for a removed device, checked under the lock its removal holds.
  int32_t InsertDeviceAlarmMsg(const QVTDevice& device, int32_t alarmType,
                               std::string_view imagePath) override;
  int32_t InsertSnapshotMsg(int32_t deviceId, std::string_view imagePath, std::string_view name);
  // The channel is stored as 0.
  int32_t InsertLocalRecordMsg(int32_t deviceId, std::string_view happenTime,
                               std::string_view endTime, std::string_view imagePath,
                               int32_t channel, std::string_view name);
  // A local recording's row is written as it starts (so a recording a
  // killed app leaves is listed) and completed with its end at the stop.
  bool CompleteLocalRecordMsg(int32_t messageId, std::string_view endTime);
  int32_t InsertAlarmRecordMsg(int32_t deviceId, std::string_view happenTime,
                               std::string_view endTime, std::string_view imagePath,
                               int32_t channel);
  int32_t InsertRemoteRecordMsg(int32_t deviceId, std::string_view fileName,
                                std::string_view happenTime, std::string_view endTime,
                                int32_t recordType, int32_t recordSize, int32_t channel);
  void UpdateAlarmImagePath(int32_t messageId, std::string_view path) override;
  // Rows only; the files stay.
  bool RemoveMessage(int32_t messageId);
  bool RemoveDeviceMessage(int32_t deviceId);
  bool RemoveDeviceRemoteRecord(int32_t deviceId);
  bool RemoveRemoteRecord() override;
  bool RemoveMessageByDay(int32_t days);

  // Readers append new records to `msgs`.
  void GetDeviceMessage(int32_t deviceId, std::string_view day, MsgArray& msgs) override;
  void GetDeviceAllMessage(int32_t deviceId, MsgArray& msgs) override;
  void GetDeviceMessageByMsgType(int32_t deviceId, int32_t msgType, MsgArray& msgs) override;
  void GetDeviceMessageByMsgTypeDate(int32_t deviceId, int32_t msgType, std::string_view day,
                                     MsgArray& msgs) override;
  void GetDeviceDayGroupMessage(int32_t deviceId, int32_t msgType, MsgArray& groups) override;
  int32_t GetDeviceMessageCount(int32_t deviceId) override;
  int32_t GetDeviceMessageCountByMsgType(int32_t deviceId, int32_t msgType) override;
  void GetAllDeviceAlarmMsg(int32_t msgType, MsgArray& data);

  // ---------------------------------------------------------------- Wi-Fi networks
  bool InsertWiFi(std::string_view ssid, std::string_view pwd);
  // Every stored network of that name; true also when there is none.
  bool ModifyWiFi(std::string_view ssid, std::string_view pwd);
  // Appends the stored networks in stored order.
  void GetWiFi(std::vector<SavedWiFi>& networks);

  // ---------------------------------------------------------------- wake-up
  // The listed device at a position (nothing outside the list).
  void WakeUpBattery(int32_t index);
  // Returns at once: the wake-up goes out on the global queue and, side by
  // side, after kWakeRestartDelay the device is stopped and started.
  void WakeUpBatteryDevice(const DevicePtr& device);

  // ---------------------------------------------------------------- relay client's view
  DeviceList ListedDevices() override;
  void UpdateDeviceAddress(const DevicePtr& device, std::string_view ip) override;

 private:
  // The stored values of one device, as a row has them.
  struct StoredDevice {
    int32_t parent_id = 0;
    std::string name, did, ip, user, pwd;
    int32_t port = 0;
    int32_t link_mode = 0;
    int32_t type = 0;

    static StoredDevice FromRow(const StoreRow& row);
    void ApplyTo(QVTDevice& device) const;
  };

  DevicePtr MakeDevice(DeviceClass kind, int32_t id);
  // With the data lock held.
  void Publish();
  // The list as last published; read without the data lock.
  std::shared_ptr<const DeviceList> Published() const;
  DevicePtr FindListed(int32_t id) const;
  // The object is in the list as last published (not removed or replaced
  // by a load since); takes no lock.
  bool StillListed(const DevicePtr& device) const;
  bool ListedHas(std::string_view deviceId, std::string_view ip, int32_t linkMode,
                 int32_t exceptId) const;
  // Makes the device's connection (a fresh object has none to stop) and
  // starts it, or, for a battery device, rests it and registers it with the
  // relay. Never under the data lock: the connection's callbacks take it.
  void Connect(QVTDevice& device);
  // Both phases of the load, on the control queue.
  void LoadDevices();
  // Stops, creates and starts (or rests) a listed device after an edit;
  // on the control queue. `delayedStart`: the start waits
  // kCredentialChangeDelay on the global queue. Nothing, or no start, for
  // an object that left the list meanwhile.
  void Reconnect(const DevicePtr& device, const StoredDevice& values, bool delayedStart);
  // ModifyDevice; `restarts`: the device restarts by itself with the new
  // values (it accepted a new login), so it reconnects after its restart.
  bool ModifyStored(std::string_view name, std::string_view deviceId, std::string_view ip,
                    int32_t port, std::string_view user, std::string_view pwd, int32_t linkMode,
                    int32_t deviceType, int32_t id, bool restarts);
  // A device whose administrator login it took at a users write (and a
  // recorder after any login change): its connection stays (unheard) for
  // kCredentialChangeDelay while it restarts, then new ones are made with
  // the stored login and started (a battery device rests).
  void ReconnectAfterRestart(const DevicePtr& device, const StoredDevice& values);
  // Drops the objects on the control queue (`wait`: returns once they went).
  void Release(DeviceList list, bool wait);
  // Runs a job on the global queue, counted so a test manager can end it.
  void RunInBackground(Job job);
  // Stops the devices of one list on the control queue, after the work
  // queued before; returns them.
  DeviceList StopList(DeviceList QVTDeviceManager::*list);
  BatteryRelay& relay() const;

  template <class Read>
  void ReadMessages(Read&& read, MsgArray& msgs);

  DeviceManagerServices services_;
  Clock& clock_;
  ConcurrentQueue& global_queue_;
  Sleeper sleeper_;

  std::mutex data_lock_;  // the lists, the store and pending_count_ writes
  QVTDBHelper store_;
  DeviceList devices_;
  DeviceList pending_;
  std::atomic<int32_t> pending_count_{0};
  std::atomic<uint64_t> loads_ended_{0};

  mutable std::mutex published_mutex_;  // published_ only; never held while calling out
  std::shared_ptr<const DeviceList> published_;

  std::mutex jobs_mutex_;
  std::condition_variable jobs_done_;
  int background_jobs_ = 0;

  std::unique_ptr<SerialQueue> control_;
};

}  // namespace qvt
