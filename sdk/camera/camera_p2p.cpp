#include "sdk/camera/camera_p2p.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "p2p/p2p_api.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/common/did_family.h"
#include "sdk/common/link_status.h"
#include "sdk/common/redact.h"

namespace {

using std::chrono::milliseconds;

constexpr uint16_t kAnswerCheckUser = 0x60A0;
constexpr uint16_t kAnswerTfPicture = 0x6103;
// The battery connect thread that reports why it failed; the other two end
// quietly.
constexpr int kBatteryReportingMode = 30;
constexpr int kBatteryTimeOutsAllowed = 2;
constexpr int kBatteryRetryMs = 500;
constexpr int kReStartBatTurns = 3;

P2pSessionRules SessionRules() {
  P2pSessionRules rules;
  rules.send_worker = static_cast<int>(CameraWorker::kSendCommand);
  rules.retry_wait = milliseconds(kP2pRetryTurns * kP2pRetryTurnMs);
  rules.connects_allowed = kP2pConnectTimeOutsAllowed;
  // A close elsewhere in the library: again at once.
  rules.break_retries_at_once = true;
  rules.check_each_turn = true;
  rules.poll = milliseconds(kP2pSendPollMs);
  rules.backlog_limit = kP2pCommandBacklogMax;
  rules.element_max = kCameraQueueElementMax;
  return rules;
}

}  // namespace

CAPP2pCamera::CAPP2pCamera(const loginInfo& login, qvt::Clock* clock, P2PEngine* engine)
    : CAPCamera(login, clock),
      engine_calls_(engine ? std::make_unique<P2pEngineCalls>(*engine) : nullptr),
      session_(*this, engine_calls_ ? *engine_calls_ : P2pLibraryCalls(), *this, SessionRules()),
      login_event_(true, &Clock()),
      transfer_event_(true, &Clock()) {}

CAPP2pCamera::CAPP2pCamera(const loginInfo& login, qvt::Clock* clock, P2pLinkCalls& p2p)
    : CAPCamera(login, clock),
      session_(*this, p2p, *this, SessionRules()),
      login_event_(true, &Clock()),
      transfer_event_(true, &Clock()) {}

CAPP2pCamera::~CAPP2pCamera() {
  DebugPrint("---------------come in CAPP2pCamera::~CAPP2pCamera------------");
  Stop();
  DebugPrint("-----------------free P2PCamera succ-------");
}

// Lifecycle.

int CAPP2pCamera::Start() {
  CAPCamera::Start();
  return session_.Start();
}

int CAPP2pCamera::StartEx(int reConnect, int lanSearch) {
  CAPCamera::StartEx(reConnect, lanSearch);
  return session_.Start();
}

int CAPP2pCamera::StartBat() {
  CAPCamera::StartBat();
  SetRunFlag(CameraWorker::kSendCommand);
  online_check_.store(1);
  is_connected_.store(0);
  StartSendBatCommandThread();
  return 1;
}

int CAPP2pCamera::ReStartBat() {
  for (int i = 0; i < kReStartBatTurns; ++i) Clock().SleepFor(milliseconds(kBatteryRetryMs));
  StartBat();
  return 0;
}

int CAPP2pCamera::Stop() {
  DebugPrint("-----------------P2PCamera stop-------");
  CAPCamera::Stop();
  CAutoLock lock(StartStopLock());
  SetBatteryStop();
  session_.Shutdown();
  return 1;
}

void CAPP2pCamera::P2PClose() {
  DebugPrint("CAPP2pCamera::P2PClose begin session handle=%d", session_.Handle());
  online_check_.store(0);
  session_.Close();
  // Outside the session lock, and never on a battery thread: two battery
  // threads closing at the same moment must not wait for each other (the
  // stop or the destructor joins them).
  if (OnBatteryThread()) return;
  session_.BreakConnects();
  JoinBatteryThreads();
}

void CAPP2pCamera::StartWorkerThread() {
  DebugPrint("===============StartWorkerThread===================");
  CAutoLock lock(worker_lock_);
  session_.PinReaderSession();
  StartRecvCommandThread();
  StartCheckAccountThread();
  StartVideoThread();
  StartAudioThread();
  if (playback_wanted_) StartPlaybackThread();
  StartAlarmThread();
  workers_up_ = true;
}

