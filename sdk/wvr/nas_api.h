// The WVR client's flat functions (nas_net_work_*) over a table of 512
// connections. A handle is the index of its slot. Results: 1 (or a positive
// byte count) done or queued, 0 failed or nothing queued, negative for a bad
// call (NasApiResult). A request only builds and queues its command; the
// answer comes later through the get or set callback under the same id.
#pragma once

#include <memory>

#include "sdk/wvr/nas_api_types.h"

class CAPNas;

// Library start and stop (no handle).
int nas_net_work_initLib(const char* initString);
int nas_net_work_cleanupLib();
int nas_net_work_networkDetect();

// Connections. A destroy returns once the connection is stopped and deleted
// (after the calls still running on it have returned), so none of its
// callbacks comes afterwards. From one of the connection's own callbacks it
// is refused (0): the connection cannot join the thread it runs on. The
// library stop must not be called from any callback.
int nas_net_work_createInstance(const loginInfo* login, int linkMode);
int nas_net_work_destroyInstance(int handle);

// Per connection; -3 for a handle outside 0..511 or an empty slot.
int nas_net_work_start(int handle);
int nas_net_work_stop(int handle);
int nas_net_work_setEventCallback(int handle, NasEventCallback callback, void* ctx);
int nas_net_work_setP2pModeCallback(int handle, NasP2pModeCallback callback, void* ctx);
int nas_net_work_setAlarmCallback(int handle, NasAlarmCallback callback, void* ctx);
int nas_net_work_setParamCallback(int handle, NasGetParamCallback get, NasSetParamCallback set,
                                  void* ctx);
int nas_net_work_setParam(int handle, int commandId, const void* record, int length);
int nas_net_work_getParam(int handle, int commandId);
int nas_net_work_getParamEx(int handle, int commandId, const void* request, int length);
int nas_net_work_setSearchRecordCallback(int handle, NasSearchRecordCallback callback, void* ctx);
int nas_net_work_searchRecordFile(int handle, const _Nas_Search_File_t* request);
int nas_net_work_setPlaybackCallback(int handle, NasMediaDataCallback callback, void* ctx);
int nas_net_work_playRecord(int handle, const tagNasRecordFilePlay* request);
// Asks the recorder for stream streamId + 80 of the channel.
int nas_net_work_openStream(int handle, int streamId, int channel, NasMediaDataCallback callback,
                            void* ctx);
int nas_net_work_closeStream(int handle, int channel);
int nas_net_work_openSound(int handle, int streamId, int channel, NasMediaDataCallback callback,
                           void* ctx);
int nas_net_work_closeSound(int handle, int channel);
int nas_net_work_sendTalkData(int handle, int channel, const void* data, int length);
int nas_net_work_ptzControl(int handle, int command, int channel);

// Makes the connection of a link mode (0 or 1) from the login record; null
// when none results. The camera client has the same seam
// (SetCameraConnectionMaker).
using NasConnectionMaker = std::shared_ptr<CAPNas> (*)(const loginInfo& login, int linkMode);
// Connections of both link modes come from `maker` (fake links for tests,
// testing/fakes); null restores CAPTcpNas and CAPP2pNas. Install while the
// library is stopped.
void SetNasConnectionMaker(NasConnectionMaker maker);
