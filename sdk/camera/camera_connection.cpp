#include "sdk/camera/camera_connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/common/util.h"

namespace {

// The printed labels of the three battery connect threads.
constexpr int kBatteryStartLabels[3] = {30, 95, 32};

template <size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

}  // namespace

CAPCamera::CAPCamera(const loginInfo& login, qvt::Clock* clock)
    : login_(login), clock_(clock ? clock : &qvt::DefaultClock()) {
  Terminate(login_.szUser);
  Terminate(login_.szPwd);
  Terminate(login_.szIp);
  Terminate(login_.szDid);
  packet_.SetUser(login_.szUser, login_.szPwd);
  packet_.SetHost(login_.szIp, login_.nPort);
  queue_.Create(kCameraCommandQueueSize);
  for (int i = 0; i < kCameraWorkerCount; ++i) {
    workers_[i].owner = this;
    workers_[i].kind = static_cast<CameraWorker>(i);
  }
  for (int i = 0; i < 3; ++i) {
    battery_[i].owner = this;
    battery_[i].mode = kBatteryConnectModes[i];
  }
  reserved_.owner = this;
}

CAPCamera::~CAPCamera() {
  for (int i = 0; i < kCameraWorkerCount; ++i) StopWorker(static_cast<CameraWorker>(i));
  JoinBatteryThreads();
  DebugPrint("free CAPCamera");
}

// Lifecycle.

int CAPCamera::Start() {
  muted_.store(0);
  return 1;
}

int CAPCamera::StartEx(int reConnect, int lanSearch) {
  reconnect_.store(reConnect);
  lan_search_.store(lanSearch);
  muted_.store(0);
  return 1;
}

int CAPCamera::StartBat() {
  muted_.store(0);
  return 1;
}

int CAPCamera::ReStartBat() { return 0; }

int CAPCamera::Stop() {
  muted_.store(1);
  WaitOutMutedCallbacks();
  return 1;
}

void CAPCamera::WaitOutMutedCallbacks() {
  // Each invoker tests the flag under its slot's lock, so once the lock has
  // been free after the flag was set, no muted call is left running.
  auto pass = [](std::recursive_mutex& m) { std::lock_guard<std::recursive_mutex> g(m); };
  pass(video_.mutex);
  pass(audio_.mutex);
  pass(playback_.mutex);
  pass(alarm_.mutex);
  pass(record_name_.mutex);
  pass(search_record_.mutex);
  pass(param_.mutex);
}

// Base transport operations.

int CAPCamera::OpenStream(int, int) { return 1; }
int CAPCamera::CloseStream() { return 1; }
int CAPCamera::OpenAudio(int) { return 1; }
int CAPCamera::CloseAudio() { return 1; }
int CAPCamera::OpenTalk() { return 1; }
int CAPCamera::CloseTalk() { return 1; }
int CAPCamera::SendTalkData(const void*, int) { return 1; }
int CAPCamera::TransmitFile(const tagSTRU_TRANSMIT_FILE*) { return 0; }
void CAPCamera::SetCheckUserResult(int) {}
void CAPCamera::SetTransmitResult(int) {}

void CAPCamera::SendBatCommandProcess(int) {}
void CAPCamera::BatCheckOnlineCommandProcess() {}
void CAPCamera::RecvCommandProcess() {}
void CAPCamera::VideoProcess() {}
void CAPCamera::AudioProcess() {}
void CAPCamera::AlarmProcess() {}
void CAPCamera::PlaybackProcess() {}
void CAPCamera::CheckAccountProcess() {}
void CAPCamera::TransmitFileProcess() {}

// Callback registry.

template <typename Fn>
void CAPCamera::Store(Slot<Fn>& slot, Fn fn, void* context) {
  std::lock_guard<std::recursive_mutex> g(slot.mutex);
  slot.fn = fn;
  slot.context = context;
}

template <typename Fn, typename... Args>
void CAPCamera::Call(Slot<Fn>& slot, bool muted_kind, Args... args) {
  std::lock_guard<std::recursive_mutex> g(slot.mutex);
  if (muted_kind && muted_.load()) return;
  if (slot.fn) slot.fn(args..., slot.context);
}

