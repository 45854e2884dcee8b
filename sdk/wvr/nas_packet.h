// Request builder and answer parser of the recorder (WVR) client: turns a
// command code and its record into a CGI request line, writes the stream
// and pan-and-tilt requests, and reads the recorder's key=value answers
// back into fixed records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/common/cap_packet.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_records.h"

// Output buffer that holds any request this builder writes, HTTP header
// tail included. Connections should build every request into one of these.
constexpr size_t kNasRequestCapacity = 8192;
// Stream id of the stream-close requests.
constexpr int kNasStreamCloseId = 16;
// A record-file list never yields more files than this.
constexpr int kNasMaxRecordFiles = 65536;

// One record file of a record search; the record is valid during the call.
using NasSearchRecordCallback = void (*)(const tag_STRU_NAS_RECORD_FILE* record, void* ctx);

class CAPNasPacket : public CAPPacket {
 public:
  CAPNasPacket() = default;
  ~CAPNasPacket() override = default;

  // The request of a command code: "GET <body>&user=..&pwd=..& " (the
  // camera-control code without "GET " and the final blank on P2P), with
  // the HTTP header tail when the HTTP flag is set. A code without a record
  // ignores `record` and `length`; a code with one needs exactly its size.
  // 1 with the text and its length (without the NUL); 0, both untouched,
  // when the code is unknown, the record is missing or of another size, a
  // text field has no NUL within its width, a value holds a control
  // character, or the request would not fit `capacity` with its NUL.
  int BuildCommand(int code, const void* record, int length, char* out, size_t capacity,
                   int* out_length) override;

  // Live video and audio of one channel, on and off; the close texts use
  // stream id 16. 1 when written; 0 when the output is null or too small.
  int BuildLiveStreamOpen(int stream_id, int channel, char* out, size_t capacity,
                          int* out_length) const;
  int BuildLiveStreamClose(int channel, char* out, size_t capacity, int* out_length) const;
  int BuildAudioStreamOpen(int stream_id, int channel, char* out, size_t capacity,
                           int* out_length) const;
  int BuildAudioStreamClose(int channel, char* out, size_t capacity, int* out_length) const;

  // Pan and tilt: commands 0-7, 25-61 and 90-95 only (0 for any other,
  // nothing written); onestep is 1 for 0, 2, 4 and 6. On P2P the text has
  // no method and no final blank; on HTTP it is a normal GET request.
  int BuildPtzCommand(int channel, int command, char* out, size_t capacity, int* out_length) const;
  static bool IsPtzCommand(int command);

  // 1 when the answer holds result="ok" or "result= 0", else 0.
  static int IsSetOk(const char* answer);

  // Parses the answer of a code whose answer rule is kGetRecord into
  // `record` (cleared first) of exactly the row's report size. 1 when the
  // record may be reported; 0 for any other code or size, or when the
  // answer is refused.
  static int ParseAnswer(int code, const char* answer, void* record, int size);

  // Record-file list of a record search: calls `callback` once per file, in
  // list order. The list ends at the last index present in the answer (or
  // at record_num0, or kNasMaxRecordFiles); `total` holds the files listed.
  static void UnPacketRecordFileListV2(const char* answer, NasSearchRecordCallback callback,
                                       void* context);

  // The answer parsers, one per record. Each clears its record first and
  // returns 1 when the record may be reported.
  // All items required:
  static int UnPacketLoginParam(const char* answer, NasLoginParam* r);
  static int UnPacketStatusParam(const char* answer, tag_STRU_NAS_STATUS_PARAM* r);
  static int UnPacketDatetimeParam(const char* answer, tag_STRU_NAS_DATETIME_PARAM* r);
  static int UnPacketPppoeParam(const char* answer, NasPppoeParam* r);
  static int UnPacketDdnsParam(const char* answer, NasDdnsParam* r);
  static int UnPacketAlarmParam(const char* answer, tag_STRU_NAS_ALARM_PARAM* r);
  static int UnPacketMailParam(const char* answer, tag_STRU_NAS_MAIL_PARAM* r);
  static int UnPacketFtpParam(const char* answer, NasFtpParam* r);
  static int UnPacketNetworkParam(const char* answer, NasNetworkParam* r);
  static int UnPacketApWifiParam(const char* answer, tag_STRU_NAS_APWIFI_PARAM* r);
  static int UnPacketWifiParam(const char* answer, tag_STRU_NAS_WIFI_PARAM* r);
  static int UnPacketFactoryParam(const char* answer, NasFactoryParam* r);
  static int UnPacketPnpServerParam(const char* answer, NasPnpServerParam* r);
  static int UnPacketUserInfo(const char* answer, tag_STRU_NAS_USER_INFO* r);
  static int UnPacketSmartPlugRelay(const char* answer, tagSmartPlugRelay* r);
  static int UnPacketSmartPlugDelay(const char* answer, NasSmartPlugDelayParam* r);
  static int UnPacketSmartPlugKey(const char* answer, tagSmartPlugKey* r);
  static int UnPacketDirectSsid(const char* answer, NasDirectSsidParam* r);
  static int UnPacketAppVersion(const char* answer, NasAppVersionParam* r);
  static int UnPacketConfigResult(const char* answer, NasConfigResultParam* r);
  // All items tried, all required:
  static int UnPacketCameraParam(const char* answer, tagNasCameraParam* r);
  // Always reported:
  static int UnPacketRecordSchedule(const char* answer, tag_STRU_NAS_RECORDSCH_PARAM* r);
  static int UnPacketAlarmDeviceList(const char* answer, tagSTRU_WVR_ALARM_DEVICE_LIST* r);
  static int UnPacketChannelSceneList(const char* answer, tagSTRU_WVR_CHANNEL_SCENE_LIST* r);
  // Counted lists:
  static int UnPacketSearchApResult(const char* answer, tag_STRU_NAS_SEARCH_AP_RESULT* r);
  static int UnPacketCameraSearchResult(const char* answer,
                                        tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST* r);
  static int UnPacketAlarmKeyList(const char* answer, tagSTRU_NAS_ALARM_DEVICE_LIST* r);
  static int UnPacketSmartPlugTaskList(const char* answer, NasSmartPlugTaskList* r);

 private:
  int FormatStream(const char* cgi, int stream_id, int channel, bool close, char* out,
                   size_t capacity, int* out_length) const;
};
