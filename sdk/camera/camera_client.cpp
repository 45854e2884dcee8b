/*
 * Implements the camera client's flat functions on one process-wide state. That state holds a
 * handle table of connections, the LAN search socket, a started flag and the settings (connection
 * maker, search target), with a separate mutex for library start and stop, the search socket and
 * the settings. initLib must succeed before createInstance will build anything. createInstance
 * builds a connection through the maker or a built-in TCP or P2P link and inserts it, and every
 * per-connection call then reaches it by slot index through WithCamera. Connections are taken out
 * of the table first and stopped afterwards, and the search socket is used or closed through a
 * copy of its pointer.
 */
#include "sdk/camera/camera_client.h"

#include <arpa/inet.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "base/log.h"
#include "base/handle_table.h"
#include "p2p/p2p_api.h"
#include "sdk/camera/camera_connection.h"
#include "sdk/camera/camera_p2p.h"
#include "sdk/camera/camera_tcp.h"
#include "sdk/common/did_family.h"

namespace {

using Table = HandleTable<CAPCamera, kCameraInstanceMax>;
// The flat functions hand the table's own result codes straight back to callers, so those codes
// must equal the API values; if either enum changes, this stops the build.
static_assert(kHandleBad == kCameraApiBadHandle && kHandleNoFreeSlot == kCameraApiNoFreeSlot &&
              kHandleFailed == kCameraApiFailed);

// Each group of fields has its own mutex, and the three are never held together. started is atomic
// so that createInstance and the other readers can check it without library_mutex.
struct ClientState {
  std::mutex library_mutex;  // initLib, cleanupLib
  std::mutex search_mutex;   // the search socket
  std::atomic<bool> started{false};
  Table table;
  // Stays null until initSearch opens a socket successfully; it is read and swapped only under
  // search_mutex.
  std::shared_ptr<CUdpSearchSocket> search;

  std::mutex settings_mutex;
  CameraConnectionMaker maker = nullptr;  // null: the built-in links
  // Read only by initSearch, so a new target set through SetCameraSearchTarget reaches only a
  // search socket opened afterwards.
  std::string search_address = kDefaultSearchAddress;
  int search_port = kSearchPort;
};

// Made at first use and never destroyed: worker threads of connections
// still open at exit must not find it gone.
ClientState& State() {
  static ClientState* state = new ClientState;
  return *state;
}

// Runs `call` on the connection of `userid`: -3 without one, 0 when the
// call fails with an exception (nothing escapes the flat functions).
template <typename Call>
int WithCamera(int userid, Call call) {
  return State().table.With(userid, call, "camera client");
}

// Clears every callback that can reach the caller, then stops and releases
// the connection; the stop joins its threads while this reference is held,
// so the connection is not destroyed on one of its own threads.
void CloseConnection(std::shared_ptr<CAPCamera> camera) {
  camera->SetVideoCallback(nullptr, nullptr);
  camera->SetAudioCallback(nullptr, nullptr);
  camera->SetEventCallback(nullptr, nullptr);
  camera->SetP2pModeCallback(nullptr, nullptr);
  camera->SetAlarmCallback(nullptr, nullptr);
  camera->SetParamCallbacks(nullptr, nullptr, nullptr);
  camera->SetPlaybackCallback(nullptr, nullptr);
  camera->Stop();
  camera.reset();
}

void CloseAll(ClientState& s) {
  // TakeAll empties the table in one step; slots that were empty come back as null pointers and
  // are skipped.
  for (std::shared_ptr<CAPCamera>& camera : s.table.TakeAll()) {
    if (camera) CloseConnection(std::move(camera));
  }
}

}  // namespace

void SetCameraConnectionMaker(CameraConnectionMaker maker) {
  ClientState& s = State();
  std::lock_guard<std::mutex> g(s.settings_mutex);
  // createInstance copies the maker under this same mutex, so the change affects only instances
  // created afterwards; existing connections keep their link.
  s.maker = maker;
}

bool SetCameraSearchTarget(const char* address, int port) {
  in_addr parsed{};
  if (!address || inet_pton(AF_INET, address, &parsed) != 1 || port < 1 || port > 65535) {
    return false;
  }
  ClientState& s = State();
  std::lock_guard<std::mutex> g(s.settings_mutex);
  s.search_address = address;
  s.search_port = port;
  return true;
}

// Library.

int device_net_work_initLib(const char* initString) {
  ClientState& s = State();
  std::lock_guard<std::mutex> library(s.library_mutex);
  // A second initLib while started returns 1 without calling P2P_Initialize again, so a different
  // init string is ignored until cleanupLib.
  if (s.started.load()) return kCameraApiDone;
  CloseAll(s);
  // A null or empty init string falls back to DefaultCameraInitString().
  const std::string init =
      initString && initString[0] ? std::string(initString) : DefaultCameraInitString();
  // The other client may have started the P2P library already: the first
  // start wins and its result is not ours to judge.
  P2P_Initialize(init.c_str());
  // Set only after P2P_Initialize returns, so createInstance cannot build a connection before the
  // P2P library has been started.
  s.started.store(true);
  return kCameraApiDone;
}

