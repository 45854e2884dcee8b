/*
 * P2P transport of the recorder client. A session object runs the connection thread, which is the
 * send worker: it connects by device id and sends the queued commands, and separate worker threads
 * read answers, alarms, video, audio and playback from their own channels. A command is built by
 * the packet builder, framed with a command header and queued. An answer is mapped from its wire
 * code to a command id and dispatched. The login check waits on an event that either OnLoginResult
 * or LoginStopped signals, and its result is guarded by login_mutex_; StartWorkerThread clears
 * that state before the check thread starts.
 */
#include "sdk/wvr/p2p_nas.h"

#include <cstring>

#include "base/little_endian.h"
#include "base/log.h"
#include "sdk/common/did_family.h"
#include "sdk/common/media_frame.h"

namespace {

// Worker 0 is the send worker. The element limit is the element size minus its head, which leaves
// the room for the payload of one queued element.
P2pSessionRules SessionRules() {
  P2pSessionRules rules;
  rules.send_worker = 0;  // kSendWorker
  rules.retry_wait = CAPP2pNas::kRetryWait;
  rules.connects_allowed = CAPP2pNas::kConnectAttempts;
  // Commands queued while a lost session is reconnected go out after it.
  rules.queue_while_reconnecting = true;
  rules.poll = CAPP2pNas::kIdleWait;
  rules.backlog_limit = CAPP2pNas::kCommandBacklogLimit;
  rules.element_max = CAPP2pNas::kElementMaxBytes - CAPP2pNas::kElementHeadBytes;
  return rules;
}

}  // namespace

// The session uses the given link calls when `p2p` is set and the library's own calls otherwise;
// the login event runs on this client's clock.
CAPP2pNas::CAPP2pNas(const loginInfo* login, qvt::Clock* clock, P2pLinkCalls* p2p)
    : CAPNas(login, clock),
      session_(*this, p2p ? *p2p : P2pLibraryCalls(), *this, SessionRules()),
      login_event_(true, &this->clock()) {
  static_assert(kSendWorker == 0, "the session's connection thread is the send worker");
}

// Calls this class's Stop by name so that the session is shut down before the members go away.
CAPP2pNas::~CAPP2pNas() {
  DebugPrint("---------------CAPP2pNas::~CAPP2pNas begin destroy sessionLock------------");
  CAPP2pNas::Stop();
  DebugPrint("-----------------free CAPP2pNas succ-------");
}

// --- Start and stop -----------------------------------------------------------

int CAPP2pNas::Start() {
  // Also starts over a connection thread that is still on its way out.
  return session_.Start();
}

// Stop from one of this object's own threads takes no start/stop lock and joins nothing.
int CAPP2pNas::Stop() {
  if (OnOwnThread()) {
    // Joining here would wait on this very thread (and a Stop elsewhere may
    // be joining it): close the session, under which every reader ends, and
    // ask the connection thread to end; the next Start or Stop joins them.
    DebugPrint("CAPP2pNas: Stop from its own thread; its threads end by themselves");
    CAPNas::Stop();
    session_.ShutdownFromOwnThread();
    // Wakes a login check that is still waiting, with the stopped result -2.
    LoginStopped();
    return 1;
  }
  // Stops from other threads are serialised, and the base stops before the session is shut down.
  CAutoLock lock(start_stop_lock_);
  CAPNas::Stop();
  DebugPrint("-----------------CAPP2pNas stop begin P2PClose()-------");
  session_.Shutdown();
  DebugPrint("CAPP2pNas::Stop");
  return 1;
}

void CAPP2pNas::StartWorkerThread() {
  CAutoLock lock(worker_lock_);
  {
    // Clears a -2 left by an earlier stop, because OnLoginResult ignores every result while
    // login_stopped_ is set.
    std::lock_guard<std::mutex> login(login_mutex_);
    login_result_ = 0;
    login_stopped_ = false;
  }
  // Before the login check starts, so its answer is never lost.
  login_event_.Reset();
  // Done before any reader thread starts.
  session_.PinReaderSession();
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
  // First, so that a login check blocked on the event returns and its thread can be joined below.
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
  // Pacing is released only for the time of the stops above.
  BreakPacing(false);
}

