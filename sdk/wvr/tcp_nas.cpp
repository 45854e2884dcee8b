/*
 * Implements the LAN connection. Start marks it started and starts the sender thread, and
 * SendCommand checks a request and queues it in commands_. SendCommandProcess runs that queue and
 * hands each answer to DispatchAnswer with the command id and parameter queued with it. Live video
 * and audio are reopened under stream_lock_, and playback is reopened with its pacing broken so
 * the close does not wait. Frames from the three stream clients come back through static
 * trampolines that cast ctx back to the object.
 */
#include "sdk/wvr/tcp_nas.h"

#include <cstring>
#include <memory>

#include "base/little_endian.h"
#include "base/log.h"
#include "base/util.h"
#include "sdk/common/media_frame.h"
#include "sdk/common/redact.h"

namespace {

// Status frames of the live video connection and the statuses they stand for.
int StatusOfFrame(uint8_t type) {
  // Types 200 to 203 map to a status. Any other type gives -1, which OnLiveFrame reads as "not a
  // status" through its status >= 0 test.
  switch (type) {
    case 200:
      return kNasStatusWrongUser;
    case 201:
      return kNasStatusTooManyUsers;
    case 202:
      return kNasStatusBadStream;
    case 203:
      return kNasStatusVideoLost;
    default:
      return -1;
  }
}

}  // namespace

// The sender's first limit is one byte below the answer buffer (127999 of 128000), so a body and
// its terminator fit the buffer.
CAPTcpNas::CAPTcpNas(const loginInfo* login, qvt::Clock* clock)
    : CAPNas(login, clock),
      commands_(*this, kSendWorker, clock, kAnswerBufferBytes - 1, kAnswerBufferBytes),
      playback_(clock),
      live_(clock),
      audio_(clock) {
  UseHttpForm();
  // Each client gets this as ctx, and its trampoline casts ctx back.
  playback_.SetCallback(&CAPTcpNas::OnPlaybackStream, this);
  live_.SetCallback(&CAPTcpNas::OnLiveStream, this);
  audio_.SetCallback(&CAPTcpNas::OnAudioStream, this);
}

CAPTcpNas::~CAPTcpNas() {
  // Stop runs first, then the callbacks are cleared, so no client is left pointing at this object.
  Stop();
  playback_.SetCallback(nullptr, nullptr);
  live_.SetCallback(nullptr, nullptr);
  audio_.SetCallback(nullptr, nullptr);
}

int CAPTcpNas::Start() {
  CAutoLock lock(start_stop_lock_);
  // started_ is set before the sender starts, so SendCommand accepts commands from then on.
  started_ = 1;
  CAPNas::Start();
  StartSendCommandThread();
  return 1;
}

int CAPTcpNas::Stop() {
  // A thread cannot join itself, so only the base Stop runs here. The connections stay open until
  // a Stop from another thread or the destructor.
  if (InOwnCallback()) {
    DebugPrint("CAPTcpNas: Stop from its own callback; connections stay open, muted");
    return CAPNas::Stop();
  }
  CAutoLock lock(start_stop_lock_);
  CAPNas::Stop();  // also ends a pacing wait on the playback connection
  playback_.Close();
  {
    CAutoLock streams(stream_lock_);
    // Live and audio close under stream_lock_, so they cannot race a ReopenStream.
    live_.Close();
    audio_.Close();
  }
  // started_ is cleared before the sender stops, so new commands are refused while it winds down.
  started_ = 0;
  commands_.Stop();
  return 1;
}

int CAPTcpNas::SendCommand(int commandId, const char* text, int length, int param) {
  if (!text || length < 0) return 0;
  // The request is logged before the started check, so refused commands are logged too. The log is
  // capped at 1024 characters.
  DebugPrint("%.1024s", RedactRequestText(text, static_cast<size_t>(length)).c_str());
  if (!started_) return 0;
  if (length > kMaxCommandText) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  // Write gives the element's size, which becomes the result. A size of 0 means the queue had no
  // room.
  const int size = Commands().Write(static_cast<uint32_t>(commandId), text, length, static_cast<uint32_t>(param));
  if (size == 0) {
    DebugPrint("CAPTcpNas: command queue full; command 0x%X refused", commandId);
    return 0;
  }
  NotifyCommandQueued();
  return size;
}

