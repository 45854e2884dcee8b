/*
 * Builds the request texts sent to the recorder and reads its answers. Table-driven commands get
 * their body from a custom build function, a field writer or the bare CGI name, and then user and
 * password are appended. Separate builders format stream open and close requests and PTZ requests.
 * HttpFlag picks between the HTTP request-line form and the bare P2P form. IsSetOk and ParseAnswer
 * turn answer text into a 1 or 0 result or a filled record.
 */
#include "sdk/wvr/nas_packet.h"

#include <cstring>

#include "base/log.h"

int CAPNasPacket::BuildCommand(int code, const void* record, int length, char* out, size_t capacity,
                               int* out_length) {
  // An unknown code returns 0 before anything is written to out.
  const NasCommandInfo* info = FindNasCommand(code);
  if (!info) return 0;
  char body[kNasBodyCapacity] = {};
  // Commands with a build function or field list need a record of exactly request_size bytes; all
  // others ignore record and length and send just the CGI.
  if (info->build || !info->fields.empty()) {
    if (!record || length != info->request_size) {
      DebugPrint("CAPNasPacket: command 0x%X needs a %d-byte record, got %d", code,
                 info->request_size, record ? length : -1);
      return 0;
    }
    // A text field without its NUL within its width refuses the body.
    const int built = info->build ? info->build(record, body, sizeof(body))
                                  : WriteFieldBody(info->cgi, info->fields, record, body, sizeof(body),
                                                   RequestWriter::Unended::kRefuse);
    if (!built) return 0;
  } else if (!BuildCgi(info->cgi, body, sizeof(body))) {
    return 0;
  }
  // The camera-control request goes out on P2P without method and final
  // blank, as the recorder takes it there; over HTTP that would not be a
  // request line, so it gets the usual form.
  if (code == kNasCameraControl && !HttpFlag()) {
    // The P2P camera-control form drops the "GET " prefix and the trailing space.
    return FormatRequest(out, capacity, out_length, "%s&user=%s&pwd=%s&", body, UserValue(),
                         PasswordValue());
  }
  // The space after the last & ends the query part of the request line.
  return FormatRequest(out, capacity, out_length, "GET %s&user=%s&pwd=%s& ", body, UserValue(),
                       PasswordValue());
}

int CAPNasPacket::FormatStream(const char* cgi, int stream_id, int channel, bool close, char* out,
                               size_t capacity, int* out_length) const {
  // The close form ends with "&" and no space, while the open form ends with a space.
  if (close) {
    return FormatRequest(out, capacity, out_length, "GET %s?user=%s&pwd=%s&streamid=%d&channel=%d&",
                         cgi, UserValue(), PasswordValue(), stream_id, channel);
  }
  return FormatRequest(out, capacity, out_length, "GET %s?user=%s&pwd=%s&streamid=%d&channel=%d ",
                       cgi, UserValue(), PasswordValue(), stream_id, channel);
}

int CAPNasPacket::BuildLiveStreamOpen(int stream_id, int channel, char* out, size_t capacity,
                                      int* out_length) const {
  return FormatStream("livestream.cgi", stream_id, channel, false, out, capacity, out_length);
}

int CAPNasPacket::BuildLiveStreamClose(int channel, char* out, size_t capacity,
                                       int* out_length) const {
  // A close request carries kNasStreamCloseId as its stream id.
  return FormatStream("livestream.cgi", kNasStreamCloseId, channel, true, out, capacity,
                      out_length);
}

int CAPNasPacket::BuildAudioStreamOpen(int stream_id, int channel, char* out, size_t capacity,
                                       int* out_length) const {
  return FormatStream("audiostream.cgi", stream_id, channel, false, out, capacity, out_length);
}

int CAPNasPacket::BuildAudioStreamClose(int channel, char* out, size_t capacity,
                                        int* out_length) const {
  return FormatStream("audiostream.cgi", kNasStreamCloseId, channel, true, out, capacity,
                      out_length);
}

bool CAPNasPacket::IsPtzCommand(int command) {
  const auto c = static_cast<unsigned>(command);
  // The unsigned casts fold each range into one compare: 0-7, 25-61 and 90-95 pass. A negative
  // command wraps to a huge value and fails every compare.
  return c <= 7 || (c - 25) <= 36 || (c - 90) <= 5;
}

int CAPNasPacket::BuildPtzCommand(int channel, int command, char* out, size_t capacity,
                                  int* out_length) const {
  if (!IsPtzCommand(command)) return 0;
  // The even commands below 8 are single steps.
  const int onestep = (command <= 6 && command % 2 == 0) ? 1 : 0;
  if (HttpFlag()) {
    return FormatRequest(out, capacity, out_length,
                         "GET /decoder_control.cgi?loginuse=%s&loginpas=%s&command=%d&onestep=%d"
                         "&channel=%d ",
                         UserValue(), PasswordValue(), command, onestep, channel);
  }
  return FormatRequest(out, capacity, out_length,
                       "/decoder_control.cgi?loginuse=%s&loginpas=%s&command=%d&onestep=%d"
                       "&channel=%d",
                       UserValue(), PasswordValue(), command, onestep, channel);
}

int CAPNasPacket::IsSetOk(const char* answer) {
  if (!answer) return 0;
  // Either form may stand anywhere: try every place where the key begins.
  for (const char* at = answer; (at = FindKey(at, "result=")) != nullptr;) {
    if (strncmp(at, "\"ok\"", 4) == 0 || strncmp(at, " 0", 2) == 0) return 1;
  }
  return 0;
}

int CAPNasPacket::ParseAnswer(int code, const char* answer, void* record, int size) {
  const NasCommandInfo* info = FindNasCommand(code);
  // Only kGetRecord commands with a parser and an exact report_size are parsed; anything else
  // gives 0 and leaves record untouched.
  if (!info || info->answer != NasAnswerRule::kGetRecord || !info->parse || !record ||
      size != info->report_size || !answer) {
    return 0;
  }
  // The record is zeroed first, so fields the parser does not find read as zero.
  memset(record, 0, static_cast<size_t>(size));
  return info->parse(answer, record);
}