void CAPP2pCamera::OnPlaybackWanted() {
  CAutoLock lock(worker_lock_);
  // Once per connect, as at the connect itself: a reader that ended on a
  // bad header stays ended until the next one.
  if (playback_wanted_) return;
  playback_wanted_ = true;
  if (workers_up_) StartPlaybackThread();
}

void CAPP2pCamera::StopWorkerThread() {
  DebugPrint("-----------------P2PCamera StopWorkerThread-------");
  CAutoLock lock(worker_lock_);
  workers_up_ = false;
  // A waiting login check ends at once (status 11). The flag goes first: a
  // check that resets the event after this signal sees it.
  login_result_.store(-2);
  ClearRunFlag(CameraWorker::kCheckAccount);
  login_event_.Signal();
  StopCheckAccountThread();
  // A waiting transfer ends with its "invalid" outcome; one that is queuing
  // or between chunks ends without one. The flag goes first, as above.
  ClearRunFlag(CameraWorker::kTransmitFile);
  SetTransmitResult(kTransferNoResult);
  StopTransmitFileThread();
  // The readers end because the session was closed before.
  StopRecvCommandThread();
  StopVideoThread();
  StopAudioThread();
  StopAlarmThread();
  StopPlaybackThread();
}

void CAPP2pCamera::SetCommandKey(int family) {
  uint8_t key[kAesKeySize];
  CameraCommandKey(family, Login().szDid, key);
  std::lock_guard<std::mutex> g(key_mutex_);
  memcpy(key_, key, sizeof(key_));
}

void CAPP2pCamera::CommandKey(uint8_t key[kAesKeySize]) {
  std::lock_guard<std::mutex> g(key_mutex_);
  memcpy(key, key_, sizeof(key_));
}

// The connection thread.

void CAPP2pCamera::SendCommandProcess() { session_.RunConnectionThread(); }

int CAPP2pCamera::ConnectToDevice(P2pDeviceSession& session) {
  const char* did = Login().szDid;
  int handle = kP2PInvalidDID;
  if (did[0] != '\0') {
    // The init string names the family's servers: it stays out of the log.
    DebugPrint("did=%s", did);
    DebugPrint("FuncTest");
    char init_string[kInitServerBufferSize] = {};
    const int family = GetInitServerByDID(did, init_string);
    SetCommandKey(family);
    DebugPrint("------------nIndex == %d", family);
    auto go = [this] { return Running(CameraWorker::kSendCommand); };
    if (family >= 0) {
      DebugPrint("start connect,lanSearch:0x%x", LanSearch());
      handle = session.Connect(did, static_cast<P2PConnectFlags>(LanSearch() & 0xFF), init_string, go);
    } else {
      DebugPrint("----------P2P_Connect");
      handle = session.Connect(did, kCameraConnectDefault, nullptr, go);
    }
  }
  DebugPrint("SessionHandle=%d P2P Lib Ver:%X", handle, P2P_GetAPIVersion());
  return handle;
}

void CAPP2pCamera::OnCommandSent(uint32_t code) {
  // No answer code leads to the scan result on this link: once the scan
  // request is out, the result is asked for, as the LAN link does on the
  // scan's answer.
  if (code == CGI_WIFI_SCAN) GetParam(CGI_GET_WIFI_SCAN_RESULT);
}

// Battery start.

int CAPP2pCamera::BatteryConnect(const char* did, int flags) {
  return session_.Connect(did, static_cast<P2PConnectFlags>(flags & 0xFF), nullptr,
                          [this] { return !BatteryStopped(); });
}

