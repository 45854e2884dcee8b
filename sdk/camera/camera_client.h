// The camera client's flat functions. One process-wide table of 512
// connections; a connection is addressed by its slot index, the userid.
// Results are CameraApiResult values; the request functions return the
// bytes queued or 0 instead. Every per-connection function returns -3 for
// a userid outside 0..511 or an empty slot.
//
// The table holds shared pointers: a call copies its connection's pointer
// under the table lock and works without it, so a concurrent destroy never
// frees a connection in the middle of a call.
#pragma once

#include <cstdint>
#include <memory>

#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/udp_search_socket.h"

class CAPCamera;

// Makes the connection of a link mode (0 or 1) from the login record; null
// when none results (device_net_work_createInstance then gives -5). The
// WVR client has the same seam (SetNasConnectionMaker).
using CameraConnectionMaker = std::shared_ptr<CAPCamera> (*)(const loginInfo& login, int linkMode);
// Connections of both link modes come from `maker` (fake links for tests,
// testing/fakes); null restores the built-in links, MakeTcpCamera (mode 0)
// and MakeP2pCamera (mode 1).
void SetCameraConnectionMaker(CameraConnectionMaker maker);

// Where the LAN search probe goes (an IPv4 address: broadcast on a phone,
// loopback by default) and its UDP port; used by the next initSearch.
// false, changing nothing, for an address that is not IPv4 text or a port
// outside 1..65535.
bool SetCameraSearchTarget(const char* address, int port);

constexpr int kCameraClientApiVersion = 0x1000400;

// Library.
int device_net_work_initLib(const char* initString);
int device_net_work_cleanupLib();
int device_net_work_networkDetect();
int device_net_work_getAPIVersion();
int device_net_work_getP2PVersion();

// Connections.
int device_net_work_createInstance(const loginInfo* login, int linkMode);
int device_net_work_destroyInstance(int userid);

// LAN search.
int device_net_work_initSearch();
int device_net_work_deinitSearch();
int device_net_work_search(LanSearchCallback callback, void* ctx);

// Per connection.
int device_net_work_setEventCallback(int userid, CameraEventCallback callback, void* ctx);
int device_net_work_setP2pModeCallback(int userid, CameraP2pModeCallback callback, void* ctx);
int device_net_work_setAlarmCallback(int userid, CameraAlarmCallback callback, void* ctx);
int device_net_work_start(int userid);
int device_net_work_startEx(int userid, int reConnect, int lanSearch);
int device_net_work_startBat(int userid);
int device_net_work_stop(int userid);
int device_net_work_openStream(int userid, int streamid, int substream,
                               CameraMediaDataCallback callback, void* ctx);
int device_net_work_closeStream(int userid);
int device_net_work_openAudio(int userid, int streamid, CameraMediaDataCallback callback,
                              void* ctx);
int device_net_work_closeAudio(int userid);
int device_net_work_sendTalkData(int userid, const void* data, int length);
int device_net_work_ptzControl(int userid, int command);
int device_net_work_setParamCallback(int userid, CameraGetParamCallback get,
                                     CameraSetParamCallback set, void* ctx);
int device_net_work_setParam(int userid, int commandId, const void* record, int length);
int device_net_work_getParam(int userid, int commandId);
int device_net_work_setSearchRecordCallback(int userid, CameraSearchRecordCallback callback,
                                            void* ctx);
int device_net_work_searchRecordFile(int userid, const _Search_File_t* search);
int device_net_work_setPlaybackCallback(int userid, CameraMediaDataCallback callback, void* ctx);
int device_net_work_playRecord(int userid, const tagRecordFilePlay* play);
int device_net_work_transmitFile(int userid, const tagSTRU_TRANSMIT_FILE* request);
int device_net_work_getFileMD5(int userid, int commandId, const char* path, int length);
int device_net_work_searchDeviceLog(int userid, const _Search_File_t* search,
                                    CameraDeviceLogCallback callback, void* ctx);