int device_net_work_cleanupLib() {
  ClientState& s = State();
  std::lock_guard<std::mutex> library(s.library_mutex);
  if (!s.started.load()) return kCameraApiDone;
  // Connections are stopped, which joins their threads, before P2P_DeInitialize, so no connection
  // thread is still running when the P2P library is shut down.
  CloseAll(s);
  P2P_DeInitialize();
  s.started.store(false);
  return kCameraApiDone;
}

int device_net_work_networkDetect() {
  P2PNetInfo info{};
  // The detection result written to info is discarded; the call always reports 1.
  P2P_NetworkDetect(&info, 0);
  return kCameraApiDone;
}

int device_net_work_getAPIVersion() { return kCameraClientApiVersion; }

int device_net_work_getP2PVersion() { return static_cast<int>(P2P_GetAPIVersion()); }

// Connections.

int device_net_work_createInstance(const loginInfo* login, int linkMode) {
  ClientState& s = State();
  // The checks run in a fixed order, so the first failing one decides the result: linkMode 2 on a
  // full table gives -2, not -4, and a null login is reported as -5 only after the mode has
  // passed.
  if (!s.started.load()) return kCameraApiNotStarted;
  if (!s.table.HasFreeSlot()) return kCameraApiNoFreeSlot;
  if (linkMode != kCameraLinkTcp && linkMode != kCameraLinkP2p) return kCameraApiBadLinkMode;
  CameraConnectionMaker maker;
  {
    std::lock_guard<std::mutex> settings(s.settings_mutex);
    // The maker is copied under the lock and called without it, so a slow maker never blocks
    // SetCameraConnectionMaker.
    maker = s.maker;
  }
  if (!login) return kCameraApiNotCreated;
  // Made outside the instance lock: a connection takes locks of its own while
  // it is built, and its callbacks hold those while they call back into the
  // table (an alarm that asks for a snapshot).
  std::shared_ptr<CAPCamera> camera;
  // An exception from the maker or a built-in builder is logged and becomes -5, since no exception
  // may leave a flat function.
  try {
    if (maker) {
      camera = maker(*login, linkMode);
    } else if (linkMode == kCameraLinkTcp) {
      camera = MakeTcpCamera(*login);
    } else {
      camera = MakeP2pCamera(*login);
    }
  } catch (const std::exception& e) {
    DebugPrint("device_net_work_createInstance: %s", e.what());
  }
  if (!camera) return kCameraApiNotCreated;
  // When the last slot was taken meanwhile, the connection goes here.
  return s.table.Insert(std::move(camera));
}

int device_net_work_destroyInstance(int userid) {
  DebugPrint("device_net_work_destroyInstance find object. userid:%d", userid);
  // The range check comes first: userid 600 gives -3, while an empty slot in range gives 0 once
  // Take returns null.
  if (!Table::InRange(userid)) return kCameraApiBadHandle;
  std::shared_ptr<CAPCamera> camera = State().table.Take(userid);
  if (!camera) return kCameraApiFailed;
  // Only the event and P2P-mode callbacks are cleared here; they are the ones not muted during
  // Stop, while the muted ones stay quiet until a Start that can no longer happen.
  camera->SetEventCallback(nullptr, nullptr);
  camera->SetP2pModeCallback(nullptr, nullptr);
  camera->Stop();
  camera.reset();
  DebugPrint("device_net_work_destroyInstance delete object succ. userid:%d", userid);
  return kCameraApiDone;
}

// LAN search.

int device_net_work_initSearch() {
  ClientState& s = State();
  std::string address;
  int port;
  {
    // The settings are copied and their lock released before search_mutex is taken, so the two
    // mutexes are never held at once.
    std::lock_guard<std::mutex> g(s.settings_mutex);
    address = s.search_address;
    port = s.search_port;
  }
  std::lock_guard<std::mutex> g(s.search_mutex);
  // An open socket is reported as 1 and keeps its old target; a new target takes effect only after
  // deinitSearch and another initSearch.
  if (s.search) return kCameraApiDone;
  auto socket = std::make_shared<CUdpSearchSocket>(address.c_str());
  const int result = socket->Open(port);
  // The socket is kept only when Open returns 1; any other result goes back to the caller and the
  // socket is dropped.
  if (result == 1) s.search = std::move(socket);
  return result;
}

int device_net_work_deinitSearch() {
  ClientState& s = State();
  std::shared_ptr<CUdpSearchSocket> socket;
  {
    std::lock_guard<std::mutex> g(s.search_mutex);
    // Moving the pointer out makes later search calls see null at once, while Close runs after the
    // mutex is released.
    socket = std::move(s.search);
  }
  if (socket) socket->Close();  // joins the receiver, outside the table lock
  return kCameraApiDone;
}

