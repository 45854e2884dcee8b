#include "sdk/camera/camera_tcp.h"

#include <cstring>
#include <string>

#include "base/log.h"
#include "base/util.h"
#include "sdk/common/link_status.h"
#include "sdk/common/media_frame.h"
#include "sdk/common/redact.h"
#include "sdk/common/tcp_socket.h"

namespace {

// The login record's address, copied for one connect: a connect writes the
// resolved address back into its host text, and several threads connect.
struct HostText {
  char text[64];
  explicit HostText(const loginInfo& login) { SafeStrCpy(text, login.szIp, sizeof(text)); }
};

void DispatchCameraAnswer(void* camera, const LinkCommandQueue::Element& command, const char* body,
                          int length);

// Statuses that the camera sends as frames on the live connection.
int LiveFrameStatus(uint8_t type) {
  switch (type) {
    case 200: return kLinkStatusWrongUser;
    case 201: return kLinkStatusTooManyUsers;
    case 202: return kLinkStatusBadStream;
    case 203: return kLinkStatusVideoLost;
    case 204: return kLinkStatusWrongUser;
    default: return 0;
  }
}

}  // namespace

CAPTcpCamera::CAPTcpCamera(const loginInfo& login, qvt::Clock* clock)
    : CAPCamera(login, clock),
      commands_(*this, static_cast<int>(CameraWorker::kSendCommand), &Clock(), kTcpAnswerLimit,
                kTcpAnswerBufferSize),
      playback_(&Clock()),
      live_(&Clock()),
      audio_(&Clock()) {
  UseHttpRequests();
  playback_.SetCallback(&CAPTcpCamera::OnPlaybackFrame, this);
  live_.SetCallback(&CAPTcpCamera::OnLiveFrame, this);
  audio_.SetCallback(&CAPTcpCamera::OnAudioFrame, this);
}

CAPTcpCamera::~CAPTcpCamera() { Stop(); }

// Lifecycle.

int CAPTcpCamera::Start() {
  CAPCamera::Start();
  return StartLink();
}

int CAPTcpCamera::StartEx(int reConnect, int lanSearch) {
  CAPCamera::StartEx(reConnect, lanSearch);  // stored; this link does not use them
  return StartLink();
}

int CAPTcpCamera::StartLink() {
  CAutoLock lock(StartStopLock());
  started_.store(1);
  StartSendCommandThread();
  return 1;
}

int CAPTcpCamera::StartBat() { return 0; }
int CAPTcpCamera::ReStartBat() { return 0; }

int CAPTcpCamera::Stop() {
  CAPCamera::Stop();  // mutes first
  // Ends a connect in progress under the playback or stream lock at once.
  playback_.Close();
  audio_.Close();
  CAutoLock lock(StartStopLock());
  started_.store(0);
  {
    CAutoLock streams(stream_lock_);
    CAutoLock playback(playback_lock_);
    playback_.Close();
    ++stream_generation_;
    StopLiveConnect();
    audio_.Close();
  }
  commands_.Stop();
  return 1;
}

// Streams.

int CAPTcpCamera::OpenStream(int streamid, int substream) {
  uint64_t generation;
  {
    CAutoLock lock(stream_lock_);
    StopLiveConnect();
    stream_id_.store(streamid);
    substream_.store(substream);
    generation = ++stream_generation_;
  }
  // Online as far as this link can tell. Reported before the stream
  // connects, so that a status the camera sends on it (a wrong password)
  // comes after it and stands; and outside the lock, so the callback may
  // use the streams.
  InvokeStatus(kLinkStatusOnline);
  CAutoLock lock(stream_lock_);
  if (generation == stream_generation_) StartLiveConnect();  // unless closed meanwhile
  return 1;
}

int CAPTcpCamera::CloseStream() {
  CAutoLock lock(stream_lock_);
  ++stream_generation_;
  StopLiveConnect();
  return 1;
}

int CAPTcpCamera::OpenAudio(int streamid) {
  CAutoLock lock(stream_lock_);
  audio_.Close();
  char request[kCameraRequestCapacity];
  int length = 0;
  if (!Packet().BuildAudioStreamOpen(streamid, request, sizeof(request), &length)) return 0;
  return OpenLanStream(audio_, Login(), request, length);
}

int CAPTcpCamera::CloseAudio() {
  CAutoLock lock(stream_lock_);
  audio_.Close();
  return 1;
}

void CAPTcpCamera::StartLiveConnect() {
  if (live_marker_ != -1) return;
  live_run_.store(1);
  live_marker_ = live_thread_.Start(&CAPTcpCamera::LiveConnectMain, this, "cam-live-conn");
}

void CAPTcpCamera::StopLiveConnect() {
  live_run_.store(0);
  live_.Close();  // also ends a connect in progress
  if (live_marker_ != -1) {
    live_thread_.Join();
    live_marker_ = -1;
  }
  live_.Close();  // in case the thread connected meanwhile
}

