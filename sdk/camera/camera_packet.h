// The camera request builder: turns a command code and its record into the
// request text of the P2P command channel or, with the HTTP flag, of one
// HTTP exchange on the LAN; also the stream, record-page and pan-and-tilt
// requests that are not built by code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/common/cap_packet.h"

// Room for the longest request the table can make: a full body area, the
// long frame with four 63-character credentials (each three times as long
// in the request value form when it is all blanks, "&", "#" or "%"), and
// the HTTP tail. Every request operation of a connection can use one
// buffer of this size.
constexpr size_t kCameraLongFrameFixed = 37;  // "GET " "&loginuse=" "&loginpas=" "&user=" "&pwd=" "& "
constexpr size_t kCameraRequestCapacity = (kCameraBodyCapacity - 1) + kCameraLongFrameFixed +
                                          4 * 3 * (kPacketCredentialSize - 1) +
                                          (kHttpTailCapacity - 1) + 1;

// GetResultValue of an answer without a result: the failure value of the
// file transfer and the upgrade confirmation.
constexpr int kCameraNoResult = 255;

// Stream ids the camera knows.
constexpr int kCameraP2pLiveStreamId = 10;  // every P2P live request
constexpr int kCameraStreamOffId = 16;      // live or audio stream off

class CAPCameraPacket : public CAPPacket {
 public:
  CAPCameraPacket() = default;
  ~CAPCameraPacket() override = default;

  // The request of a table code. The record must have the code's exact size
  // (codes without a record ignore record and length; text arguments take a
  // NUL-ended text of any length). 1 with the text and its length; 0 with
  // neither output touched when the code is unknown, is 10086 or 10022, the
  // record is refused, the request would not fit `capacity`, or a value
  // holds a control character.
  int BuildCommand(int code, const void* record, int length, char* out, size_t capacity,
                   int* out_length) override;
  // The record-file page request from a CameraRecordPageRequest, whatever
  // the code; 0 for a null request or a length other than 8.
  int BuildRecordPageCommand(int code, const void* request, int length, char* out,
                             size_t capacity, int* out_length);

  // Stream requests. The open texts end in a blank, the close texts in "&";
  // they carry the credentials under user and pwd only.
  int BuildLiveStreamOpen(int streamid, int substream, char* out, size_t capacity, int* length);
  // The P2P form always asks for stream 10, with the sub-stream as asked.
  int BuildP2pLiveStreamOpen(int streamid, int substream, char* out, size_t capacity,
                             int* length);
  int BuildLiveStreamClose(char* out, size_t capacity, int* length);
  int BuildAudioStreamOpen(int streamid, char* out, size_t capacity, int* length);
  int BuildAudioStreamClose(char* out, size_t capacity, int* length);
  // Pan and tilt: any command goes out; 0, 2, 4 and 6 are one-step moves.
  int BuildPtzCommand(int command, char* out, size_t capacity, int* length);

  // Answer checks. A key is found where it begins a field (CAPPacket::FindKey),
  // at its first occurrence.
  // 1 when the answer holds result="ok", result=0 or status=0; else 0.
  static int IsSetOk(const char* answer);
  // 1 when the answer holds result=0 or "result= 0"; else 0 (check_user.cgi).
  static int IsCheckUserOk(const char* answer);
  // The number after "result= " (with the blank), or kCameraNoResult.
  static int GetResultValue(const char* answer);
  // The value of "filemd5= " up to ';' into `out`; 1 when the key is there.
  static int ParseFileMd5(const char* answer, char* out, size_t capacity);
  // Copies the whole text with its NUL; 0 when it does not fit `capacity`.
  static int CopyAnswerText(const char* answer, char* out, size_t capacity);
  // The record files of a record search, one call per entry in order; at
  // most kCameraRecordSearchMax of them. A count of 0 gives one cleared
  // entry (total 0): the search found nothing. Nothing happens when the
  // answer, the callback or the context is null.
  static void ParseRecordFileList(const char* answer, CameraSearchRecordCallback callback,
                                  void* context);
  // The entries of a device-log answer (count, index, time, type), at most
  // kCameraDeviceLogMax; an entry without type has -1, without time 0.
  static void ParseDeviceLog(const char* answer, CameraDeviceLogCallback callback, void* context);

  // The body of a table command (CGI name, "?" and its arguments) into a
  // body area: the first half of BuildCommand.
  int BuildBody(const CameraCommandInfo& command, const void* record, int length, char* body,
                size_t capacity) const;

 private:
  int Frame(CameraRequestFrame frame, const char* body, char* out, size_t capacity,
            int* out_length) const;
};
