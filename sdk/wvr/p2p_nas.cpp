#include "sdk/wvr/p2p_nas.h"

#include <algorithm>
#include <cstring>

#include "sdk/camera/did_family.h"
#include "sdk/common/little_endian.h"
#include "sdk/common/media_frame.h"
#include "sdk/common/util.h"

namespace {

// P2P modes reported once per connect.
constexpr int kModeRelayed = 6;
constexpr int kModeDirect = 7;
// A connect result the servers give for a refused DID, beside -4 and -8.
constexpr int kRefusedDid = -9;

}  // namespace

CAPP2pNas::CAPP2pNas(const loginInfo* login, qvt::Clock* clock, NasP2pCalls* p2p)
    : CAPNas(login, clock),
      p2p_(p2p ? *p2p : NasP2pLibrary()),
      playback_buffer_(new uint8_t[kMediaFrameHeaderSize + kMaxPlaybackPayload]),
      video_buffer_(new uint8_t[kMediaFrameHeaderSize + kMaxVideoPayload]),
      audio_buffer_(new uint8_t[kMediaFrameHeaderSize + kMaxAudioPayload]),
      login_event_(true, &this->clock()) {}

CAPP2pNas::~CAPP2pNas() {
  DebugPrint("---------------CAPP2pNas::~CAPP2pNas begin destroy sessionLock------------");
  CAPP2pNas::Stop();
  DebugPrint("-----------------free CAPP2pNas succ-------");
}

// --- Start and stop -----------------------------------------------------------

int CAPP2pNas::Start() {
  std::unique_lock<std::mutex> lock(start_stop_lock_.native(), std::defer_lock);
  if (OnOwnThread()) {
    // A Stop elsewhere may hold the lock while it joins this very thread.
    if (!lock.try_lock()) {
      DebugPrint("CAPP2pNas: Start from its own thread while it is being started or stopped; "
                 "not started");
      return 0;
    }
  } else {
    lock.lock();
  }
  CAPNas::Start();
  // Also starts over a connection thread that is still on its way out.
  StartSendCommandThread();
  return 1;
}

int CAPP2pNas::Stop() {
  if (OnOwnThread()) return StopFromOwnThread();
  CAutoLock lock(start_stop_lock_);
  CAPNas::Stop();
  DebugPrint("-----------------CAPP2pNas stop begin P2PClose()-------");
  RequestStop(kSendWorker);
  P2PClose();
  BreakConnectInProgress();
  StopSendCommandThread();
  DebugPrint("-----------------CAPP2pNas stop SendCommand thread ok-------");
  // A connect that ended with a session after the first close left it open.
  P2PClose();
  StopWorkerThread();
  connected_ = 0;
  DebugPrint("CAPP2pNas::Stop");
  return 1;
}

int CAPP2pNas::StopFromOwnThread() {
  // Joining here would wait on this very thread (and a Stop elsewhere may be
  // joining it): close the session, under which every reader ends, and ask
  // the connection thread to end; the next Start or Stop joins them.
  DebugPrint("CAPP2pNas: Stop from its own thread; its threads end by themselves");
  CAPNas::Stop();
  RequestStop(kSendWorker);
  P2PClose();
  LoginStopped();
  connected_ = 0;
  return 1;
}

void CAPP2pNas::BreakConnectInProgress() {
  // A connect clears an earlier break when it begins, so break until the
  // connection thread is out of it; it starts no other once asked to stop.
  std::unique_lock<std::mutex> lock(connect_mutex_);
  while (connecting_) {
    lock.unlock();
    p2p_.ConnectBreak();
    lock.lock();
    connect_cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !connecting_; });
  }
}

void CAPP2pNas::P2PClose() {
  CAutoLock lock(session_lock_);
  p2p_.ConnectBreak();
  const int session = session_.exchange(-1);
  if (session >= 0) p2p_.Close(session);
}