void CAPP2pCamera::SendBatCommandProcess(int mode) {
  DebugPrint("-----------SendBatCommandProcess, mLanSearch = %d", mode);
  if (!Running(CameraWorker::kSendCommand)) return;
  int time_outs = 0;
  const char* did = Login().szDid;
  P2pLinkCalls& p2p = session_.Calls();
  for (;;) {
    if (BatteryStopped()) return;
    if (is_connected_.load()) {
      DebugPrint("SendBatCommandProcess %d: another thread connected", mode);
      return;
    }
    int handle;
    if (did[0] == '\0') {
      handle = kP2PInvalidDID;
    } else {
      char init_string[kInitServerBufferSize] = {};
      const int family = GetInitServerByDID(did, init_string);
      // The key of this camera's family, as a normal connect sets it: without
      // it a battery connect could not be understood by an encrypting camera.
      SetCommandKey(family);
      if (family >= 0) {
        if (is_connected_.load()) {
          DebugPrint("SendBatCommandProcess %d: another thread connected", mode);
          return;
        }
        DebugPrint("start connect,lanSearch:0x%x ,reConnect=%d", mode, time_outs);
        handle = BatteryConnect(did, mode);
      } else {
        handle = BatteryConnect(did, kCameraConnectDefault);
      }
    }
    DebugPrint("SessionHandle=%d P2P Lib Ver:%X", handle, P2P_GetAPIVersion());
    if (is_connected_.load()) {
      if (handle >= 0) p2p.Close(handle);
      return;
    }
    if (handle < 0) {
      if (mode != kBatteryReportingMode) {
        DebugPrint("32 95 31 ERROR_P2P_TIME_OUT-->isConnected is == %d lanSearch==%d", is_connected_.load(), mode);
        return;
      }
      const int status = BatteryLinkStatusOfConnectResult(handle);
      if (status == kConnectEndQuietly) return;
      if (status != kConnectRetry) {
        InvokeStatus(status);
        return;
      }
      if (++time_outs < kBatteryTimeOutsAllowed) {
        Clock().SleepFor(milliseconds(kBatteryRetryMs));
        continue;
      }
      InvokeStatus(kLinkStatusOffline);
      P2PClose();
      return;
    }

    P2PSessionInfo info{};
    if (const int r = p2p.Check(handle, &info); r != 0) {
      if (r != kP2PClosedLocally) {
        // The stored session is another thread's once one has won: only
        // this thread's own goes then.
        if (!is_connected_.load()) P2PClose();
        p2p.Close(handle);
      }
      InvokeStatus(kLinkStatusDisconnected);
      return;
    }
    InvokeP2pMode(info.mode == 0 ? kLinkModeDirect : kLinkModeRelayed);
    {
      CAutoLock lock(connected_lock_);
      if (is_connected_.load()) {
        DebugPrint("connectedLock-->isConnected is == %d lanSearch==%d", is_connected_.load(), mode);
        p2p.Close(handle);
        return;
      }
      session_.Adopt(handle);
      is_connected_.store(1);
    }
    session_.SetLinkUp(true);
    DebugPrint("before StartWorkerThread ");
    StartWorkerThread();
    std::vector<uint8_t> buffer(kCameraQueueElementMax);
    const P2pDeviceSession::LoopEnd end = session_.SendingLoop(handle, buffer.data());
    if (end.call == P2pDeviceSession::LoopEnd::kNone) return;
    // No reconnect on this path: the connection stays down until the next start.
    session_.SetLinkUp(false);
    InvokeStatus(kLinkStatusDisconnected);
    if (end.result != kP2PClosedLocally) {
      switch (end.call) {
        case P2pDeviceSession::LoopEnd::kCheck:
          DebugPrint("SendBatCommandProcess P2P_Check ret=%d", end.result);
          break;
        case P2pDeviceSession::LoopEnd::kCheckBuffer:
          DebugPrint(" SendBatCommandProcess P2P_Check_Buffer res=%d", end.result);
          break;
        default:
          DebugPrint("P2P_Write res=%d", end.result);
          break;
      }
      P2PClose();
    }
    return;
  }
}

void CAPP2pCamera::BatCheckOnlineCommandProcess() {
  const char* did = Login().szDid;
  for (int turn = 1; online_check_.load(); ++turn) {
    Clock().SleepFor(std::chrono::seconds(1));
    if (turn % kP2pOnlineCheckTurns != 0) continue;
    DebugPrint("----BatCheckOnlineCommandProcess count = %d", turn);
    char init_string[kInitServerBufferSize] = {};
    GetInitServerByDID(did, init_string);
    const int r = session_.Calls().ConnectByServer(did, kCameraConnectStatusCheck, 0, init_string);
    DebugPrint("----BatCheckOnlineCommandProcess connect ret = %d", r);
    if (r != 0) {
      DebugPrint("------------device is not online------------");
      InvokeStatus(kLinkStatusDisconnected);
      P2PClose();
      return;
    }
  }
}

