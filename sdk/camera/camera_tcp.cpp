#include "sdk/camera/camera_tcp.h"

#include <cstring>
#include <string>

#include "sdk/common/media_frame.h"
#include "sdk/common/redact.h"
#include "sdk/common/tcp_socket.h"
#include "sdk/common/util.h"

namespace {

// The login record's address, copied for one connect: a connect writes the
// resolved address back into its host text, and several threads connect.
struct HostText {
  char text[64];
  explicit HostText(const loginInfo& login) { SafeStrCpy(text, login.szIp, sizeof(text)); }
};

// Statuses that the camera sends as frames on the live connection.
int LiveFrameStatus(uint8_t type) {
  switch (type) {
    case 200: return 1;  // wrong user or password
    case 201: return 2;  // too many users
    case 202: return 3;  // bad stream
    case 203: return 4;  // video lost
    case 204: return 1;
    default: return 0;
  }
}

}  // namespace

CAPTcpCamera::CAPTcpCamera(const loginInfo& login, qvt::Clock* clock)
    : CAPCamera(login, clock),
      queued_(true, &Clock()),
      stopping_(true, &Clock()),
      http_(&Clock()),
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
  stopping_.Reset();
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
  // The flag goes first: an exchange that connects after the close below
  // sees it and gives up.
  ClearRunFlag(CameraWorker::kSendCommand);
  stopping_.Signal();
  queued_.Signal();
  http_.Close();
  StopSendCommandThread();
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
  InvokeStatus(100);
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
  return OpenStreamConnection(audio_, request, length);
}

int CAPTcpCamera::CloseAudio() {
  CAutoLock lock(stream_lock_);
  audio_.Close();
  return 1;
}

int CAPTcpCamera::OpenStreamConnection(CTcpStreamClient& stream, const char* request,
                                       int length) {
  HostText host(Login());
  if (stream.Connect(host.text, sizeof(host.text), Login().nPort) != 1) {
    stream.Close();
    return 0;
  }
  if (stream.Send(request, length) != length) {
    stream.Close();
    return 0;
  }
  return 1;
}

void CAPTcpCamera::StartLiveConnect() {
  if (live_marker_ != -1) return;
  live_run_.store(1);
  live_marker_ = live_thread_.Start(&CAPTcpCamera::LiveConnectMain, this);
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
  return OpenStreamConnection(playback_, request.data(), length);
}

// Commands.

int CAPTcpCamera::SendCommand(int commandId, const char* text, int length) {
  if (!started_.load() || !text || length <= 0) return 0;
  if (length > kTcpCommandMax) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  const int queued = QueueCommandElement(static_cast<uint32_t>(commandId), text, length);
  if (queued > 0) queued_.Signal();
  return queued;
}

void CAPTcpCamera::SendCommandProcess() {
  auto header = std::make_unique<char[]>(kTcpAnswerBufferSize);
  auto request = std::make_unique<uint8_t[]>(kCameraQueueElementMax);
  std::vector<char> body;
  body.reserve(kTcpAnswerBufferSize);
  while (Running(CameraWorker::kSendCommand)) {
    uint32_t code = 0;
    const int n = ReadCommandElement(&code, request.get(), kCameraQueueElementMax);
    if (n == 0) {
      queued_.WaitMs(kTcpCommandIdleMs);
      continue;
    }
    if (n < 0) continue;  // the queue was out of step and has been cleared
    const int answer = Exchange(request.get(), n, header.get(), &body);
    // Matched by position: the answer read right after a request is its.
    if (answer > 0) DispatchAnswer(static_cast<int>(code), body.data(), answer);
    if (body.capacity() > kTcpAnswerBufferSize) {
      // A large answer does not keep its memory.
      std::vector<char>().swap(body);
      body.reserve(kTcpAnswerBufferSize);
    }
  }
  http_.Close();
}

int CAPTcpCamera::Exchange(const uint8_t* request, int length, char* header,
                           std::vector<char>* body) {
  http_.Close();
  HostText host(Login());
  if (http_.Connect(host.text, sizeof(host.text), Login().nPort) != 1) {
    // The command is dropped; its caller hears nothing.
    http_.Close();
    stopping_.WaitMs(kTcpCommandIdleMs);
    return 0;
  }
  if (!Running(CameraWorker::kSendCommand)) return 0;  // Stop's close may have come first
  if (http_.Send(request, length) != length) return 0;
  const int n = http_.ReadResponse(header, kTcpAnswerBufferSize, body, kTcpAnswerLimit);
  http_.Close();
  return n > 0 ? n : 0;
}

std::unique_ptr<CAPCamera> MakeTcpCamera(const loginInfo& login) {
  return std::make_unique<CAPTcpCamera>(login);
}