void CAPP2pNas::StartWorkerThread() {
  CAutoLock lock(worker_lock_);
  {
    std::lock_guard<std::mutex> login(login_mutex_);
    login_result_ = 0;
    login_stopped_ = false;
  }
  // Before the login check starts, so its answer is never lost.
  login_event_.Reset();
  worker_session_ = session_.load();
  StartCheckAccountThread();
  StartRecvCommandThread();
  StartVideoThread();
  StartAudioThread();
  StartPlaybackThread();
  StartAlarmThread();
}

void CAPP2pNas::StopWorkerThread() {
  DebugPrint("-----------------P2PNas StopWorkerThread-------");
  CAutoLock lock(worker_lock_);
  LoginStopped();
  // The readers end on the closed session; a playback reader waiting out a
  // pacing delay is let go at once.
  BreakPacing(true);
  StopCheckAccountThread();
  StopRecvCommandThread();
  StopVideoThread();
  StopAudioThread();
  StopAlarmThread();
  StopPlaybackThread();
  BreakPacing(false);
}

bool CAPP2pNas::LeftBehind() {
  {
    CAutoLock lock(worker_lock_);
    for (Worker w : {kRecvWorker, kVideoWorker, kAudioWorker, kPlaybackWorker, kAlarmWorker,
                     kLoginCheckWorker}) {
      if (HasThread(w)) return true;
    }
  }
  return session_.load() >= 0;
}

void CAPP2pNas::LoginStopped() {
  {
    std::lock_guard<std::mutex> lock(login_mutex_);
    login_result_ = -2;
    login_stopped_ = true;
  }
  login_event_.Signal();
}

// --- Connection thread -----------------------------------------------------------

int CAPP2pNas::ConnectToDevice() {
  {
    std::lock_guard<std::mutex> lock(connect_mutex_);
    if (!Running(kSendWorker)) return kP2PConnectAborted;
    connecting_ = true;
  }
  int session = kP2PInvalidDID;
  const char* did = login().szDid;
  if (did[0] != '\0') {
    char init_string[kInitServerBufferSize] = {};
    if (GetInitServerByDID(did, init_string) >= 0) {
      session = p2p_.ConnectByServer(did, kConnectFlags, 0, init_string);
    } else {
      session = p2p_.Connect(did, kConnectFlags, 0);
    }
  }
  {
    std::lock_guard<std::mutex> lock(connect_mutex_);
    connecting_ = false;
  }
  connect_cv_.notify_all();
  return session;
}

void CAPP2pNas::SendCommandProcess() {
  // A run after a Stop from the connection's own thread first clears what
  // that run left.
  bool reinit = LeftBehind();
  bool wait = false;
  int failures = 0;
  while (Running(kSendWorker)) {
    if (reinit) {
      DebugPrint("bReInitThread=%d", 1);
      P2PClose();
      StopWorkerThread();
      reinit = false;
    }
    if (wait) {
      // Ends early when the thread is asked to stop.
      WaitWhileRunning(kSendWorker, kRetryWait);
      wait = false;
      continue;
    }
    ReportStatus(kNasStatusConnecting);
    const int session = ConnectToDevice();
    DebugPrint("SessionHandle=%d", session);
    if (session >= 0) {
      {
        CAutoLock lock(session_lock_);
        session_ = session;
      }
      if (!Running(kSendWorker)) {
        P2PClose();  // stopped while connecting
        break;
      }
      P2PSessionInfo info{};
      const int checked = p2p_.Check(session, &info);
      if (checked != 0) {
        if (SessionFailed("P2P_Check", checked) == SendEnd::kStopped) break;
        ReportStatus(kNasStatusDisconnected);
        wait = reinit = true;
        continue;
      }
      ReportP2pMode(info.mode != 0 ? kModeRelayed : kModeDirect);
      failures = 0;
      connected_ = 1;
      StartWorkerThread();
      switch (SendQueuedCommands(session)) {
        case SendEnd::kStopped:
          break;
        case SendEnd::kSessionFailed:
          wait = reinit = true;
          ReportStatus(kNasStatusDisconnected);
          break;
        case SendEnd::kQueueOutOfStep:
          connected_ = 0;
          return;
      }
      continue;
    }
    switch (session) {
      case kP2PTimeOut:
        break;
      case kP2PConnectAborted:  // another connection's close aborted it
        if (!Running(kSendWorker)) return;
        break;
      case kP2PInvalidDID:
      case kP2PPrefixRefused:
      case kRefusedDid:
        ReportStatus(kNasStatusInvalidId);
        return;
      case kP2PDeviceOffline:
        ReportStatus(kNasStatusOffline);
        return;
      default:
        ReportStatus(kNasStatusConnectError);
        return;
    }
    wait = true;
    if (++failures >= kConnectAttempts) {
      ReportStatus(kNasStatusTimeout);
      return;
    }
  }
}

