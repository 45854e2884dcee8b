// The recorder's command set: one table row per command code says what the
// code sends (CGI name, request record), which request operation carries
// it, and what becomes of the recorder's answer. The request builder, the
// answer dispatcher and the tests all read this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sdk/common/request_fields.h"

// Command codes. The device model uses the same numbers as the parameter
// types of a recorder, so they stay plain integers. Codes not listed
// (0x200F, 0x2103, 0x2108, 0x211B, 0x2202, 0x2204, 0x2205) build nothing.
enum NasCommandId : int32_t {
  // Settings that are written.
  kNasSetNetwork = 0x2000,
  kNasSetUsers = 0x2001,
  kNasSetDdns = 0x2002,
  kNasSetFtp = 0x2003,
  kNasSetMail = 0x2004,
  kNasSetWifi = 0x2005,
  kNasSetDatetime = 0x2006,
  kNasSetRecordSchedule = 0x2007,
  kNasSetAlias = 0x2008,
  kNasSetApWifi = 0x2009,
  kNasSetCamera = 0x200A,
  kNasSetPppoe = 0x200B,
  kNasSetPnpServer = 0x200C,
  kNasSetAlarm = 0x200D,
  kNasSetFormatDisk = 0x200E,
  kNasSetDefault = 0x2010,
  kNasSetSmartPlugRelay = 0x2011,
  kNasSetSmartPlugTaskSchedule = 0x2012,
  kNasSetSmartPlugTaskDelay = 0x2013,
  kNasSetSmartPlugKey = 0x2014,
  kNasSetSmartPlugDirectConnect = 0x2015,
  kNasClearAlarmLog = 0x2016,
  kNasSetAlarmCam = 0x2017,
  kNasCameraControl = 0x2018,
  kNasAlarmCamControl = 0x2019,
  kNasSetPushParam = 0x201A,
  kNasSetPushStop = 0x201B,
  kNasSetAlarmValue = 0x201C,
  kNasSetChannelScene = 0x201D,
  // Queries.
  kNasLogin = 0x2100,
  kNasGetStatus = 0x2101,
  kNasGetCamera = 0x2102,
  kNasGetDatetime = 0x2104,
  kNasGetPppoe = 0x2105,
  kNasGetDdns = 0x2106,
  kNasGetRecordSchedule = 0x2107,
  kNasGetAlarm = 0x2109,
  kNasGetMail = 0x210A,
  kNasGetFtp = 0x210B,
  kNasGetNetwork = 0x210C,
  kNasGetApWifi = 0x210D,
  kNasGetWifi = 0x210E,
  kNasWifiScan = 0x210F,
  kNasGetFactoryParam = 0x2110,
  kNasGetPnpServer = 0x2111,
  kNasGetUsers = 0x2112,
  kNasSearchCamera = 0x2113,
  kNasGetRecordFile = 0x2114,
  kNasGetSmartPlugRelay = 0x2115,
  kNasGetSmartPlugTaskSchedule = 0x2116,
  kNasGetSmartPlugTaskDelay = 0x2117,
  kNasGetSmartPlugKey = 0x2118,
  kNasGetAppVersion = 0x2119,
  kNasGetAlarmPnpCam = 0x211A,
  kNasGetConfigResult = 0x211C,
  kNasSearchAlarmDevice = 0x211D,
  kNasGetAlarmList = 0x211E,
  kNasGetChannelScene = 0x211F,
  // Device actions and second-step queries.
  kNasReboot = 0x2200,
  kNasRestoreFactory = 0x2201,
  kNasCheckUser = 0x2203,
  kNasRecordPlay = 0x2206,
  kNasApWpsPbcStart = 0x2207,
  kNasStaWpsPbcStart = 0x2208,
  kNasGetWifiScanResult = 0x2209,
  kNasGetSearchCameraResult = 0x220A,
};

// Which request operation of a connection carries a code.
enum class NasRequestOp : uint8_t {
  kNoRecord,          // GetParam, or SetParam with its record ignored
  kSetParam,          // SetParam with the code's record
  kGetParamEx,        // GetParamEx with a request record
  kSearchRecordFile,  // SearchRecordFile
  kPlayRecord,        // PlayRecord
};

// What the connection does with the recorder's answer to a code.
enum class NasAnswerRule : uint8_t {
  kDrop,         // nothing
  kSetResult,    // IsSetOk to the set callback under the code
  kGetRecord,    // parsed into the report record; to the get callback when accepted
  kSetFollowUp,  // IsSetOk only: result 1 queues the follow-up query, nothing reported
  kRecordList,   // UnPacketRecordFileListV2 to the record-search callback
  kLoginResult,  // IsSetOk to the connection's login check
};

// Writes a command's body ("<cgi>?key=value&...") from its record. The
// record's length has been checked against the row's request size.
using NasBodyBuilder = int (*)(const void* record, char* body, size_t capacity);
// Parses an answer into a cleared record of the row's report size; 1 when
// the record may be reported.
using NasAnswerParser = int (*)(const char* answer, void* record);

struct NasCommandInfo {
  int32_t code;
  const char* cgi;
  int32_t request_size;  // exact record length the request needs; 0: none
  NasRequestOp op;
  // The body: the CGI name, '?' and the record's field list, unless a
  // builder of its own writes it; neither: the CGI name and '?'.
  NasBodyBuilder build;
  std::span<const RequestField> fields;
  NasAnswerRule answer;
  int32_t report_code;  // code under which the answer is reported
  int32_t report_size;  // record size reported (kGetRecord)
  NasAnswerParser parse;
  int32_t follow_up;  // code queued after a set result of 1; 0: none
};

// The row of a code, or null when the code is not in the table.
const NasCommandInfo* FindNasCommand(int32_t code);
// Every row, in code order.
std::span<const NasCommandInfo> NasCommandTable();

// Largest record an answer is parsed into (the alarm accessory list).
constexpr int32_t kNasMaxAnswerRecordSize = 6692;
// Bytes of the body area a command's body is written into.
constexpr size_t kNasBodyCapacity = 8192;