// Checks the six reader and login-check workers only; the send worker is not part of the check.
bool CAPP2pNas::WorkersLeftBehind() {
  CAutoLock lock(worker_lock_);
  for (Worker w : {kRecvWorker, kVideoWorker, kAudioWorker, kPlaybackWorker, kAlarmWorker,
                   kLoginCheckWorker}) {
    if (HasThread(w)) return true;
  }
  return false;
}

void CAPP2pNas::LoginStopped() {
  {
    std::lock_guard<std::mutex> lock(login_mutex_);
    // -2 is the stopped result, which CheckAccountProcess reports as disconnected.
    login_result_ = -2;
    login_stopped_ = true;
  }
  login_event_.Signal();
}

// --- Connection thread -----------------------------------------------------------

int CAPP2pNas::ConnectToDevice(P2pDeviceSession& session) {
  const char* did = login().szDid;
  int handle = kP2PInvalidDID;
  // An empty device id gives kP2PInvalidDID without any connect attempt.
  if (did[0] != '\0') {
    char init_string[kInitServerBufferSize] = {};
    // A found init string for this device id is passed to Connect; otherwise nullptr is passed.
    const bool own_servers = GetInitServerByDID(did, init_string) >= 0;
    // The lambda lets the connect attempt check whether the send worker is still running.
    handle = session.Connect(did, kConnectFlags, own_servers ? init_string : nullptr,
                             [this] { return Running(kSendWorker); });
  }
  DebugPrint("SessionHandle=%d", handle);
  return handle;
}

void CAPP2pNas::SendCommandProcess() { session_.RunConnectionThread(); }

// --- Commands and login ---------------------------------------------------------

int CAPP2pNas::SendCommand(int, const char* text, int length, int param) {
  // Refuses the command when the link is down, the text is null or the length is negative.
  if (!session_.LinkUp() || !text || length < 0) return 0;
  if (length > kMaxCommandText) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  NasCommandHeader header;
  header.length = length;
  // Only the low 16 bits of the param are kept; for example, 70000 goes out as 4464.
  header.param = static_cast<uint16_t>(param);
  uint8_t head[kNasCommandHeaderSize];
  WriteNasCommandHeader(header, head);
  // Head and text are queued as one element. 0 means the queue is full; any other value is what
  // the caller gets back.
  const int queued = Commands().Write(0, head, sizeof(head), 0, text, length);
  if (queued == 0) {
    DebugPrint("CAPP2pNas: command queue full; command refused");
    return 0;
  }
  NotifyCommandQueued();
  return queued;
}

void CAPP2pNas::OnLoginResult(int result) {
  {
    std::lock_guard<std::mutex> lock(login_mutex_);
    // Once a stop has been recorded, late results are dropped so that -2 stays.
    if (login_stopped_) return;
    login_result_ = result;
  }
  login_event_.Signal();
}

void CAPP2pNas::CheckAccountProcess() {
  ReportStatus(kNasStatusCheckingLogin);
  GetParam(kNasCheckUser);
  // A nonzero wait result is taken as a timeout, and no result is read.
  if (login_event_.WaitMs(kLoginWaitMs) != 0) {
    ReportStatus(kNasStatusTimeout);
    return;
  }
  int result;
  {
    std::lock_guard<std::mutex> lock(login_mutex_);
    result = login_result_;
  }
  // 1 is a good login and is followed by a user-list request; -2 is a stop; any other value is
  // reported as a wrong user.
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

int CAPP2pNas::ReadMessage(int channel, int32_t limit, NasCommandHeader* header,
                           std::unique_ptr<char[]>* body) {
  // Returns -1 when a read fails or the header is bad, which ends the reader, 0 when an oversized
  // message was skipped, and 1 otherwise, with a null body for a zero length.
  uint8_t raw[kNasCommandHeaderSize];
  if (session_.ReadExact(channel, raw, sizeof(raw)) != 0) return -1;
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
    // The oversized body is read past so that the next header still lines up; a failed skip ends
    // the reader.
    return session_.Skip(channel, header->length) == 0 ? 0 : -1;
  }
  // One extra byte holds the NUL, so parsers can treat the body as text: length 5 allocates 6
  // bytes.
  body->reset(new char[static_cast<size_t>(header->length) + 1]);
  if (session_.ReadExact(channel, body->get(), header->length) != 0) return -1;
  (*body)[header->length] = '\0';
  return 1;
}

void CAPP2pNas::RecvCommandProcess() {
  ReadMessages(kP2pChannelCommand, kRecvWorker, kMaxAnswerBody);
}