int CAPCamera::SetVideoCallback(CameraMediaDataCallback callback, void* context) {
  Store(video_, callback, context);
  return 1;
}

int CAPCamera::SetAudioCallback(CameraMediaDataCallback callback, void* context) {
  Store(audio_, callback, context);
  return 1;
}

int CAPCamera::SetPlaybackCallback(CameraMediaDataCallback callback, void* context) {
  Store(playback_, callback, context);
  return 1;
}

int CAPCamera::SetEventCallback(CameraEventCallback callback, void* context) {
  Store(status_, callback, context);
  return 1;
}

int CAPCamera::SetP2pModeCallback(CameraP2pModeCallback callback, void* context) {
  Store(p2p_mode_, callback, context);
  return 1;
}

int CAPCamera::SetAlarmCallback(CameraAlarmCallback callback, void* context) {
  Store(alarm_, callback, context);
  return 1;
}

int CAPCamera::SetRecordNameCallback(CameraRecordNameCallback callback, void* context) {
  Store(record_name_, callback, context);
  return 1;
}

int CAPCamera::SetSearchRecordCallback(CameraSearchRecordCallback callback, void* context) {
  Store(search_record_, callback, context);
  return 1;
}

int CAPCamera::SetParamCallbacks(CameraGetParamCallback get, CameraSetParamCallback set,
                                 void* context) {
  std::lock_guard<std::recursive_mutex> g(param_.mutex);
  param_.get = get;
  param_.set = set;
  param_.context = context;
  return 1;
}

// Invokers.

void CAPCamera::InvokeGetResult(int commandId, void* record, int size) {
  std::lock_guard<std::recursive_mutex> g(param_.mutex);
  if (muted_.load() || !param_.get) return;
  param_.get(commandId, record, size, param_.context);
}

void CAPCamera::InvokeSetResult(int commandId, int result) {
  std::lock_guard<std::recursive_mutex> g(param_.mutex);
  if (muted_.load() || !param_.set) return;
  param_.set(commandId, result, param_.context);
}

void CAPCamera::InvokeStatus(int status) { Call(status_, false, status); }
void CAPCamera::InvokeP2pMode(int mode) { Call(p2p_mode_, false, mode); }
void CAPCamera::InvokeAlarm(int alarmCode) { Call(alarm_, true, alarmCode); }
void CAPCamera::InvokeVideoFrame(const void* frame, int length) {
  Call(video_, true, frame, length);
}
void CAPCamera::InvokeAudioFrame(const void* frame, int length) {
  Call(audio_, true, frame, length);
}

void CAPCamera::InvokePlaybackFrame(const void* frame, int length) {
  Call(playback_, true, frame, length);
  PacePlaybackFrame(frame, length);
}

void CAPCamera::InvokeRecordEntry(const tag_STRU_SDCARD_RECORD_FILE* entry) {
  if (!entry) return;
  Call(record_name_, true, static_cast<const char*>(entry->name), "", entry->size);
  Call(search_record_, true, entry);
}

void CAPCamera::InvokeDeviceLogEntry(int count, int index, int time, int type) {
  Call(device_log_, false, count, index, time, type);
}

void CAPCamera::OnRecordEntry(const tag_STRU_SDCARD_RECORD_FILE* entry, void* self) {
  static_cast<CAPCamera*>(self)->InvokeRecordEntry(entry);
}

void CAPCamera::OnDeviceLogEntry(int count, int index, int time, int type, void* self) {
  static_cast<CAPCamera*>(self)->InvokeDeviceLogEntry(count, index, time, type);
}

