// Types that the WVR client's flat functions share with their callers: link
// modes, result values, connection statuses and the callback types through
// which answers, media and events come back. The login record is the one
// both clients take (loginInfo).
#pragma once

#include <cstdint>

#include "sdk/common/link_status.h"
#include "sdk/common/login_info.h"
#include "sdk/wvr/nas_packet.h"

// Argument of nas_net_work_createInstance.
enum NasLinkMode : int32_t {
  kNasLinkTcp = 0,  // LAN, HTTP commands and TCP streams (CAPTcpNas)
  kNasLinkP2p = 1,  // P2P by DID (CAPP2pNas)
};

constexpr int kNasInstanceMax = 512;

// Results of the flat functions. The request functions return the bytes
// queued (> 0) or 0 instead of kNasApiDone.
enum NasApiResult : int32_t {
  kNasApiDone = 1,           // done; for requests: queued
  kNasApiFailed = 0,         // failed, nothing queued, or the slot was already empty
  kNasApiNotStarted = -1,    // nas_net_work_initLib has not run
  kNasApiNoFreeSlot = -2,    // all 512 slots are taken
  kNasApiBadHandle = -3,     // handle outside 0..511, or its slot is empty
  kNasApiBadLinkMode = -4,   // link mode neither 0 nor 1
  kNasApiNotCreated = -5,    // no connection object resulted (no P2P link available, no memory)
};

// Connection statuses (LinkStatus), the device model's status codes. The LAN
// link reports only 1 to 4, each from a status frame on the live video
// connection.
enum NasStatus : int32_t {
  kNasStatusConnecting = kLinkStatusConnecting,
  kNasStatusWrongUser = kLinkStatusWrongUser,
  kNasStatusTooManyUsers = kLinkStatusTooManyUsers,
  kNasStatusBadStream = kLinkStatusBadStream,
  kNasStatusVideoLost = kLinkStatusVideoLost,
  kNasStatusInvalidId = kLinkStatusInvalidId,
  kNasStatusOffline = kLinkStatusOffline,
  kNasStatusTimeout = kLinkStatusTimeout,
  kNasStatusDisconnected = kLinkStatusDisconnected,
  kNasStatusCheckingLogin = kLinkStatusCheckingLogin,
  kNasStatusOnline = kLinkStatusOnline,
  kNasStatusConnectError = kLinkStatusConnectError,
};

// Every callback is registered with a context pointer that comes back as the
// last argument. Callbacks run on the connection's own threads; a record or
// frame handed over is valid only during the call. All but the status and
// P2P-mode callbacks are muted from Stop until the next Start. Once a setter
// returns, the callback it replaced is not running on another thread and is
// not called again.

// A connection status (NasStatus); not muted.
typedef void (*NasEventCallback)(int status, void* ctx);
// 7 direct P2P, 6 relayed, once per P2P connect; not muted.
typedef void (*NasP2pModeCallback)(int mode, void* ctx);
// One alarm: the channel it names (-1 on the LAN link) and an AlarmType code.
typedef void (*NasAlarmCallback)(int channel, int alarmCode, void* ctx);
// A get answer parsed into its fixed-size record.
typedef void (*NasGetParamCallback)(int commandId, void* record, int size, void* ctx);
// A set or control result: 1 accepted, 0 not.
typedef void (*NasSetParamCallback)(int commandId, int result, void* ctx);
// NasSearchRecordCallback (one record file of a search) is declared with the
// request builder that parses the list.
// One media frame: the 32-byte MediaFrameHeader and its payload, `length`
// counting both; live video, live audio and playback.
typedef void (*NasMediaDataCallback)(const void* frame, int length, void* ctx);
