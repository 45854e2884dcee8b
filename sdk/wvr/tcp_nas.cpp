#include "sdk/wvr/tcp_nas.h"

#include <cstring>
#include <memory>

#include "sdk/common/little_endian.h"
#include "sdk/common/media_frame.h"
#include "sdk/common/redact.h"
#include "sdk/common/util.h"

namespace {

// Status frames of the live video connection and the statuses they stand for.
int StatusOfFrame(uint8_t type) {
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

CAPTcpNas::CAPTcpNas(const loginInfo* login, qvt::Clock* clock)
    : CAPNas(login, clock), http_(clock), playback_(clock), live_(clock), audio_(clock) {
  UseHttpForm();
  playback_.SetCallback(&CAPTcpNas::OnPlaybackStream, this);
  live_.SetCallback(&CAPTcpNas::OnLiveStream, this);
  audio_.SetCallback(&CAPTcpNas::OnAudioStream, this);
}

CAPTcpNas::~CAPTcpNas() {
  Stop();
  playback_.SetCallback(nullptr, nullptr);
  live_.SetCallback(nullptr, nullptr);
  audio_.SetCallback(nullptr, nullptr);
}

int CAPTcpNas::Start() {
  CAutoLock lock(start_stop_lock_);
  started_ = 1;
  CAPNas::Start();
  StartSendCommandThread();
  return 1;
}

int CAPTcpNas::Stop() {
  if (InOwnCallback()) {
    DebugPrint("CAPTcpNas: Stop from its own callback; connections stay open, muted");
    return CAPNas::Stop();
  }
  CAutoLock lock(start_stop_lock_);
  CAPNas::Stop();  // also ends a pacing wait on the playback connection
  playback_.Close();
  {
    CAutoLock streams(stream_lock_);
    live_.Close();
    audio_.Close();
  }
  started_ = 0;
  StopSender();
  return 1;
}

void CAPTcpNas::StopSender() {
  {
    std::lock_guard<std::mutex> lock(exchange_mutex_);
    RequestStop(kSendWorker);
  }
  // A close that lands before the exchange's connect has begun is not seen
  // by it, so close until the exchange has ended.
  std::unique_lock<std::mutex> lock(exchange_mutex_);
  while (exchanging_) {
    lock.unlock();
    http_.Close();
    lock.lock();
    exchange_cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !exchanging_; });
  }
  lock.unlock();
  http_.Close();
  StopSendCommandThread();
}

bool CAPTcpNas::BeginExchange() {
  std::lock_guard<std::mutex> lock(exchange_mutex_);
  if (!Running(kSendWorker)) return false;
  exchanging_ = true;
  return true;
}

void CAPTcpNas::EndExchange() {
  {
    std::lock_guard<std::mutex> lock(exchange_mutex_);
    exchanging_ = false;
  }
  exchange_cv_.notify_all();
}

int CAPTcpNas::SendCommand(int commandId, const char* text, int length, int param) {
  if (!text || length < 0) return 0;
  DebugPrint("%.1024s", RedactRequestText(text, static_cast<size_t>(length)).c_str());
  if (!started_) return 0;
  if (length > kMaxCommandText) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  uint8_t element[kNasRequestCapacity] = {};
  qvt::PutLe32(element + 4, static_cast<uint32_t>(commandId));
  qvt::PutLe32(element + 8, static_cast<uint32_t>(length));
  qvt::PutLe32(element + 12, static_cast<uint32_t>(param));
  memcpy(element + kElementHeadBytes, text, static_cast<size_t>(length));
  const int size = length + kElementHeadBytes;
  if (command_queue_.Write(element, size) != size) {
    DebugPrint("CAPTcpNas: command queue full; command 0x%X refused", commandId);
    return 0;
  }
  NotifyCommandQueued();
  return size;
}

void CAPTcpNas::SendCommandProcess() {
  auto header = std::make_unique<char[]>(kAnswerBufferBytes);
  auto body = std::make_unique<char[]>(kAnswerBufferBytes);
  while (Running(kSendWorker)) {
    uint8_t head[kElementHeadBytes];
    if (command_queue_.Read(head, kElementHeadBytes) != kElementHeadBytes) {
      WaitForCommand(kRetryPause);
      continue;
    }
    const int command_id = static_cast<int>(qvt::Le32(head + 4));
    const uint32_t length = qvt::Le32(head + 8);
    const int param = static_cast<int>(qvt::Le32(head + 12));
    char text[kNasRequestCapacity] = {};
    if (length > static_cast<uint32_t>(kMaxCommandText) ||
        (length > 0 && command_queue_.Read(text, static_cast<int>(length)) !=
                           static_cast<int>(length))) {
      DebugPrint("CAPTcpNas: command queue out of step (length %u); sender ends", length);
      break;
    }
    if (!BeginExchange()) break;
    http_.Close();
    char host[sizeof(login().szIp)];
    SafeStrCpy(host, login().szIp, sizeof(host));
    if (!http_.Connect(host, sizeof(host), login().nPort)) {
      EndExchange();
      DebugPrint("CAPTcpNas: recorder %s:%d not reached; command 0x%X dropped", login().szIp,
                 login().nPort, command_id);
      WaitForCommand(kRetryPause);
      continue;
    }
    int answer = 0;
    if (http_.Send(text, static_cast<int>(length)) == static_cast<int>(length)) {
      answer = http_.ReadResponse(header.get(), kAnswerBufferBytes, body.get(), kAnswerBufferBytes);
    }
    http_.Close();
    EndExchange();
    if (answer > 0) DispatchAnswer(command_id, param, body.get());
  }
}

int CAPTcpNas::OpenMediaStream(CTcpStreamClient& stream, const char* text, int length) {
  char host[sizeof(login().szIp)];
  SafeStrCpy(host, login().szIp, sizeof(host));
  if (!stream.Connect(host, sizeof(host), login().nPort)) {
    stream.Close();
    return 0;
  }
  if (stream.Send(text, length) != length) {
    stream.Close();
    return 0;
  }
  return 1;
}

int CAPTcpNas::ReopenStream(bool audio, int streamId, int channel) {
  CAutoLock lock(stream_lock_);
  CTcpStreamClient& stream = audio ? audio_ : live_;
  stream.Close();
  char text[kNasRequestCapacity] = {};
  int length = 0;
  const int built =
      audio ? packet().BuildAudioStreamOpen(streamId, channel, text, sizeof(text), &length)
            : packet().BuildLiveStreamOpen(streamId, channel, text, sizeof(text), &length);
  if (!built) return 0;
  return OpenMediaStream(stream, text, length);
}

int CAPTcpNas::OpenStream(int streamId, int channel) { return ReopenStream(false, streamId, channel); }

int CAPTcpNas::OpenSound(int streamId, int channel) { return ReopenStream(true, streamId, channel); }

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

int CAPTcpNas::OpenTalk(int) { return 1; }
int CAPTcpNas::CloseTalk(int) { return 1; }

int CAPTcpNas::SendTalkData(int, const void* data, int length) {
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
  if (!OpenMediaStream(playback_, text, length)) return 0;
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