int CAPCamera::PacePlaybackFrame(const void* frame, int length) {
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return 0;
  const MediaFrameHeader h = ReadMediaFrameHeader(static_cast<const uint8_t*>(frame));
  if (h.type == kFrameAudio || h.type == kFrameRecordData) return 0;
  int delay = kPlaybackDefaultDelayMs;
  {
    std::lock_guard<std::mutex> g(pacer_mutex_);
    if (pacer_last_delay_ != 0 && h.frame_number == pacer_frame_ + 1) {
      const int ms = h.milliseconds;
      const int last_ms = static_cast<int>(pacer_milliseconds_);
      delay = h.seconds == pacer_seconds_ ? ms - last_ms : 1000 - last_ms + ms;
    }
    // A stamp running backwards gives no wait (and the next frame counts as
    // a first one); a broken one waits no longer than the cap.
    delay = std::clamp(delay, 0, kPlaybackMaxDelayMs);
    pacer_last_delay_ = delay;
    pacer_seconds_ = h.seconds;
    pacer_milliseconds_ = h.milliseconds;
    pacer_frame_ = h.frame_number;
  }
  if (delay > 0) clock_->SleepFor(std::chrono::milliseconds(delay));
  return delay;
}

// Request operations.

template <typename Build>
int CAPCamera::Request(int code, Build build) {
  CAutoLock lock(api_lock_);
  int length = 0;
  if (!build(request_, sizeof(request_), &length)) return 0;
  return SendCommand(code, request_, length);
}

int CAPCamera::SetParam(int commandId, const void* record, int length) {
  return Request(commandId, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildCommand(commandId, record, length, out, capacity, n);
  });
}

int CAPCamera::GetParam(int commandId) {
  return Request(commandId, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildCommand(commandId, nullptr, 0, out, capacity, n);
  });
}

int CAPCamera::PtzControl(int command) {
  return Request(command, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildPtzCommand(command, out, capacity, n);
  });
}

int CAPCamera::SearchRecordFile(const _Search_File_t* search) {
  return Request(CGI_GET_RECORD_FILE, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildCommand(CGI_GET_RECORD_FILE, search, sizeof(_Search_File_t), out,
                                capacity, n);
  });
}

int CAPCamera::SearchRecordPage(const CameraRecordPageRequest* page) {
  return Request(CGI_GET_RECORD_FILE_PAGE, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildRecordPageCommand(CGI_GET_RECORD_FILE_PAGE, page,
                                          sizeof(CameraRecordPageRequest), out, capacity, n);
  });
}

int CAPCamera::SearchDeviceLog(const _Search_File_t* search, CameraDeviceLogCallback callback,
                               void* context) {
  Store(device_log_, callback, context);
  return Request(CGI_GET_MCLOG, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildCommand(CGI_GET_MCLOG, search, sizeof(_Search_File_t), out, capacity, n);
  });
}

int CAPCamera::GetFileMD5(int commandId, const char* path, int length) {
  if (!path || length < 0) return 0;
  const std::string text(path, strnlen(path, static_cast<size_t>(length)));
  return Request(commandId, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildCommand(commandId, text.c_str(), static_cast<int>(text.size()), out,
                                capacity, n);
  });
}

int CAPCamera::PlayRecord(const tagRecordFilePlay* play) {
  return Request(CGI_LIVESTREAM_RECORD, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildCommand(CGI_LIVESTREAM_RECORD, play, sizeof(tagRecordFilePlay), out,
                                capacity, n);
  });
}

// Command queue.

int CAPCamera::QueueCommandElement(uint32_t code, const void* bytes, int length) {
  if (!bytes || length <= 0 || length > kCameraQueueElementMax) return 0;
  std::vector<uint8_t> element(kCameraQueueHeadSize + static_cast<size_t>(length));
  const uint32_t head[5] = {0, code, static_cast<uint32_t>(length), 0, 0};
  memcpy(element.data(), head, sizeof(head));
  memcpy(element.data() + kCameraQueueHeadSize, bytes, static_cast<size_t>(length));
  return queue_.Write(element.data(), static_cast<int>(element.size()));
}