// Requests.

int CAPP2pCamera::SendCommand(int commandId, const char* text, int length) {
  if (!LinkUp() || !text || length <= 0) return 0;
  DebugPrint("sCmd_data === %s", RedactRequestText(text, static_cast<size_t>(length)).c_str());
  if (length > kCameraMaxCommandLen) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  const int start_code = last_start_code_.load();
  DebugPrint("sendCmdType res=%d", start_code);
  uint8_t key[kAesKeySize];
  CommandKey(key);
  uint8_t message[kCameraCommandHeaderSize + kCameraMaxCommandLen];
  const int body = CodeCameraRequestBody(start_code, key, text, length, message + kCameraCommandHeaderSize,
                                         kCameraMaxCommandLen);
  memset(key, 0, sizeof(key));
  if (body < 0) {
    DebugPrint("command large than MAX_COMMAND_LEN");
    return 0;
  }
  CameraCommandHeader header;
  header.startcode = kCommandStartPlain;  // also when the body is encrypted
  header.code = static_cast<uint16_t>(commandId);
  header.length = static_cast<uint16_t>(body);
  WriteCameraCommandHeader(header, message);
  const int queued = QueueCommandElement(static_cast<uint32_t>(commandId), message,
                                         static_cast<int>(kCameraCommandHeaderSize) + body);
  if (queued > 0) NotifyCommandQueued();
  return queued;
}

template <typename Build>
int CAPP2pCamera::StreamRequest(Build build) {
  CAutoLock lock(ApiLock());
  char text[kCameraBodyCapacity];
  int length = 0;
  if (!build(Packet(), text, sizeof(text), &length)) return 0;
  return SendCommand(0, text, length);  // stream requests go under code 0
}

int CAPP2pCamera::OpenStream(int streamid, int substream) {
  return StreamRequest([&](CAPCameraPacket& p, char* out, size_t capacity, int* length) {
    return p.BuildP2pLiveStreamOpen(streamid, substream, out, capacity, length);
  });
}

int CAPP2pCamera::CloseStream() {
  return StreamRequest([](CAPCameraPacket& p, char* out, size_t capacity, int* length) {
    return p.BuildLiveStreamClose(out, capacity, length);
  });
}

int CAPP2pCamera::OpenAudio(int streamid) {
  return StreamRequest([&](CAPCameraPacket& p, char* out, size_t capacity, int* length) {
    return p.BuildAudioStreamOpen(streamid, out, capacity, length);
  });
}

int CAPP2pCamera::CloseAudio() {
  return StreamRequest([](CAPCameraPacket& p, char* out, size_t capacity, int* length) {
    return p.BuildAudioStreamClose(out, capacity, length);
  });
}

int CAPP2pCamera::OpenTalk() { return LinkUp() ? 1 : 0; }
int CAPP2pCamera::CloseTalk() { return LinkUp() ? 1 : 0; }

// Answers.

