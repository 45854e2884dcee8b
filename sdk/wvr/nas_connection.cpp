#include "sdk/wvr/nas_connection.h"

#include <cstring>

#include "sdk/common/media_frame.h"
#include "sdk/common/util.h"

namespace {

// The connection whose callback the current thread is running, if any.
thread_local const CAPNas* t_calling_back = nullptr;
// The connection whose worker thread this is, if any, and which worker.
thread_local const CAPNas* t_worker_of = nullptr;
thread_local const void* t_worker = nullptr;

class CallbackScope {
 public:
  explicit CallbackScope(const CAPNas* connection) : previous_(t_calling_back) {
    t_calling_back = connection;
  }
  ~CallbackScope() { t_calling_back = previous_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  const CAPNas* previous_;
};

}  // namespace

CAPNas::CAPNas(const loginInfo* login, qvt::Clock* clock)
    : clock_(clock ? *clock : qvt::DefaultClock()), login_{} {
  if (login) login_ = *login;
  // The record's texts are trusted only up to their fields.
  login_.szUser[sizeof(login_.szUser) - 1] = '\0';
  login_.szPwd[sizeof(login_.szPwd) - 1] = '\0';
  login_.szIp[sizeof(login_.szIp) - 1] = '\0';
  login_.szDid[sizeof(login_.szDid) - 1] = '\0';
  packet_.SetUser(login_.szUser, login_.szPwd);
  packet_.SetHost(login_.szIp, login_.nPort);
  command_queue_.Create(kCommandQueueBytes);
  for (int i = 0; i < kWorkerCount; ++i) {
    workers_[i].owner = this;
    workers_[i].which = static_cast<Worker>(i);
  }
}

CAPNas::~CAPNas() { BreakPacing(true); }

int CAPNas::Start() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    muted_ = false;
  }
  return 1;
}

int CAPNas::Stop() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    muted_ = true;
  }
  wake_cv_.notify_all();
  return 1;
}

