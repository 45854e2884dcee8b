#include "sdk/wvr/nas_api.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "p2p/p2p_api.h"
#include "sdk/common/sync.h"
#include "sdk/common/util.h"
#include "sdk/wvr/nas_connection.h"
#include "sdk/wvr/p2p_nas.h"
#include "sdk/wvr/tcp_nas.h"

namespace {

std::shared_ptr<CAPNas> MakeBuiltInConnection(const loginInfo& login, int link_mode) {
  if (link_mode == kNasLinkTcp) return std::make_shared<CAPTcpNas>(&login);
  if (link_mode == kNasLinkP2p) return std::make_shared<CAPP2pNas>(&login);
  return nullptr;
}

struct Library {
  CMutex library_lock;
  CMutex table_lock;
  std::atomic<bool> started{false};
  std::atomic<NasConnectionMaker> maker{nullptr};
  std::shared_ptr<CAPNas> slots[kNasInstanceMax];
};

// Made on first use and never destroyed: connection threads may still run
// while the process exits, and must not find the table gone.
Library& Lib() {
  static Library* library = new Library;
  return *library;
}

bool ValidHandle(int handle) { return handle >= 0 && handle < kNasInstanceMax; }

std::shared_ptr<CAPNas> Lookup(int handle) {
  if (!ValidHandle(handle)) return nullptr;
  Library& lib = Lib();
  CAutoLock lock(lib.table_lock);
  return lib.slots[handle];
}

// Runs `operation` on the connection behind `handle`, holding its own
// reference, so a concurrent destroy frees the object only afterwards.
template <typename Operation>
int WithConnection(int handle, Operation&& operation) {
  std::shared_ptr<CAPNas> connection = Lookup(handle);
  if (!connection) return kNasApiBadHandle;
  try {
    return operation(*connection);
  } catch (const std::exception& e) {
    DebugPrint("nas_net_work: call on handle %d failed: %s", handle, e.what());
    return kNasApiFailed;
  }
}

// Deletes a connection taken out of the table once the calls still running
// on it (each holds a reference) have returned, so no callback of it comes
// after its destroy. Those calls are short: none waits on the table.
void Release(std::shared_ptr<CAPNas>& connection) {
  while (connection.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  connection.reset();  // a connection stops itself when it goes
}

// Empties every slot; the objects go once their last reference drops.
void TakeAll(Library& lib, std::shared_ptr<CAPNas> (&out)[kNasInstanceMax]) {
  CAutoLock lock(lib.table_lock);
  for (int i = 0; i < kNasInstanceMax; ++i) out[i] = std::move(lib.slots[i]);
}

}  // namespace

void SetNasConnectionMaker(NasConnectionMaker maker) {
  Library& lib = Lib();
  CAutoLock lock(lib.library_lock);
  lib.maker = maker;
}

int nas_net_work_initLib(const char* initString) {
  Library& lib = Lib();
  CAutoLock lock(lib.library_lock);
  if (lib.started) return kNasApiDone;
  {
    std::shared_ptr<CAPNas> stale[kNasInstanceMax];
    TakeAll(lib, stale);
  }
  // When the camera client started the P2P library first, this start is
  // refused and the library simply goes on serving both.
  P2P_Initialize(initString ? initString : "");
  lib.started = true;
  return kNasApiDone;
}

int nas_net_work_cleanupLib() {
  Library& lib = Lib();
  CAutoLock lock(lib.library_lock);
  if (!lib.started) return kNasApiDone;
  std::shared_ptr<CAPNas> connections[kNasInstanceMax];
  TakeAll(lib, connections);
  for (std::shared_ptr<CAPNas>& c : connections) {
    if (!c) continue;
    c->SetVideoCallback(nullptr, nullptr);
    c->SetAudioCallback(nullptr, nullptr);
    c->SetEventCallback(nullptr, nullptr);
    c->SetP2pModeCallback(nullptr, nullptr);
    c->SetAlarmCallback(nullptr, nullptr);
    c->SetParamCallbacks(nullptr, nullptr, nullptr);
    c->SetPlaybackCallback(nullptr, nullptr);
    Release(c);
  }
  P2P_DeInitialize();
  lib.started = false;
  return kNasApiDone;
}

int nas_net_work_networkDetect() {
  P2PNetInfo info{};
  P2P_NetworkDetect(&info, 0);
  return kNasApiDone;
}

int nas_net_work_createInstance(const loginInfo* login, int linkMode) {
  Library& lib = Lib();
  if (!lib.started) return kNasApiNotStarted;
  if (!login) return kNasApiNotCreated;
  if (linkMode != kNasLinkTcp && linkMode != kNasLinkP2p) return kNasApiBadLinkMode;
  const NasConnectionMaker maker = lib.maker.load();
  const NasConnectionMaker make = maker ? maker : &MakeBuiltInConnection;
  CAutoLock lock(lib.table_lock);
  int slot = 0;
  while (slot < kNasInstanceMax && lib.slots[slot]) ++slot;
  if (slot == kNasInstanceMax) return kNasApiNoFreeSlot;
  std::shared_ptr<CAPNas> connection;
  try {
    connection = make(*login, linkMode);
  } catch (const std::exception& e) {
    DebugPrint("nas_net_work_createInstance: %s", e.what());
  }
  if (!connection) return kNasApiNotCreated;
  lib.slots[slot] = std::move(connection);
  return slot;
}

int nas_net_work_destroyInstance(int handle) {
  if (!ValidHandle(handle)) return kNasApiBadHandle;
  Library& lib = Lib();
  std::shared_ptr<CAPNas> connection;
  {
    CAutoLock lock(lib.table_lock);
    if (!lib.slots[handle]) return kNasApiFailed;
    // Deleting a connection joins its threads, which a thread of its own
    // cannot do.
    if (lib.slots[handle]->InOwnCallback()) {
      DebugPrint("nas_net_work_destroyInstance: refused from a callback of handle %d", handle);
      return kNasApiFailed;
    }
    connection = std::move(lib.slots[handle]);
  }
  connection->SetEventCallback(nullptr, nullptr);
  connection->SetP2pModeCallback(nullptr, nullptr);
  Release(connection);
  return kNasApiDone;
}

int nas_net_work_start(int handle) {
  return WithConnection(handle, [](CAPNas& c) { return c.Start(); });
}

int nas_net_work_stop(int handle) {
  return WithConnection(handle, [](CAPNas& c) { return c.Stop(); });
}

int nas_net_work_setEventCallback(int handle, NasEventCallback callback, void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) { return c.SetEventCallback(callback, ctx); });
}