CAPP2pNas::SendEnd CAPP2pNas::SessionFailed(const char* call, int result) {
  // A Stop closing the session under the thread is no break to report.
  if (!Running(kSendWorker)) return SendEnd::kStopped;
  DebugPrint("CAPP2pNas: %s res=%d", call, result);
  if (result != kP2PClosedLocally) P2PClose();
  return SendEnd::kSessionFailed;
}

CAPP2pNas::SendEnd CAPP2pNas::SendQueuedCommands(int session) {
  uint8_t rest[kElementMaxBytes];
  while (Running(kSendWorker)) {
    uint32_t backlog = 0;
    const int checked = p2p_.CheckBuffer(session, kNasChannelCommand, &backlog, nullptr);
    if (checked < 0) return SessionFailed("P2P_Check_Buffer", checked);
    if (backlog >= kCommandBacklogLimit) {
      WaitWhileRunning(kSendWorker, kIdleWait);
      continue;
    }
    uint8_t head[kElementHeadBytes];
    if (command_queue_.Read(head, kElementHeadBytes) != kElementHeadBytes) {
      WaitForCommand(kIdleWait);
      continue;
    }
    const uint32_t length = qvt::Le32(head + 8);
    if (length < kNasCommandHeaderSize || length > sizeof(rest) - kElementHeadBytes ||
        command_queue_.Read(rest, static_cast<int>(length)) != static_cast<int>(length)) {
      // Only whole elements are ever queued; what is left cannot be trusted.
      DebugPrint("CAPP2pNas: command queue out of step (length %u); sender ends", length);
      command_queue_.Reset();
      return SendEnd::kQueueOutOfStep;
    }
    const int written = p2p_.Write(session, kNasChannelCommand, rest, static_cast<int>(length));
    if (written < 0) return SessionFailed("P2P_Write", written);
  }
  return SendEnd::kStopped;
}

// --- Commands and login ---------------------------------------------------------

int CAPP2pNas::SendCommand(int, const char* text, int length, int param) {
  if (!connected_ || !text || length < 0) return 0;
  if (length > kMaxCommandText) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  uint8_t element[kElementMaxBytes] = {};
  qvt::PutLe32(element + 8, static_cast<uint32_t>(length) + kNasCommandHeaderSize);
  NasCommandHeader header;
  header.length = length;
  header.param = static_cast<uint16_t>(param);
  WriteNasCommandHeader(header, element + kElementHeadBytes);
  memcpy(element + kElementHeadBytes + kNasCommandHeaderSize, text, static_cast<size_t>(length));
  const int size = length + kElementHeadBytes + static_cast<int>(kNasCommandHeaderSize);
  if (command_queue_.Write(element, size) != size) {
    DebugPrint("CAPP2pNas: command queue full; command refused");
    return 0;
  }
  NotifyCommandQueued();
  return size;
}

void CAPP2pNas::OnLoginResult(int result) {
  {
    std::lock_guard<std::mutex> lock(login_mutex_);
    if (login_stopped_) return;
    login_result_ = result;
  }
  login_event_.Signal();
}

void CAPP2pNas::CheckAccountProcess() {
  ReportStatus(kNasStatusCheckingLogin);
  GetParam(kNasCheckUser);
  if (login_event_.WaitMs(kLoginWaitMs) != 0) {
    ReportStatus(kNasStatusTimeout);
    return;
  }
  int result;
  {
    std::lock_guard<std::mutex> lock(login_mutex_);
    result = login_result_;
  }
  if (result == 1) {
    ReportStatus(kNasStatusOnline);
    GetParam(kNasGetUsers);
  } else if (result == -2) {
    ReportStatus(kNasStatusDisconnected);
  } else {
    ReportStatus(kNasStatusWrongUser);
  }
}