void CAPTcpNas::SendCommandProcess() {
  // A captureless lambda gets this through the context argument. The answer length is ignored and
  // the body goes on as text.
  commands_.Run(
      [](void* self, const LinkCommandQueue::Element& command, const char* body, int) {
        static_cast<CAPTcpNas*>(self)->DispatchAnswer(static_cast<int>(command.code),
                                                      static_cast<int>(command.param), body);
      },
      this);
}

int CAPTcpNas::ReopenStream(bool audio, int streamId, int channel) {
  CAutoLock lock(stream_lock_);
  CTcpStreamClient& stream = audio ? audio_ : live_;
  // The old stream is closed first. When the request cannot be built, the stream stays closed and
  // 0 is returned.
  stream.Close();
  char text[kNasRequestCapacity] = {};
  int length = 0;
  const int built =
      audio ? packet().BuildAudioStreamOpen(streamId, channel, text, sizeof(text), &length)
            : packet().BuildLiveStreamOpen(streamId, channel, text, sizeof(text), &length);
  if (!built) return 0;
  return OpenLanStream(stream, login(), text, length);
}

int CAPTcpNas::OpenStream(int streamId, int channel) { return ReopenStream(false, streamId, channel); }

int CAPTcpNas::OpenSound(int streamId, int channel) { return ReopenStream(true, streamId, channel); }

// The channel is ignored because there is only one live connection.
int CAPTcpNas::CloseStream(int) {
  CAutoLock lock(stream_lock_);
  live_.Close();
  return 1;
}

int CAPTcpNas::CloseSound(int) {
  CAutoLock lock(stream_lock_);
  audio_.Close();
  return 1;
}

// Talk needs no setup, since it rides on the live video connection.
int CAPTcpNas::OpenTalk(int) { return 1; }
int CAPTcpNas::CloseTalk(int) { return 1; }

int CAPTcpNas::SendTalkData(int, const void* data, int length) {
  // With the 32-byte header, the largest block is 4064 bytes.
  if (!data || length <= 0 || length > kMaxTalkData) {
    DebugPrint("CAPTcpNas: talk block of %d bytes refused (at most %d)", length, kMaxTalkData);
    return 0;
  }
  MediaFrameHeader header;
  header.type = kFrameTalk;
  header.len = static_cast<uint32_t>(length);
  uint8_t frame[kTalkBufferBytes];
  WriteMediaFrameHeader(header, frame);
  memcpy(frame + kMediaFrameHeaderSize, data, static_cast<size_t>(length));
  const int size = length + static_cast<int>(kMediaFrameHeaderSize);
  // A partial send counts as a failure.
  return live_.Send(frame, size) == size ? 1 : 0;
}

int CAPTcpNas::PlayRecord(const tagNasRecordFilePlay* request) {
  CAutoLock lock(api_lock_);
  // The playback thread may be pacing inside its callback; let it go so the
  // close does not wait out the delay.
  BreakPacing(true);
  playback_.Close();
  BreakPacing(false);
  char text[kNasRequestCapacity] = {};
  int length = 0;
  if (!packet().BuildCommand(kNasRecordPlay, request, sizeof(tagNasRecordFilePlay), text,
                             sizeof(text), &length)) {
    return 0;
  }
  DebugPrint("%s", RedactRequestText(text, static_cast<size_t>(length)).c_str());
  if (!OpenLanStream(playback_, login(), text, length)) return 0;
  // A stop request is delivered by opening the connection with it. The connection is then closed
  // straight away.
  if (request->mode == kNasPlaybackStop) {
    BreakPacing(true);
    playback_.Close();
    BreakPacing(false);
  }
  return 1;
}

void CAPTcpNas::OnPlaybackStream(const uint8_t* frame, int length, void* ctx) {
  static_cast<CAPTcpNas*>(ctx)->ReportPlaybackData(frame, length);
}

void CAPTcpNas::OnAudioStream(const uint8_t* frame, int length, void* ctx) {
  static_cast<CAPTcpNas*>(ctx)->ReportAudioData(frame, length);
}

void CAPTcpNas::OnLiveStream(const uint8_t* frame, int length, void* ctx) {
  static_cast<CAPTcpNas*>(ctx)->OnLiveFrame(frame, length);
}

void CAPTcpNas::OnLiveFrame(const uint8_t* frame, int length) {
  // Anything shorter than a frame header is dropped.
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return;
  const uint8_t type = frame[4];
  const int status = StatusOfFrame(type);
  if (status >= 0) {
    ReportStatus(status);
  } else if (type >= kFrameAlarmFirst && type <= kFrameAlarmLast) {
    ReportAlarm(-1, type);
  } else {
    ReportVideoData(frame, length);
  }
}
