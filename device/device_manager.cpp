// The device manager's singleton, libraries, list and its lookups, loading,
// stopping and refreshing.
#include "device/device_manager.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "device/app_keys.h"
#include "device/camera.h"
#include "device/device_text.h"
#include "device/socket_manager.h"
#include "device/wifi_video_recorder.h"

namespace qvt {

namespace {

// Default relay, used when services_.relay is null; each call goes through to the process's
// QVTSocketManager.
class SharedSocketRelay final : public BatteryRelay {
 public:
  void AddDeviceIDtoServer(std::string_view deviceId) override {
    QVTSocketManager::sharedSocket()->AddDeviceIDtoServer(deviceId);
  }
  void WakeUpDevice(std::string_view deviceId, std::string_view ip) override {
    QVTSocketManager::sharedSocket()->WakeUpDevice(deviceId, ip);
  }
};

// A device in one of these states is connected or on its way, or cannot be
// helped by a restart (wrong login, unknown DID).
bool NeedsRestart(int32_t status) {
  // Any status not named here, including values this switch does not know, counts as needing a
  // restart.
  switch (status) {
    case kStatusConnecting:
    case kStatusWrongPassword:
    case kStatusInvalidId:
    case kStatusCheckingLogin:
    case kStatusOnline:
      return false;
    default:
      return true;
  }
}

}  // namespace

// A function-local static, so it is built once, on the first call, and lives to the end of the
// process.
BatteryRelay& SharedBatteryRelay() {
  static SharedSocketRelay relay;
  return relay;
}

// ---------------------------------------------------------------- life

QVTDeviceManager& QVTDeviceManager::sharedDeviceManager() {
  // Never destroyed: device objects and queued work may use it while the
  // process ends.
  static QVTDeviceManager* const shared = [] {
    // Both SetShared calls run inside the one-time initializer, so no caller receives the manager
    // before it is installed as message source and relay device list.
    auto* manager = new QVTDeviceManager();
    DeviceMessageSource::SetShared(manager);
    RelayDeviceList::SetShared(manager);
    return manager;
  }();
  return *shared;
}

// The members are initialised in their header order: services_ first, then clock_ and
// global_queue_ read from it, then sleeper_ on clock_. Reordering those fields would read members
// that are not yet set.
QVTDeviceManager::QVTDeviceManager(DeviceManagerServices services)
    : services_(std::move(services)),
      clock_(services_.clock ? *services_.clock : DefaultClock()),
      global_queue_(services_.global_queue ? *services_.global_queue : ConcurrentQueue::Global()),
      sleeper_(clock_),
      published_(std::make_shared<const DeviceList>()),
      control_(std::make_unique<SerialQueue>("device control")) {
  // A failed open is only logged; the manager is still built, with an empty store.
  if (!store_.Open()) DebugPrint("device manager: the store could not be opened");
}

QVTDeviceManager::~QVTDeviceManager() {
  // Pauses end at once, so the background jobs finish; they may still queue
  // control work, which the control queue runs before it goes.
  sleeper_.Interrupt();
  {
    std::unique_lock<std::mutex> lock(jobs_mutex_);
    // Waits for RunInBackground's counter to reach zero; the interrupted sleeper keeps this wait
    // short.
    jobs_done_.wait(lock, [&] { return background_jobs_ == 0; });
  }
  // The control queue goes before the lists are taken, so no queued stop or release can touch them
  // afterwards.
  control_.reset();
  // The lists are swapped out under the lock and an empty list is published; the objects
  // themselves are destroyed after the lock is dropped.
  DeviceList devices, pending;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    devices.swap(devices_);
    pending.swap(pending_);
    Publish();
  }
  devices.clear();
  pending.clear();
  // The store closes only after every device object has been released.
  store_.Close();
}

// An injected maker wins. Otherwise kCamera gives a QVTCamera, and any other kind a
// QVTWifiVideoRecorder.
DevicePtr QVTDeviceManager::MakeDevice(DeviceClass kind, int32_t id) {
  if (services_.make_device) return services_.make_device(kind, id);
  const DeviceServices device_services{services_.notifications, services_.main_loop};
  if (kind == DeviceClass::kCamera) return std::make_shared<QVTCamera>(id, device_services);
  return std::make_shared<QVTWifiVideoRecorder>(id, nullptr, device_services);
}