// --- Readers ------------------------------------------------------------------------

int CAPP2pNas::IndeedRead(int session, int channel, void* buffer, int length) {
  auto* at = static_cast<uint8_t*>(buffer);
  int done = 0;
  while (done < length) {
    const int want = std::min(length - done, kReadPiece);
    int piece = want;
    const int r = p2p_.Read(session, channel, at + done, &piece, kReadTimeoutMs);
    if (r < 0 && r != kP2PTimeOut) return r;
    done += std::clamp(piece, 0, want);
  }
  return 0;
}

int CAPP2pNas::SkipBytes(int session, int channel, int64_t length) {
  uint8_t scratch[kReadPiece];
  while (length > 0) {
    const int piece = static_cast<int>(std::min<int64_t>(length, sizeof(scratch)));
    if (const int r = IndeedRead(session, channel, scratch, piece); r != 0) return r;
    length -= piece;
  }
  return 0;
}

int CAPP2pNas::ReadMessage(int session, int channel, int32_t limit, NasCommandHeader* header,
                           std::unique_ptr<char[]>* body) {
  uint8_t raw[kNasCommandHeaderSize];
  if (IndeedRead(session, channel, raw, sizeof(raw)) != 0) return -1;
  *header = ReadNasCommandHeader(raw);
  if (header->magic != kNasCommandMagic || header->length < 0) {
    DebugPrint("CAPP2pNas: channel %d: bad header (magic 0x%04X, length %d); reader ends", channel,
               header->magic, header->length);
    return -1;
  }
  body->reset();
  if (header->length == 0) return 1;
  if (header->length > limit) {
    DebugPrint("CAPP2pNas: channel %d: message of %d bytes (at most %d) dropped", channel,
               header->length, limit);
    return SkipBytes(session, channel, header->length) == 0 ? 0 : -1;
  }
  body->reset(new char[static_cast<size_t>(header->length) + 1]);
  if (IndeedRead(session, channel, body->get(), header->length) != 0) return -1;
  (*body)[header->length] = '\0';
  return 1;
}

void CAPP2pNas::RecvCommandProcess() {
  ReadMessages(kNasChannelCommand, kRecvWorker, kMaxAnswerBody);
}

void CAPP2pNas::AlarmProcess() { ReadMessages(kNasChannelAlarm, kAlarmWorker, kMaxAlarmBody); }

void CAPP2pNas::ReadMessages(int channel, Worker worker, int32_t limit) {
  const int session = worker_session_;
  while (Running(worker)) {
    NasCommandHeader header;
    std::unique_ptr<char[]> body;
    const int r = ReadMessage(session, channel, limit, &header, &body);
    if (r < 0) return;
    if (r == 0 || !body) continue;
    if (channel == kNasChannelAlarm) {
      HandleAlarm(header.code, header.channel, reinterpret_cast<const uint8_t*>(body.get()),
                  header.length);
    } else {
      HandleAnswer(header.code, header.param, body.get(), header.length);
    }
  }
}

void CAPP2pNas::HandleAnswer(int wire_code, int param, const char* text, int) {
  const int command = LookupCommandId(wire_code);
  if (command == kNasNoCommand) {
    DebugPrint("CAPP2pNas: answer code 0x%04X names no command; dropped", wire_code & 0xFFFF);
    return;
  }
  DispatchAnswer(command, param, text);
}

void CAPP2pNas::HandleAlarm(int, int channel, const uint8_t* body, int length) {
  if (length < 4) {
    DebugPrint("CAPP2pNas: alarm of %d bytes carries no type; dropped", length);
    return;
  }
  const uint32_t type = qvt::Le32(body);
  DebugPrint("alarm type=%d", static_cast<int>(type));
  int code = 0;
  if (MapNasAlarmType(type, &code)) ReportAlarm(channel, code);
}

