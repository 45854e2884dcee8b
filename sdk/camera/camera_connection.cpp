/*
 * Implements the transport-independent part of a camera connection. The constructor hands the
 * copied login's credentials and address to the request builder. Each request operation builds its
 * text into the shared request_ buffer under the API lock and passes it to the transport's
 * SendCommand. Every result reaches the caller through an invoker that reports through a callback
 * slot, with the Start and Stop calls switching the mute flag those reports test. Playback frames
 * are also paced by their header stamps. Worker indexes map to the virtual bodies, and three
 * battery threads run SendBatCommandProcess with their slot's mode.
 */
#include "sdk/camera/camera_connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "sdk/common/media_frame.h"

namespace {

// The printed labels of the three battery connect threads.
constexpr int kBatteryStartLabels[3] = {30, 95, 32};

}  // namespace

// The base gets the worker count and the largest element a queued command may carry; the builder
// reads the credentials from the copied record (Login()), not from the argument.
CAPCamera::CAPCamera(const loginInfo& login, qvt::Clock* clock)
    : LinkConnection(login, clock, kCameraWorkerCount, kCameraQueueElementMax) {
  packet_.SetUser(Login().szUser, Login().szPwd);
  packet_.SetHost(Login().szIp, Login().nPort);
  // BatteryMain runs SendBatCommandProcess(mode) on the slot's owner, so each slot needs both
  // fields; reserved_ only gets an owner because it is never started.
  for (int i = 0; i < 3; ++i) {
    battery_[i].owner = this;
    battery_[i].mode = kBatteryConnectModes[i];
  }
  reserved_.owner = this;
}

// Stops all eight workers by index, then joins the battery slots and the reserved slot, skipping
// the calling thread's own slot.
CAPCamera::~CAPCamera() {
  for (int i = 0; i < kCameraWorkerCount; ++i) StopWorker(static_cast<CameraWorker>(i));
  JoinBatteryThreads();
  DebugPrint("free CAPCamera");
}

// Lifecycle.

int CAPCamera::Start() {
  Unmute();
  return 1;
}

// Both values are stored before unmuting, so ReConnect and LanSearch read them as soon as
// callbacks can run.
int CAPCamera::StartEx(int reConnect, int lanSearch) {
  reconnect_.store(reConnect);
  lan_search_.store(lanSearch);
  Unmute();
  return 1;
}

int CAPCamera::StartBat() {
  Unmute();
  return 1;
}

// Unlike the other lifecycle calls, this one reports failure in the base.
int CAPCamera::ReStartBat() { return 0; }

int CAPCamera::Stop() {
  Mute();
  WaitOutMutedCallbacks();
  return 1;
}

void CAPCamera::WaitOutMutedCallbacks() {
  // Each report tests the flag under its slot's lock, so once the lock has
  // been free after the flag was set, no muted call is left running.
  video_.Pass();
  // status_, p2p_mode_ and device_log_ are not passed here because their reports ignore the mute
  // flag.
  audio_.Pass();
  playback_.Pass();
  alarm_.Pass();
  record_name_.Pass();
  search_record_.Pass();
  get_param_.Pass();
  set_param_.Pass();
}

// Base transport operations.

int CAPCamera::OpenStream(int, int) { return 1; }
// Base media operations do nothing and report success; TransmitFile alone returns 0.
int CAPCamera::CloseStream() { return 1; }
int CAPCamera::OpenAudio(int) { return 1; }
int CAPCamera::CloseAudio() { return 1; }
int CAPCamera::OpenTalk() { return 1; }
int CAPCamera::CloseTalk() { return 1; }
int CAPCamera::SendTalkData(const void*, int) { return 1; }
int CAPCamera::TransmitFile(const tagSTRU_TRANSMIT_FILE*) { return 0; }
void CAPCamera::SetCheckUserResult(int) {}
void CAPCamera::SetTransmitResult(int) {}

// Empty worker bodies; a transport overrides the ones it runs.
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

int CAPCamera::SetVideoCallback(CameraMediaDataCallback callback, void* context) {
  video_.Set(callback, context);
  return 1;
}

int CAPCamera::SetAudioCallback(CameraMediaDataCallback callback, void* context) {
  audio_.Set(callback, context);
  return 1;
}

int CAPCamera::SetPlaybackCallback(CameraMediaDataCallback callback, void* context) {
  playback_.Set(callback, context);
  // Only a non-null callback triggers OnPlaybackWanted; clearing the slot starts or stops nothing.
  if (callback) OnPlaybackWanted();
  return 1;
}