int CAPNas::SetVideoCallback(NasMediaDataCallback callback, void* ctx) {
  video_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::OpenStream(int, int) { return 0; }
int CAPNas::CloseStream(int) { return 0; }
int CAPNas::SetAudioCallback(NasMediaDataCallback callback, void* ctx) {
  audio_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::OpenSound(int, int) { return 0; }
int CAPNas::CloseSound(int) { return 0; }
int CAPNas::OpenTalk(int) { return 0; }
int CAPNas::CloseTalk(int) { return 0; }
int CAPNas::SendTalkData(int, const void*, int) { return 0; }

int CAPNas::SetEventCallback(NasEventCallback callback, void* ctx) {
  status_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetSearchRecordCallback(NasSearchRecordCallback callback, void* ctx) {
  record_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetPlaybackCallback(NasMediaDataCallback callback, void* ctx) {
  playback_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetP2pModeCallback(NasP2pModeCallback callback, void* ctx) {
  p2p_mode_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetAlarmCallback(NasAlarmCallback callback, void* ctx) {
  alarm_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetParamCallbacks(NasGetParamCallback get, NasSetParamCallback set, void* ctx) {
  get_callback_.Set(get, ctx);
  set_callback_.Set(set, ctx);
  return 1;
}

void CAPNas::OnLoginResult(int) {}

int CAPNas::QueueCommand(int commandId, const void* record, int length) {
  CAutoLock lock(api_lock_);
  char text[kNasRequestCapacity] = {};
  int text_length = 0;
  if (!packet_.BuildCommand(commandId, record, length, text, sizeof(text), &text_length)) return 0;
  if (commandId == kNasRecordPlay) ForgetPlaybackAudio();
  return SendCommand(commandId, text, text_length, 0);
}

int CAPNas::SetParam(int commandId, const void* record, int length) {
  return QueueCommand(commandId, record, length);
}
int CAPNas::GetParam(int commandId) { return QueueCommand(commandId, nullptr, 0); }
int CAPNas::GetParamEx(int commandId, const void* request, int length) {
  return QueueCommand(commandId, request, length);
}
int CAPNas::SearchRecordFile(const _Nas_Search_File_t* request) {
  return QueueCommand(kNasGetRecordFile, request, sizeof(_Nas_Search_File_t));
}
int CAPNas::PlayRecord(const tagNasRecordFilePlay* request) {
  return QueueCommand(kNasRecordPlay, request, sizeof(tagNasRecordFilePlay));
}

int CAPNas::PtzControl(int channel, int command) {
  CAutoLock lock(api_lock_);
  char text[kNasRequestCapacity] = {};
  int text_length = 0;
  if (!packet_.BuildPtzCommand(channel, command, text, sizeof(text), &text_length)) return 1;
  return SendCommand(command, text, text_length, 0);
}

void CAPNas::RecordFileThunk(const tag_STRU_NAS_RECORD_FILE* record, void* self) {
  static_cast<CAPNas*>(self)->ReportRecordFile(record);
}

void CAPNas::DispatchAnswer(int commandId, int, const char* answer) {
  const NasCommandInfo* info = FindNasCommand(commandId);
  if (!info || !answer) return;
  switch (info->answer) {
    case NasAnswerRule::kDrop:
      return;
    case NasAnswerRule::kSetResult: {
      const int result = CAPNasPacket::IsSetOk(answer);
      ReportSetParam(commandId, result);
      // The recorder restarts to take the new setting; its answer to that is
      // not looked at.
      if (result == 1 && info->follow_up) GetParam(info->follow_up);
      return;
    }
    case NasAnswerRule::kSetFollowUp:
      // The first step only starts the job; the second fetches its result.
      if (CAPNasPacket::IsSetOk(answer) == 1) GetParam(info->follow_up);
      return;
    case NasAnswerRule::kGetRecord: {
      alignas(8) uint8_t record[kNasMaxAnswerRecordSize];
      if (CAPNasPacket::ParseAnswer(commandId, answer, record, info->report_size)) {
        ReportGetParam(info->report_code, record, info->report_size);
      }
      return;
    }
    case NasAnswerRule::kRecordList:
      CAPNasPacket::UnPacketRecordFileListV2(answer, &CAPNas::RecordFileThunk, this);
      return;
    case NasAnswerRule::kLoginResult:
      OnLoginResult(CAPNasPacket::IsSetOk(answer));
      return;
  }
}

bool CAPNas::InOwnCallback() const { return t_calling_back == this; }

void CAPNas::ReportStatus(int status) {
  status_ = status;
  CallbackScope scope(this);
  status_callback_.Call(status);
}

void CAPNas::ReportP2pMode(int mode) {
  CallbackScope scope(this);
  p2p_mode_callback_.Call(mode);
}

void CAPNas::ReportGetParam(int commandId, void* record, int size) {
  if (muted_) return;
  CallbackScope scope(this);
  get_callback_.Call(commandId, record, size);
}

void CAPNas::ReportSetParam(int commandId, int result) {
  if (muted_) return;
  CallbackScope scope(this);
  set_callback_.Call(commandId, result);
}

void CAPNas::ReportRecordFile(const tag_STRU_NAS_RECORD_FILE* record) {
  if (muted_) return;
  CallbackScope scope(this);
  record_callback_.Call(record);
}

void CAPNas::ReportVideoData(const void* frame, int length) {
  if (muted_) return;
  CallbackScope scope(this);
  video_callback_.Call(frame, length);
}

void CAPNas::ReportAudioData(const void* frame, int length) {
  if (muted_) return;
  CallbackScope scope(this);
  audio_callback_.Call(frame, length);
}

void CAPNas::ReportAlarm(int channel, int alarmCode) {
  if (muted_) return;
  CallbackScope scope(this);
  alarm_callback_.Call(channel, alarmCode);
}

void CAPNas::ReportPlaybackData(const void* frame, int length) {
  if (!muted_) {
    CallbackScope scope(this);
    playback_callback_.Call(frame, length);
  }
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return;
  const MediaFrameHeader header = ReadMediaFrameHeader(static_cast<const uint8_t*>(frame));
  std::unique_lock<std::mutex> lock(wake_mutex_);
  const uint32_t delay = pacer_.NextDelayMs(header);
  if (delay == 0) return;
  // Stop (the mute flag) and BreakPacing end the wait, so closing the
  // connection this thread reads never waits out a pacing delay.
  clock_.WaitFor(lock, wake_cv_, std::chrono::milliseconds(delay),
                 [&] { return muted_.load() || pacing_break_; });
}

void CAPNas::BreakPacing(bool on) {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    pacing_break_ = on;
  }
  wake_cv_.notify_all();
}

void CAPNas::ForgetPlaybackAudio() {
  std::lock_guard<std::mutex> lock(wake_mutex_);
  pacer_.ForgetAudio();
}

void CAPNas::WaitForCommand(qvt::Duration limit) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  const uint64_t seen = queued_generation_;
  clock_.WaitFor(lock, wake_cv_, limit,
                 [&] { return queued_generation_ != seen || !Running(kSendWorker); });
}

void CAPNas::NotifyCommandQueued() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    ++queued_generation_;
  }
  wake_cv_.notify_all();
}

void CAPNas::WaitWhileRunning(Worker worker, qvt::Duration limit) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  clock_.WaitFor(lock, wake_cv_, limit, [&] { return !Running(worker); });
}

bool CAPNas::Running(Worker worker) const {
  return run_[worker].load() != 0 &&
         generation_[worker].load() == workers_[worker].run_generation.load();
}

bool CAPNas::OnOwnThread() const { return t_worker_of == this; }

void CAPNas::WorkerMain(void* argument) {
  auto* worker = static_cast<WorkerThread*>(argument);
  t_worker_of = worker->owner;
  t_worker = worker;
  worker->owner->RunWorker(worker->which);
  t_worker_of = nullptr;
  t_worker = nullptr;
}

void CAPNas::RunWorker(Worker worker) {
  WorkerThread& w = workers_[worker];
  for (;;) {
    switch (worker) {
      case kSendWorker:
        SendCommandProcess();
        break;
      case kRecvWorker:
        RecvCommandProcess();
        break;
      case kVideoWorker:
        VideoProcess();
        break;
      case kAudioWorker:
        AudioProcess();
        break;
      case kPlaybackWorker:
        PlaybackProcess();
        break;
      case kAlarmWorker:
        AlarmProcess();
        break;
      case kLoginCheckWorker:
        CheckAccountProcess();
        break;
      case kWorkerCount:
        break;
    }
    std::lock_guard<std::mutex> lock(wake_mutex_);
    const uint64_t generation = generation_[worker].load();
    if (generation != w.run_generation.load() && run_[worker].load() != 0) {
      w.run_generation = generation;  // started over while this run ended
      continue;
    }
    w.done = true;
    return;
  }
}

void CAPNas::StartWorker(Worker worker) {
  WorkerThread& w = workers_[worker];
  if (w.state != -1) {
    {
      std::lock_guard<std::mutex> lock(wake_mutex_);
      if (!w.done) {
        if (worker != kLoginCheckWorker && run_[worker].load() == 0) {
          run_[worker] = 1;
          ++generation_[worker];
          wake_cv_.notify_all();
        }
        return;
      }
    }
    w.thread.Join();
    w.state = -1;
  }
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    w.done = false;
    w.run_generation = generation_[worker].load();
    if (worker != kLoginCheckWorker) run_[worker] = 1;
  }
  w.state = w.thread.Start(&CAPNas::WorkerMain, &w);
}

void CAPNas::RequestStop(Worker worker) {
  if (worker == kLoginCheckWorker) return;
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    run_[worker] = 0;
  }
  wake_cv_.notify_all();
}

void CAPNas::StopWorker(Worker worker) {
  WorkerThread& w = workers_[worker];
  RequestStop(worker);
  if (w.state == -1) return;
  // A thread cannot join itself; it ends when this call returns.
  if (t_worker == &w) return;
  w.thread.Join();
  w.state = -1;
}