BatteryRelay& QVTDeviceManager::relay() const {
  return services_.relay ? *services_.relay : SharedBatteryRelay();
}

// Nine columns are copied; the row id is not among them, because MakeDevice receives it.
QVTDeviceManager::StoredDevice QVTDeviceManager::StoredDevice::FromRow(const StoreRow& row) {
  StoredDevice values;
  values.parent_id = row.Int(StoreKey::kParentId);
  values.name = row.Text(StoreKey::kName);
  values.did = row.Text(StoreKey::kDid);
  values.ip = row.Text(StoreKey::kIp);
  values.port = row.Int(StoreKey::kPort);
  values.user = row.Text(StoreKey::kUser);
  values.pwd = row.Text(StoreKey::kPwd);
  values.link_mode = row.Int(StoreKey::kLinkMode);
  values.type = row.Int(StoreKey::kDeviceType);
  return values;
}

void QVTDeviceManager::StoredDevice::ApplyTo(QVTDevice& device) const {
  device.setParent_id(parent_id);
  device.setDeviceName(name);
  device.setDeviceID(did);
  device.setIP(ip);
  device.setPort(port);
  device.setUsername(user);
  device.setPassword(pwd);
  device.setLinkMode(link_mode);
  device.setDeviceType(type);
}

// The copy is built before published_mutex_ is taken, so that mutex covers only the pointer swap.
// Readers holding an older snapshot keep it alive through their shared_ptr.
void QVTDeviceManager::Publish() {
  auto copy = std::make_shared<const DeviceList>(devices_);
  std::lock_guard<std::mutex> lock(published_mutex_);
  published_ = std::move(copy);
}

void QVTDeviceManager::Release(DeviceList list, bool wait) {
  // An empty list queues nothing.
  if (list.empty()) return;
  // The lambda owns the list, so the last references held by the manager drop on the control
  // queue, not on the caller's thread.
  auto job = [list = std::move(list)]() mutable { list.clear(); };
  if (wait) {
    control_->Sync(job);
  } else {
    control_->Async(std::move(job));
  }
}

// The count rises before the job is queued, so the destructor cannot see zero while a job is
// waiting. It falls, with a notify, only after the job has returned.
void QVTDeviceManager::RunInBackground(Job job) {
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    ++background_jobs_;
  }
  global_queue_.Async([this, job = std::move(job)] {
    job();
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    if (--background_jobs_ == 0) jobs_done_.notify_all();
  });
}

bool QVTDeviceManager::WaitIdle(std::chrono::milliseconds limit) {
  return control_->WaitIdle(limit);
}

// ---------------------------------------------------------------- libraries

void QVTDeviceManager::InitLib() {
  QVTCamera::InitLib();
  QVTWifiVideoRecorder::InitLib();
}

void QVTDeviceManager::UnInitLib() {
  // The connections go before their libraries, those retired earlier too.
  CleanupAllDevice();
  // CleanupAllDevice queues its release without waiting; this empty synchronous job returns only
  // after that release and all earlier control work have run, so the libraries are cleaned up
  // after their objects.
  control_->Sync([] {});
  QVTCamera::CleanupLib();
  QVTWifiVideoRecorder::CleanupLib();
}

void QVTDeviceManager::NetworkDetect() { QVTCamera::NetworkDetect(); }

// ---------------------------------------------------------------- lookups

DevicePtr QVTDeviceManager::DeviceAtIndex(int32_t index) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // The negative check comes before the cast, so -1 cannot wrap to a huge size_t; for example,
  // index 3 in a list of 3 gives null.
  if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return nullptr;
  return devices_[static_cast<size_t>(index)];
}

uint32_t QVTDeviceManager::DeviceCount() {
  std::lock_guard<std::mutex> lock(data_lock_);
  return static_cast<uint32_t>(devices_.size());
}

std::shared_ptr<const DeviceList> QVTDeviceManager::Published() const {
  std::lock_guard<std::mutex> lock(published_mutex_);
  return published_;
}

DevicePtr QVTDeviceManager::GetDeviceByID(int32_t id) {
  // Scans the published snapshot, not devices_, so it never waits on the data lock; the first
  // match wins.
  for (const DevicePtr& device : *Published()) {
    if (device->ID() == id) return device;
  }
  return nullptr;
}