void CAPTcpCamera::LiveConnectMain(void* self) { static_cast<CAPTcpCamera*>(self)->LiveConnect(); }

void CAPTcpCamera::LiveConnect() {
  const int streamid = stream_id_.load();
  const int substream = substream_.load();
  live_.Close();
  char request[kCameraRequestCapacity];
  int length = 0;
  if (!Packet().BuildLiveStreamOpen(streamid, substream, request, sizeof(request), &length)) return;
  HostText host(Login());
  if (!live_run_.load() || live_.Connect(host.text, sizeof(host.text), Login().nPort) != 1) {
    live_.Close();
    return;  // not reported: status 100 went out already
  }
  if (!live_run_.load()) {
    live_.Close();
    return;
  }
  live_.Send(request, length);
  DebugPrint("%s", RedactRequestText(request, static_cast<size_t>(length)).c_str());
}

// Frames of the three stream connections, each whole (header and payload).

void CAPTcpCamera::OnLiveFrame(const uint8_t* frame, int length, void* self) {
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return;
  auto* camera = static_cast<CAPTcpCamera*>(self);
  const uint8_t type = frame[4];
  if (const int status = LiveFrameStatus(type)) {
    camera->InvokeStatus(status);
  } else if (type >= kFrameAlarmFirst && type <= kFrameAlarmLast) {
    camera->InvokeAlarm(type);
  } else {
    camera->InvokeVideoFrame(frame, length);
  }
}

void CAPTcpCamera::OnAudioFrame(const uint8_t* frame, int length, void* self) {
  if (!frame) return;
  static_cast<CAPTcpCamera*>(self)->InvokeAudioFrame(frame, length);
}

void CAPTcpCamera::OnPlaybackFrame(const uint8_t* frame, int length, void* self) {
  if (!frame) return;
  static_cast<CAPTcpCamera*>(self)->InvokePlaybackFrame(frame, length);
}

// Talk.

int CAPTcpCamera::SendTalkData(const void* data, int length) {
  if (!data || length <= 0) return 0;
  if (length > kTcpTalkBlockMax) {
    DebugPrint("CAPTcpCamera: talk block of %d bytes refused (at most %d)", length,
               kTcpTalkBlockMax);
    return 0;
  }
  // Header and block leave in one send, so a stream request from another
  // thread cannot come between them.
  uint8_t block[kMediaFrameHeaderSize + kTcpTalkBlockMax];
  MediaFrameHeader header;  // no magic, no time stamp
  header.type = kFrameTalk;
  header.len = static_cast<uint32_t>(length);
  WriteMediaFrameHeader(header, block);
  memcpy(block + kMediaFrameHeaderSize, data, static_cast<size_t>(length));
  live_.Send(block, static_cast<int>(kMediaFrameHeaderSize) + length);
  return 1;
}

// Record playback.

int CAPTcpCamera::PlayRecord(const tagRecordFilePlay* play) {
  if (!play) return 0;
  // Its own lock rather than the API lock for the connection: closing the
  // stream waits for its receiver, whose callback may queue requests.
  CAutoLock lock(playback_lock_);
  playback_.Close();
  std::vector<char> request(kCameraRequestCapacity);
  int length = 0;
  {
    CAutoLock api(ApiLock());
    if (!Packet().BuildCommand(CGI_LIVESTREAM_RECORD, play, sizeof(tagRecordFilePlay),
                               request.data(), request.size(), &length)) {
      return 0;
    }
  }
  if (play->streamid == kRecordPlayStop) {
    // The stop goes out on a connection that closes at once and has no
    // receiver, so a playback callback may stop its own stream (a download
    // ends from its progress report).
    CAPTcpClientSocket stop(&Clock());
    HostText host(Login());
    const bool sent = stop.Connect(host.text, sizeof(host.text), Login().nPort) == 1 &&
                      stop.Send(request.data(), length) == length;
    stop.Close();
    return sent ? 1 : 0;
  }
  return OpenLanStream(playback_, Login(), request.data(), length);
}

// Commands.

int CAPTcpCamera::SendCommand(int commandId, const char* text, int length) {
  if (!started_.load() || !text || length <= 0) return 0;
  if (length > kTcpCommandMax) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  const int queued = QueueCommandElement(static_cast<uint32_t>(commandId), text, length);
  if (queued > 0) NotifyCommandQueued();
  return queued;
}

void CAPTcpCamera::SendCommandProcess() { commands_.Run(&DispatchCameraAnswer, this); }

namespace {

void DispatchCameraAnswer(void* camera, const LinkCommandQueue::Element& command, const char* body,
                          int length) {
  static_cast<CAPTcpCamera*>(camera)->DispatchAnswer(static_cast<int>(command.code), body, length);
}

}  // namespace

std::unique_ptr<CAPCamera> MakeTcpCamera(const loginInfo& login) {
  return std::make_unique<CAPTcpCamera>(login);
}