int CAPCamera::SetEventCallback(CameraEventCallback callback, void* context) {
  status_.Set(callback, context);
  return 1;
}

int CAPCamera::SetP2pModeCallback(CameraP2pModeCallback callback, void* context) {
  p2p_mode_.Set(callback, context);
  return 1;
}

int CAPCamera::SetAlarmCallback(CameraAlarmCallback callback, void* context) {
  alarm_.Set(callback, context);
  return 1;
}

int CAPCamera::SetRecordNameCallback(CameraRecordNameCallback callback, void* context) {
  record_name_.Set(callback, context);
  return 1;
}

int CAPCamera::SetSearchRecordCallback(CameraSearchRecordCallback callback, void* context) {
  search_record_.Set(callback, context);
  return 1;
}

// One context serves both slots.
int CAPCamera::SetParamCallbacks(CameraGetParamCallback get, CameraSetParamCallback set,
                                 void* context) {
  get_param_.Set(get, context);
  set_param_.Set(set, context);
  return 1;
}

// Invokers.

void CAPCamera::InvokeGetResult(int commandId, void* record, int size) {
  // The second Report argument says whether the call obeys the mute flag: true here, false for
  // status, P2P mode and device log.
  Report(get_param_, true, commandId, record, size);
}
void CAPCamera::InvokeSetResult(int commandId, int result) { Report(set_param_, true, commandId, result); }
void CAPCamera::InvokeStatus(int status) { Report(status_, false, status); }
void CAPCamera::InvokeP2pMode(int mode) { Report(p2p_mode_, false, mode); }
void CAPCamera::InvokeAlarm(int alarmCode) { Report(alarm_, true, alarmCode); }
void CAPCamera::InvokeVideoFrame(const void* frame, int length) { Report(video_, true, frame, length); }
void CAPCamera::InvokeAudioFrame(const void* frame, int length) { Report(audio_, true, frame, length); }

// Pacing runs after the report whether or not the callback was muted or empty, so frame delivery
// keeps its timing.
void CAPCamera::InvokePlaybackFrame(const void* frame, int length) {
  Report(playback_, true, frame, length);
  PacePlaybackFrame(frame, length);
}

// A null entry is dropped. One entry reaches both slots: record_name_ gets the name, an empty
// second text and the size cast to int.
void CAPCamera::InvokeRecordEntry(const tag_STRU_SDCARD_RECORD_FILE* entry) {
  if (!entry) return;
  Report(record_name_, true, static_cast<const char*>(entry->name), "", static_cast<int>(entry->size));
  Report(search_record_, true, entry);
}

void CAPCamera::InvokeDeviceLogEntry(int count, int index, int time, int type) {
  Report(device_log_, false, count, index, time, type);
}

// Static adapters for the list readers; `self` is the CAPCamera passed to them as context.
void CAPCamera::OnRecordEntry(const tag_STRU_SDCARD_RECORD_FILE* entry, void* self) {
  static_cast<CAPCamera*>(self)->InvokeRecordEntry(entry);
}

void CAPCamera::OnDeviceLogEntry(int count, int index, int time, int type, void* self) {
  static_cast<CAPCamera*>(self)->InvokeDeviceLogEntry(count, index, time, type);
}

