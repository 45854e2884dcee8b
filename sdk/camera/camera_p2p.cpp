#include "sdk/camera/camera_p2p.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "p2p/p2p_api.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/did_family.h"
#include "sdk/common/redact.h"
#include "sdk/common/util.h"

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

}  // namespace

CAPP2pCamera::CAPP2pCamera(const loginInfo& login, qvt::Clock* clock, P2PEngine* engine)
    : CAPCamera(login, clock),
      engine_(engine ? *engine : P2PDefaultEngine()),
      login_event_(true, &Clock()),
      wake_(true, &Clock()),
      transfer_event_(true, &Clock()) {}

CAPP2pCamera::~CAPP2pCamera() {
  DebugPrint("---------------come in CAPP2pCamera::~CAPP2pCamera------------");
  Stop();
  DebugPrint("-----------------free P2PCamera succ-------");
}

// Lifecycle.

int CAPP2pCamera::Start() {
  CAPCamera::Start();
  return StartConnection();
}

int CAPP2pCamera::StartEx(int reConnect, int lanSearch) {
  CAPCamera::StartEx(reConnect, lanSearch);
  return StartConnection();
}

int CAPP2pCamera::StartConnection() {
  CAutoLock lock(StartStopLock());
  // A connection thread that ended by itself (a connect error) is joined,
  // so that this start runs a new one.
  if (!Running(CameraWorker::kSendCommand)) StopSendCommandThread();
  StartSendCommandThread();
  return 1;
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
  ClearRunFlag(CameraWorker::kSendCommand);
  wake_.Signal();
  P2PClose();
  StopSendCommandThread();
  // A connect that succeeded just as the stop began left a session and
  // workers behind.
  P2PClose();
  StopWorkerThread();
  link_up_.store(0);
  return 1;
}

void CAPP2pCamera::P2PClose() {
  DebugPrint("CAPP2pCamera::P2PClose begin session handle=%d", Session());
  {
    CAutoLock lock(session_lock_);
    online_check_.store(0);
    engine_.ConnectBreak();
    const int handle = session_.exchange(-1);
    if (handle >= 0) engine_.Close(handle);
  }
  // Outside the lock, and never on a battery thread: two battery threads
  // closing at the same moment must not wait for each other (the stop or
  // the destructor joins them).
  if (OnBatteryThread()) return;
  BreakConnects();
  JoinBatteryThreads();
}

int CAPP2pCamera::TrackedConnect(const char* did, int flags, const char* init_string, bool battery) {
  {
    std::lock_guard<std::mutex> g(connects_mutex_);
    ++connects_;
  }
  // Tested after counting: a stop that clears the flag first either sees
  // this connect in progress or is seen here.
  const bool go = battery ? !BatteryStopped() : Running(CameraWorker::kSendCommand);
  int result = kP2PConnectAborted;
  if (go) {
    const auto mode = static_cast<P2PConnectFlags>(flags & 0xFF);
    result = init_string ? engine_.ConnectByServer(did, mode, 0, init_string) : engine_.Connect(did, mode, 0);
  }
  {
    std::lock_guard<std::mutex> g(connects_mutex_);
    --connects_;
  }
  connects_done_.notify_all();
  return result;
}

void CAPP2pCamera::BreakConnects() {
  std::unique_lock<std::mutex> lock(connects_mutex_);
  while (connects_ > 0) {
    // Each connect clears the library's break flag when it begins, so one
    // break can miss a connect that had not begun yet: break until none runs.
    lock.unlock();
    engine_.ConnectBreak();
    lock.lock();
    connects_done_.wait_for(lock, milliseconds(20));
  }
}

void CAPP2pCamera::StartWorkerThread() {
  DebugPrint("===============StartWorkerThread===================");
  CAutoLock lock(worker_lock_);
  StartRecvCommandThread();
  StartCheckAccountThread();
  StartVideoThread();
  StartAudioThread();
  StartPlaybackThread();
  StartAlarmThread();
}