void CAPP2pCamera::RecvCommandProcess() {
  DebugPrint("41start -->RecvCommandProcess---------");
  std::vector<uint8_t> answer;
  std::vector<uint8_t> text;
  while (Running(CameraWorker::kRecvCommand)) {
    uint8_t head[kCameraCommandHeaderSize];
    if (session_.ReadExact(kP2pChannelCommand, head, sizeof(head)) != 0) break;
    const CameraCommandHeader header = ReadCameraCommandHeader(head);
    if (header.startcode != kCommandStartPlain && header.startcode != kCommandStartEncrypted) {
      DebugPrint("43---cmdhead.startcode == %x", header.startcode);
      break;
    }
    last_start_code_.store(header.startcode);
    // The whole length counts, extension included: a body of a multiple of
    // 64 KiB has a low word of 0 and must still be read.
    const int64_t n = CameraAnswerBodyLength(header);
    if (n < 0) {
      DebugPrint("CAPP2pCamera: answer 0x%04X with length extension 0x%04X cannot be followed; reader ends",
                 header.code, header.length_ext);
      break;
    }
    if (n == 0) continue;
    if (n > kP2pAnswerCap) {
      DebugPrint("CAPP2pCamera: answer 0x%04X of %lld bytes is over %lld; read and dropped", header.code,
                 static_cast<long long>(n), static_cast<long long>(kP2pAnswerCap));
      if (session_.Skip(kP2pChannelCommand, n) != 0) break;
      continue;
    }
    // Whole cipher blocks and a NUL; the bytes past the body are zeros, so
    // nothing that was not received is ever decrypted or read as text.
    const size_t size = static_cast<size_t>(n);
    const size_t blocks = AesEcbPaddedSize(size);
    answer.resize(blocks + 1);
    if (session_.ReadExact(kP2pChannelCommand, answer.data(), static_cast<int>(size)) != 0) break;
    memset(answer.data() + size, 0, blocks + 1 - size);
    if (header.startcode == kCommandStartEncrypted && header.code != kAnswerSnapshot) {
      uint8_t key[kAesKeySize];
      CommandKey(key);
      text.resize(blocks + 1);
      const int plain = AesEcbDecrypt(key, answer.data(), blocks, text.data(), blocks);
      memset(key, 0, sizeof(key));
      text[blocks] = 0;
      if (plain >= 0) {
        const auto* chars = reinterpret_cast<const char*>(text.data());
        DispatchByCode(header.code, chars, static_cast<int>(strnlen(chars, blocks)));
      }
    } else {
      DispatchByCode(header.code, reinterpret_cast<const char*>(answer.data()), static_cast<int>(size));
    }
    if (answer.capacity() > kP2pAnswerKeep) std::vector<uint8_t>().swap(answer);
    if (text.capacity() > kP2pAnswerKeep) std::vector<uint8_t>().swap(text);
  }
}

void CAPP2pCamera::DispatchByCode(uint16_t code, const char* body, int length) {
  if (length <= 0) return;
  const std::span<const int32_t> commands = CameraAnswerCommands(code);
  if (commands.empty()) return;
  if (code == kAnswerCheckUser) DebugPrint("---->CGI_CHECK_USER pBuf == %s ", body);
  if (code == kAnswerTfPicture) DebugPrint("pBuf len == %d", length);
  for (const int32_t command : commands) DispatchAnswer(command, body, length);
}

// Login check.

void CAPP2pCamera::SetCheckUserResult(int result) {
  login_result_.store(result);
  login_event_.Signal();
}

int CAPP2pCamera::AskLogin() {
  // Reset before the request: an answer that comes before the wait begins
  // is kept. A stop that signalled before the reset is seen by the flag.
  login_event_.Reset();
  if (!Running(CameraWorker::kCheckAccount)) return -1;
  GetParam(CGI_CHECK_USER);
  DebugPrint("%s: check account,line:%d", __func__, __LINE__);
  return login_event_.WaitMs(kP2pLoginWaitMs) == 0 ? 0 : 1;
}

void CAPP2pCamera::CheckAccountProcess() {
  DebugPrint("-------------通知正在校验账号---------------");
  InvokeStatus(kLinkStatusCheckingLogin);
  int asked = AskLogin();
  DebugPrint("校验cmdType = %d", LastStartCode());
  // Once the camera has answered, its own coding is known: ask again in
  // it, and that answer decides.
  if (asked >= 0 && LastStartCode() != 0) asked = AskLogin();
  if (asked == 1) {
    InvokeStatus(kLinkStatusTimeout);
    return;
  }
  const int result = asked < 0 ? -2 : login_result_.load();
  if (result == 1) {
    InvokeStatus(kLinkStatusOnline);
    GetParam(CGI_SNAPSHOT);
    GetParam(CGI_GET_PARAMS_USERS);
  } else if (result == -2) {
    DebugPrint("%s: check account,line:%d, happen disconnect.", __func__, __LINE__);
    InvokeStatus(kLinkStatusDisconnected);
  } else {
    InvokeStatus(kLinkStatusWrongUser);
  }
}

std::unique_ptr<CAPCamera> MakeP2pCamera(const loginInfo& login) {
  return std::make_unique<CAPP2pCamera>(login);
}