int CAPCamera::PacePlaybackFrame(const void* frame, int length) {
  // A null or too-short frame returns 0 and leaves the pacer state unchanged, as do the unpaced
  // frame types below.
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return 0;
  const MediaFrameHeader h = ReadMediaFrameHeader(static_cast<const uint8_t*>(frame));
  if (h.type == kFrameAudio || h.type == kFrameRecordData) return 0;
  int delay = kPlaybackDefaultDelayMs;
  {
    std::lock_guard<std::mutex> g(pacer_mutex_);
    // The stamp difference is used only when the frame directly follows the last paced one.
    // Example: last frame 7 at second 10, 900 ms, next frame 8 at second 11, 20 ms gives 1000 −
    // 900 + 20 = 120 ms. Frame 8 at second 10, 940 ms gives 40 ms. A gap in frame numbers falls
    // back to 40 ms.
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
  // The sleep happens after the lock is released; the mutex guards only the stamp fields.
  if (delay > 0) Clock().SleepFor(std::chrono::milliseconds(delay));
  return delay;
}

// Request operations.

template <typename Build>
int CAPCamera::Request(int code, Build build) {
  // The API lock covers both the build and the SendCommand call because request_ is one buffer
  // shared by every request operation.
  CAutoLock lock(ApiLock());
  int length = 0;
  // A failed build returns 0 and queues nothing.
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

// The PTZ command serves both as the queue's message code and as the builder's argument.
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

// Record pages use their own builder rather than the table-driven BuildCommand.
int CAPCamera::SearchRecordPage(const CameraRecordPageRequest* page) {
  return Request(CGI_GET_RECORD_FILE_PAGE, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildRecordPageCommand(CGI_GET_RECORD_FILE_PAGE, page,
                                          sizeof(CameraRecordPageRequest), out, capacity, n);
  });
}

int CAPCamera::SearchDeviceLog(const _Search_File_t* search, CameraDeviceLogCallback callback,
                               void* context) {
  // The callback is set before the request is queued, so the first log entries of the answer find
  // it. It stays set even when the request cannot be built or queued.
  device_log_.Set(callback, context);
  return Request(CGI_GET_MCLOG, [&](char* out, size_t capacity, int* n) {
    return packet_.BuildCommand(CGI_GET_MCLOG, search, sizeof(_Search_File_t), out, capacity, n);
  });
}

int CAPCamera::GetFileMD5(int commandId, const char* path, int length) {
  if (!path || length < 0) return 0;
  // The builder gets the text up to the first NUL or `length` bytes, whichever is shorter. A
  // length of 0 sends an empty path.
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

int CAPCamera::ReadCommandElement(uint32_t* code, uint8_t* buffer, size_t capacity) {
  // A null code pointer returns 0 without reading, so the element stays queued.
  if (!code) return 0;
  LinkCommandQueue::Element element;
  const int n = Commands().Read(&element, buffer, capacity);
  // On 0 or −1 the code is left untouched.
  if (n > 0) *code = element.code;
  return n;
}

// Worker threads.

void CAPCamera::RunWorker(int worker) {
  // Called by LinkConnection on each worker's thread; the index is a CameraWorker value.
  switch (static_cast<CameraWorker>(worker)) {
    case CameraWorker::kSendCommand: SendCommandProcess(); break;
    case CameraWorker::kRecvCommand: RecvCommandProcess(); break;
    case CameraWorker::kVideo: VideoProcess(); break;
    case CameraWorker::kAudio: AudioProcess(); break;
    case CameraWorker::kAlarm: AlarmProcess(); break;
    case CameraWorker::kPlayback: PlaybackProcess(); break;
    case CameraWorker::kCheckAccount: CheckAccountProcess(); break;
    case CameraWorker::kTransmitFile: TransmitFileProcess(); break;
  }
}

const char* CAPCamera::WorkerName(int worker) const {
  switch (static_cast<CameraWorker>(worker)) {
    case CameraWorker::kSendCommand: return "cam-send";
    case CameraWorker::kRecvCommand: return "cam-recv";
    case CameraWorker::kVideo: return "cam-video";
    case CameraWorker::kAudio: return "cam-audio";
    case CameraWorker::kAlarm: return "cam-alarm";
    case CameraWorker::kPlayback: return "cam-playback";
    case CameraWorker::kCheckAccount: return "cam-login";
    case CameraWorker::kTransmitFile: return "cam-file";
  }
  // Fallback name for an index outside CameraWorker.
  return "cam-worker";
}

void CAPCamera::BatteryMain(void* arg) {
  auto* slot = static_cast<BatterySlot*>(arg);
  // The id is published for the thread's lifetime so OnBatteryThread and JoinBatteryThreads can
  // recognise it; it is reset once the body returns.
  slot->thread_id.store(std::this_thread::get_id());
  slot->owner->SendBatCommandProcess(slot->mode);
  slot->thread_id.store(std::thread::id());
}

void CAPCamera::StartSendBatCommandThread() {
  if (BatteryStopped()) return;
  for (int i = 0; i < 3; ++i) {
    BatterySlot& slot = battery_[i];
    int result = slot.thread.Start(&CAPCamera::BatteryMain, &slot, "cam-battery");
    // The printed label comes from kBatteryStartLabels, not from the slot's mode.
    DebugPrint("---------StartSendBatCommandThread ret%d == %d", kBatteryStartLabels[i], result);
    Clock().SleepFor(std::chrono::milliseconds(20));
    // Only a result of −1 gets a single retry, and it runs after the 20 ms pause.
    if (result == -1) {
      result = slot.thread.Start(&CAPCamera::BatteryMain, &slot, "cam-battery");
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
  // A battery thread that ends up closing the connection skips its own slot instead of joining
  // itself; reserved_ is joined along with the three battery slots.
  for (BatterySlot* slot : {&battery_[0], &battery_[1], &battery_[2], &reserved_}) {
    if (slot->thread_id.load() != self) slot->thread.Join();
  }
}