void CAPP2pCamera::StopWorkerThread() {
  DebugPrint("-----------------P2PCamera StopWorkerThread-------");
  CAutoLock lock(worker_lock_);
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

void CAPP2pCamera::ReportMode(const P2PSessionInfo& info) { InvokeP2pMode(info.mode == 0 ? 7 : 6); }

// The connection thread.

void CAPP2pCamera::SendCommandProcess() {
  bool reinit = false;
  bool wait = false;
  int wait_count = 0;
  int wait_limit = 0;
  int time_outs = 0;
  auto buffer = std::make_unique<uint8_t[]>(kCameraQueueElementMax);
  const char* did = Login().szDid;
  while (Running(CameraWorker::kSendCommand)) {
    if (reinit) {
      DebugPrint("bReInitThread=%d", reinit ? 1 : 0);
      P2PClose();
      StopWorkerThread();
      reinit = false;
      if (ReConnect() == 0) {
        DebugPrint("Disconnect, not reconnect again!");
        break;
      }
    }
    if (wait && wait_count++ < wait_limit) {
      // Only a stop ends a turn early: a wake-up left from queued requests
      // must not shorten the wait.
      wake_.Reset();
      if (Running(CameraWorker::kSendCommand)) Rest(kP2pRetryTurnMs);
      continue;
    }
    wait = false;
    wait_count = 0;
    wait_limit = kP2pRetryTurns;
    InvokeStatus(0);

    int handle;
    if (did[0] == '\0') {
      handle = kP2PInvalidDID;
    } else {
      // The init string names the family's servers: it stays out of the log.
      DebugPrint("did=%s", did);
      DebugPrint("FuncTest");
      char init_string[kInitServerBufferSize] = {};
      const int family = GetInitServerByDID(did, init_string);
      SetCommandKey(family);
      DebugPrint("------------nIndex == %d", family);
      if (family >= 0) {
        DebugPrint("start connect,lanSearch:0x%x", LanSearch());
        handle = TrackedConnect(did, LanSearch(), init_string, false);
      } else {
        DebugPrint("----------P2P_Connect");
        handle = TrackedConnect(did, kCameraConnectDefault, nullptr, false);
      }
    }
    DebugPrint("SessionHandle=%d P2P Lib Ver:%X", handle, P2P_GetAPIVersion());

    if (handle >= 0) {
      {
        CAutoLock lock(session_lock_);
        session_.store(handle);
      }
      P2PSessionInfo info{};
      if (const int r = engine_.Check(handle, &info); r != 0) {
        if (r != kP2PClosedLocally) P2PClose();
        InvokeStatus(11);
        wait = reinit = true;
        continue;
      }
      ReportMode(info);
      wait = false;
      time_outs = 0;
      link_up_.store(1);
      StartWorkerThread();
      const LoopEnd end = SendingLoop(buffer.get());
      if (end.call == LoopEnd::kNone) continue;  // the run flag was cleared
      if (end.result != kP2PClosedLocally) {
        switch (end.call) {
          case LoopEnd::kCheck: DebugPrint("P2P_Check ret=%d", end.result); break;
          case LoopEnd::kCheckBuffer: DebugPrint("P2P_Check_Buffer res=%d", end.result); break;
          default: DebugPrint("P2P_Write res=%d", end.result); break;
        }
        P2PClose();
      }
      wait = reinit = true;
      link_up_.store(0);
      InvokeStatus(11);
      continue;
    }

    switch (handle) {
      case kP2PConnectAborted:
        continue;  // a close elsewhere in the library: again at once
      case -9:
      case kP2PPrefixRefused:
      case kP2PInvalidDID:
        InvokeStatus(5);
        break;
      case kP2PDeviceOffline:
        InvokeStatus(9);
        break;
      case kP2PTimeOut:
        wait = true;
        if (++time_outs < kP2pConnectTimeOutsAllowed) continue;
        InvokeStatus(10);
        break;
      default:
        InvokeStatus(101);
        break;
    }
    break;  // the thread ends; the connection stays stopped until the next start
  }
  ClearRunFlag(CameraWorker::kSendCommand);
}

CAPP2pCamera::LoopEnd CAPP2pCamera::SendingLoop(uint8_t* buffer) {
  while (Running(CameraWorker::kSendCommand)) {
    const int handle = Session();
    P2PSessionInfo info{};
    if (const int r = engine_.Check(handle, &info); r != 0) return {LoopEnd::kCheck, r};
    uint32_t unsent = 0;
    if (const int r = engine_.CheckBuffer(handle, kCameraChannelCommand, &unsent, nullptr); r < 0) {
      return {LoopEnd::kCheckBuffer, r};
    }
    if (unsent >= kP2pCommandBacklogMax) {
      Rest(kP2pSendPollMs);
      continue;
    }
    uint32_t code = 0;
    const int n = ReadCommandElement(&code, buffer, kCameraQueueElementMax);
    if (n == 0) {
      Rest(kP2pSendPollMs);
      continue;
    }
    if (n < 0) continue;  // the queue was out of step and has been cleared
    if (const int r = engine_.Write(handle, kCameraChannelCommand, buffer, n); r < 0) {
      return {LoopEnd::kWrite, r};
    }
    // No answer code leads to the scan result on this link: once the scan
    // request is out, the result is asked for, as the LAN link does on the
    // scan's answer.
    if (code == CGI_WIFI_SCAN) GetParam(CGI_GET_WIFI_SCAN_RESULT);
  }
  return {};
}

// Battery start.

void CAPP2pCamera::SendBatCommandProcess(int mode) {
  DebugPrint("-----------SendBatCommandProcess, mLanSearch = %d", mode);
  if (!Running(CameraWorker::kSendCommand)) return;
  int time_outs = 0;
  const char* did = Login().szDid;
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
        handle = TrackedConnect(did, mode, nullptr, true);
      } else {
        handle = TrackedConnect(did, kCameraConnectDefault, nullptr, true);
      }
    }
    DebugPrint("SessionHandle=%d P2P Lib Ver:%X", handle, P2P_GetAPIVersion());
    if (is_connected_.load()) {
      if (handle >= 0) engine_.Close(handle);
      return;
    }
    if (handle < 0) {
      if (mode != kBatteryReportingMode) {
        DebugPrint("32 95 31 ERROR_P2P_TIME_OUT-->isConnected is == %d lanSearch==%d", is_connected_.load(), mode);
        return;
      }
      switch (handle) {
        case kP2PConnectAborted:
        case kP2PDeviceOffline:
          InvokeStatus(9);
          return;
        case kP2PSocketFailed:
        case kP2PNoFreeSlot:
        case -10:
        case kP2PNotStarted:
          InvokeStatus(101);
          return;
        case -9:
        case kP2PPrefixRefused:
        case kP2PInvalidDID:
          InvokeStatus(5);
          return;
        case kP2PTimeOut:
          if (++time_outs < kBatteryTimeOutsAllowed) {
            Clock().SleepFor(milliseconds(kBatteryRetryMs));
            continue;
          }
          InvokeStatus(9);
          P2PClose();
          return;
        default:
          return;
      }
    }

    P2PSessionInfo info{};
    if (const int r = engine_.Check(handle, &info); r != 0) {
      if (r != kP2PClosedLocally) {
        // The stored session is another thread's once one has won: only
        // this thread's own goes then.
        if (!is_connected_.load()) P2PClose();
        engine_.Close(handle);
      }
      InvokeStatus(11);
      return;
    }
    ReportMode(info);
    {
      CAutoLock lock(connected_lock_);
      if (is_connected_.load()) {
        DebugPrint("connectedLock-->isConnected is == %d lanSearch==%d", is_connected_.load(), mode);
        engine_.Close(handle);
        return;
      }
      {
        CAutoLock session(session_lock_);
        session_.store(handle);
      }
      is_connected_.store(1);
    }
    link_up_.store(1);
    DebugPrint("before StartWorkerThread ");
    StartWorkerThread();
    auto buffer = std::make_unique<uint8_t[]>(kCameraQueueElementMax);
    const LoopEnd end = SendingLoop(buffer.get());
    if (end.call == LoopEnd::kNone) return;
    // No reconnect on this path: the connection stays down until the next start.
    link_up_.store(0);
    InvokeStatus(11);
    if (end.result != kP2PClosedLocally) {
      switch (end.call) {
        case LoopEnd::kCheck: DebugPrint("SendBatCommandProcess P2P_Check ret=%d", end.result); break;
        case LoopEnd::kCheckBuffer: DebugPrint(" SendBatCommandProcess P2P_Check_Buffer res=%d", end.result); break;
        default: DebugPrint("P2P_Write res=%d", end.result); break;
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
    const int r = engine_.ConnectByServer(did, kCameraConnectStatusCheck, 0, init_string);
    DebugPrint("----BatCheckOnlineCommandProcess connect ret = %d", r);
    if (r != 0) {
      DebugPrint("------------device is not online------------");
      InvokeStatus(11);
      P2PClose();
      return;
    }
  }
}