int32_t QVTDeviceManager::GetDeviceIndex(int32_t id) {
  std::lock_guard<std::mutex> lock(data_lock_);
  for (size_t i = 0; i < devices_.size(); ++i) {
    // The position in devices_ under the lock, the same order DeviceAtIndex uses.
    if (devices_[i]->ID() == id) return static_cast<int32_t>(i);
  }
  return -1;
}

bool QVTDeviceManager::HasDeviceID(std::string_view deviceId) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // Exact byte comparison, and null entries are skipped; GetDeviceByDeviceID below ignores case
  // instead.
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const DevicePtr& device) { return device && device->DeviceID() == deviceId; });
}

DevicePtr QVTDeviceManager::GetDeviceByDeviceID(std::string_view deviceId) {
  std::lock_guard<std::mutex> lock(data_lock_);
  for (const DevicePtr& device : devices_) {
    if (EqualsIgnoringCase(device->DeviceID(), deviceId)) return device;
  }
  return nullptr;
}

// Copies the snapshot vector, so the caller shares ownership of every device even if a later load
// or removal drops it from the list.
DeviceList QVTDeviceManager::getDeviceArr() { return *Published(); }

DeviceList QVTDeviceManager::ListedDevices() { return getDeviceArr(); }

DevicePtr QVTDeviceManager::FindListed(int32_t id) const {
  // Reads devices_ directly and takes no lock itself, unlike the public lookups.
  for (const DevicePtr& device : devices_) {
    if (device->ID() == id) return device;
  }
  return nullptr;
}

bool QVTDeviceManager::StillListed(const DevicePtr& device) const {
  const auto listed = Published();
  // Compares object identity: an object that a reload replaced with a new one of the same id
  // counts as no longer listed.
  return std::find(listed->begin(), listed->end(), device) != listed->end();
}

bool QVTDeviceManager::IsDeviceExistByDeviceID(std::string_view deviceId) {
  for (const DevicePtr& device : *Published()) {
    if (EqualsIgnoringCase(device->DeviceID(), deviceId)) return true;
  }
  return false;
}

