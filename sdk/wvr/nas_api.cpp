/*
 * Backs the flat nas_net_work_* functions with one Library object that lives for the whole
 * process: a lock, a started flag, an optional connection maker and a HandleTable of shared CAPNas
 * pointers. initLib starts the P2P library and clears the table. createInstance builds a
 * connection, using the installed maker or the built-in TCP and P2P ones, and inserts it into the
 * table; the slot it gets is the handle. Per-handle calls go through WithConnection, which keeps
 * the connection alive for the length of the call. destroyInstance and cleanupLib take connections
 * out of the table, clear their callbacks and hand them to ReleaseWhenUnused.
 */
#include "sdk/wvr/nas_api.h"

#include <atomic>
#include <exception>
#include <utility>

#include "base/handle_table.h"
#include "base/log.h"
#include "base/sync.h"
#include "p2p/p2p_api.h"
#include "sdk/wvr/nas_connection.h"
#include "sdk/wvr/p2p_nas.h"
#include "sdk/wvr/tcp_nas.h"

namespace {

// Any other mode gives null. createInstance rejects other modes before any maker is called.
std::shared_ptr<CAPNas> MakeBuiltInConnection(const loginInfo& login, int link_mode) {
  if (link_mode == kNasLinkTcp) return std::make_shared<CAPTcpNas>(&login);
  if (link_mode == kNasLinkP2p) return std::make_shared<CAPP2pNas>(&login);
  return nullptr;
}

using Table = HandleTable<CAPNas, kNasInstanceMax>;
// The table's own result codes are returned unchanged from WithConnection and Insert, so they must
// equal the API's codes.
static_assert(kHandleBad == kNasApiBadHandle && kHandleNoFreeSlot == kNasApiNoFreeSlot &&
              kHandleFailed == kNasApiFailed);

// started and maker are atomic because createInstance reads them without taking library_lock.
struct Library {
  CMutex library_lock;
  std::atomic<bool> started{false};
  std::atomic<NasConnectionMaker> maker{nullptr};
  Table table;
};

// Made on first use and never destroyed: connection threads may still run
// while the process exits, and must not find the table gone.
Library& Lib() {
  static Library* library = new Library;
  return *library;
}

// Runs `operation` on the connection behind `handle`, holding its own
// reference, so a concurrent destroy frees the object only afterwards.
template <typename Operation>
int WithConnection(int handle, Operation&& operation) {
  return Lib().table.With(handle, operation, "nas_net_work");
}

}  // namespace

void SetNasConnectionMaker(NasConnectionMaker maker) {
  Library& lib = Lib();
  CAutoLock lock(lib.library_lock);
  // Swapped under the lock so the store does not overlap a start or stop of the library.
  lib.maker = maker;
}

int nas_net_work_initLib(const char* initString) {
  Library& lib = Lib();
  CAutoLock lock(lib.library_lock);
  // A second start does nothing and still reports success.
  if (lib.started) return kNasApiDone;
  // The returned connections are dropped at once, so the table starts empty.
  lib.table.TakeAll();
  // When the camera client started the P2P library first, this start is
  // refused and the library simply goes on serving both.
  P2P_Initialize(initString ? initString : "");
  // Set only after the P2P start, which is why createInstance refuses until then.
  lib.started = true;
  return kNasApiDone;
}

int nas_net_work_cleanupLib() {
  Library& lib = Lib();
  CAutoLock lock(lib.library_lock);
  if (!lib.started) return kNasApiDone;
  // Every callback is cleared before the release, so the application hears nothing from a
  // connection that lives on until its running calls return.
  for (std::shared_ptr<CAPNas>& c : lib.table.TakeAll()) {
    if (!c) continue;
    c->SetVideoCallback(nullptr, nullptr);
    c->SetAudioCallback(nullptr, nullptr);
    c->SetEventCallback(nullptr, nullptr);
    c->SetP2pModeCallback(nullptr, nullptr);
    c->SetAlarmCallback(nullptr, nullptr);
    c->SetParamCallbacks(nullptr, nullptr, nullptr);
    c->SetPlaybackCallback(nullptr, nullptr);
    Table::ReleaseWhenUnused(c);  // a connection stops itself when it goes
  }
  // The P2P library is stopped only after every connection has left the table.
  P2P_DeInitialize();
  lib.started = false;
  return kNasApiDone;
}

int nas_net_work_networkDetect() {
  P2PNetInfo info{};
  // The detection result in info is not passed back; the caller always gets kNasApiDone.
  P2P_NetworkDetect(&info, 0);
  return kNasApiDone;
}

int nas_net_work_createInstance(const loginInfo* login, int linkMode) {
  Library& lib = Lib();
  if (!lib.started) return kNasApiNotStarted;
  if (!login) return kNasApiNotCreated;
  if (linkMode != kNasLinkTcp && linkMode != kNasLinkP2p) return kNasApiBadLinkMode;
  // Checked early so no connection is built when no slot is free; Insert still decides in the end.
  if (!lib.table.HasFreeSlot()) return kNasApiNoFreeSlot;
  const NasConnectionMaker maker = lib.maker.load();
  const NasConnectionMaker make = maker ? maker : &MakeBuiltInConnection;
  // Made outside the table's lock: a connection takes locks of its own while
  // it is built.
  std::shared_ptr<CAPNas> connection;
  // An exception from the maker or a constructor is logged and ends as kNasApiNotCreated.
  try {
    connection = make(*login, linkMode);
  } catch (const std::exception& e) {
    DebugPrint("nas_net_work_createInstance: %s", e.what());
  }
  if (!connection) return kNasApiNotCreated;
  // When the last slot was taken meanwhile, the connection goes here.
  return lib.table.Insert(std::move(connection));
}

int nas_net_work_destroyInstance(int handle) {
  // A handle outside the table's range gives kNasApiBadHandle before any lookup.
  if (!Table::InRange(handle)) return kNasApiBadHandle;
  // Deleting a connection joins its threads, which a thread of its own
  // cannot do.
  bool own = false;
  // TakeUnless leaves the slot in place when the predicate returns true. own records that case, so
  // a refusal from a callback returns kNasApiFailed with the connection kept.
  std::shared_ptr<CAPNas> connection = Lib().table.TakeUnless(handle, [&](const CAPNas& c) {
    return own = c.InOwnCallback();
  });
  if (own) DebugPrint("nas_net_work_destroyInstance: refused from a callback of handle %d", handle);
  if (!connection) return kNasApiFailed;
  // Only the event and P2P-mode callbacks are cleared here, unlike cleanupLib, which clears them
  // all.
  connection->SetEventCallback(nullptr, nullptr);
  connection->SetP2pModeCallback(nullptr, nullptr);
  Table::ReleaseWhenUnused(connection);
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
  // A null request returns 0 without reaching the connection.
  return WithConnection(handle, [&](CAPNas& c) { return request ? c.PlayRecord(request) : 0; });
}

int nas_net_work_openStream(int handle, int streamId, int channel, NasMediaDataCallback callback,
                            void* ctx) {
  return WithConnection(handle, [&](CAPNas& c) {
    c.SetVideoCallback(callback, ctx);
    // The video callback is set before the stream is asked for; OpenStream's result becomes 1 or
    // 0.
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
    // Unlike openStream, the stream id is passed unchanged.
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
  // The argument order changes: the API takes command then channel, while PtzControl receives
  // channel then command.
  return WithConnection(handle, [&](CAPNas& c) { return c.PtzControl(channel, command); });
}
