// Types that the camera client's flat functions share with their callers:
// the result values and the callback types through which results come
// back. The login record is the one both clients take (loginInfo).
#pragma once

#include <cstdint>

#include "sdk/common/login_info.h"

struct tag_STRU_SDCARD_RECORD_FILE;

// Argument of device_net_work_createInstance.
enum CameraLinkMode : int32_t {
  kCameraLinkTcp = 0,  // LAN TCP (CAPTcpCamera)
  kCameraLinkP2p = 1,  // P2P (CAPP2pCamera)
};

constexpr int kCameraInstanceMax = 512;

// Results of the flat functions. The request functions (setParam, getParam,
// searchRecordFile, playRecord, getFileMD5, searchDeviceLog, ptzControl)
// return the number of bytes queued (> 0) or 0 instead.
enum CameraApiResult : int32_t {
  kCameraApiDone = 1,              // done; for requests: queued
  kCameraApiFailed = 0,            // not built or not queued, slot already empty, no search socket
  kCameraApiNotStarted = -1,       // the library was not started
  kCameraApiNoFreeSlot = -2,       // the instance table is full
  kCameraApiBadHandle = -3,        // userid outside 0..511, or its slot is empty
  kCameraApiBadLinkMode = -4,      // link mode other than 0 and 1
  kCameraApiNotCreated = -5,       // no connection object was created
  kCameraApiNoTransferRecord = -6,  // transmitFile without a transfer record
  kCameraApiTransferRunning = -7,  // transmitFile while a transfer runs
};

// Every callback is registered with a context pointer that comes back
// unchanged as the last argument. Callbacks run on the connection's worker
// threads; what they are handed is valid only during the call. "Muted"
// callbacks are not called from Stop until the next Start.

// Connection status (not muted).
typedef void (*CameraEventCallback)(int status, void* ctx);
// 7 direct P2P, 6 relayed, after each successful connect (not muted).
typedef void (*CameraP2pModeCallback)(int mode, void* ctx);
// One alarm (muted).
typedef void (*CameraAlarmCallback)(int alarmCode, void* ctx);
// One frame: 32-byte MediaFrameHeader and payload; `length` counts both (muted).
typedef void (*CameraMediaDataCallback)(const void* frame, int length, void* ctx);
// A get answer as its fixed-size record, or raw bytes for pictures and texts (muted).
typedef void (*CameraGetParamCallback)(int commandId, void* record, int size, void* ctx);
// A set result (1 accepted), and file-transfer outcome and progress (muted).
typedef void (*CameraSetParamCallback)(int commandId, int result, void* ctx);
// One SD-card record file of a record search (muted).
typedef void (*CameraSearchRecordCallback)(const tag_STRU_SDCARD_RECORD_FILE* record, void* ctx);
// One record file by name: file name, an empty text, size in bytes (muted).
typedef void (*CameraRecordNameCallback)(const char* name, const char* text, int size, void* ctx);
// One entry of the device log (not muted).
typedef void (*CameraDeviceLogCallback)(int count, int index, int time, int type, void* ctx);
// LanSearchCallback is declared with the LAN search socket that calls it.