int device_net_work_search(LanSearchCallback callback, void* ctx) {
  ClientState& s = State();
  std::shared_ptr<CUdpSearchSocket> socket;
  {
    std::lock_guard<std::mutex> g(s.search_mutex);
    // The copy keeps the socket alive through Search even if deinitSearch runs at the same time.
    socket = s.search;
  }
  if (!socket) return kCameraApiFailed;
  return socket->Search(callback, ctx);
}

// Per connection.

int device_net_work_setEventCallback(int userid, CameraEventCallback callback, void* ctx) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.SetEventCallback(callback, ctx); });
}

int device_net_work_setP2pModeCallback(int userid, CameraP2pModeCallback callback, void* ctx) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.SetP2pModeCallback(callback, ctx); });
}

int device_net_work_setAlarmCallback(int userid, CameraAlarmCallback callback, void* ctx) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.SetAlarmCallback(callback, ctx); });
}

int device_net_work_start(int userid) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.Start(); });
}

int device_net_work_startEx(int userid, int reConnect, int lanSearch) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.StartEx(reConnect, lanSearch); });
}

int device_net_work_startBat(int userid) {
  return WithCamera(userid, [&](CAPCamera& c) {
    DebugPrint("------------device_net_work_startBat------------------");
    return c.StartBat();
  });
}

int device_net_work_stop(int userid) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.Stop(); });
}

int device_net_work_openStream(int userid, int streamid, int substream,
                               CameraMediaDataCallback callback, void* ctx) {
  return WithCamera(userid, [&](CAPCamera& c) {
    // The callback is set before the stream is opened so the first frames find it, and it stays
    // set when the open fails.
    c.SetVideoCallback(callback, ctx);
    // A positive byte count from OpenStream becomes 1, and anything else becomes 0.
    return c.OpenStream(streamid, substream) > 0 ? 1 : 0;
  });
}

int device_net_work_closeStream(int userid) {
  return WithCamera(userid, [&](CAPCamera& c) {
    // The callback is cleared before the close request, so frames that arrive while the stream
    // closes are not delivered.
    c.SetVideoCallback(nullptr, nullptr);
    return c.CloseStream() > 0 ? 1 : 0;
  });
}

int device_net_work_openAudio(int userid, int streamid, CameraMediaDataCallback callback,
                              void* ctx) {
  return WithCamera(userid, [&](CAPCamera& c) {
    // As with openStream, the callback is installed before the request and stays set even when
    // OpenAudio fails.
    c.SetAudioCallback(callback, ctx);
    return c.OpenAudio(streamid) > 0 ? 1 : 0;
  });
}

int device_net_work_closeAudio(int userid) {
  return WithCamera(userid, [&](CAPCamera& c) {
    c.SetAudioCallback(nullptr, nullptr);
    return c.CloseAudio() > 0 ? 1 : 0;
  });
}

int device_net_work_sendTalkData(int userid, const void* data, int length) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.SendTalkData(data, length); });
}

int device_net_work_ptzControl(int userid, int command) {
  // Returns the bytes queued or 0; the device's reaction is not awaited.
  return WithCamera(userid, [&](CAPCamera& c) { return c.PtzControl(command); });
}

int device_net_work_setParamCallback(int userid, CameraGetParamCallback get,
                                     CameraSetParamCallback set, void* ctx) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.SetParamCallbacks(get, set, ctx); });
}

int device_net_work_setParam(int userid, int commandId, const void* record, int length) {
  // Returns the bytes queued or 0; the set result later arrives through the set callback
  // registered with setParamCallback.
  return WithCamera(userid, [&](CAPCamera& c) { return c.SetParam(commandId, record, length); });
}

int device_net_work_getParam(int userid, int commandId) {
  // The answer comes later through the get callback, as one fixed-size record per command id that
  // the answer code feeds.
  return WithCamera(userid, [&](CAPCamera& c) { return c.GetParam(commandId); });
}

int device_net_work_setSearchRecordCallback(int userid, CameraSearchRecordCallback callback,
                                            void* ctx) {
  return WithCamera(userid,
                    [&](CAPCamera& c) { return c.SetSearchRecordCallback(callback, ctx); });
}

int device_net_work_searchRecordFile(int userid, const _Search_File_t* search) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.SearchRecordFile(search); });
}

int device_net_work_setPlaybackCallback(int userid, CameraMediaDataCallback callback, void* ctx) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.SetPlaybackCallback(callback, ctx); });
}

int device_net_work_playRecord(int userid, const tagRecordFilePlay* play) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.PlayRecord(play); });
}

int device_net_work_transmitFile(int userid, const tagSTRU_TRANSMIT_FILE* request) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.TransmitFile(request); });
}

int device_net_work_getFileMD5(int userid, int commandId, const char* path, int length) {
  return WithCamera(userid, [&](CAPCamera& c) { return c.GetFileMD5(commandId, path, length); });
}

int device_net_work_searchDeviceLog(int userid, const _Search_File_t* search,
                                    CameraDeviceLogCallback callback, void* ctx) {
  return WithCamera(userid,
                    [&](CAPCamera& c) { return c.SearchDeviceLog(search, callback, ctx); });
}
