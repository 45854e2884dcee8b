/*
 * Turns command codes and records into camera request texts. Table commands take two passes:
 * BuildBody writes the CGI body into a local area, then Frame wraps it in a GET line carrying the
 * credentials. Stream, record-page and pan-and-tilt requests are formatted in one FormatRequest
 * call each, into the caller's buffer with its capacity and length out-parameter.
 */
#include "sdk/camera/camera_packet.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "sdk/camera/camera_records.h"
#include "sdk/camera/camera_set_builders.h"

int CAPCameraPacket::BuildBody(const CameraCommandInfo& command, const void* record, int length,
                               char* body, size_t capacity) const {
  if (!command.cgi) return 0;
  // A command whose record size is 0 ignores record and length; its body is the CGI text alone.
  if (command.record_size == 0) return BuildCgi(command.cgi, body, capacity);
  if (!record) return 0;
  // A fixed-size record must match exactly, so a command of record size 332 accepts 332 bytes and
  // refuses 331. A text argument accepts any length.
  if (command.record_size != kCameraTextArgument && length != command.record_size) return 0;
  // A builder of the command's own takes precedence over the generic field-by-field body.
  if (command.builder) return command.builder(command, record, length, body, capacity);
  return BuildFieldBody(command, record, length, body, capacity);
}

int CAPCameraPacket::Frame(CameraRequestFrame frame, const char* body, char* out,
                           size_t capacity, int* out_length) const {
  // The short frame carries the credentials once, as loginuse and loginpas. The long frame adds
  // them again as user and pwd, so the same value appears twice in the request.
  if (frame == CameraRequestFrame::kShort) {
    return FormatRequest(out, capacity, out_length, "GET %s&loginuse=%s&loginpas=%s& ", body,
                         UserValue(), PasswordValue());
  }
  return FormatRequest(out, capacity, out_length, "GET %s&loginuse=%s&loginpas=%s&user=%s&pwd=%s& ",
                       body, UserValue(), PasswordValue(), UserValue(), PasswordValue());
}

int CAPCameraPacket::BuildCommand(int code, const void* record, int length, char* out,
                                  size_t capacity, int* out_length) {
  const CameraCommandInfo* command = FindCameraCommand(code);
  // Commands without a frame and the record-page search are refused here; the page search is built
  // only by BuildRecordPageCommand.
  if (!command || command->frame == CameraRequestFrame::kNone ||
      command->op == CameraRequestOp::kSearchRecordPage) {
    return 0;
  }
  // The body goes into its own area, so Frame reads it from there and writes the whole request
  // into out.
  char body[kCameraBodyCapacity];
  if (!BuildBody(*command, record, length, body, sizeof(body))) return 0;
  return Frame(command->frame, body, out, capacity, out_length);
}

int CAPCameraPacket::BuildRecordPageCommand(int, const void* request, int length, char* out,
                                            size_t capacity, int* out_length) {
  if (!request || length != static_cast<int>(sizeof(CameraRecordPageRequest))) return 0;
  CameraRecordPageRequest page;
  // Copying the request into a local record means it is read without depending on how the caller's
  // bytes are aligned.
  memcpy(&page, request, sizeof(page));
  char body[128];
  snprintf(body, sizeof(body), "get_record_file.cgi?PageIndex=%d&PageSize=%d", page.PageIndex,
           page.PageSize);
  DebugPrint("**%s*", body);
  return Frame(CameraRequestFrame::kShort, body, out, capacity, out_length);
}

int CAPCameraPacket::BuildLiveStreamOpen(int streamid, int substream, char* out, size_t capacity,
                                         int* length) {
  return FormatRequest(out, capacity, length, "GET livestream.cgi?user=%s&pwd=%s&streamid=%d&substream=%d ",
                       UserValue(), PasswordValue(), streamid, substream);
}

int CAPCameraPacket::BuildP2pLiveStreamOpen(int, int substream, char* out, size_t capacity,
                                            int* length) {
  // The caller's stream id is ignored; only the sub-stream passes through.
  return BuildLiveStreamOpen(kCameraP2pLiveStreamId, substream, out, capacity, length);
}

int CAPCameraPacket::BuildLiveStreamClose(char* out, size_t capacity, int* length) {
  return FormatRequest(out, capacity, length, "GET livestream.cgi?user=%s&pwd=%s&streamid=%d&",
                       UserValue(), PasswordValue(), kCameraStreamOffId);
}

int CAPCameraPacket::BuildAudioStreamOpen(int streamid, char* out, size_t capacity, int* length) {
  return FormatRequest(out, capacity, length, "GET audiostream.cgi?user=%s&pwd=%s&streamid=%d& ",
                       UserValue(), PasswordValue(), streamid);
}

int CAPCameraPacket::BuildAudioStreamClose(char* out, size_t capacity, int* length) {
  return FormatRequest(out, capacity, length, "GET audiostream.cgi?user=%s&pwd=%s&streamid=%d&",
                       UserValue(), PasswordValue(), kCameraStreamOffId);
}

int CAPCameraPacket::BuildPtzCommand(int command, char* out, size_t capacity, int* length) {
  // Even commands up to 6 are one-step moves: command 2 gives onestep=1, while 3 or 8 give
  // onestep=0.
  const int onestep = (command == 0 || command == 2 || command == 4 || command == 6) ? 1 : 0;
  return FormatRequest(out, capacity, length,
                       "GET decoder_control.cgi?loginuse=%s&loginpas=%s&command=%d&onestep=%d ",
                       UserValue(), PasswordValue(), command, onestep);
}