int nas_net_work_setP2pModeCallback(int handle, NasP2pModeCallback callback, void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) { return c.SetP2pModeCallback(callback, ctx); });
}

int nas_net_work_setAlarmCallback(int handle, NasAlarmCallback callback, void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) { return c.SetAlarmCallback(callback, ctx); });
}

int nas_net_work_setParamCallback(int handle, NasGetParamCallback get, NasSetParamCallback set,
                                  void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) { return c.SetParamCallbacks(get, set, ctx); });
}

int nas_net_work_setParam(int handle, int commandId, const void* record, int length) {
  return WithConnection(handle, [&](CAPNas& c) { return c.SetParam(commandId, record, length); });
}

int nas_net_work_getParam(int handle, int commandId) {
  return WithConnection(handle, [&](CAPNas& c) { return c.GetParam(commandId); });
}

int nas_net_work_getParamEx(int handle, int commandId, const void* request, int length) {
  return WithConnection(handle,
                        [&](CAPNas& c) { return c.GetParamEx(commandId, request, length); });
}

int nas_net_work_setSearchRecordCallback(int handle, NasSearchRecordCallback callback, void* ctx) {
  return WithConnection(handle,
                        [&](CAPNas& c) { return c.SetSearchRecordCallback(callback, ctx); });
}

int nas_net_work_searchRecordFile(int handle, const _Nas_Search_File_t* request) {
  return WithConnection(handle, [&](CAPNas& c) { return c.SearchRecordFile(request); });
}

int nas_net_work_setPlaybackCallback(int handle, NasMediaDataCallback callback, void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) { return c.SetPlaybackCallback(callback, ctx); });
}

int nas_net_work_playRecord(int handle, const tagNasRecordFilePlay* request) {
  return WithConnection(handle, [&](CAPNas& c) { return request ? c.PlayRecord(request) : 0; });
}

int nas_net_work_openStream(int handle, int streamId, int channel, NasMediaDataCallback callback,
                            void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) {
    c.SetVideoCallback(callback, ctx);
    return c.OpenStream(streamId + 80, channel) != 0 ? 1 : 0;
  });
}

int nas_net_work_closeStream(int handle, int channel) {
  return WithConnection(handle, [&](CAPNas& c) { return c.CloseStream(channel); });
}

int nas_net_work_openSound(int handle, int streamId, int channel, NasMediaDataCallback callback,
                           void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) {
    c.SetAudioCallback(callback, ctx);
    return c.OpenSound(streamId, channel) != 0 ? 1 : 0;
  });
}

int nas_net_work_closeSound(int handle, int channel) {
  return WithConnection(handle, [&](CAPNas& c) { return c.CloseSound(channel); });
}

int nas_net_work_sendTalkData(int handle, int channel, const void* data, int length) {
  return WithConnection(handle,
                        [&](CAPNas& c) { return c.SendTalkData(channel, data, length); });
}

int nas_net_work_ptzControl(int handle, int command, int channel) {
  return WithConnection(handle, [&](CAPNas& c) { return c.PtzControl(channel, command); });
}