void CAPP2pNas::ReadMedia(MediaKind kind) {
  int channel = kNasChannelVideo;
  Worker worker = kVideoWorker;
  uint8_t* buffer = video_buffer_.get();
  uint32_t limit = kMaxVideoPayload;
  if (kind == MediaKind::kAudio) {
    channel = kNasChannelAudio;
    worker = kAudioWorker;
    buffer = audio_buffer_.get();
    limit = kMaxAudioPayload;
  } else if (kind == MediaKind::kPlayback) {
    channel = kNasChannelPlayback;
    worker = kPlaybackWorker;
    buffer = playback_buffer_.get();
    limit = kMaxPlaybackPayload;
  }
  const int session = worker_session_;
  while (Running(worker)) {
    if (IndeedRead(session, channel, buffer, kMediaFrameHeaderSize) != 0) return;
    const uint32_t length = qvt::Le32(buffer + 16);
    if (length > limit) {
      DebugPrint("CAPP2pNas: channel %d: frame of %u bytes (at most %u); reader ends", channel,
                 length, limit);
      return;
    }
    if (length == 0) continue;
    if (IndeedRead(session, channel, buffer + kMediaFrameHeaderSize, static_cast<int>(length)) !=
        0) {
      return;
    }
    const int size = static_cast<int>(length + kMediaFrameHeaderSize);
    switch (kind) {
      case MediaKind::kVideo:
        ReportVideoData(buffer, size);
        break;
      case MediaKind::kAudio:
        ReportAudioData(buffer, size);
        break;
      case MediaKind::kPlayback:
        ReportPlaybackData(buffer, size);
        break;
    }
  }
}

void CAPP2pNas::VideoProcess() { ReadMedia(MediaKind::kVideo); }
void CAPP2pNas::AudioProcess() { ReadMedia(MediaKind::kAudio); }
void CAPP2pNas::PlaybackProcess() { ReadMedia(MediaKind::kPlayback); }

// --- Streams and talk -------------------------------------------------------------

int CAPP2pNas::QueueStreamRequest(bool audio, bool open, int streamId, int channel) {
  CAutoLock lock(api_lock_);
  char text[kNasRequestCapacity] = {};
  int length = 0;
  int built = 0;
  if (audio) {
    built = open ? packet().BuildAudioStreamOpen(streamId, channel, text, sizeof(text), &length)
                 : packet().BuildAudioStreamClose(channel, text, sizeof(text), &length);
  } else {
    built = open ? packet().BuildLiveStreamOpen(streamId, channel, text, sizeof(text), &length)
                 : packet().BuildLiveStreamClose(channel, text, sizeof(text), &length);
  }
  if (!built) return 0;
  return SendCommand(0, text, length, 0);
}

int CAPP2pNas::OpenStream(int streamId, int channel) {
  return QueueStreamRequest(false, true, streamId, channel);
}
int CAPP2pNas::CloseStream(int channel) { return QueueStreamRequest(false, false, 0, channel); }
int CAPP2pNas::OpenSound(int streamId, int channel) {
  return QueueStreamRequest(true, true, streamId, channel);
}
int CAPP2pNas::CloseSound(int channel) { return QueueStreamRequest(true, false, 0, channel); }

int CAPP2pNas::OpenTalk(int) { return connected_ ? 1 : 0; }
int CAPP2pNas::CloseTalk(int) { return connected_ ? 1 : 0; }

int CAPP2pNas::SendTalkData(int, const void* data, int length) {
  if (!connected_) return 0;
  if (!data || length != kNasTalkBlockBytes) return 1;
  std::lock_guard<std::mutex> lock(talk_mutex_);
  const int session = session_.load();
  uint32_t backlog = 0;
  if (p2p_.CheckBuffer(session, kNasChannelTalk, &backlog, nullptr) < 0 ||
      backlog >= kTalkBacklogLimit) {
    return 1;  // the block is dropped
  }
  uint8_t header[kMediaFrameHeaderSize];
  WriteNasTalkHeader(header);
  if (p2p_.Write(session, kNasChannelTalk, header, sizeof(header)) < 0) return 0;
  return p2p_.Write(session, kNasChannelTalk, data, kNasTalkBlockBytes) < 0 ? 0 : 1;
}