int CAPCamera::ReadCommandElement(uint32_t* code, uint8_t* buffer, size_t capacity) {
  uint32_t head[5];
  static_assert(sizeof(head) == kCameraQueueHeadSize);
  if (!code || !buffer) return 0;
  if (queue_.Read(head, sizeof(head)) != static_cast<int>(sizeof(head))) return 0;
  const uint32_t length = head[2];
  if (length == 0 || length > capacity || length > static_cast<uint32_t>(kCameraQueueElementMax) ||
      queue_.Read(buffer, static_cast<int>(length)) != static_cast<int>(length)) {
    DebugPrint("CAPCamera: command queue out of step (element of %u bytes); cleared", length);
    queue_.Reset();
    return -1;
  }
  *code = head[1];
  return static_cast<int>(length);
}

// Worker threads.

void CAPCamera::WorkerMain(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  w->thread_id.store(std::this_thread::get_id());
  CAPCamera* c = w->owner;
  switch (w->kind) {
    case CameraWorker::kSendCommand: c->SendCommandProcess(); break;
    case CameraWorker::kRecvCommand: c->RecvCommandProcess(); break;
    case CameraWorker::kVideo: c->VideoProcess(); break;
    case CameraWorker::kAudio: c->AudioProcess(); break;
    case CameraWorker::kAlarm: c->AlarmProcess(); break;
    case CameraWorker::kPlayback: c->PlaybackProcess(); break;
    case CameraWorker::kCheckAccount: c->CheckAccountProcess(); break;
    case CameraWorker::kTransmitFile: c->TransmitFileProcess(); break;
  }
  w->thread_id.store(std::thread::id());
}

void CAPCamera::StartWorker(CameraWorker kind) {
  Worker& w = workers_[static_cast<int>(kind)];
  std::lock_guard<std::mutex> g(w.mutex);
  if (w.marker != -1) return;
  w.run.store(1);
  w.marker = w.thread.Start(&CAPCamera::WorkerMain, &w);
}

void CAPCamera::StopWorker(CameraWorker kind) {
  Worker& w = workers_[static_cast<int>(kind)];
  if (w.thread_id.load() == std::this_thread::get_id()) {  // never wait for oneself
    w.run.store(0);
    return;
  }
  std::lock_guard<std::mutex> g(w.mutex);
  // Cleared under the lock: a start that took the lock first has set the
  // flag already, and its thread is the one joined below.
  w.run.store(0);
  if (w.marker == -1) return;
  w.thread.Join();
  w.marker = -1;
}

bool CAPCamera::Running(CameraWorker kind) const {
  return workers_[static_cast<int>(kind)].run.load() != 0;
}

void CAPCamera::ClearRunFlag(CameraWorker kind) { workers_[static_cast<int>(kind)].run.store(0); }

void CAPCamera::SetRunFlag(CameraWorker kind) { workers_[static_cast<int>(kind)].run.store(1); }

void CAPCamera::BatteryMain(void* arg) {
  auto* slot = static_cast<BatterySlot*>(arg);
  slot->thread_id.store(std::this_thread::get_id());
  slot->owner->SendBatCommandProcess(slot->mode);
  slot->thread_id.store(std::thread::id());
}

void CAPCamera::StartSendBatCommandThread() {
  if (BatteryStopped()) return;
  for (int i = 0; i < 3; ++i) {
    BatterySlot& slot = battery_[i];
    int result = slot.thread.Start(&CAPCamera::BatteryMain, &slot);
    DebugPrint("---------StartSendBatCommandThread ret%d == %d", kBatteryStartLabels[i], result);
    clock_->SleepFor(std::chrono::milliseconds(20));
    if (result == -1) {
      result = slot.thread.Start(&CAPCamera::BatteryMain, &slot);
      DebugPrint("---------ret%d == %d", kBatteryStartLabels[i], result);
    }
  }
}

bool CAPCamera::OnBatteryThread() const {
  const std::thread::id self = std::this_thread::get_id();
  for (const BatterySlot& slot : battery_) {
    if (slot.thread_id.load() == self) return true;
  }
  return false;
}

void CAPCamera::JoinBatteryThreads() {
  const std::thread::id self = std::this_thread::get_id();
  for (BatterySlot* slot : {&battery_[0], &battery_[1], &battery_[2], &reserved_}) {
    if (slot->thread_id.load() != self) slot->thread.Join();
  }
}