bool QVTDeviceManager::IsDeviceExistByIPAddr(std::string_view ip) {
  for (const DevicePtr& device : *Published()) {
    if (EqualsIgnoringCase(device->IP(), ip)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- loading

void QVTDeviceManager::GetAllDevice() {
  // Returns at once; the load runs on the control queue after any stop or restart queued earlier.
  control_->Async([this] { LoadDevices(); });
}

void QVTDeviceManager::LoadDevices() {
  // The old objects go first, outside the lock: their connections must not
  // overlap the new ones to the same devices.
  DeviceList old;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    old.swap(devices_);
    Publish();
  }
  // The old objects are destroyed here, with the lock already released.
  old.clear();

  DeviceList made;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    StoreRows rows;
    store_.GetAllDevices(rows);
    for (const StoreRow& row : rows) {
      const int32_t type = row.Int(StoreKey::kDeviceType);
      DeviceClass kind;
      if (IsCameraDeviceType(type)) {
        kind = DeviceClass::kCamera;
      } else if (IsRecorderDeviceType(type)) {
        kind = DeviceClass::kRecorder;
      } else {
        // A row whose type is neither a camera nor a recorder stays in the store but gets no
        // object, so DeviceCount can be below the row count.
        continue;  // stored, but no object
      }
      DevicePtr device = MakeDevice(kind, row.Int(StoreKey::kID));
      if (!device) continue;
      StoredDevice::FromRow(row).ApplyTo(*device);
      // Battery devices are marked before they are listed, so no reader sees them in another
      // state.
      if (IsBatteryDeviceType(type)) device->setStatus(kStatusDisconnected);
      devices_.push_back(device);
    }
    // A copy is taken so that Connect can run on it after the lock is released.
    made = devices_;
    Publish();
  }
  for (const DevicePtr& device : made) Connect(*device);
  // The counter rises before the post, so an observer that reads LoadsEnded after the notification
  // sees the new count.
  loads_ended_.fetch_add(1);
  NotificationCenter& center =
      services_.notifications ? *services_.notifications : NotificationCenter::Default();
  center.Post(AppNotification::kDeviceListLoaded);
}

void QVTDeviceManager::Connect(QVTDevice& device) {
  // The connection is made from the values just applied from the row.
  device.Create(device.DeviceID(), device.IP(), device.port(), device.Username(),
                device.Password(), device.LinkMode());
  if (IsBatteryDeviceType(device.DeviceType())) {
    // Battery devices sleep until woken; the relay servers tell of them.
    device.setStatus(kStatusDisconnected);
    relay().AddDeviceIDtoServer(device.DeviceID());
  } else {
    device.Start();
  }
}

// ---------------------------------------------------------------- stopping and refreshing

DeviceList QVTDeviceManager::StopList(DeviceList QVTDeviceManager::*list) {
  DeviceList devices;
  control_->Sync([&] {
    {
      std::lock_guard<std::mutex> lock(data_lock_);
      devices = this->*list;
    }
    for (const DevicePtr& device : devices) {
      const int32_t type = device->DeviceType();
      // Type 7 only comes as a pending deletion, as a camera.
      if (IsCameraDeviceType(type) || type == kDeviceOtherCamera) {
        device->Stop();
        device->setStatus(kStatusStopped);
        device->setSnapshot(nullptr);
      } else if (IsRecorderDeviceType(type)) {
        device->Stop();
        device->setStatus(kStatusStopped);
      }
    }
  });
  return devices;
}

void QVTDeviceManager::stopAllDevice() { StopList(&QVTDeviceManager::devices_); }

void QVTDeviceManager::RefreshAllDevice() {
  control_->Async([this] {
    DeviceList restart;
    {
      // The lock is held only while the devices are chosen and battery statuses are reset; the
      // stops and starts below run without it.
      std::lock_guard<std::mutex> lock(data_lock_);
      for (const DevicePtr& device : devices_) {
        const int32_t type = device->DeviceType();
        if (!NeedsRestart(device->Status())) continue;
        if (IsCameraDeviceType(type)) {
          // A battery device sleeps until it is woken.
          if (IsBatteryDeviceType(type)) {
            device->setStatus(kStatusDisconnected);
          } else {
            restart.push_back(device);
          }
        } else if (IsRecorderDeviceType(type)) {
          restart.push_back(device);
        }
      }
    }
    // Every stop before the first start: a P2P stop aborts every connect
    // in progress in the library, so a stop after another device's start
    // broke that device's connect, and with many devices listed the early
    // ones were broken once for each device after them.
    for (const DevicePtr& device : restart) device->Stop();
    for (const DevicePtr& device : restart) {
      device->Start();
      // Only the recorders are logged here.
      if (IsRecorderDeviceType(device->DeviceType())) {
        DebugPrint("---wvr------fresh device %s-------", device->DeviceID().c_str());
      }
    }
  });
}

void QVTDeviceManager::RefreshDevice(int32_t index) {
  control_->Async([this, index] {
    // The position is resolved when the job runs, not when RefreshDevice is called, so a list
    // change in between can select another device.
    const DevicePtr device = DeviceAtIndex(index);
    if (!device || !NeedsRestart(device->Status())) return;
    const int32_t type = device->DeviceType();
    const char* kind = nullptr;
    // Example: a battery camera in kStatusStopped needs a restart, but kind stays null, so the job
    // returns and, unlike RefreshAllDevice, leaves its status alone.
    if (IsCameraDeviceType(type) && !IsBatteryDeviceType(type)) {
      kind = "ipc";
    } else if (IsRecorderDeviceType(type)) {
      kind = "wvr";
    }
    if (!kind) return;
    device->Stop();
    device->Start();
    DebugPrint("---%s------fresh device %s-------", kind, device->DeviceID().c_str());
  });
}

void QVTDeviceManager::RestartDevice(const DevicePtr& device) {
  if (!device) return;
  // The shared_ptr is captured by value, so the object lives until the job has run even if it is
  // removed first.
  control_->Async([device] {
    device->Stop();
    device->Start();
  });
}

void QVTDeviceManager::CleanupAllDevice() {
  DeviceList old;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    old.swap(devices_);
    Publish();
  }
  // Returns before the objects are gone; callers that need them gone wait on the control queue, as
  // UnInitLib does.
  Release(std::move(old), /*wait=*/false);
}

// ---------------------------------------------------------------- relay client

void QVTDeviceManager::UpdateDeviceAddress(const DevicePtr& device, std::string_view ip) {
  if (!device) return;
  // The store write is made under the data lock, as every store use is.
  std::lock_guard<std::mutex> lock(data_lock_);
  StoreRelayDeviceAddress(store_, *device, ip);
}

}  // namespace qvt