void CAPP2pNas::AlarmProcess() { ReadMessages(kP2pChannelAlarm, kAlarmWorker, kMaxAlarmBody); }

void CAPP2pNas::ReadMessages(int channel, Worker worker, int32_t limit) {
  while (Running(worker)) {
    NasCommandHeader header;
    std::unique_ptr<char[]> body;
    const int r = ReadMessage(channel, limit, &header, &body);
    if (r < 0) return;
    // Skipped messages and empty bodies are passed over without ending the loop.
    if (r == 0 || !body) continue;
    if (channel == kP2pChannelAlarm) {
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
    // Only the low 16 bits of the code are logged.
    DebugPrint("CAPP2pNas: answer code 0x%04X names no command; dropped", wire_code & 0xFFFF);
    return;
  }
  DispatchAnswer(command, param, text);
}

void CAPP2pNas::HandleAlarm(int, int channel, const uint8_t* body, int length) {
  // The alarm type is the first 4 bytes of the body, read little-endian.
  if (length < 4) {
    DebugPrint("CAPP2pNas: alarm of %d bytes carries no type; dropped", length);
    return;
  }
  const uint32_t type = qvt::Le32(body);
  DebugPrint("alarm type=%d", static_cast<int>(type));
  int code = 0;
  // Types that MapNasAlarmType does not map are dropped without a report.
  if (MapNasAlarmType(type, &code)) ReportAlarm(channel, code);
}

void CAPP2pNas::VideoProcess() {
  // The captureless lambda gets this object back through the context pointer.
  session_.ReadFrames(kVideoWorker, kP2pChannelVideo, kMaxVideoPayload, "VideoProcess",
                      [](void* self, const uint8_t* frame, int length) {
                        static_cast<CAPP2pNas*>(self)->ReportVideoData(frame, length);
                      },
                      this);
}

void CAPP2pNas::AudioProcess() {
  session_.ReadFrames(kAudioWorker, kP2pChannelAudio, kMaxAudioPayload, "AudioProcess",
                      [](void* self, const uint8_t* frame, int length) {
                        static_cast<CAPP2pNas*>(self)->ReportAudioData(frame, length);
                      },
                      this);
}

void CAPP2pNas::PlaybackProcess() {
  session_.ReadFrames(kPlaybackWorker, kP2pChannelPlayback, kMaxPlaybackPayload, "PlaybackProcess",
                      [](void* self, const uint8_t* frame, int length) {
                        static_cast<CAPP2pNas*>(self)->ReportPlaybackData(frame, length);
                      },
                      this);
}

// --- Streams and talk -------------------------------------------------------------

int CAPP2pNas::QueueStreamRequest(bool audio, bool open, int streamId, int channel) {
  // api_lock_ serialises builds into the stack buffer, which is sized to hold any request.
  // streamId is not used by the close builders.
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

// Talk needs no request here, so open and close only report whether the link is up.
int CAPP2pNas::OpenTalk(int) { return session_.LinkUp() ? 1 : 0; }
int CAPP2pNas::CloseTalk(int) { return session_.LinkUp() ? 1 : 0; }

int CAPP2pNas::SendTalkData(int, const void* data, int length) {
  if (!session_.LinkUp()) return 0;
  // Any block that is not exactly kNasTalkBlockBytes long is accepted (1) and discarded.
  if (!data || length != kNasTalkBlockBytes) return 1;
  // talk_mutex_ keeps each header and its block together on the channel when several threads send.
  std::lock_guard<std::mutex> lock(talk_mutex_);
  const int session = session_.Handle();
  P2pLinkCalls& p2p = session_.Calls();
  uint32_t backlog = 0;
  // When the backlog can't be read or has reached kTalkBacklogLimit, the block is dropped rather
  // than queued behind older audio.
  if (p2p.CheckBuffer(session, kP2pChannelTalk, &backlog, nullptr) < 0 ||
      backlog >= kTalkBacklogLimit) {
    return 1;  // the block is dropped
  }
  uint8_t header[kMediaFrameHeaderSize];
  WriteNasTalkHeader(header);
  // 0 is returned only when a write fails, after the link check above has passed.
  if (p2p.Write(session, kP2pChannelTalk, header, sizeof(header)) < 0) return 0;
  return p2p.Write(session, kP2pChannelTalk, data, kNasTalkBlockBytes) < 0 ? 0 : 1;
}