// Requests.

int CAPP2pCamera::SendCommand(int commandId, const char* text, int length) {
  if (!link_up_.load() || !text || length <= 0) return 0;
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
  if (queued > 0) wake_.Signal();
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

int CAPP2pCamera::P2P_IndeedRead(int channel, void* buffer, int count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int done = 0;
  while (done < count) {
    int size = std::min(count - done, kP2pReadPiece);
    const int r = engine_.Read(Session(), channel, out + done, &size, kP2pReadWaitMs);
    if (size > 0) done += size;
    if (r != kP2PSuccess && r != kP2PTimeOut) return r;
  }
  return 0;
}

int CAPP2pCamera::Discard(int channel, int64_t count) {
  std::vector<uint8_t> sink(static_cast<size_t>(std::min<int64_t>(count, kP2pReadPiece)));
  while (count > 0) {
    const int piece = static_cast<int>(std::min<int64_t>(count, kP2pReadPiece));
    if (const int r = P2P_IndeedRead(channel, sink.data(), piece); r != 0) return r;
    count -= piece;
  }
  return 0;
}

void CAPP2pCamera::RecvCommandProcess() {
  DebugPrint("41start -->RecvCommandProcess---------");
  std::vector<uint8_t> answer;
  std::vector<uint8_t> text;
  while (Running(CameraWorker::kRecvCommand)) {
    uint8_t head[kCameraCommandHeaderSize];
    if (P2P_IndeedRead(kCameraChannelCommand, head, sizeof(head)) != 0) break;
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
      if (Discard(kCameraChannelCommand, n) != 0) break;
      continue;
    }
    // Whole cipher blocks and a NUL; the bytes past the body are zeros, so
    // nothing that was not received is ever decrypted or read as text.
    const size_t size = static_cast<size_t>(n);
    const size_t blocks = AesEcbPaddedSize(size);
    answer.resize(blocks + 1);
    if (P2P_IndeedRead(kCameraChannelCommand, answer.data(), static_cast<int>(size)) != 0) break;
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
  InvokeStatus(12);
  int asked = AskLogin();
  DebugPrint("校验cmdType = %d", LastStartCode());
  // Once the camera has answered, its own coding is known: ask again in
  // it, and that answer decides.
  if (asked >= 0 && LastStartCode() != 0) asked = AskLogin();
  if (asked == 1) {
    InvokeStatus(10);
    return;
  }
  const int result = asked < 0 ? -2 : login_result_.load();
  if (result == 1) {
    InvokeStatus(100);
    GetParam(CGI_SNAPSHOT);
    GetParam(CGI_GET_PARAMS_USERS);
  } else if (result == -2) {
    DebugPrint("%s: check account,line:%d, happen disconnect.", __func__, __LINE__);
    InvokeStatus(11);
  } else {
    InvokeStatus(1);
  }
}

std::unique_ptr<CAPCamera> MakeP2pCamera(const loginInfo& login) {
  return std::make_unique<CAPP2pCamera>(login);
}
